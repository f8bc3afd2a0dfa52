// kv248-convert: 3DS models as glTF 2.0 (.glb with everything inside, or
// .gltf with its .bin and images beside it), as the viewer shows them.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "GltfExport.h"
#include "ModelFile.h"
#include "OutputNames.h"
#include "ToolCli.h"

namespace {

using namespace kv248::tools;

constexpr const char* program = "kv248-convert";

} // namespace

int main(int argc, char** argv)
{
    ToolCli cli(program,
                "Converts 3DS models to glTF 2.0 as kv248-view shows them: objects with their names, the normals of "
                "their smoothing groups, texture coordinates with the maps' tiling, offset and rotation, one "
                "material per 3DS material with its colour, map, transparency and two-sidedness, +Y up, units "
                "kept.",
                "OUT.glb holds everything, images included; OUT.gltf is JSON with OUT.bin and the images (PNG or "
                "JPEG) beside it. With -o DIR, every model (a directory stands for its .3ds files in name order) "
                "becomes DIR/MODEL.glb (or .gltf with --format gltf), with a progress line for each and a summary. "
                "Nothing is left half written: every file appears whole or not at all. A map that is missing or "
                "cannot be read is a warning; the material keeps its colour.\n"
                "Examples:\n"
                "  kv248-convert jeep1.3ds jeep1.glb\n"
                "  kv248-convert house.3ds house.gltf\n"
                "  kv248-convert -o converted/ models/*.3ds\n");
    CLI::App& app = cli.app();
    std::vector<std::string> names;
    std::string output;
    std::string format = "glb";
    app.add_option("files", names, "IN.3ds OUT.glb|OUT.gltf, or with -o the models (or directories of them)")
        ->check(nonEmpty());
    app.add_option("-o,--output", output, "The directory to write into (or, for one model, the file)")
        ->check(fileName());
    app.add_option("--format", format, "What -o DIR gets: glb (default) or gltf")
        ->check(CLI::IsMember({"glb", "gltf"}));
    const int parsed = cli.parse(argc, argv);
    if (parsed >= 0)
        return parsed;

    // IN OUT, or -o with the inputs.
    std::vector<std::string> inputs = names;
    std::string target = output;
    if (output.empty()) {
        if (names.size() != 2) {
            cli.report("bad arguments: give IN.3ds OUT.glb (or OUT.gltf), or -o DIR with the models");
            return exitBadInput;
        }
        target = names.back();
        inputs.pop_back();
    }
    if (inputs.empty()) {
        cli.report("bad arguments: no model to convert");
        return exitBadInput;
    }
    const bool intoDirectory = isDirectory(target);
    const bool oneFile = !intoDirectory && inputs.size() == 1 && !isDirectory(inputs[0]);
    GltfForm form = format == "gltf" ? GltfForm::text : GltfForm::binary;
    if (!intoDirectory && !oneFile) {
        cli.report("cannot write " + target + ": several models need an existing directory there");
        return exitBadInput;
    }
    if (oneFile && !gltfFormOf(target, form)) {
        cli.report("bad arguments: " + target + ": the output must end in .glb or .gltf");
        return exitBadInput;
    }

    std::vector<std::string> problems;
    const std::vector<std::string> models = listModels(inputs, problems);
    for (const std::string& problem : problems)
        cli.report(problem);
    if (models.empty())
        return exitBadInput;

    const std::string extension = form == GltfForm::text ? ".gltf" : ".glb";
    int result = problems.empty() ? exitDone : exitBadInput;
    std::vector<std::string> failed;
    std::set<std::string> used;
    for (std::size_t i = 0; i < models.size(); ++i) {
        const std::string& model = models[i];
        const std::string out = oneFile ? target : batchOutputName(target, model, extension, used);
        std::vector<std::string> warnings;
        std::string error;
        int code = exitFailed;
        try {
            code = convertModel(model, out, form, warnings, error);
        } catch (const std::exception& e) {
            // Memory running out, in the end; the next model may still fit.
            error = "cannot convert " + model + ": " + e.what();
        }
        for (const std::string& warning : warnings)
            cli.report("warning: " + model + ": " + warning);
        if (code != exitDone) {
            cli.report(error);
            result = std::max(result, code);
            failed.push_back(model);
        }
        if (!oneFile) {
            std::printf("[%zu/%zu] %s -> %s%s\n", i + 1, models.size(), model.c_str(), out.c_str(),
                        code == exitDone ? "" : " failed");
            std::fflush(stdout);
        }
    }
    if (!oneFile) {
        const std::size_t total = models.size() + problems.size();
        std::printf("%zu of %zu models converted, %zu failed", total - failed.size() - problems.size(), total,
                    failed.size() + problems.size());
        for (std::size_t i = 0; i < failed.size(); ++i)
            std::printf("%s%s", i == 0 ? ": " : ", ", failed[i].c_str());
        std::printf("\n");
    }
    return result;
}
