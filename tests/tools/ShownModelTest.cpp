// The tools' reading of a model file without GL, told by its suffix: a
// small glTF file written here, read where the tools read glTF and refused
// in one line where they are built without it.

#include "ShownModel.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ModelFile.h"

namespace kv248::tools {
namespace {

// One triangle, (0, 0, 0), (1, 0, 0), (0, 1, 0), in a node named "tri", its
// buffer a data URI.
const char* const triangle = R"({
  "asset": {"version": "2.0"},
  "scene": 0,
  "scenes": [{"nodes": [0]}],
  "nodes": [{"name": "tri", "mesh": 0}],
  "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                 "min": [0, 0, 0], "max": [1, 1, 0]}],
  "bufferViews": [{"buffer": 0, "byteLength": 36}],
  "buffers": [{"byteLength": 36,
               "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}]
})";

class ShownModelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The array is writable because mkdtemp replaces the X's in place. Every test gets a
        // folder of its own, removed again in TearDown.
        char name[] = "/tmp/kv248-shown-model-test-XXXXXX";
        directory = ::mkdtemp(name);
    }
    void TearDown() override { std::system(("rm -rf '" + directory + "'").c_str()); }

    // Joins name straight onto the folder and makes no subfolders, so name has to be a plain file
    // name.
    std::string write(const std::string& name, const std::string& contents) const
    {
        const std::string path = directory + "/" + name;
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    std::string directory;
};

TEST_F(ShownModelTest, aGltfSuffixInAnyCaseIsReadAsGltfWhereTheToolsReadIt)
{
    // Each file is written and read within one round, so names that differ only in case do no harm
    // on a folder that ignores case.
    for (const char* name : {"triangle.gltf", "TRIANGLE.GLTF", "Triangle.Gltf"}) {
        SCOPED_TRACE(name);
        const std::string path = write(name, triangle);
        ASSERT_EQ(modelFormatOf(path), ModelFormat::gltf);
        ReadModel model;
        std::string error;
        const bool read = readModel(path, {}, model, error);
        // What is expected depends on the build: without glTF reading the whole error text is
        // compared, path included, and the checks on the model are skipped.
        if (!readsGltf()) {
            EXPECT_FALSE(read);
            EXPECT_EQ(error, "cannot read " + path + ": glTF files are not read by this build (it was made without "
                             "tinygltf)");
            continue;
        }
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(model.prepared.triangleCount(), 1);
        const std::vector<ModelSummary::Object>& objects = model.summary.objects;
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0].name, "tri");
        EXPECT_EQ(objects[0].vertices, 3);
        EXPECT_EQ(objects[0].faces, 1);
        const std::string told = describeModel("triangle", model.summary);
        // Only the first line of the description is compared. The counts follow from the JSON
        // above: one mesh of three positions makes one face, and no material is listed.
        EXPECT_EQ(told.substr(0, told.find('\n')), "triangle: 1 object, 3 vertices, 1 face, 0 materials");
    }
}

TEST_F(ShownModelTest, whatDoesNotReadAsAModelIsOneLine)
{
    // Valid JSON with nothing but the version, so the file is read without error and only then
    // found to hold no triangles.
    const std::string noScene = R"({"asset": {"version": "2.0"}})";
    struct Row {
        const char* name;
        const char* file;
        std::string contents;
        std::string reason; // after "PATH: ", or "cannot read PATH: " with "read"
    };
    // The .glb row gives its length of 8 explicitly, since the zero bytes would otherwise end the
    // string after five. It holds the format's mark and version but stops short of the 12-byte
    // header a binary glTF file starts with.
    const Row rows[] = {
        // Bytes of no known format are read as 3DS, which finds nothing in them.
        {"nothingNamed3ds", "nothing.3ds", "not a model at all", "no triangles to show (not a 3DS file, or no mesh in it)"},
        {"noMesh", "empty.gltf", noScene, "no triangles to show (no triangle mesh in its scene)"},
        {"notJson", "broken.gltf", "{\"asset\": [", "read"},
        {"truncatedBinary", "cut.glb", std::string("glTF\x02\0\0\0", 8), "read"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = write(row.file, row.contents);
        ReadModel model;
        std::string error;
        EXPECT_FALSE(readModel(path, {}, model, error));
        // The reason holds no newline at all, not even a final one.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // This branch has to come first: in a build without glTF reading, each glTF row fails with
        // this one message whatever its own reason is, while the 3DS row still reaches the exact
        // comparison at the end. rfind with position 0 matches only at the start of the text.
        if (modelFormatOf(path) == ModelFormat::gltf && !readsGltf())
            EXPECT_EQ(error.rfind("cannot read " + path + ": glTF files are not read by this build", 0), 0u) << error;
        else if (row.reason == "read")
            EXPECT_EQ(error.rfind("cannot read " + path + ": ", 0), 0u) << error;
        else
            EXPECT_EQ(error, path + ": " + row.reason);
    }
}

} // namespace
} // namespace kv248::tools
