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
            standInImageViews(json);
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

// tinygltf hands an image's view to the image callback as a pointer into its
// buffer, which for a buffer taken by GltfBuffers is one byte long: each
// image held in a view is pointed at a one-byte view of a one-byte buffer
// instead, and its own view is kept here.
void GltfDocument::standInImageViews(nlohmann::json& json)
{
    const auto images = json.find("images");
    const auto views = json.find("bufferViews");
    if (images == json.end() || !images->is_array() || views == json.end() || !views->is_array())
        return;
    nlohmann::json& buffers = json["buffers"];
    const std::size_t standInView = views->size();
    bool used = false;
    for (std::size_t i = 0; i < images->size(); ++i) {
        nlohmann::json& image = (*images)[i];
        if (!image.is_object())
            continue;
        const auto view = image.find("bufferView");
        // A view that does not exist is left for tinygltf to refuse.
        if (view == image.end() || !view->is_number_unsigned() || view->get<std::uint64_t>() >= standInView)
            continue;
        imageViews_[int(i)] = view->get<int>();
        *view = standInView;
        used = true;
    }
    if (!used)
        return;
    views->push_back({{"buffer", buffers.size()}, {"byteLength", 1}});
    buffers.push_back({{"byteLength", 1}, {"uri", GltfBuffers::standInUri}});
}

int GltfDocument::imageView(int index) const
{
    const auto found = imageViews_.find(index);
    if (found != imageViews_.end())
        return found->second;
    const auto& images = model_.images;
    return index >= 0 && std::size_t(index) < images.size() ? images[std::size_t(index)].bufferView : -1;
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
