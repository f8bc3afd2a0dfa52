/*
 * Turns a glTF file, or its bytes in memory, into a PreparedModel and reports failure as a return
 * value with a reason. Both read overloads empty the object, choose a budget, charge the input's
 * size to it and hand over to readCharged, which turns exceptions into reasons around
 * readDocument. There the container is found first, then the document is loaded, its materials
 * read and its scene walked, with one LoadBudget passed through the stages that consume it. A
 * failure at any stage leaves the contents empty.
 */
#include "kv248/model/GltfFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "kv248/model/gltf/GltfAccessors.h"
#include "kv248/model/gltf/GltfContainer.h"
#include "kv248/model/gltf/GltfDocument.h"
#include "kv248/model/gltf/GltfMaterials.h"
#include "kv248/model/gltf/GltfSceneWalk.h"
#include "kv248/model/gltf/GltfWarnings.h"
#include "kv248/model/gltf/ModelFolder.h"
#include "kv248/platform/FileOpen.h"
#include "kv248/platform/PathNames.h"

namespace kv248 {

namespace {

/// The extensions without which a file's meshes read right.
bool readsWithout(const std::string& extension)
{
    // This extension only widens the component types that vertex attributes may have, so accepting
    // it takes no extra JSON handling.
    return extension == "KHR_mesh_quantization";
}

/// A count with its thousands apart: 2,100,000.
std::string grouped(std::uint64_t value)
{
    std::string digits = std::to_string(value);
    // Works from the right, so an inserted comma never shifts a position still to be visited:
    // 2100000 becomes 2100,000 and then 2,100,000. Three digits or fewer stay as they are.
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

/// Bytes as a person reads them: 900 bytes, 410 KB, 3.6 MB.
std::string sizeInWords(std::uint64_t bytes)
{
    if (bytes < 1000)
        return std::to_string(bytes) + " bytes";
    if (bytes < 1000 * 1000)
        return std::to_string((bytes + 500) / 1000) + " KB";
    // Rounds to the nearest tenth in integers: 3,649,999 bytes give 36 tenths, so 3.6 MB, and
    // 3,650,000 give 3.7 MB.
    const std::uint64_t tenths = (bytes + 50 * 1000) / (100 * 1000);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

/// What a read of a file and of bytes share, once the bytes are in memory
/// and charged to the budget.
bool readDocument(GltfFile& out, const unsigned char* data, std::size_t size, const std::string& prefix,
                  const detail::FileIdentity* self, LoadBudget& budget, std::string& why)
{
    detail::GltfContainer container;
    if (!detail::findGltfContainer(data, size, GltfFile::maxJsonDepth, container, why))
        return false;
    const detail::ModelFolder folder(prefix, out.mapFolders);
    detail::GltfDocument document;
    if (!document.load(container, folder, self, {data, size}, budget, why))
        return false;
    // Only required extensions can refuse a file; one that is merely listed as used passes without
    // a word.
    for (const std::string& extension : document.model().extensionsRequired)
        if (!readsWithout(extension)) {
            why = "it needs the extension " + extension + ", which this reader does not read";
            return false;
        }
    out.directoryPrefix = prefix;
    detail::GltfWarnings warnings;
    detail::GltfAccessors accessors(document.model(), document.buffers(), budget);
    std::vector<int> uvSets;
    // Must run before the walk: it fills uvSets, from which the walk learns the texture coordinate
    // set each material's map uses.
    detail::GltfMaterials(document, accessors, folder, budget, warnings).read(out.model.materials, uvSets);
    detail::GltfSceneWalk walk(document.model(), accessors, uvSets, budget, warnings, out.model);
    if (!walk.walk()) {
        // Taken plus left is the whole allowance, however far the walk got before it ran out.
        why = "its geometry needs more than the "
              + grouped(budget.elementsTaken() + budget.elementsLeft())
              + " vertices, triangles and accessor elements its " + sizeInWords(budget.bytesRead()) + " allow";
        return false;
    }
    // The totals are known only once the walk is over, and must be added before the warnings are
    // copied to the model.
    walk.addCountedWarnings();
    warnings.appendTo(out.model.warnings);
    return true;
}

/// readDocument, never throwing: on failure `out` is emptied and the reason
/// is in `why` when it is given.
bool readCharged(GltfFile& out, const unsigned char* data, std::size_t size, const std::string& prefix,
                 const detail::FileIdentity* self, LoadBudget& charged, std::string* why)
{
    std::string reason;
    bool loaded = false;
    try {
        loaded = readDocument(out, data, size, prefix, self, charged, reason);
    } catch (const std::bad_alloc&) {
        // bad_alloc and out_of_range derive from std::exception, so their handlers have to stand
        // before the general one to give their own reasons.
        reason = "not enough memory to read it";
    } catch (const std::out_of_range&) {
        // tinygltf takes the first byte of every buffer and image it loads.
        reason = "it holds an empty buffer or image";
    } catch (const std::exception& error) {
        reason = detail::firstLine(error.what());
    } catch (...) {
        reason = "not a glTF file";
    }
    if (!loaded) {
        // readDocument fills `out` as it goes, so a late failure would otherwise leave materials
        // or meshes of a half-read model.
        out.clear();
        if (why)
            *why = reason;
    }
    return loaded;
}

} // namespace

void GltfFile::clear()
{
    path.clear();
    directoryPrefix.clear();
    // mapFolders and budget are the caller's settings, not contents, and stay untouched.
    model = PreparedModel();
}

bool GltfFile::read(const std::string& name, std::string* why)
{
    clear();
    LoadBudget own;
    LoadBudget& charged = budget != nullptr ? *budget : own;
    std::string reason;
    std::FILE* file = openRegularFile(name, &reason);
    std::vector<unsigned char> bytes;
    detail::FileIdentity self;
    bool loaded = file != nullptr;
    if (loaded) {
        struct stat info;
        // Asks the open stream, not the name, so size and identity belong to the very file whose
        // bytes are read, even if the name is replaced meanwhile.
        loaded = ::fstat(fileno(file), &info) == 0 && info.st_size >= 0;
        if (!loaded) {
            reason = std::strerror(errno);
        } else if (std::uint64_t(info.st_size) > maxFileSize || !charged.read(std::uint64_t(info.st_size))) {
            reason = "larger than a glTF file may be";
            loaded = false;
        } else {
            self = {info.st_dev, info.st_ino};
            try {
                // The size has passed the limit and been charged by now, so an oversized file is
                // refused before memory is taken for it.
                bytes.resize(std::size_t(info.st_size));
                loaded = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
                if (!loaded)
                    reason = std::ferror(file) ? std::strerror(errno) : "it grew shorter while it was read";
            } catch (const std::bad_alloc&) {
                // Caught here rather than in readCharged, so that the stream is still closed
                // below.
                reason = "not enough memory to read it";
                loaded = false;
            }
        }
        std::fclose(file);
    }
    if (!loaded) {
        if (why)
            *why = reason;
        return false;
    }
    if (!readCharged(*this, bytes.data(), bytes.size(), directoryOf(name), &self, charged, why))
        return false;
    // Set only after success, since readCharged empties the object when it fails.
    path = name;
    return true;
}

bool GltfFile::read(const unsigned char* data, std::size_t size, const std::string& prefix, std::string* why)
{
    clear();
    LoadBudget own;
    LoadBudget& charged = budget != nullptr ? *budget : own;
    if (size > maxFileSize || !charged.read(size)) {
        if (why)
            *why = "larger than a glTF file may be";
        return false;
    }
    // Bytes in memory have no device and inode, hence the null identity.
    return readCharged(*this, data, size, prefix, nullptr, charged, why);
}

} // namespace kv248
