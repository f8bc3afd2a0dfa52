// Loading 3DS files with Model_3DS, and reading them without GL with
// Model3dsFile, beside assimp and lib3ds and beside the floor of reading the
// same bytes, and the frame cost of Model_3DS::Draw beside raw
// glDrawElements of the same arrays.
//
// Rows (one per input, each over the same files):
//   Load/<input>/read-bytes  the floor: open, size, read every byte into
//                            memory and close, as Load does before it parses
//   Load/<input>/kv248       Model_3DS::Load, textures included
//   Load/<input>/kv248-file  Model3dsFile::read: the same walk of the chunks
//                            and the same arrays, no texture and no GL call
//   Load/<input>/assimp, /lib3ds, /lib3ds+normals   the peers, in-process
// Inputs: jeep1 (beside its JPEG map, which Load decodes and uploads),
// jeep1-alone (the same file in a directory without its map: the reader
// alone), gl-117 (all 55 game models of Debian's gl-117-data, one load each
// per iteration, their maps absent), the two largest files of the shared
// collection, and a generated model of four meshes of 60,025 vertices and
// 65,392 faces each. Absent files are skipped. Every reader computes vertex
// normals as part of its load (lib3ds only when asked: both forms are
// timed). Model_3DS also makes one 2 × 2 colour texture per material
// without a readable map in the current headless context.
//
// Counters: peak_MB is the highest heap use during one load above what was
// in use before it, kept_MB what the loaded model holds afterwards; bytes
// per second are the files' bytes; faults the minor page faults of one
// iteration; vertices and faces what the files hold.
#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "ChunkWriter.h"
#include "PageFaults.h"
#include "kv248/model/Model3dsFile.h"
#include "kv248/model/Model_3DS.h"
#include "kv248/view/HeadlessGLContext.h"

#ifdef KV248_HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif
#ifdef KV248_HAVE_LIB3DS
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#endif

namespace {

using kv248::Model3dsFile;
using kv248::Model_3DS;
using kv248::bench::countFaults;
using kv248::bench::minorFaults;
using kv248::instrument::AllocationCounter;
namespace cw = kv248::test;

kv248::HeadlessGLContext& context()
{
    static auto* instance = new kv248::HeadlessGLContext(256, 256);
    return *instance;
}

// A 245 × 245 grid, triangulated over its first 134 rows so that the faces
// fit the 16-bit count, with texture coordinates and one face group.
cw::Chunk gridObject(int index)
{
    constexpr int side = 245;
    constexpr int rows = 134;
    std::vector<cw::Point> points;
    std::vector<std::pair<float, float>> uvs;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float fx = x / float(side - 1);
            const float fy = y / float(side - 1);
            points.push_back({fx * 2 - 1 + index * 2.0f, fy * 2 - 1, 0.1f * std::sin(fx * 20) * std::cos(fy * 20)});
            uvs.emplace_back(fx, fy);
        }
    std::vector<cw::Face> faces;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const auto a = static_cast<std::uint16_t>(y * side + x);
            const auto b = static_cast<std::uint16_t>(a + 1);
            const auto c = static_cast<std::uint16_t>(a + side);
            const auto d = static_cast<std::uint16_t>(c + 1);
            faces.push_back({a, b, d});
            faces.push_back({a, d, c});
        }
    std::vector<std::uint16_t> all(faces.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<std::uint16_t>(i);
    const std::string material = "paint" + std::to_string(index);
    return cw::object("grid" + std::to_string(index),
                      {cw::triMesh({cw::vertexList(points), cw::texCoords(uvs),
                                    cw::faceList(faces, {cw::faceGroup(material, all)})})});
}

const std::string& generatedModel()
{
    // Never destroyed, so that the exit handler can still read it.
    static const std::string& path = *new std::string([] {
        std::vector<cw::Chunk> chunks;
        for (int i = 0; i < 4; ++i)
            chunks.push_back(cw::material({cw::materialName("paint" + std::to_string(i)),
                                           cw::diffuse({cw::byteColor(50 * i, 200, 100)})}));
        for (int i = 0; i < 4; ++i)
            chunks.push_back(gridObject(i));
        const cw::Bytes bytes = cw::modelFile(chunks);
        const std::string file = (std::filesystem::temp_directory_path() /
                                  ("kv248-bench-grid-" + std::to_string(getpid()) + ".3ds")).string();
        if (std::FILE* out = std::fopen(file.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        std::atexit([] { std::remove(generatedModel().c_str()); });
        return file;
    }());
    return path;
}

std::string sharedModel(const char* name) { return std::string(KV248_SHARED_MODELS_DIR) + "/" + name; }

constexpr const char* kGl117Models = "/usr/share/games/gl-117/models";

/// A private directory of this run, removed at exit.
const std::string& scratchDirectory()
{
    static const std::string& path = *new std::string([] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kv248-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return std::string();
        std::atexit([] { std::filesystem::remove_all(scratchDirectory()); });
        return pattern;
    }());
    return path;
}

/// A copy of `path` in the scratch directory, where no map it names is found.
std::string alone(const std::string& path)
{
    std::error_code error;
    const std::string copy = scratchDirectory() + "/" + std::filesystem::path(path).filename().string();
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing, error);
    return error ? path : copy;
}

std::vector<std::string> gl117Models()
{
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kGl117Models, error))
        if (entry.path().extension() == ".3ds")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

struct Input {
    const char* label;
    std::vector<std::string> paths;
};

std::vector<Input> inputs()
{
    const std::string jeep = sharedModel("assimp-nonbsd/jeep1.3ds");
    // gl-14 alone: the file the web page's drop is timed with.
    std::vector<Input> all = {{"jeep1", {jeep}}, {"jeep1-alone", {alone(jeep)}}, {"gl-117", gl117Models()},
                              {"gl-14", {std::string(kGl117Models) + "/gl-14.3ds"}},
                              {"asteroid-high", {sharedModel("glmark2/asteroid-high.3ds")}},
                              {"pyramob", {sharedModel("assimp-nonbsd/pyramob.3DS")}},
                              {"generated-4x60k", {generatedModel()}}};
    return all;
}

// Runs one load with the heap counted and reports the counters.
template <typename Load>
void countMemory(benchmark::State& state, Load&& load)
{
    const std::int64_t before = AllocationCounter::current();
    AllocationCounter::resetPeak();
    std::size_t kept = 0;
    load(kept);
    state.counters["peak_MB"] = double(AllocationCounter::peak() - before) / (1 << 20);
    state.counters["kept_MB"] = double(kept) / (1 << 20);
}

/// The files' bytes per iteration, or -1 (and the row skipped) when one is absent.
std::int64_t usable(benchmark::State& state, const std::vector<std::string>& paths)
{
    if (paths.empty()) {
        state.SkipWithError("no files");
        return -1;
    }
    std::int64_t bytes = 0;
    for (const std::string& path : paths) {
        if (!std::filesystem::exists(path)) {
            state.SkipWithError(("absent: " + path).c_str());
            return -1;
        }
        bytes += static_cast<std::int64_t>(std::filesystem::file_size(path));
    }
    state.counters["files"] = double(paths.size());
    return bytes;
}

void countBytes(benchmark::State& state, std::int64_t bytes)
{
    state.SetBytesProcessed(bytes * static_cast<std::int64_t>(state.iterations()));
}

// The floor of a load: what it must do before it parses anything.
void readBytes(benchmark::State& state, std::vector<std::string> paths)
{
    const std::int64_t bytes = usable(state, paths);
    if (bytes < 0)
        return;
    const long faults = minorFaults();
    for (auto _ : state) {
        for (const std::string& path : paths) {
            std::FILE* file = std::fopen(path.c_str(), "rb");
            if (file == nullptr)
                continue;
            struct stat info;
            fstat(fileno(file), &info);
            std::unique_ptr<unsigned char[]> bytes(new unsigned char[static_cast<std::size_t>(info.st_size)]);
            benchmark::DoNotOptimize(std::fread(bytes.get(), 1, static_cast<std::size_t>(info.st_size), file));
            std::fclose(file);
            benchmark::DoNotOptimize(bytes.get());
            benchmark::ClobberMemory();
        }
    }
    countFaults(state, faults);
    countBytes(state, bytes);
}

void kv248Load(benchmark::State& state, std::vector<std::string> paths)
{
    const std::int64_t bytes = usable(state, paths);
    if (bytes < 0)
        return;
    context().makeCurrent();
    countMemory(state, [&](std::size_t& kept) {
        const std::int64_t before = AllocationCounter::current();
        auto model = std::make_unique<Model_3DS>();
        model->Load(paths.front().data());
        kept = std::size_t(AllocationCounter::current() - before);
    });
    std::vector<std::unique_ptr<Model_3DS>> models(paths.size());
    // What the files hold, for a time per vertex or face.
    double vertices = 0;
    double faces = 0;
    for (std::string path : paths) {
        Model_3DS model;
        model.Load(path.data());
        vertices += model.totalVertexCount;
        faces += model.totalFaceCount;
    }
    state.counters["vertices"] = vertices;
    state.counters["faces"] = faces;
    const long faults = minorFaults();
    for (auto _ : state) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            models[i] = std::make_unique<Model_3DS>();
            models[i]->Load(paths[i].data());
            benchmark::DoNotOptimize(models[i]->totalVertexCount);
        }
        // Their textures are deleted with them, outside the time of the load.
        state.PauseTiming();
        for (auto& model : models)
            model.reset();
        state.ResumeTiming();
    }
    countFaults(state, faults);
    countBytes(state, bytes);
}

// What Load costs without its textures: no context is made current for it.
void kv248FileRead(benchmark::State& state, std::vector<std::string> paths)
{
    const std::int64_t bytes = usable(state, paths);
    if (bytes < 0)
        return;
    countMemory(state, [&](std::size_t& kept) {
        const std::int64_t before = AllocationCounter::current();
        auto file = std::make_unique<Model3dsFile>();
        file->read(paths.front());
        kept = std::size_t(AllocationCounter::current() - before);
    });
    std::vector<std::unique_ptr<Model3dsFile>> files(paths.size());
    // Counted as Model_3DS counts them, so that both rows show the same totals.
    double vertices = 0;
    double faces = 0;
    for (const std::string& path : paths) {
        Model3dsFile file;
        file.read(path);
        for (const Model_3DS::Mesh& mesh : file.meshes) {
            vertices += mesh.vertexCount;
            faces += mesh.faceIndexCount / 3;
        }
    }
    state.counters["vertices"] = vertices;
    state.counters["faces"] = faces;
    const long faults = minorFaults();
    for (auto _ : state) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            files[i] = std::make_unique<Model3dsFile>();
            files[i]->read(paths[i]);
            benchmark::DoNotOptimize(files[i]->meshes.data());
        }
        // Freed outside the time, as the Load row frees its models.
        state.PauseTiming();
        for (auto& file : files)
            file.reset();
        state.ResumeTiming();
    }
    countFaults(state, faults);
    countBytes(state, bytes);
}

#ifdef KV248_HAVE_ASSIMP
void assimpLoad(benchmark::State& state, std::vector<std::string> paths)
{
    const std::int64_t bytes = usable(state, paths);
    if (bytes < 0)
        return;
    Assimp::Importer importer;
    countMemory(state, [&](std::size_t& kept) {
        const std::int64_t before = AllocationCounter::current();
        importer.ReadFile(paths.front(), 0);
        kept = std::size_t(AllocationCounter::current() - before);
        importer.FreeScene();
    });
    for (auto _ : state) {
        for (const std::string& path : paths) {
            const aiScene* scene = importer.ReadFile(path, 0);
            benchmark::DoNotOptimize(scene);
            importer.FreeScene();
        }
    }
    countBytes(state, bytes);
}
#endif

#ifdef KV248_HAVE_LIB3DS
void lib3dsLoad(benchmark::State& state, std::vector<std::string> paths, bool normals)
{
    const std::int64_t bytes = usable(state, paths);
    if (bytes < 0)
        return;
    // Vertex normals per face corner, as lib3ds computes them.
    auto load = [&](const std::string& path, std::vector<std::vector<float>>& out) {
        Lib3dsFile* file = lib3ds_file_load(path.c_str());
        if (file && normals)
            for (Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next) {
                out.emplace_back(std::size_t(mesh->faces) * 9);
                lib3ds_mesh_calculate_normals(mesh, reinterpret_cast<Lib3dsVector*>(out.back().data()));
            }
        return file;
    };
    countMemory(state, [&](std::size_t& kept) {
        const std::int64_t before = AllocationCounter::current();
        std::vector<std::vector<float>> out;
        Lib3dsFile* file = load(paths.front(), out);
        kept = std::size_t(AllocationCounter::current() - before);
        if (file)
            lib3ds_file_free(file);
    });
    for (auto _ : state) {
        for (const std::string& path : paths) {
            std::vector<std::vector<float>> out;
            Lib3dsFile* file = load(path, out);
            benchmark::DoNotOptimize(file);
            if (file)
                lib3ds_file_free(file);
        }
    }
    countBytes(state, bytes);
}
#endif

// --- Hostile files -------------------------------------------------------------
//
// Files that repeat one small chunk as often as their size allows, or whose
// counts claim far more than they hold. The load's time is to grow linearly
// with the file (the complexity fit over the sizes), its peak heap to stay
// within 64 × the file plus what the materials and objects kept cost.

std::vector<cw::Chunk> repeated(const cw::Chunk& chunk, std::size_t bytes)
{
    return std::vector<cw::Chunk>(bytes / chunk.trueLength(), chunk);
}

cw::Bytes hostileFile(const std::string& kind, std::size_t bytes)
{
    if (kind == "vertex-counts") // each list claims 65535 vertices and holds none
        return cw::modelFile(repeated(cw::object("", {cw::triMesh({cw::Chunk(0x4110).u16(65535)})}), bytes));
    if (kind == "tex-coord-counts")
        return cw::modelFile(repeated(cw::object("", {cw::triMesh({cw::Chunk(0x4140).u16(65535)})}), bytes));
    if (kind == "face-counts")
        return cw::modelFile(repeated(cw::object("", {cw::triMesh({cw::Chunk(0x4120).u16(65535)})}), bytes));
    if (kind == "face-number-counts") // each group claims 65535 face numbers and holds none
        return cw::modelFile({cw::object("o", {cw::triMesh({cw::vertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                                             cw::faceList({{0, 1, 2}}, repeated(cw::Chunk(0x4130).str("").u16(65535), bytes))})})});
    if (kind == "empty-objects")
        return cw::modelFile(repeated(cw::Chunk(0x4000), bytes));
    if (kind == "face-groups")
        return cw::modelFile({cw::object("o", {cw::triMesh({cw::vertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                                             cw::faceList({{0, 1, 2}}, repeated(cw::Chunk(0x4130), bytes))})})});
    if (kind == "empty-materials")
        return cw::modelFile(repeated(cw::Chunk(0xAFFF), bytes));
    // Half the bytes named materials, half face groups that name none of
    // them: a lookup that compares names one by one is quadratic here.
    std::vector<cw::Chunk> chunks;
    for (std::size_t i = 0; chunks.size() * 20 < bytes / 2; ++i)
        chunks.push_back(cw::material({cw::materialName("material" + std::to_string(i))}));
    chunks.push_back(cw::object("o", {cw::triMesh({cw::vertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                                   cw::faceList({{0, 1, 2}}, repeated(cw::faceGroup("none", {0}), bytes / 2))})}));
    return cw::modelFile(chunks);
}

std::string writeTemporary(const std::string& label, const cw::Bytes& bytes)
{
    const std::string file =
        (std::filesystem::temp_directory_path() / ("kv248-bench-" + label + "-" + std::to_string(getpid()) + ".3ds"))
            .string();
    if (std::FILE* out = std::fopen(file.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    return file;
}

void hostileLoad(benchmark::State& state, std::string kind)
{
    context().makeCurrent();
    const cw::Bytes bytes = hostileFile(kind, static_cast<std::size_t>(state.range(0)));
    std::string path = writeTemporary(kind, bytes);
    int materials = 0;
    countMemory(state, [&](std::size_t& kept) {
        const std::int64_t before = AllocationCounter::current();
        Model_3DS model;
        model.Load(path.data());
        materials = model.materialCount;
        kept = std::size_t(AllocationCounter::current() - before);
    });
    for (auto _ : state) {
        auto model = std::make_unique<Model_3DS>();
        model->Load(path.data());
        benchmark::DoNotOptimize(model->totalVertexCount);
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    std::remove(path.c_str());
    state.SetComplexityN(static_cast<benchmark::IterationCount>(bytes.size()));
    state.counters["file_MB"] = double(bytes.size()) / (1 << 20);
    state.counters["peak_per_file_byte"] = state.counters["peak_MB"] / state.counters["file_MB"];
    state.counters["materials"] = materials;
}

// What one material costs: its record and its 2 × 2 colour texture in the
// current context (Mesa's llvmpipe here), from a file of `range(0)` empty
// materials.
void materialCost(benchmark::State& state)
{
    context().makeCurrent();
    const auto count = static_cast<std::size_t>(state.range(0));
    std::string path = writeTemporary("materials", cw::modelFile(std::vector<cw::Chunk>(count, cw::Chunk(0xAFFF))));
    std::int64_t peak = 0;
    std::int64_t kept = 0;
    for (auto _ : state) {
        const std::int64_t before = AllocationCounter::current();
        AllocationCounter::resetPeak();
        auto model = std::make_unique<Model_3DS>();
        model->Load(path.data());
        peak = AllocationCounter::peak() - before;
        kept = AllocationCounter::current() - before;
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    std::remove(path.c_str());
    state.counters["peak_bytes_per_material"] = double(peak) / double(count);
    state.counters["kept_bytes_per_material"] = double(kept) / double(count);
    state.counters["record_bytes"] = double(sizeof(Model_3DS::Material));
}

// --- Drawing ------------------------------------------------------------------

Model_3DS& bigModel()
{
    static Model_3DS* model = [] {
        context().makeCurrent();
        auto* m = new Model_3DS;
        std::string path = generatedModel();
        m->Load(path.data());
        return m;
    }();
    return *model;
}

void frameSetUp()
{
    context().makeCurrent();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.5, 7.5, -4.5, 4.5, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(1, 1, 1, 1);
    glEnable(GL_DEPTH_TEST);
}

void drawModel(benchmark::State& state)
{
    Model_3DS& model = bigModel();
    frameSetUp();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        model.Draw();
        glFinish();
    }
    state.counters["triangles"] = model.totalFaceCount;
}

// The same arrays and the same textures, without Draw's placement calls.
void drawRaw(benchmark::State& state)
{
    Model_3DS& model = bigModel();
    frameSetUp();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnable(GL_TEXTURE_2D);
        for (const Model_3DS::Mesh& mesh : model.meshes) {
            glVertexPointer(3, GL_FLOAT, 0, mesh.vertices.data());
            glNormalPointer(GL_FLOAT, 0, mesh.normals.data());
            glTexCoordPointer(2, GL_FLOAT, 0, mesh.textureCoords.data());
            for (const Model_3DS::FaceGroup& group : mesh.faceGroups) {
                glBindTexture(GL_TEXTURE_2D, model.materials[group.materialIndex].texture.texture);
                glDrawElements(GL_TRIANGLES, group.indexCount, GL_UNSIGNED_SHORT, group.indices.data());
            }
        }
        glFinish();
    }
    state.counters["triangles"] = model.totalFaceCount;
}

void registerAll()
{
    for (const Input& input : inputs()) {
        const std::string name = std::string("Load/") + input.label;
        benchmark::RegisterBenchmark((name + "/read-bytes").c_str(), readBytes, input.paths)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/kv248").c_str(), kv248Load, input.paths)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/kv248-file").c_str(), kv248FileRead, input.paths)
            ->Unit(benchmark::kMicrosecond);
#ifdef KV248_HAVE_ASSIMP
        benchmark::RegisterBenchmark((name + "/assimp").c_str(), assimpLoad, input.paths)
            ->Unit(benchmark::kMicrosecond);
#endif
#ifdef KV248_HAVE_LIB3DS
        benchmark::RegisterBenchmark((name + "/lib3ds").c_str(), lib3dsLoad, input.paths, false)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/lib3ds+normals").c_str(), lib3dsLoad, input.paths, true)
            ->Unit(benchmark::kMicrosecond);
#endif
    }
    for (const char* kind : {"vertex-counts", "tex-coord-counts", "face-counts", "face-number-counts", "face-groups",
                             "empty-materials", "empty-objects", "materials-and-groups"})
        benchmark::RegisterBenchmark((std::string("LoadHostile/") + kind).c_str(), hostileLoad, std::string(kind))
            ->RangeMultiplier(2)
            ->Range(256 << 10, 4 << 20)
            ->Complexity(benchmark::oN)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MaterialCost", materialCost)->Arg(4096)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Draw/generated-4x60k/Model_3DS::Draw", drawModel)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Draw/generated-4x60k/raw glDrawElements", drawRaw)->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    if (!context().valid()) {
        std::fprintf(stderr, "no headless GL context: %s\n", context().error().c_str());
        return 1;
    }
    // A model's arrays are freed between iterations, the generated model's
    // by the megabyte.
    kv248::bench::keepFreedBlocksInTheHeap();
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
