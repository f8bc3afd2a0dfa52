/*
 * Picks the 3DS or the glTF reader from a model's first bytes, runs it, and turns the result into
 * a prepared model, its summary and one line of error. Both readModel overloads make one
 * LoadBudget and pass it by reference through reader, preparation and map decoding, so that these
 * draw on a common allowance. The path overload splits first into pipe and regular file, since a
 * pipe can be read only once. prepareThreeDs and prepareGltf share an ending in finish, which
 * decodes maps before summarising. settle runs last in either overload and clears what a failed
 * load left behind.
 */
#include "kv248/model/ModelReader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "kv248/model/LoadBudget.h"
#include "kv248/model/Model3dsFile.h"
#include "kv248/model/Model3dsWalk.h"
#include "kv248/platform/FileLookup.h"
#include "kv248/platform/FileOpen.h"
#include "kv248/platform/PathNames.h"
#include "kv248/texture/Picture.h"

#ifdef KV248_READS_GLTF
#include "kv248/model/GltfFile.h"
#endif

namespace kv248 {

namespace {

constexpr const char* gltfFromPipe = "glTF is read from files, not from a pipe";
constexpr const char* noGltfHere = "glTF files are not read by this build (it was made without tinygltf)";
// Follows the map's file name and a space in the warning that decodeMaps builds, hence the leading
// verb.
constexpr const char* mapPastAllowance = "is larger than the model's allowance for maps";

/// JSON may open with this much white space before its `{`; past it, the
/// bytes are not taken for JSON.
constexpr std::size_t sniffedBytes = 65536;

// The name never overrides the bytes when a reader is first chosen: it refuses a pipe early, and
// gives a regular file that yielded nothing as 3DS a second try as glTF.
bool namedAsGltf(const std::string& path)
{
    return hasExtension(path, ".glb") || hasExtension(path, ".gltf");
}

// A path that stat cannot reach counts as no pipe, so a missing file goes on to readRegularFile
// and gets its "cannot open" line there. stat follows symbolic links, so a link to a FIFO is a
// pipe too.
bool isPipe(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

std::string noTriangles(const std::string& name, const std::string& use, ModelFormat format)
{
    return name + ": no triangles to " + use
           + (format == ModelFormat::gltf ? " (no triangle mesh in its scene)" : " (not a 3DS file, or no mesh in it)");
}

// Taken plus left is the whole allowance, whatever has been spent by the time of the failure. With
// 4 elements per byte and 2 Mi for any model, 1000 bytes read give "2101152 its 1000 bytes allow",
// which completes "more than the".
std::string elementsAllowed(const LoadBudget& budget)
{
    return std::to_string(budget.elementsTaken() + budget.elementsLeft()) + " its "
           + std::to_string(budget.bytesRead()) + " bytes allow";
}

/// Decodes every map file the prepared model found and has no picture of,
/// once per file (told by device and inode), charging `budget` with its
/// bytes and its picture; maps that do not decode or fit get an empty
/// picture and a warning per material.
void decodeMaps(PreparedModel& prepared, LoadBudget& budget)
{
    // Failures are remembered like successes, with their reason, so a second material naming the
    // same bad file gets the matching warning without a second decode or charge.
    struct Decoded {
        std::shared_ptr<const Picture> picture;
        bool pastAllowance = false;
    };
    std::map<std::pair<std::uint64_t, std::uint64_t>, Decoded> byFile;
    // One shared picture without pixels stands for every failed map, so a map handled here never
    // keeps a null picture.
    const auto empty = std::make_shared<const Picture>();
    for (PreparedModel::Material& material : prepared.materials) {
        PreparedModel::Material::Map& map = material.map;
        // An empty path means no file was found for the map, and a picture already set is kept;
        // neither is charged or warned about here.
        if (map.path.empty() || map.picture)
            continue;
        Decoded decoded{empty, false};
        std::FILE* file = openRegularFile(map.path);
        struct stat info;
        // Identity and size come from the open handle, not from a second look at the path. A file
        // that fails to open or stat skips the table and ends as an unreadable map.
        if (file != nullptr && ::fstat(fileno(file), &info) == 0) {
            const std::pair<std::uint64_t, std::uint64_t> key{std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)};
            const auto known = byFile.find(key);
            if (known != byFile.end()) {
                decoded = known->second;
            } else {
                auto picture = std::make_shared<Picture>();
                std::string why;
                // The file's size is charged before decoding, so a file that does not fit is never
                // decoded. The picture then draws on the same budget for its pixels.
                if (!budget.read(std::uint64_t(info.st_size)))
                    decoded.pastAllowance = true;
                else if (picture->read(map.path, budget, &why))
                    decoded.picture = std::move(picture);
                else
                    decoded.pastAllowance = why == "larger than the model's allowance for maps";
                byFile.emplace(key, decoded);
            }
        }
        if (file != nullptr)
            std::fclose(file);
        map.picture = decoded.picture;
        if (!map.picture->empty())
            continue;
        prepared.warnings.push_back(decoded.pastAllowance ? "material \"" + material.name + "\": map " + map.fileName
                                                                + " " + mapPastAllowance
                                                          : material.unreadableMapWarning());
    }
}

/// The maps decoded, the summary made: what every format ends with.
void finish(ReadModel& model, std::vector<ModelSummary::Object> objects, LoadBudget& budget)
{
    // Decoding has to come first: the summary shows a map only when its picture has pixels, and it
    // carries the warnings that decoding adds.
    decodeMaps(model.prepared, budget);
    model.summary = summariseModel(std::move(objects), model.prepared);
}

bool prepareThreeDs(Model3dsFile& file, const std::vector<std::string>& mapFolders, const std::string& name,
                    LoadBudget& budget, ReadModel& model, std::string& error, const std::string& use)
{
    model.format = ModelFormat::threeDs;
    // Tested before preparation, so that a walk stopped by the budget is reported with the count
    // it refused rather than as a model without triangles.
    if (file.overBudget) {
        error = "cannot read " + name + ": too large: " + std::to_string(file.elementsRefused)
                + " vertices and faces, more than the " + elementsAllowed(budget);
        return false;
    }
    // Preparation charges the same budget again, for the vertices and triangles it makes, so a
    // file that passed the walk can still be refused just below.
    model.prepared = PreparedModel(file, mapFolders, &budget);
    if (model.prepared.overBudget) {
        error = "cannot read " + name + ": too large: its faces make more vertices and triangles than the "
                + elementsAllowed(budget);
        return false;
    }
    if (model.prepared.triangleCount() == 0) {
        error = noTriangles(name, use, ModelFormat::threeDs);
        return false;
    }
    // The objects come from the file as read, not from the prepared model, so the summary lists
    // them as the file holds them.
    finish(model, objectsOf(file), budget);
    return true;
}

#ifdef KV248_READS_GLTF
bool prepareGltf(GltfFile& gltf, bool read, const std::string& why, const std::string& name, LoadBudget& budget,
                 ReadModel& model, std::string& error, const std::string& use)
{
    model.format = ModelFormat::gltf;
    if (!read) {
        error = "cannot read " + name + ": " + why;
        return false;
    }
    // The model is moved out, so gltf.model must not be used after this; the objects below are
    // therefore taken from model.prepared.
    model.prepared = std::move(gltf.model);
    if (model.prepared.triangleCount() == 0) {
        error = noTriangles(name, use, ModelFormat::gltf);
        return false;
    }
    std::vector<ModelSummary::Object> objects = objectsOf(model.prepared);
    finish(model, std::move(objects), budget);
    return true;
}
#endif

bool readGltfFile(const std::string& path, const std::vector<std::string>& mapFolders, LoadBudget& budget,
                  ReadModel& model, std::string& error, const std::string& use)
{
#ifdef KV248_READS_GLTF
    GltfFile gltf;
    // The folders and the budget have to be set before read, which does its work under them.
    gltf.mapFolders = mapFolders;
    gltf.budget = &budget;
    std::string why;
    const bool read = gltf.read(path, &why);
    return prepareGltf(gltf, read, why, path, budget, model, error, use);
#else
    (void)mapFolders;
    (void)budget;
    (void)use;
    model.format = ModelFormat::gltf;
    error = "cannot read " + path + ": " + noGltfHere;
    return false;
#endif
}

bool readPipe(const std::string& path, const std::vector<std::string>& mapFolders, LoadBudget& budget,
              ReadModel& model, std::string& error, const std::string& use)
{
    // Refused by name before the open, which on a FIFO would wait for a writer only to reject what
    // it sends.
    if (namedAsGltf(path)) {
        error = "cannot read " + path + ": " + gltfFromPipe;
        return false;
    }
    // A stream the user chose: its open waits for a writer, and it is read
    // no further than its first chunk says.
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    detail::ChunkFileBytes bytes;
    std::string why;
    const bool read = detail::readChunkFile(stream, bytes, &why, Model3dsFile::maxFileSize);
    std::fclose(stream);
    if (!read) {
        error = "cannot read " + path + ": " + why;
        return false;
    }
    // The bytes are tested again here because a pipe's name need not tell its format; the format
    // is set so that settle can keep it for the caller.
    if (modelFormatOfBytes(bytes.data.get(), bytes.size) == ModelFormat::gltf) {
        model.format = ModelFormat::gltf;
        error = "cannot read " + path + ": " + gltfFromPipe;
        return false;
    }
    Model3dsFile file;
    file.budget = &budget;
    file.read(bytes.data.get(), bytes.size);
    // Frees the raw bytes before preparation allocates its own arrays, so the two do not add up in
    // peak memory.
    bytes = detail::ChunkFileBytes();
    return prepareThreeDs(file, mapFolders, path, budget, model, error, use);
}

bool readRegularFile(const std::string& path, const std::vector<std::string>& mapFolders, LoadBudget& budget,
                     ReadModel& model, std::string& error, const std::string& use)
{
    std::string why;
    std::FILE* head = openRegularFile(path, &why);
    if (!head) {
        error = "cannot open " + path + ": " + why;
        return false;
    }
    std::unique_ptr<unsigned char[]> start(new unsigned char[sniffedBytes]);
    // A short read is fine: only the first `got` bytes are looked at, and an empty file gives
    // zero, which is taken as 3DS. The handle is closed afterwards because the chosen reader opens
    // the path itself.
    const std::size_t got = std::fread(start.get(), 1, sniffedBytes, head);
    std::fclose(head);
    if (modelFormatOfBytes(start.get(), got) == ModelFormat::gltf)
        return readGltfFile(path, mapFolders, budget, model, error, use);
    start.reset();

    Model3dsFile file;
    file.budget = &budget;
    if (!file.read(path, &why)) {
        error = "cannot open " + path + ": " + why;
        return false;
    }
    if (prepareThreeDs(file, mapFolders, path, budget, model, error, use))
        return true;
    // Not glTF by its bytes, nothing as 3DS: a file named as glTF is told
    // as the glTF reader sees it, which is what it was meant to be.
    if (namedAsGltf(path) && file.triangleCount() == 0 && !file.overBudget) {
        model = ReadModel();
        // A new budget keeps what the 3DS attempt charged from counting against the glTF reading
        // of the same file.
        LoadBudget fresh;
        return readGltfFile(path, mapFolders, fresh, model, error, use);
    }
    return false;
}

/// What a load leaves in `model`: the budget it spent and, when it failed,
/// nothing of the model but the format it was read as.
bool settle(bool read, const LoadBudget& budget, ReadModel& model)
{
    if (!read) {
        // Saved first because assigning an empty ReadModel puts the format back to threeDs.
        const ModelFormat format = model.format;
        model = ReadModel();
        model.format = format;
    }
    // Comes after the clearing, which would wipe it, so a failed load still tells what it spent.
    model.budget = budget;
    return read;
}

} // namespace

bool readsGltf()
{
#ifdef KV248_READS_GLTF
    return true;
#else
    return false;
#endif
}

ModelFormat modelFormatOfBytes(const unsigned char* data, std::size_t size)
{
    if (data == nullptr)
        return ModelFormat::threeDs;
    if (size >= 4 && std::memcmp(data, "glTF", 4) == 0)
        return ModelFormat::gltf;
    // Skips the byte order mark, then white space. For EF BB BF 20 0A 7B, `at` starts at 3, passes
    // two bytes and finds the brace at 5, so the answer is glTF. If white space runs to the end,
    // `at` equals `size` and the answer is 3DS.
    std::size_t at = size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    while (at < size && (data[at] == ' ' || data[at] == '\t' || data[at] == '\r' || data[at] == '\n'))
        ++at;
    return at < size && data[at] == '{' ? ModelFormat::gltf : ModelFormat::threeDs;
}

bool readModel(const std::string& path, const std::vector<std::string>& mapFolders, ReadModel& model,
               std::string& error, const std::string& use)
{
    // Cleared up front, so nothing of an earlier load in the same object survives.
    model = ReadModel();
    // One budget and one set of folder listings for the model and its maps.
    LoadBudget budget;
    LookupScope scope;
    const bool read = isPipe(path) ? readPipe(path, mapFolders, budget, model, error, use)
                                   : readRegularFile(path, mapFolders, budget, model, error, use);
    return settle(read, budget, model);
}

bool readModel(const unsigned char* data, std::size_t size, const std::string& directoryPrefix,
               const std::vector<std::string>& mapFolders, const std::string& name, ReadModel& model,
               std::string& error, const std::string& use)
{
    model = ReadModel();
    LoadBudget budget;
    LookupScope scope;
    // Stays false in a build without glTF, where the branch below only sets the format and the
    // error.
    bool read = false;
    if (modelFormatOfBytes(data, size) == ModelFormat::gltf) {
#ifdef KV248_READS_GLTF
        GltfFile gltf;
        gltf.mapFolders = mapFolders;
        gltf.budget = &budget;
        std::string why;
        const bool parsed = gltf.read(data, size, directoryPrefix, &why);
        read = prepareGltf(gltf, parsed, why, name, budget, model, error, use);
#else
        model.format = ModelFormat::gltf;
        error = "cannot read " + name + ": " + noGltfHere;
#endif
    } else {
        Model3dsFile file;
        file.budget = &budget;
        file.read(data, size);
        // Has to be set before prepareThreeDs, which builds the prepared model, and with it the
        // map lookup, from this file.
        file.directoryPrefix = directoryPrefix;
        read = prepareThreeDs(file, mapFolders, name, budget, model, error, use);
    }
    return settle(read, budget, model);
}

} // namespace kv248
