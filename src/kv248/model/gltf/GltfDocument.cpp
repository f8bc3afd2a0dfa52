#include "kv248/model/gltf/GltfDocument.h"

#include <nlohmann/json.hpp>

#include "kv248/model/gltf/GltfContainer.h"
#include "kv248/model/gltf/ModelFolder.h"

namespace kv248::detail {

namespace {

// tinygltf would look for a file in the model's directory and then in the
// working directory, and read it whole for every name: nothing is read
// through it (GltfBuffers reads the buffers, ModelFolder finds the images).
bool noFileExists(const std::string&, void*)
{
    return false;
}

// A name a file gives is taken as it is: no shell expansion of ~ or $VAR.
std::string expandFilePath(const std::string& path, void*)
{
    return path;
}

bool readNoFile(std::vector<unsigned char>*, std::string* err, const std::string&, void*)
{
    if (err)
        *err = "files are not read through the parser";
    return false;
}

bool writeNoFile(std::string*, const std::string&, const std::vector<unsigned char>&, void*)
{
    return false;
}

// Images are decoded by Picture, not by tinygltf's stb: one held in a view
// is taken from its view afterwards, once the view's bounds are checked
// (tinygltf hands over its bytes without checking them); only a data URI's
// bytes must be kept now.
bool keepImage(tinygltf::Image* image, const int index, std::string*, std::string*, int, int,
               const unsigned char* bytes, int size, void* user)
{
    if (image->bufferView < 0 && image->uri.empty() && bytes != nullptr && size > 0)
        static_cast<GltfDocument*>(user)->keepDataUriImage(index, bytes, std::size_t(size));
    return true;
}

} // namespace

bool GltfDocument::load(const GltfContainer& container, const ModelFolder& folder, const FileIdentity* self,
                        ByteSpan selfBytes, LoadBudget& budget, std::string& why)
{
    const char* text = reinterpret_cast<const char*>(container.json);
    nlohmann::json json = nlohmann::json::parse(text, text + container.jsonSize, nullptr, false);
    if (json.is_discarded()) {
        why = "not a glTF file: its JSON does not parse";
        return false;
    }
    std::string rewritten;
    if (json.is_object()) {
        const auto buffers = json.find("buffers");
        if (buffers != json.end() && buffers->is_array()) {
            if (!buffers_.take(*buffers, container, folder, self, selfBytes, budget, why))
                return false;
            rewritten = json.dump();
        }
    }
    json = nlohmann::json();
    if (rewritten.empty())
        rewritten.assign(text, container.jsonSize);

    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks({noFileExists, expandFilePath, readNoFile, writeNoFile, nullptr});
    loader.SetImageLoader(keepImage, this);
    std::string error;
    std::string warning;
    if (!loader.LoadASCIIFromString(&model_, &error, &warning, rewritten.data(), unsigned(rewritten.size()),
                                    folder.directoryPrefix())) {
        why = error.empty() ? "not a glTF file" : firstLine(error);
        return false;
    }
    buffers_.completeWith(model_);
    return true;
}

void GltfDocument::keepDataUriImage(int index, const unsigned char* bytes, std::size_t size)
{
    const auto kept = contents_.emplace(reinterpret_cast<const char*>(bytes), size);
    imageContent_[index] = &*kept.first;
}

ByteSpan GltfDocument::dataUriImage(int index) const
{
    const auto found = imageContent_.find(index);
    if (found == imageContent_.end())
        return ByteSpan();
    return {reinterpret_cast<const unsigned char*>(found->second->data()), found->second->size()};
}

} // namespace kv248::detail
