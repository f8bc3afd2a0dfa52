// What kv248-convert reads: the path exactly as given, a FIFO whose writer
// comes later, a pipe read no further than its first chunk, and a TGA map
// stored top row first, upright both in the glTF and as the viewer draws it.
#include <GL/gl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ChunkWriter.h"
#include "ConvertTestSupport.h"
#include "GLTest.h"
#include "TestFiles.h"
#include "kv248/scene/ModelNode.h"

namespace kv248::test {
namespace {

namespace fs = std::filesystem;

const std::string program = KV248_CONVERT_PROGRAM;

// One triangle in an object of the given name, in material "m".
Bytes namedTriangle(const std::string& name, std::vector<Chunk> materialChunks = {materialName("m")})
{
    return modelFile({material(materialChunks),
                      object(name, {triMesh({vertexList({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}),
                                             texCoords({{0, 0}, {1, 0}, {0, 1}}),
                                             faceList({{0, 1, 2}}, {faceGroup("m", {0})})})})});
}

std::string meshName(const std::string& glb)
{
    tinygltf::Model model;
    std::string error;
    return readGltf(glb, model, error) && !model.meshes.empty() ? model.meshes[0].name : "(" + error + ")";
}

TEST(ConvertInputTest, opensThePathExactlyAsGiven)
{
    TempDir dir;
    const std::string quoted = dir.write("a\"b.3ds", namedTriangle("quoted"));
    const std::string out = (dir.path() / "out.glb").string();
    // Alone, and beside the file its name would be cut to.
    for (const bool beside : {false, true}) {
        SCOPED_TRACE(beside ? "beside a" : "alone");
        if (beside)
            dir.write("a", namedTriangle("cut"));
        const ProgramRun run = runProgram({program, quoted, out}, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(meshName(out), "quoted");
    }
}

// Spawns the converter with its standard input the read end of a new pipe,
// whose write end is returned in `writer`.
pid_t spawnReadingPipe(const std::vector<std::string>& arguments, int& writer)
{
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(ends[0], 0);
        close(ends[0]);
        close(ends[1]);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(ends[0]);
    writer = ends[1];
    return pid;
}

int exitCodeOf(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ConvertInputTest, aPipeIsReadNoFurtherThanItsFirstChunk)
{
    TempDir dir;
    const Bytes model = namedTriangle("piped");
    const std::string out = (dir.path() / "piped.glb").string();
    int writer = -1;
    const pid_t pid = spawnReadingPipe({program, "/dev/stdin", out}, writer);
    ASSERT_GT(pid, 0);
    // The model, then far more than it says it holds: the converter stops
    // reading at the end of the first chunk, so the writer is stopped short.
    signal(SIGPIPE, SIG_IGN);
    std::size_t written = 0;
    const std::vector<unsigned char> zeros(1 << 16, 0);
    for (std::size_t sent = 0; sent < model.size();) {
        const ssize_t n = write(writer, model.data() + sent, model.size() - sent);
        ASSERT_GT(n, 0);
        sent += std::size_t(n);
    }
    written = model.size();
    const std::size_t flood = std::size_t(256) << 20;
    while (written < flood) {
        const ssize_t n = write(writer, zeros.data(), zeros.size());
        if (n <= 0)
            break;
        written += std::size_t(n);
    }
    close(writer);
    EXPECT_EQ(exitCodeOf(pid), 0);
    EXPECT_EQ(meshName(out), "piped");
    EXPECT_LT(written, std::size_t(16) << 20) << "the converter read on past the model's end";
}

TEST(ConvertInputTest, aFifoIsWaitedOnUntilItsWriterComes)
{
    TempDir dir;
    const std::string fifo = (dir.path() / "model.3ds").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string out = (dir.path() / "fifo.glb").string();
    std::atomic<int> code{-1};
    std::thread converter([&] { code = runProgram({program, fifo, out}, dir.path()).exitCode; });
    // However long the writer takes, the converter waits for it; a writer
    // that opens the FIFO is let through only once the converter has it open.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(code.load(), -1) << "the converter did not wait for the FIFO's writer";
    const std::string written = dir.write("model.3ds", namedTriangle("from a fifo"));
    (void)written;
    converter.join();
    EXPECT_EQ(code.load(), 0);
    EXPECT_EQ(meshName(out), "from a fifo");
}

// A 1 × 2 TGA: red in the row stored first, blue in the other, the first
// row the top one (bit 5 of the descriptor).
std::vector<std::uint8_t> topFirstTga()
{
    std::vector<std::uint8_t> tga{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 24, 0x20};
    tga.insert(tga.end(), {0, 0, 255, 255, 0, 0}); // blue, green, red: red, then blue
    return tga;
}

using ConvertPictureTest = GLTest;

TEST_F(ConvertPictureTest, aTgaStoredTopRowFirstIsUprightInTheGltfAndOnScreen)
{
    TempDir dir;
    dir.write("map.tga", topFirstTga());
    const std::string model = dir.write("mapped.3ds", namedTriangle("mapped", {materialName("m"), textureMap("map.tga")}));
    const std::string out = (dir.path() / "mapped.gltf").string();
    const ProgramRun run = runProgram({program, model, out}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    tinygltf::Model gltf;
    std::string error;
    ASSERT_TRUE(readGltf(out, gltf, error)) << error;
    ASSERT_EQ(gltf.images.size(), 1u);
    const tinygltf::Image& image = gltf.images[0];
    ASSERT_EQ(image.height, 2);
    const int channels = image.component;
    // glTF images run top row first: red on top.
    EXPECT_EQ(image.image[0], 255);
    EXPECT_EQ(image.image[std::size_t(channels) + 2], 255);

    // The viewer's drawing of the same model: GL's rows run bottom first,
    // so its first row is the blue one.
    ModelNode node(model);
    ASSERT_NE(node.textureOf(0), 0u);
    glBindTexture(GL_TEXTURE_2D, node.textureOf(0));
    unsigned char texels[2][3] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    EXPECT_EQ(texels[0][2], 255) << "bottom: blue";
    EXPECT_EQ(texels[1][0], 255) << "top: red";
}

} // namespace
} // namespace kv248::test
