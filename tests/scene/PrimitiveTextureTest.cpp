// A Primitive with a real BMP texture: the bind comes first, whatever the shape.
#include "kv248/scene/Primitive.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "GLRecorder.h"
#include "GLTest.h"
#include "kv248/scene/Material.h"
#include "kv248/texture/Texture.h"

namespace kv248::test {
namespace {

using PrimitiveTexture = GLTest;

// A Primitive together with the Material it creates and never frees.
struct OwnedPrimitive {
    OwnedPrimitive(PRIMITIVE_TYPE type, float size, float detail)
        : primitive(type, size, detail), material(primitive.getMaterial())
    {
    }
    // Declared before material, so it is already built when the initialiser of material asks it
    // for its pointer.
    Primitive primitive;
    std::unique_ptr<Material> material;
};

// A 2 × 2 24-bit BMP in a directory of its own.
class BmpFile {
public:
    BmpFile()
    {
        // mkdtemp overwrites the six X characters in place, which is why it gets the string's own
        // buffer; on success pattern holds the name of the new directory.
        std::string pattern = testing::TempDir() + "kv248-primitive-XXXXXX";
        dir_ = mkdtemp(pattern.data()) ? pattern : std::string();
        path_ = dir_ + "/checker.bmp";
        const std::uint8_t bytes[] = {
            'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, // file header
            40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0,
            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // information header
            0, 0, 255, 255, 255, 255, 0, 0,                 // bottom row, padded
            255, 255, 255, 0, 0, 255, 0, 0,                 // top row, padded
        };
        if (std::FILE* f = std::fopen(path_.c_str(), "wb")) {
            written_ = std::fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
            // fclose stands on the left of &&, so the file is closed even after a short write, and
            // an error that only shows when the buffer is flushed still turns written_ false.
            written_ = std::fclose(f) == 0 && written_;
        }
    }
    ~BmpFile()
    {
        // The file has to go first, because remove takes away a directory only when it is empty.
        std::remove(path_.c_str());
        std::remove(dir_.c_str());
    }
    const std::string& path() const { return path_; }
    bool written() const { return written_; }

private:
    // Stays false when the file cannot be opened, so the ASSERT on written() stops the test before
    // a Texture is made from the path.
    bool written_ = false;
    std::string dir_;
    std::string path_;
};

TEST_F(PrimitiveTexture, isBoundBeforeTheMaterialIsSent)
{
    BmpFile file;
    ASSERT_TRUE(file.written());
    Texture texture(file.path());
    ASSERT_NE(texture.getID(), Texture::INVALID_ID);
    // Starts from no bound texture, so the binding read after the first render must come from that
    // render.
    glBindTexture(GL_TEXTURE_2D, 0);

    for (const int code : {int(SPHERE), int(CUBE), 5}) {
        SCOPED_TRACE(code);
        OwnedPrimitive shape(static_cast<PRIMITIVE_TYPE>(code), 1.0f, 10.0f);
        shape.primitive.setTexture(&texture);
        EXPECT_EQ(shape.primitive.getTexture(), &texture);
        std::vector<GLCall> calls;
        {
            // The recorder lives only in this inner block, which keeps the binding query and the
            // unbind below out of the recorded calls; calls is declared outside so that it
            // outlives the recorder.
            GLRecorder recorder;
            shape.primitive.render(0.0f);
            calls = recorder.calls();
        }
        // A fatal check, since the lines below index calls[0] to calls[5]: one bind and five
        // glMaterialfv calls.
        ASSERT_GE(calls.size(), 6u);
        EXPECT_EQ(calls[0], call("glBindTexture", {GL_TEXTURE_2D, double(texture.getID())}));
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(calls[i].name, "glMaterialfv");
        if (code == 5) {
            EXPECT_EQ(calls.size(), 6u); // unknown type: bind and material only
        }
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, texture.getID());
        // Clears the binding again, so the next shape cannot pass on what this one left bound.
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

} // namespace
} // namespace kv248::test
