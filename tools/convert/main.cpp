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
                "JPEG) beside it. With -o DIR, every model (a directory stands for its .3ds files in name order; "
                "with -r, its subdirectories' too) becomes DIR/MODEL.glb (or .gltf with --format gltf), with a "
                "progress line for each and a summary; DIR is "
                "made when missing, and a trailing slash (-o DIR/, or OUT/ after one model) marks a directory. "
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
    // Its listing takes 3DS files alone: it writes glTF, and refuses to read it.
    Listing listing;
    listing.gltf = false;
    app.add_flag("-r,--recursive", listing.recursive, "Take the models of directories' subdirectories too");
    app.add_option("--format", format, "What -o DIR gets: glb (default) or gltf")
        ->check(CLI::IsMember({"glb", "gltf"}));
    std::vector<std::string> texturePaths;
    app.add_option("--texture-path", texturePaths,
                   "A folder where maps are looked for after the model's own (repeatable; letter case ignored)")
        ->check(fileName());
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
    // One file for one model file; a directory's worth for several, for a
    // directory of models, or for a target that is a directory (a trailing
    // slash says one is meant).
    const bool batch =
        inputs.size() > 1 || isDirectory(inputs[0]) || isDirectory(target) || target.back() == '/';
    GltfForm form = format == "gltf" ? GltfForm::text : GltfForm::binary;
    if (!batch && !gltfFormOf(target, form)) {
        cli.report("bad arguments: " + target + ": the output must end in .glb or .gltf");
        return exitBadInput;
    }

    const std::vector<BatchEntry> entries = listBatch(inputs, listing);
    bool anyModel = false;
    for (const BatchEntry& entry : entries) {
        if (!entry.problem.empty())
            cli.report(entry.problem);
        anyModel = anyModel || entry.problem.empty();
    }
    if (!anyModel)
        return exitBadInput;

    // Every model's names are fixed before any work starts, its .bin with
    // its .gltf; the images of the text form, known only once a model is
    // read, are named in the order of the models against all the names
    // taken (a_b_c-2.png when a.3ds's map b_c and a_b.3ds's map c meet).
    std::vector<std::string> outputs(entries.size(), target);
    std::set<std::string> used;
    std::string error;
    if (batch) {
        const int prepared = prepareBatchDirectory(target, "models", {".glb", ".gltf"}, error);
        if (prepared != exitDone) {
            cli.report(error);
            return prepared;
        }
        const std::vector<std::string> extensions =
            form == GltfForm::text ? std::vector<std::string>{".gltf", ".bin"} : std::vector<std::string>{".glb"};
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].problem.empty())
                outputs[i] = batchOutputName(target, entries[i].model, extensions, used);
    }

    int result = exitDone;
    std::vector<std::string> failed;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const BatchEntry& entry = entries[i];
        const std::string& out = outputs[i];
        int code = exitBadInput;
        if (entry.problem.empty()) {
            std::vector<std::string> warnings;
            code = exitFailed;
            try {
                code = convertModel(entry.model, out, form, warnings, error, batch ? &used : nullptr, texturePaths);
            } catch (const std::exception& e) {
                // Memory running out, in the end; the next model may still fit.
                error = "cannot convert " + entry.model + ": " + e.what();
            }
            for (const std::string& warning : warnings)
                cli.report("warning: " + entry.model + ": " + warning);
            if (code != exitDone)
                cli.report(error);
        }
        result = std::max(result, code);
        if (code != exitDone)
            failed.push_back(entry.problem.empty() ? entry.model : entry.name);
        if (batch) {
            // A name that gave no model has its line too, so that the count runs to the total.
            if (entry.problem.empty())
                std::printf("[%zu/%zu] %s -> %s%s\n", i + 1, entries.size(), entry.model.c_str(), out.c_str(),
                            code == exitDone ? "" : " failed");
            else
                std::printf("[%zu/%zu] %s failed\n", i + 1, entries.size(), entry.name.c_str());
            std::fflush(stdout);
        }
    }
    if (batch) {
        std::printf("%zu of %zu models converted, %zu failed", entries.size() - failed.size(), entries.size(),
                    failed.size());
        for (std::size_t i = 0; i < failed.size(); ++i)
            std::printf("%s%s", i == 0 ? ": " : ", ", failed[i].c_str());
        std::printf("\n");
    }
    return result;
}
