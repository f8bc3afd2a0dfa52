/// @file
/// @brief Running kv248-convert as a user does, and reading what it wrote back with tinygltf.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <tiny_gltf.h>

extern char** environ;

namespace kv248::test {

/// What a run of a program left.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;

    /// The lines of standard error.
    std::vector<std::string> errLines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Runs `arguments` (the program first) with standard output and error
/// kept in files of `scratch`, standard input closed to /dev/null, and the
/// environment with `settings` ("NAME=value") added.
inline ProgramRun runProgram(const std::vector<std::string>& arguments, const std::filesystem::path& scratch,
                             const std::vector<std::string>& settings = {})
{
    ProgramRun run;
    const std::string outPath = (scratch / "stdout.txt").string();
    const std::string errPath = (scratch / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.push_back(*entry);
    for (const std::string& setting : settings)
        environment.push_back(const_cast<char*>(setting.c_str()));
    environment.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readText(outPath);
    run.err = readText(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return run;
}

/// The glTF at `path` (.glb or .gltf, with what it names beside it), read by
/// tinygltf with its images decoded. False with tinygltf's error.
inline bool readGltf(const std::string& path, tinygltf::Model& model, std::string& error)
{
    tinygltf::TinyGLTF loader;
    std::string warning;
    const bool binary = path.size() > 4 && path.compare(path.size() - 4, 4, ".glb") == 0;
    return binary ? loader.LoadBinaryFromFile(&model, &error, &warning, path)
                  : loader.LoadASCIIFromFile(&model, &error, &warning, path);
}

/// The floats of an accessor of float components, in order.
inline std::vector<float> floatsOf(const tinygltf::Model& model, int accessorIndex)
{
    const tinygltf::Accessor& accessor = model.accessors.at(std::size_t(accessorIndex));
    const tinygltf::BufferView& view = model.bufferViews.at(std::size_t(accessor.bufferView));
    const tinygltf::Buffer& buffer = model.buffers.at(std::size_t(view.buffer));
    const std::size_t components = std::size_t(tinygltf::GetNumComponentsInType(std::uint32_t(accessor.type)));
    std::vector<float> values(accessor.count * components);
    std::memcpy(values.data(), buffer.data.data() + view.byteOffset + accessor.byteOffset, values.size() * 4);
    return values;
}

/// The indices of an index accessor (8, 16 or 32 bits).
inline std::vector<std::uint32_t> indicesOf(const tinygltf::Model& model, int accessorIndex)
{
    const tinygltf::Accessor& accessor = model.accessors.at(std::size_t(accessorIndex));
    const tinygltf::BufferView& view = model.bufferViews.at(std::size_t(accessor.bufferView));
    const unsigned char* data =
        model.buffers.at(std::size_t(view.buffer)).data.data() + view.byteOffset + accessor.byteOffset;
    const int size = tinygltf::GetComponentSizeInBytes(std::uint32_t(accessor.componentType));
    std::vector<std::uint32_t> indices(accessor.count);
    for (std::size_t i = 0; i < accessor.count; ++i) {
        std::uint32_t value = 0;
        std::memcpy(&value, data + i * std::size_t(size), std::size_t(size));
        indices[i] = value;
    }
    return indices;
}

/// A triangle as three positions, each rounded to 1e-4 and the three in
/// sorted order, so that triangles compare whatever their vertex split,
/// first corner or winding.
using TriangleKey = std::array<std::array<long long, 3>, 3>;

inline TriangleKey triangleKey(const float* a, const float* b, const float* c)
{
    TriangleKey key;
    const float* corners[3] = {a, b, c};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            key[std::size_t(i)][std::size_t(k)] = std::llround(double(corners[i][k]) * 1e4);
    std::sort(key.begin(), key.end());
    return key;
}

} // namespace kv248::test
