/// @file
/// @brief A glTF file's JSON parsed by tinygltf, with its buffers' bytes and its embedded images' bytes, each held once.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <unordered_set>

#include <nlohmann/json_fwd.hpp>
#include <tiny_gltf.h>

#include "kv248/model/gltf/GltfBuffers.h"

namespace kv248::detail {

/// One glTF file as tinygltf parses it, and the bytes it stands on.
///
/// tinygltf reads no file here (its file callbacks find none): the buffers
/// are GltfBuffers', and images in files are the caller's to find. Images
/// given by data URIs are kept as tinygltf decodes them, each content once
/// however many images give it. Refused, with a one-line reason: a file
/// that is not glTF, a buffer missing or of another size than it says, and
/// any exception of the parser's.
class GltfDocument {
public:
    /// Parses the JSON of `container` and takes its buffers through `folder`
    /// (see GltfBuffers::take). False with a one-line reason in `why`.
    bool load(const GltfContainer& container, const ModelFolder& folder, const FileIdentity* self,
              ByteSpan selfBytes, LoadBudget& budget, std::string& why);

    /// The parsed document (its buffers stand-ins: read them through buffers()).
    const tinygltf::Model& model() const { return model_; }
    /// The bytes of each buffer, by index.
    const std::vector<ByteSpan>& buffers() const { return buffers_.spans(); }
    /// The decoded bytes of image `index`'s data URI; no data for an image
    /// without one (or one tinygltf does not decode). Images of the same
    /// content give the same bytes, at the same address.
    ByteSpan dataUriImage(int index) const;

    /// The buffer view that image `index` is held in, −1 for none.
    int imageView(int index) const;

    /// Keeps the bytes of data URI image `index` (tinygltf's image callback).
    void keepDataUriImage(int index, const unsigned char* bytes, std::size_t size);

private:
    void standInImageViews(nlohmann::json& json);

    tinygltf::Model model_;
    /// The views of the images whose views tinygltf sees as a stand-in, by image.
    std::map<int, int> imageViews_;
    GltfBuffers buffers_;
    /// Each distinct content once (a set's elements stay where they are).
    std::unordered_set<std::string> contents_;
    std::map<int, const std::string*> imageContent_;
};

} // namespace kv248::detail
