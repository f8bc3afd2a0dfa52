// Every real 3DS file of the test data (and of the collection beside the
// repository and the gl-117 game, where present) converted by kv248-convert
// in both forms: the Khronos glTF-Validator finds nothing wrong, and what
// tinygltf reads back holds the objects, triangles, vertices and materials
// that Model_3DS read from the file.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChunkWriter.h"
#include "ConvertTestSupport.h"
#include "GLTest.h"
#include "RealModelFiles.h"
#include "TestFiles.h"
#include "kv248/model/Model_3DS.h"

namespace kv248::test {
namespace {

namespace fs = std::filesystem;

/// The validator's counts for one file.
struct Verdict {
    // Starts at -1 so that a verdict nobody filled cannot pass for a file with zero errors; the
    // tests ask for exactly 0.
    int errors = -1;
    int warnings = -1;
    std::string line;
};

/// Runs the validator over the files, one node process for all.
std::map<std::string, Verdict> validate(const std::vector<std::string>& files, const fs::path& scratch)
{
    std::vector<std::string> arguments = {KV248_NODE, KV248_VALIDATE_SCRIPT};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const ProgramRun run = runProgram(arguments, scratch);
    std::map<std::string, Verdict> verdicts;
    std::istringstream lines(run.out);
    // Group 1 is the path, 2 the errors and 4 the warnings, inside the optional group 3. The line
    // {"file":"a.glb","errors":0,"warnings":2} gives a.glb, 0 and 2; without the warnings part it
    // still matches, with group 4 unset. Lines of another shape are skipped.
    const std::regex pattern("\\{\"file\":\"([^\"]*)\",\"errors\":(-?[0-9]+)(,\"warnings\":([0-9]+))?");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (!std::regex_search(line, match, pattern))
            continue;
        // The key is the path as the validator prints it, and callers look it up by the path they
        // passed in, so the two must be spelled alike. A second line for one file overwrites the
        // first.
        Verdict& verdict = verdicts[match[1]];
        verdict.errors = std::stoi(match[2]);
        // Group 4 must be tested first, since std::stoi throws on the empty text of an unmatched
        // group.
        verdict.warnings = match[4].matched ? std::stoi(match[4]) : -1;
        verdict.line = line;
    }
    if (verdicts.empty())
        ADD_FAILURE() << "the validator gave nothing: " << run.err;
    return verdicts;
}

class ConvertRealFile : public GLTest, public ::testing::WithParamInterface<std::string> {
protected:
    ProgramRun convert(const std::string& in, const std::string& out)
    {
        return runProgram({KV248_CONVERT_PROGRAM, in, out}, scratch.path());
    }

    // Kept apart from scratch, so that the files found here come from the converter and not from
    // runProgram's capture of its output.
    TempDir dir;
    TempDir scratch;
};

// Reads the same file twice: directly with Model_3DS, and through the converter, the validator and
// tinygltf. The first reading gives sorted triangle keys and point sets per mesh, against which
// the second is compared node by node.
TEST_P(ConvertRealFile, isValidGltfHoldingWhatTheReaderRead)
{
    const std::string input = GetParam();
    Model_3DS original;
    std::string name = input;
    original.Load(name.data());

    // The triangles the viewer draws: those of the face groups, or all of a
    // mesh's faces when no group lists any.
    std::vector<std::vector<TriangleKey>> expected(original.meshes.size());
    // Sets of exact coordinates, so a vertex that the converter splits in two still counts once.
    // Unlike the triangle keys, these are not rounded.
    std::vector<std::set<std::array<float, 3>>> expectedPoints(original.meshes.size());
    long long triangles = 0;
    for (std::size_t m = 0; m < original.meshes.size(); ++m) {
        const Model_3DS::Mesh& mesh = original.meshes[m];
        std::vector<std::uint16_t> all;
        std::vector<const std::vector<std::uint16_t>*> groups;
        for (const Model_3DS::FaceGroup& group : mesh.faceGroups)
            groups.push_back(&group.indices);
        if (groups.empty()) {
            // The smaller of the two counts keeps the end iterator inside the list if
            // faceIndexCount claims more than is stored.
            const std::size_t count = std::min(mesh.faceIndices.size(), std::size_t(mesh.faceIndexCount));
            all.assign(mesh.faceIndices.begin(), mesh.faceIndices.begin() + long(count));
            groups.push_back(&all);
        }
        // Takes whole triples only: seven indices give the triangles at 0 and 3, and the seventh
        // is left over.
        for (const std::vector<std::uint16_t>* indices : groups)
            for (std::size_t i = 0; i + 2 < indices->size(); i += 3) {
                const std::uint16_t* face = &(*indices)[i];
                // A face with an index past the mesh's vertices is left out here, so the converter
                // has to drop it too or the counts differ.
                if (face[0] >= mesh.vertexCount || face[1] >= mesh.vertexCount || face[2] >= mesh.vertexCount)
                    continue;
                const float* corner[3];
                for (int k = 0; k < 3; ++k) {
                    corner[k] = &mesh.vertices[3 * std::size_t(face[k])];
                    expectedPoints[m].insert({corner[k][0], corner[k][1], corner[k][2]});
                }
                // A list rather than a set, so a face that occurs twice must also come back twice.
                expected[m].push_back(triangleKey(corner[0], corner[1], corner[2]));
                ++triangles;
            }
        std::sort(expected[m].begin(), expected[m].end());
    }

    const std::string glb = (dir.path() / "model.glb").string();
    const std::string gltf = (dir.path() / "text" / "model.gltf").string();
    // The text form gets a folder to itself, made before the converter runs, so that the emptiness
    // check also covers files written beside the .gltf.
    fs::create_directories(dir.path() / "text");
    const ProgramRun binaryRun = convert(input, glb);
    const ProgramRun textRun = convert(input, gltf);
    // Decided by the triangles that survived the index check, not by objects: a file with meshes
    // but no usable face must be refused with exit code 2.
    if (triangles == 0) {
        // Not a model: refused, nothing written.
        EXPECT_EQ(binaryRun.exitCode, 2) << binaryRun.err;
        EXPECT_EQ(textRun.exitCode, 2) << textRun.err;
        EXPECT_FALSE(fs::exists(glb));
        EXPECT_TRUE(fs::is_empty(dir.path() / "text"));
        return;
    }
    ASSERT_EQ(binaryRun.exitCode, 0) << binaryRun.err;
    ASSERT_EQ(textRun.exitCode, 0) << textRun.err;

    const std::map<std::string, Verdict> verdicts = validate({glb, gltf}, scratch.path());
    for (const std::string& file : {glb, gltf}) {
        SCOPED_TRACE(file);
        const auto verdict = verdicts.find(file);
        ASSERT_NE(verdict, verdicts.end());
        EXPECT_EQ(verdict->second.errors, 0) << verdict->second.line;
        EXPECT_EQ(verdict->second.warnings, 0) << verdict->second.line;
    }

    for (const std::string& file : {glb, gltf}) {
        SCOPED_TRACE(file);
        tinygltf::Model model;
        std::string error;
        ASSERT_TRUE(readGltf(file, model, error)) << error;
        // Nodes are matched to meshes by position, so the counts must agree before either is
        // indexed. A mesh without triangles still needs its node.
        ASSERT_EQ(model.nodes.size(), original.meshes.size());
        long long gltfTriangles = 0;
        for (std::size_t m = 0; m < original.meshes.size(); ++m) {
            SCOPED_TRACE(original.meshes[m].name);
            const tinygltf::Node& node = model.nodes[m];
            EXPECT_EQ(node.name, original.meshes[m].name);
            std::vector<TriangleKey> found;
            std::set<std::array<float, 3>> points;
            // tinygltf uses -1 for a node without a mesh. The lists then stay empty and match only
            // a source mesh that gave no triangles.
            if (node.mesh >= 0) {
                const tinygltf::Mesh& mesh = model.meshes.at(std::size_t(node.mesh));
                // One object may be spread over several primitives; gathering them in one list
                // mirrors how the face groups were pooled above.
                for (const tinygltf::Primitive& primitive : mesh.primitives) {
                    const std::vector<float> p = floatsOf(model, primitive.attributes.at("POSITION"));
                    const std::vector<std::uint32_t> indices = indicesOf(model, primitive.indices);
                    for (std::size_t i = 0; i + 2 < indices.size(); i += 3)
                        found.push_back(
                            triangleKey(&p[3 * indices[i]], &p[3 * indices[i + 1]], &p[3 * indices[i + 2]]));
                    // Goes through the indices, not the whole position list, so vertices that no
                    // triangle uses do not count, as on the expected side.
                    for (std::uint32_t index : indices)
                        points.insert({p[3 * index], p[3 * index + 1], p[3 * index + 2]});
                }
            }
            gltfTriangles += static_cast<long long>(found.size());
            std::sort(found.begin(), found.end());
            // Every triangle where the reader put it, none lost or added.
            EXPECT_EQ(found.size(), expected[m].size());
            // Compared inside EXPECT_TRUE so that a failure prints a short message and not two
            // whole triangle lists.
            EXPECT_TRUE(found == expected[m]) << "the triangles differ";
            // The vertices that faces use, split only where normals or
            // texture coordinates differ: the same points.
            EXPECT_EQ(points, expectedPoints[m]);
        }
        EXPECT_EQ(gltfTriangles, triangles);

        // One material per 3DS material, in order, with its name and colour.
        ASSERT_GE(model.materials.size(), std::size_t(original.materialCount));
        for (int i = 0; i < original.materialCount; ++i) {
            const Model_3DS::Material& from = original.materials[std::size_t(i)];
            const tinygltf::Material& to = model.materials[std::size_t(i)];
            SCOPED_TRACE(from.name);
            EXPECT_EQ(to.name, from.name);
            if (to.pbrMetallicRoughness.baseColorTexture.index >= 0)
                continue; // the map is the colour
            // Source colours are bytes: 128 should come back as about 0.502. The tolerance is one
            // byte step, 1/255 or about 0.0039.
            const unsigned char rgb[3] = {from.diffuse.red, from.diffuse.green, from.diffuse.blue};
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(to.pbrMetallicRoughness.baseColorFactor[k], rgb[k] / 255.0, 1.0 / 255.0) << k;
        }
        // Any more are the default material and untextured copies of mapped ones.
        for (std::size_t i = std::size_t(original.materialCount); i < model.materials.size(); ++i)
            EXPECT_LT(model.materials[i].pbrMetallicRoughness.baseColorTexture.index, 0);
    }
}

// Test names may hold letters, digits and underscores, and must differ. The index tells apart
// files of one name in different folders: box-2.3ds at position 4 becomes box_2_4.
INSTANTIATE_TEST_SUITE_P(Files, ConvertRealFile, ::testing::ValuesIn(everyRealModelFile()), [](const auto& info) {
    std::string name = fs::path(info.param).stem().string() + "_" + std::to_string(info.index);
    std::replace_if(name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
    return name;
});

/// Built files with what real ones seldom hold, in both forms: the output
/// still passes the validator, and says what was mended.
TEST(ConvertOddFile, staysValidGltf)
{
    const auto triangle = [](const std::string& name, std::vector<Point> points, const std::string& material) {
        return object(name, {triMesh({vertexList(points), faceList({{0, 1, 2}}, {faceGroup(material, {0})})})});
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* name;
        Bytes file;
        std::string nodeName;     // as read back
        std::string materialName; // as read back
        const char* warning;      // in standard error, or null for none
    };
    // A material name that looks like the start of an embedded buffer in glTF's JSON. It has to
    // return unchanged as a name, while the buffer's own uri is checked separately below.
    const std::string sneaky = "\"uri\": \"data:application/octet-stream;base64,";
    // In the first row the single Latin-1 byte e9 must return as the UTF-8 pair c3 a9; in the
    // second, names that are already valid UTF-8 must not be encoded again.
    const Row rows[] = {
        {"latin1Names",
         modelFile({material({materialName("Mat\xe9riau")}), triangle("Obj\xe9t", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                                                      "Mat\xe9riau")}),
         "Obj\xc3\xa9t", "Mat\xc3\xa9riau", nullptr},
        {"utf8NamesStay",
         modelFile({material({materialName("\xe6\x9d\x90")}), triangle("\xc3\xa9", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                                                     "\xe6\x9d\x90")}),
         "\xc3\xa9", "\xe6\x9d\x90", nullptr},
        {"quotesAndADataUriInNames",
         modelFile({material({materialName(sneaky)}), triangle("\"\\", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, sneaky)}),
         "\"\\", sneaky, nullptr},
        {"notFiniteCoordinates",
         modelFile({material({materialName("m")}), triangle("t", {{nan, 0, 0}, {1, inf, 0}, {0, 1, 0}}, "m")}), "t", "m",
         "coordinates that are not finite written as 0"},
        // Written as a node, it would be null: it is left out.
        {"unnamedObjectWithoutTriangles",
         modelFile({material({materialName("m")}), triangle("t", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "m"),
                    object("", {Chunk(0x4700).floats({0, 0, 0, 1, 1, 1, 0, 45})})}),
         "t", "m", nullptr},
        {"faceWithoutArea",
         modelFile({material({materialName("m")}), triangle("t", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, "m")}), "t", "m",
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        TempDir scratch;
        const std::string in = dir.write("odd.3ds", row.file);
        const std::string glb = (dir.path() / "odd.glb").string();
        const std::string gltf = (dir.path() / "odd.gltf").string();
        std::vector<std::string> files;
        for (const std::string& out : {glb, gltf}) {
            const ProgramRun run = runProgram({KV248_CONVERT_PROGRAM, in, out}, scratch.path());
            ASSERT_EQ(run.exitCode, 0) << run.err;
            // Without an expected warning, standard error must be completely empty, so any new
            // message from the converter fails those rows.
            if (row.warning)
                EXPECT_NE(run.err.find(row.warning), std::string::npos) << run.err;
            else
                EXPECT_EQ(run.err, "");
            tinygltf::Model model;
            std::string error;
            ASSERT_TRUE(readGltf(out, model, error)) << error;
            // Also checks the row with the unnamed object: two objects go in and one node comes
            // out.
            ASSERT_EQ(model.nodes.size(), 1u);
            EXPECT_EQ(model.nodes[0].name, row.nodeName);
            ASSERT_FALSE(model.materials.empty());
            EXPECT_EQ(model.materials[0].name, row.materialName);
            // The binary form carries its data inside the file and names no uri; the text form
            // refers to a .bin named after the output.
            EXPECT_EQ(model.buffers.at(0).uri, out == gltf ? "odd.bin" : "");
        }
        const std::map<std::string, Verdict> verdicts = validate({glb, gltf}, scratch.path());
        for (const std::string& file : {glb, gltf}) {
            const auto verdict = verdicts.find(file);
            ASSERT_NE(verdict, verdicts.end()) << file;
            EXPECT_EQ(verdict->second.errors, 0) << verdict->second.line;
            EXPECT_EQ(verdict->second.warnings, 0) << verdict->second.line;
        }
    }
}

} // namespace
} // namespace kv248::test
