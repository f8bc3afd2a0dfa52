/*
 * Turns each glTF material into a PreparedModel material with a colour, opacity, sidedness and
 * base colour map. read() goes through the materials in order and hands each map to readMap(),
 * which follows texture, then image, then the image's bytes. Bytes held in the document are
 * decoded here and kept in decoded_, so a later material with the same bytes reuses the result, a
 * failure included. An image named by a file URI goes to findMapFile(), which stores just a name
 * and path. A map that fails leaves a warning and a null picture, and the material is still added.
 */
#include "kv248/model/gltf/GltfMaterials.h"

#include <algorithm>
#include <cmath>

#include <tiny_gltf.h>

#include "kv248/model/LoadBudget.h"
#include "kv248/model/gltf/GltfAccessors.h"
#include "kv248/model/gltf/GltfDocument.h"
#include "kv248/model/gltf/GltfWarnings.h"
#include "kv248/model/gltf/ModelFolder.h"
#include "kv248/platform/FileLookup.h"
#include "kv248/platform/PathNames.h"

namespace kv248::detail {

GltfMaterials::GltfMaterials(const GltfDocument& document, const GltfAccessors& accessors, const ModelFolder& folder,
                             LoadBudget& budget, GltfWarnings& warnings)
    : document_(document), accessors_(accessors), folder_(folder), budget_(budget), warnings_(warnings)
{
}

void GltfMaterials::read(std::vector<PreparedModel::Material>& materials, std::vector<int>& uvSets)
{
    // The maps of one model: each folder is listed once, however many are missing.
    LookupScope scope;
    const auto& sources = document_.model().materials;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const tinygltf::Material& source = sources[i];
        PreparedModel::Material material;
        material.name = source.name;
        const std::vector<double>& factor = source.pbrMetallicRoughness.baseColorFactor;
        const bool usable =
            factor.size() == 4 && std::all_of(factor.begin(), factor.end(), [](double v) { return std::isfinite(v); });
        // A factor that is not four finite numbers is dropped whole and reads as 1 in each place;
        // a usable one is clamped, so {2, 0.5, -1, 1} gives 1, 0.5 and 0 as the colour.
        const auto fraction = [&](std::size_t k) { return usable ? float(std::clamp(factor[k], 0.0, 1.0)) : 1.0f; };
        material.diffuse = {fraction(0), fraction(1), fraction(2)};
        // The largest float below 1 is the upper limit, so a BLEND material with alpha 1 still has
        // an opacity under 1. Other alpha modes leave the opacity at its default and ignore the
        // factor's alpha.
        if (source.alphaMode == "BLEND")
            material.opacity = std::min(fraction(3), std::nextafter(1.0f, 0.0f));
        material.twoSided = source.doubleSided;
        const tinygltf::TextureInfo& map = source.pbrMetallicRoughness.baseColorTexture;
        int uvSet = 0;
        if (map.index >= 0) {
            uvSet = std::max(0, map.texCoord);
            material.map.picture = readMap(i, material, map);
            if (map.extensions.count("KHR_texture_transform") != 0)
                warnings_.add("texture transform",
                              "material \"" + material.name + "\": its map's transform is not applied");
        }
        // Both lists grow by one on each pass, even when the map failed, so a material and its set
        // keep the same index as long as the lists start out equally long.
        materials.push_back(std::move(material));
        uvSets.push_back(uvSet);
    }
}

std::shared_ptr<const Picture> GltfMaterials::readMap(std::size_t index, PreparedModel::Material& material,
                                                      const tinygltf::TextureInfo& info)
{
    const tinygltf::Model& model = document_.model();
    // One line for each material, as for 3DS maps.
    const std::string kind = "map " + std::to_string(index);
    const std::string quoted = "material \"" + material.name + "\": ";
    if (std::size_t(info.index) >= model.textures.size()) {
        warnings_.add(kind, quoted + "its map names a texture that does not exist");
        return nullptr;
    }
    const tinygltf::Texture& texture = model.textures[std::size_t(info.index)];
    if (texture.sampler >= 0 && std::size_t(texture.sampler) < model.samplers.size()) {
        const tinygltf::Sampler& sampler = model.samplers[std::size_t(texture.sampler)];
        // Clamping is taken up when both directions ask for it; one clamped and one repeating
        // direction gives repeat for both. Without a valid sampler the map's default stays.
        material.map.repeat = !(sampler.wrapS == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE
                                && sampler.wrapT == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE);
    }
    const int source = texture.source;
    if (source < 0 || std::size_t(source) >= model.images.size()) {
        warnings_.add(kind, quoted + "its map has no image this reader reads");
        return nullptr;
    }
    const tinygltf::Image& image = model.images[std::size_t(source)];
    const int view = document_.imageView(source);
    ByteSpan bytes = document_.dataUriImage(source);
    // A data URI of a kind tinygltf does not decode is no file name either.
    const bool dataUri = image.uri.compare(0, 5, "data:") == 0;
    // The file search is for an image with neither a view nor decoded bytes; a data URI without
    // bytes goes on and ends as an unreadable map below.
    if (view < 0 && bytes.data == nullptr && !dataUri) {
        findMapFile(kind, material, image.uri);
        return nullptr;
    }
    material.map.fileName = image.name.empty() ? "image " + std::to_string(source) : image.name;
    if (view >= 0) {
        const auto& views = model.bufferViews;
        const std::size_t size = std::size_t(view) < views.size() ? views[std::size_t(view)].byteLength : 0;
        bytes = {accessors_.viewRange(view, 0, size), size};
    }
    // The address can stand for the content as long as the document keeps its bytes in place
    // during the load. The name's .tga ending is part of the key since Picture::read is given the
    // name too.
    const auto key = std::make_tuple(bytes.data, bytes.size, hasExtension(image.name, ".tga"));
    auto known = decoded_.find(key);
    if (known == decoded_.end()) {
        Decoded decoded;
        auto picture = std::make_shared<Picture>();
        std::string why;
        // The reason's text decides the warning: the word "allowance" marks a picture past the
        // budget, so Picture::read's wording and this search must change together.
        if (bytes.data != nullptr && picture->read(bytes.data, bytes.size, image.name, budget_, &why))
            decoded.picture = std::move(picture);
        else
            decoded.pastBudget = why.find("allowance") != std::string::npos;
        known = decoded_.emplace(key, std::move(decoded)).first;
    }
    if (known->second.pastBudget)
        warnings_.add(kind, quoted + "map " + material.map.fileName + " is larger than the model's allowance for maps");
    else if (!known->second.picture)
        warnings_.add(kind, material.unreadableMapWarning());
    return known->second.picture;
}

void GltfMaterials::findMapFile(const std::string& kind, PreparedModel::Material& material, const std::string& uri)
{
    // A file beside the model, or in a folder of maps; one named outside
    // them (an absolute path, a file URI, a climb out) by its name alone.
    const ModelFolder::Found found = folder_.find(uri);
    // The name is set first because the search below takes it as its argument.
    material.map.fileName = found.name;
    if (found.inside && !found.path.empty())
        material.map.path =
            kv248::findMapFile(folder_.directoryPrefix(), folder_.mapFolders(), material.map.fileName, false);
    else
        material.map.path = found.path;
    if (material.map.path.empty()) {
        // A URI of another scheme names no file to look for.
        const bool file = !found.inside || !found.path.empty();
        warnings_.add(kind, "material \"" + material.name + "\": map " + material.map.fileName + " not found"
                                + (file ? " in " + folder_.searched() : std::string()));
    }
}

} // namespace kv248::detail
