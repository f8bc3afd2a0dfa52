#include "kv248/model/gltf/GltfBuffers.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include "kv248/model/LoadBudget.h"
#include "kv248/model/gltf/GltfContainer.h"
#include "kv248/model/gltf/ModelFolder.h"
#include "kv248/platform/FileOpen.h"

namespace kv248::detail {

namespace {

bool isDataUri(const std::string& uri)
{
    // A uri shorter than five characters, even an empty one, just compares unequal.
    return uri.compare(0, 5, "data:") == 0;
}

} // namespace

// One byte, so that tinygltf copies nothing.
const char* const GltfBuffers::standInUri = "data:application/octet-stream;base64,AA==";

bool GltfBuffers::take(nlohmann::json& buffers, const GltfContainer& container, const ModelFolder& folder,
                       const FileIdentity* self, ByteSpan selfBytes, LoadBudget& budget, std::string& why)
{
    spans_.assign(buffers.is_array() ? buffers.size() : 0, ByteSpan());
    // Each buffer counts as tinygltf's until its bytes are taken, so every `continue` below leaves
    // it to completeWith().
    leftToDocument_.assign(spans_.size(), true);
    for (std::size_t i = 0; i < spans_.size(); ++i) {
        nlohmann::json& entry = buffers[i];
        // What is not a buffer glTF defines is left for tinygltf to refuse:
        // it can read no file (its file callbacks find none).
        if (!entry.is_object())
            continue;
        const auto length = entry.find("byteLength");
        if (length == entry.end() || !length->is_number_unsigned())
            continue;
        const std::uint64_t byteLength = length->get<std::uint64_t>();
        const auto uriMember = entry.find("uri");
        if (uriMember != entry.end() && !uriMember->is_string())
            continue;
        const std::string uri = uriMember == entry.end() ? std::string() : uriMember->get<std::string>();
        if (isDataUri(uri))
            continue;
        const std::string name = "buffer " + std::to_string(i);
        ByteSpan bytes;
        if (uri.empty()) {
            if (container.binaryChunk == nullptr) {
                why = name + " names no file, and the model has no binary chunk to hold it";
                return false;
            }
            // The chunk may be longer than the buffer, since chunks are padded to 4 bytes: a
            // 10-byte buffer in a 12-byte chunk is accepted and its span covers 10. A file, in
            // contrast, must match exactly.
            if (byteLength > container.binaryChunkSize) {
                why = name + ": its byteLength of " + std::to_string(byteLength) + " is more than the "
                      + std::to_string(container.binaryChunkSize) + " bytes of the binary chunk";
                return false;
            }
            bytes = {container.binaryChunk, std::size_t(byteLength)};
        } else {
            const ModelFolder::Found found = folder.find(uri);
            if (found.path.empty()) {
                why = name + ": " + found.name + " not found in " + folder.searched()
                      + (found.inside ? "" : " (a buffer outside the model's folder is looked for by its name there)");
                return false;
            }
            std::string reason;
            if (!readFile(found.path, self, selfBytes, budget, bytes, reason)) {
                why = name + ": " + found.name + ": " + reason;
                return false;
            }
            if (bytes.size != byteLength) {
                why = name + ": " + found.name + " holds " + std::to_string(bytes.size) + " bytes, not the "
                      + std::to_string(byteLength) + " its byteLength says";
                return false;
            }
        }
        spans_[i] = bytes;
        leftToDocument_[i] = false;
        // Done last, because it destroys the object that `length` and `uriMember` point into.
        entry = nlohmann::json{{"byteLength", 1}, {"uri", standInUri}};
    }
    return true;
}

bool GltfBuffers::readFile(const std::string& path, const FileIdentity* self, ByteSpan selfBytes, LoadBudget& budget,
                           ByteSpan& out, std::string& why)
{
    std::FILE* file = openRegularFile(path, &why);
    if (file == nullptr)
        return false;
    // Asked of the open file rather than its path, so the identity and size belong to the very
    // file that is read.
    struct stat info;
    bool read = ::fstat(fileno(file), &info) == 0 && info.st_size >= 0;
    if (!read)
        why = std::strerror(errno);
    const FileIdentity identity{info.st_dev, info.st_ino};
    // Two identities are equal when neither orders before the other. The model's own bytes are not
    // charged here and do not count in filesRead().
    if (read && self != nullptr && !(identity < *self) && !(*self < identity)) {
        // The model itself: its bytes are read already.
        std::fclose(file);
        out = selfBytes;
        return true;
    }
    const auto known = read ? files_.find(identity) : files_.end();
    if (known != files_.end()) {
        std::fclose(file);
        out = {known->second.data(), known->second.size()};
        return true;
    }
    // Charged before the memory is allocated. A file already read under another name has returned
    // above and costs nothing more.
    if (read && !budget.read(std::uint64_t(info.st_size))) {
        why = "the files of the model would hold more than " + std::to_string(LoadBudget::maxBytesRead) + " bytes";
        read = false;
    }
    if (read) {
        std::vector<unsigned char>& bytes = files_[identity];
        bytes.resize(std::size_t(info.st_size));
        // An empty file is a success without a read, as its vector may have no storage to read
        // into.
        read = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
        if (!read) {
            why = std::ferror(file) ? std::strerror(errno) : "it grew shorter while it was read";
            // A half-read file must not stay in the map, or the next buffer naming it would take
            // it as complete.
            files_.erase(identity);
        } else {
            out = {bytes.data(), bytes.size()};
        }
    }
    std::fclose(file);
    return read;
}

// Must run after take() and after the document is loaded; the spans set here point into the
// document's own buffers.
void GltfBuffers::completeWith(const tinygltf::Model& document)
{
    for (std::size_t i = 0; i < spans_.size() && i < document.buffers.size(); ++i)
        if (leftToDocument_[i])
            spans_[i] = {document.buffers[i].data.data(), document.buffers[i].data.size()};
    for (std::size_t i = spans_.size(); i < document.buffers.size(); ++i)
        spans_.push_back({document.buffers[i].data.data(), document.buffers[i].data.size()});
}

} // namespace kv248::detail
