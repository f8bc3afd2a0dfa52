// kv248-convert: 3DS models as glTF 2.0 (.glb with everything inside, or
// .gltf with its .bin and images beside it), as the viewer shows them.

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "BatchRunner.h"
#include "BatchShard.h"
#include "ModelFile.h"
#include "OutputNames.h"
#include "ProgressLine.h"
#include "ToolCli.h"
#include "kv248/model/GltfWriter.h"
#include "kv248/model/ModelReader.h"
#include "kv248/model/PreparedModel.h"
#include "kv248/platform/PathNames.h"

namespace {

using namespace kv248::tools;
using kv248::GltfForm;

#ifndef KV248_VERSION
#define KV248_VERSION "unknown"
#endif

constexpr const char* program = "kv248-convert";

// One 3DS file, read exactly as named and without GL (readModel), written
// as glTF. exitBadInput with readModel's line ("cannot open IN: why", "IN:
// no triangles to convert (...)") or, for a file whose bytes are glTF, "IN:
// a glTF file; only 3DS files are read here" (nothing written then: glTF
// has no valid form for an empty buffer), exitFailed with the writer's "cannot write OUT: why". `taken` is
// GltfWriter::takenNames; maps are looked for beside the model, then in
// `mapFolders`.
int convertModel(const std::string& input, const std::string& output, GltfForm form,
                 std::vector<std::string>& warnings, std::string& error, std::set<std::string>* taken,
                 const std::vector<std::string>& mapFolders)
{
    kv248::ReadModel model;
    if (!kv248::readModel(input, mapFolders, model, error, "convert"))
        return exitBadInput;
    // glTF files are what this writes: one read as such is not converted.
    if (model.format == kv248::ModelFormat::gltf) {
        error = input + ": a glTF file; only 3DS files are read here";
        return exitBadInput;
    }
    const kv248::PreparedModel& prepared = model.prepared;
    warnings.insert(warnings.end(), prepared.warnings.begin(), prepared.warnings.end());
    kv248::GltfWriter writer;
    writer.form = form;
    writer.generator = std::string(program) + " " + KV248_VERSION;
    writer.takenNames = taken;
    const bool written = writer.write(prepared, output, error);
    warnings.insert(warnings.end(), writer.warnings.begin(), writer.warnings.end());
    return written ? exitDone : exitFailed;
}

// Takes into `taken` the names convertModel would take for the 3DS file
// `input` at `output`, writing nothing: what another share of the batch
// converts still names its images before this share's that come after it.
// A file that would not be converted takes none, as it takes none there.
void nameModel(const std::string& input, const std::string& output, GltfForm form, std::set<std::string>& taken,
               const std::vector<std::string>& mapFolders)
{
    try {
        kv248::ReadModel model;
        std::string why;
        if (!kv248::readModel(input, mapFolders, model, why, "convert") || model.format == kv248::ModelFormat::gltf)
            return;
        kv248::GltfWriter writer;
        writer.form = form;
        writer.takenNames = &taken;
        writer.nameFiles(model.prepared, output, why);
    } catch (const std::exception&) {
        // Memory running out; the share that converts the file fails it too.
    }
}

// Which models' images may take a name another model's image asks for. The
// text form names them STEM_MAP.png (or -2, -3...), told apart with letter
// case folded, so two models' names can only meet when one's "STEM_" begins
// the other's, case ignored ("a" and "A_b"). Those are
// named one after the other in the models' order; every other model's
// images can meet no name but its own, whatever order the work is done in.
std::vector<bool> imagesMayMeet(const std::vector<std::string>& stems)
{
    std::set<std::string> keys;
    for (const std::string& stem : stems)
        if (!stem.empty())
            keys.insert(kv248::lowerCasedAscii(stem) + "_");
    std::set<std::string> meeting;
    for (const std::string& key : keys)
        for (std::size_t end = key.find('_'); end + 1 < key.size(); end = key.find('_', end + 1))
            if (keys.count(key.substr(0, end + 1))) {
                meeting.insert(key);
                meeting.insert(key.substr(0, end + 1));
            }
    std::vector<bool> mayMeet(stems.size(), false);
    for (std::size_t i = 0; i < stems.size(); ++i)
        mayMeet[i] = !stems[i].empty() && meeting.count(kv248::lowerCasedAscii(stems[i]) + "_") != 0;
    return mayMeet;
}

// Lets the models whose images may meet name them in the models' order: the
// n-th of them waits until the n − 1 before it are done. Entries are handed
// out in order, so those are all at work already.
class NamingTurns {
public:
    void wait(std::size_t turn)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return next_ == turn; });
    }
    void done()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++next_;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;
};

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
                "made when missing, and a trailing slash (-o DIR/, or OUT/ after one model) marks a directory; -j N "
                "converts N models at once, with the same files and lines for any N. --shard K/N converts only the "
                "models i with i mod N = K of the batch (counted from 0, round robin), named as the whole batch "
                "names them, so that the files of N runs with K from 0 to N - 1 are those of one; its lines and "
                "summary count its share, and one model (IN OUT) is share 0's. "
                "Nothing is left half written: every file appears whole or not at all. A map that is missing or "
                "cannot be read is a warning; the material keeps its colour.\n"
                "Examples:\n"
                "  kv248-convert jeep1.3ds jeep1.glb\n"
                "  kv248-convert house.3ds house.gltf\n"
                "  kv248-convert -o converted/ models/*.3ds\n"
                "  kv248-convert --shard $JOB_COMPLETION_INDEX/10 -r -o converted/ models/\n");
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
    oneValueEachTime(app.add_option("--texture-path", texturePaths,
                                    "A folder where maps are looked for after the model's own (repeatable, one "
                                    "folder each time; letter case ignored)"))
        ->check(fileName());
    int jobs = availableCores();
    addJobsOption(app, jobs);
    BatchShard shard;
    addShardOption(app, shard);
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
    if (!batch && !kv248::GltfWriter::formOf(target, form)) {
        cli.report("bad arguments: " + target + ": the output must end in .glb or .gltf");
        return exitBadInput;
    }

    // One model is entry 0 of a batch of one: share 0 converts it, and
    // every other share of a job array has nothing to do.
    if (!batch && !shard.takes(0))
        return exitDone;

    const std::vector<BatchEntry> entries = listBatch(inputs, listing);
    // This run's entries of the batch: every one, or its share's. A batch
    // without a model is refused by every share, as a bad argument is, with
    // every reason; otherwise each share says its own entries' problems.
    const std::vector<std::size_t> share = shard.entriesOf(entries.size());
    for (const std::string& problem : shard.problemsOf(entries))
        cli.report(problem);
    if (!anyModel(entries))
        return exitBadInput;

    // Every model's names are fixed before any work starts, the whole
    // batch's in every share (jeep-2.glb is one file whichever share
    // converts it), its .bin with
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
    // The writer tells image names apart with letter case folded.
    std::set<std::string> taken;
    for (const std::string& name : used)
        taken.insert(kv248::lowerCasedAscii(name));

    // The text form's images are named against the names taken before them;
    // see imagesMayMeet for the models that must take turns.
    std::vector<std::string> stems(entries.size());
    for (std::size_t i = 0; batch && form == GltfForm::text && i < entries.size(); ++i)
        if (entries[i].problem.empty())
            stems[i] = kv248::stemOf(outputs[i]);
    const std::vector<bool> mayMeet = imagesMayMeet(stems);
    // The share's models that may meet take turns; before its turn, each
    // names the files of those of other shares that come before it (since
    // the share's previous one), as their own shares name them.
    std::vector<std::size_t> turns(entries.size(), 0);
    std::vector<std::vector<std::size_t>> namedBefore(entries.size());
    std::vector<std::size_t> others;
    for (std::size_t i = 0, turn = 0; i < entries.size(); ++i) {
        if (!mayMeet[i])
            continue;
        if (!shard.takes(i)) {
            others.push_back(i);
            continue;
        }
        turns[i] = turn++;
        namedBefore[i].swap(others);
    }
    NamingTurns naming;

    // The share's entry `shared`.
    const auto conversion = [&](std::size_t shared) {
        const std::size_t i = share[shared];
        const BatchEntry& entry = entries[i];
        const std::string& out = outputs[i];
        BatchOutcome outcome;
        outcome.code = exitBadInput;
        if (entry.problem.empty()) {
            std::vector<std::string> warnings;
            std::string why;
            std::set<std::string> ownNames;
            if (mayMeet[i]) {
                naming.wait(turns[i]);
                for (const std::size_t other : namedBefore[i])
                    nameModel(entries[other].model, outputs[other], form, taken, texturePaths);
            }
            outcome.code = exitFailed;
            try {
                outcome.code = convertModel(entry.model, out, form, warnings, why,
                                            !batch ? nullptr : mayMeet[i] ? &taken : &ownNames, texturePaths);
            } catch (const std::exception& e) {
                // Memory running out, in the end; the next model may still fit.
                why = "cannot convert " + entry.model + ": " + e.what();
            }
            if (mayMeet[i])
                naming.done();
            for (const std::string& warning : warnings)
                outcome.messages.push_back(std::string(program) + ": warning: " + entry.model + ": " + warning);
            if (outcome.code != exitDone)
                outcome.messages.push_back(std::string(program) + ": " + why);
        }
        if (batch) {
            // A name that gave no model has its line too, so that the count runs to the total.
            const char* failed = outcome.code == exitDone ? "" : " failed";
            outcome.line = "[" + std::to_string(shared + 1) + "/" + std::to_string(share.size()) + "] "
                           + (entry.problem.empty() ? entry.model + " -> " + out + failed : entry.name + " failed");
        }
        return outcome;
    };
    ProgressLine progress(share.size(), batch && ProgressLine::standardErrorIsTerminal());
    BatchRunner runner(share.size(), batch ? jobs : 1, progress);
    const std::vector<int> codes = runner.run([&](int, std::string&) -> BatchRunner::Task { return conversion; });
    int result = exitDone;
    std::vector<std::string> failed;
    for (std::size_t shared = 0; shared < share.size(); ++shared) {
        const BatchEntry& entry = entries[share[shared]];
        result = std::max(result, codes[shared]);
        if (codes[shared] != exitDone)
            failed.push_back(entry.problem.empty() ? entry.model : entry.name);
    }
    if (batch) {
        std::printf("%zu of %zu models converted, %zu failed", share.size() - failed.size(), share.size(),
                    failed.size());
        for (std::size_t i = 0; i < failed.size(); ++i)
            std::printf("%s%s", i == 0 ? ": " : ", ", failed[i].c_str());
        std::printf("\n");
    }
    return result;
}
