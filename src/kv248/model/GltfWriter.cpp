#include "kv248/model/GltfWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include <png.h>
#include <tiny_gltf.h>

#include "kv248/model/PreparedModel.h"
#include "kv248/platform/FileOpen.h"
#include "kv248/platform/OutputFile.h"
#include "kv248/platform/PathNames.h"
#include "kv248/texture/Picture.h"

namespace kv248 {

namespace {

// A file name as a relative URI reference: everything but the unreserved
// characters percent-encoded, so that spaces and '#' in map names survive.
std::string uriOf(const std::string& name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string uri;
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_'
            || u == '.' || u == '~') {
            uri += c;
        } else {
            uri += '%';
            uri += hex[u >> 4];
            uri += hex[u & 15];
        }
    }
    return uri;
}

/// A name as glTF's JSON must hold it, in UTF-8. 3DS names are bytes in
/// the exporter's code page, most often Latin-1 ("Matériau" as 0xE9): what
/// is valid UTF-8 stays, every other byte is taken as the Latin-1
/// character it stands for. (The JSON writer throws on invalid UTF-8.)
std::string utf8Of(const std::string& name)
{
    std::string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
    const std::size_t size = name.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        const std::size_t length = lead < 0x80          ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        bool valid = length > 0 && i + length <= size;
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (bytes[i + k] & 0xC0) == 0x80;
        if (valid && length > 1) {
            // No overlong forms, surrogates or code points past U+10FFFF.
            std::uint32_t code = lead & (0x7F >> length);
            for (std::size_t k = 1; k < length; ++k)
                code = (code << 6) | (bytes[i + k] & 0x3F);
            const std::uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
            valid = code >= least[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        }
        if (valid) {
            out.append(name, i, length);
            i += length;
        } else {
            out += char(0xC0 | (lead >> 6));
            out += char(0x80 | (lead & 0x3F));
            ++i;
        }
    }
    return out;
}

/// An image ready for the container: the file's bytes or a PNG made from its pixels.
struct EncodedImage {
    std::vector<unsigned char> bytes;
    bool jpeg = false;
};

// A PNG of the picture, top row first, compressed for speed: a map is
// written once per conversion, and zlib's default level takes most of the
// time of converting a model with a BMP map.
bool encodePng(const Picture& picture, std::vector<unsigned char>& out)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = picture.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    image.flags = PNG_IMAGE_FLAG_FAST;
    // Rows bottom first: a negative stride writes them from the last.
    const png_int_32 stride = -png_int_32(picture.channels * picture.width);
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.bytes.data(), stride, nullptr)) {
        png_image_free(&image);
        return false;
    }
    out.resize(size);
    const bool written =
        png_image_write_to_memory(&image, out.data(), &size, 0, picture.bytes.data(), stride, nullptr);
    png_image_free(&image);
    out.resize(size);
    return written;
}

// The bytes of a regular file, at most `limit` of them; a FIFO or a device
// that a map's name leads to is never waited on.
bool readRegularFile(const std::string& path, std::vector<unsigned char>& bytes, std::uint64_t limit)
{
    std::FILE* file = openRegularFile(path);
    if (!file)
        return false;
    struct stat info;
    const bool sized = ::fstat(fileno(file), &info) == 0 && info.st_size > 0 && std::uint64_t(info.st_size) <= limit;
    if (sized) {
        bytes.resize(std::size_t(info.st_size));
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    }
    std::fclose(file);
    return sized && !bytes.empty();
}

/// The map at `path` as the container takes it; false when it is no image
/// the viewer could show. PNG and JPEG files go across as they are, once
/// they decode (a map that does not decode shows nothing in the viewer
/// either); every other image as a PNG of its pixels (Picture: a TGA stored
/// top row first is turned upright). `decoded`, when given, is the map's
/// picture decoded already (readModel's), which is not decoded again.
bool encodeMap(const std::string& path, const Picture* decoded, EncodedImage& image)
{
    if (decoded != nullptr && decoded->empty())
        return false;
    std::vector<unsigned char> bytes;
    // As large as an image file may be for the readers (1 GiB): a map is read whole.
    if (!readRegularFile(path, bytes, std::uint64_t(1) << 30))
        return false;
    Picture own;
    if (decoded == nullptr && !own.read(bytes.data(), bytes.size(), path))
        return false;
    const Picture& picture = decoded != nullptr ? *decoded : own;
    const auto starts = [&](const char* signature, std::size_t length) {
        return bytes.size() >= length && std::memcmp(bytes.data(), signature, length) == 0;
    };
    const bool png = starts("\x89PNG\r\n\x1a\n", 8);
    const bool jpeg = starts("\xff\xd8\xff", 3);
    if (png || jpeg) {
        image.bytes = std::move(bytes);
        image.jpeg = jpeg;
        return true;
    }
    return encodePng(picture, image.bytes);
}

/// The GL specular exponent (1 to 128) as a roughness: the Blinn-Phong to
/// GGX match sqrt(2 / (n + 2)); rough all over without a highlight.
double roughnessOf(const PreparedModel::Material& material)
{
    if (material.specular[0] <= 0.0f && material.specular[1] <= 0.0f && material.specular[2] <= 0.0f)
        return 1.0;
    const double exponent = std::clamp(double(material.shininess), 1.0, 128.0);
    return std::sqrt(2.0 / (exponent + 2.0));
}

/// The document and its binary buffer, while they are built.
class Builder {
public:
    Builder(const PreparedModel& model, const std::string& generator, std::vector<std::string>& warnings)
        : model_(model), warnings_(warnings)
    {
        document_.asset.version = "2.0";
        document_.asset.generator = utf8Of(generator);
        document_.buffers.emplace_back();
    }

    /// Builds everything; images go into the buffer (binary form) or are
    /// kept aside to be written as files named after `imageStem` in
    /// `imageDirectory`, under names whose case-folded form is not in
    /// `taken` (to which it is added).
    void build(bool embedImages, const std::string& imageStem, const std::string& imageDirectory,
               std::set<std::string>& taken)
    {
        embedImages_ = embedImages;
        imageStem_ = imageStem;
        imageDirectory_ = imageDirectory;
        taken_ = &taken;
        addMaterials();
        tinygltf::Scene scene;
        for (const PreparedModel::Mesh& mesh : model_.meshes) {
            tinygltf::Node node;
            node.name = utf8Of(mesh.name);
            if (!mesh.primitives.empty() && !mesh.indices.empty())
                node.mesh = addMesh(mesh);
            // An object without name or triangles has nothing to carry (and
            // would be written as null, which is no node).
            if (node.mesh < 0 && node.name.empty())
                continue;
            scene.nodes.push_back(int(document_.nodes.size()));
            document_.nodes.push_back(std::move(node));
        }
        document_.scenes.push_back(std::move(scene));
        document_.defaultScene = 0;
        if (nonFinite_ > 0)
            warnings_.push_back(std::to_string(nonFinite_) + " coordinates that are not finite written as 0");
        document_.buffers[0].data = std::move(data_);
    }

    tinygltf::Model& document() { return document_; }
    /// The image files of the text form: name and bytes.
    std::vector<std::pair<std::string, std::vector<unsigned char>>>& imageFiles() { return imageFiles_; }

private:
    // Appends bytes at a 4-byte boundary and gives them a view.
    int addView(const void* bytes, std::size_t size, int target)
    {
        data_.resize((data_.size() + 3) & ~std::size_t(3), 0);
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = data_.size();
        view.byteLength = size;
        view.target = target;
        const auto* begin = static_cast<const unsigned char*>(bytes);
        data_.insert(data_.end(), begin, begin + size);
        document_.bufferViews.push_back(view);
        return int(document_.bufferViews.size() - 1);
    }

    int addAccessor(int view, int componentType, int type, std::size_t count)
    {
        tinygltf::Accessor accessor;
        accessor.bufferView = view;
        accessor.componentType = componentType;
        accessor.type = type;
        accessor.count = count;
        document_.accessors.push_back(std::move(accessor));
        return int(document_.accessors.size() - 1);
    }

    float finite(float value)
    {
        if (std::isfinite(value))
            return value;
        ++nonFinite_;
        return 0.0f;
    }

    int addMesh(const PreparedModel::Mesh& mesh)
    {
        const std::size_t vertices = mesh.vertexCount();
        std::vector<float> positions(mesh.positions.size());
        std::vector<double> low(3, std::numeric_limits<double>::max());
        std::vector<double> high(3, std::numeric_limits<double>::lowest());
        for (std::size_t i = 0; i < positions.size(); ++i) {
            positions[i] = finite(mesh.positions[i]);
            low[i % 3] = std::min(low[i % 3], double(positions[i]));
            high[i % 3] = std::max(high[i % 3], double(positions[i]));
        }
        std::vector<float> normals(3 * vertices);
        for (std::size_t v = 0; v < vertices; ++v) {
            double n[3];
            double length = 0.0;
            for (int k = 0; k < 3; ++k) {
                const float value = 3 * v + k < mesh.normals.size() ? mesh.normals[3 * v + k] : 0.0f;
                n[k] = std::isfinite(value) ? double(value) : 0.0;
                length += n[k] * n[k];
            }
            length = std::sqrt(length);
            for (int k = 0; k < 3; ++k)
                normals[3 * v + k] = length > 1e-12 ? float(n[k] / length) : (k == 1 ? 1.0f : 0.0f);
        }

        tinygltf::Primitive base;
        const int positionAccessor =
            addAccessor(addView(positions.data(), positions.size() * sizeof(float), TINYGLTF_TARGET_ARRAY_BUFFER),
                        TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, vertices);
        document_.accessors[std::size_t(positionAccessor)].minValues = low;
        document_.accessors[std::size_t(positionAccessor)].maxValues = high;
        base.attributes["POSITION"] = positionAccessor;
        base.attributes["NORMAL"] =
            addAccessor(addView(normals.data(), normals.size() * sizeof(float), TINYGLTF_TARGET_ARRAY_BUFFER),
                        TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, vertices);
        const bool textured = mesh.texCoords.size() >= 2 * vertices && vertices > 0;
        if (textured) {
            std::vector<float> uv(2 * vertices);
            for (std::size_t v = 0; v < vertices; ++v) {
                uv[2 * v] = finite(mesh.texCoords[2 * v]);
                // GL's v = 0 is the image's bottom row, glTF's its top row.
                uv[2 * v + 1] = 1.0f - finite(mesh.texCoords[2 * v + 1]);
            }
            base.attributes["TEXCOORD_0"] =
                addAccessor(addView(uv.data(), uv.size() * sizeof(float), TINYGLTF_TARGET_ARRAY_BUFFER),
                            TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, vertices);
        }

        // 65535 is the primitive restart value of 16-bit indices, which glTF forbids.
        const bool shortIndices = vertices <= 65535;
        tinygltf::Mesh out;
        out.name = utf8Of(mesh.name);
        for (const PreparedModel::Primitive& primitive : mesh.primitives) {
            if (primitive.indexCount == 0 || primitive.firstIndex + primitive.indexCount > mesh.indices.size())
                continue;
            const std::uint32_t* indices = mesh.indices.data() + primitive.firstIndex;
            int view;
            if (shortIndices) {
                std::vector<std::uint16_t> narrow(indices, indices + primitive.indexCount);
                view = addView(narrow.data(), narrow.size() * 2, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
            } else {
                view = addView(indices, primitive.indexCount * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
            }
            tinygltf::Primitive part = base;
            part.mode = TINYGLTF_MODE_TRIANGLES;
            part.indices = addAccessor(view,
                                       shortIndices ? TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT
                                                    : TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                                       TINYGLTF_TYPE_SCALAR, primitive.indexCount);
            part.material = materialFor(primitive.material, textured);
            out.primitives.push_back(std::move(part));
        }
        if (out.primitives.empty())
            return -1;
        document_.meshes.push_back(std::move(out));
        return int(document_.meshes.size() - 1);
    }

    tinygltf::Material materialOf(const PreparedModel::Material& material, int texture)
    {
        tinygltf::Material out;
        out.name = utf8Of(material.name);
        out.emissiveFactor = {0.0, 0.0, 0.0};
        auto& pbr = out.pbrMetallicRoughness;
        for (int i = 0; i < 3; ++i)
            pbr.baseColorFactor[std::size_t(i)] =
                texture >= 0 ? 1.0 : std::clamp(double(material.diffuse[std::size_t(i)]), 0.0, 1.0);
        pbr.baseColorFactor[3] = std::clamp(double(material.opacity), 0.0, 1.0);
        pbr.baseColorTexture.index = texture;
        pbr.metallicFactor = 0.0;
        pbr.roughnessFactor = roughnessOf(material);
        if (material.transparent())
            out.alphaMode = "BLEND";
        out.doubleSided = material.twoSided;
        return out;
    }

    void addMaterials()
    {
        // Each map file, and each picture held decoded, becomes one image
        // whatever number of materials share it: a map file by its decoded
        // picture where the maps were decoded already (readModel shares one
        // among every name of a file), else by its path.
        std::map<std::string, int> imageOfFile;
        std::map<const Picture*, int> imageOfPicture;
        for (std::size_t i = 0; i < model_.materials.size(); ++i) {
            const PreparedModel::Material& material = model_.materials[i];
            const PreparedModel::Material::Map& map = material.map;
            const Picture* picture = map.picture.get();
            int texture = -1;
            int image = -1;
            bool mapped = false;
            if (!map.path.empty()) {
                mapped = true;
                if (picture != nullptr) {
                    auto known = imageOfPicture.find(picture);
                    if (known == imageOfPicture.end())
                        known = imageOfPicture.emplace(picture, addImageFile(map.path, picture)).first;
                    image = known->second;
                } else {
                    auto known = imageOfFile.find(map.path);
                    if (known == imageOfFile.end())
                        known = imageOfFile.emplace(map.path, addImageFile(map.path, nullptr)).first;
                    image = known->second;
                }
            } else if (picture != nullptr) {
                mapped = true;
                auto known = imageOfPicture.find(picture);
                if (known == imageOfPicture.end())
                    known = imageOfPicture.emplace(picture, addPicture(*picture, map.fileName)).first;
                image = known->second;
            }
            if (mapped) {
                if (image >= 0)
                    texture = addTexture(image, map.repeat);
                else if (picture == nullptr || !picture->empty())
                    // A picture that did not decode was told of by the read.
                    warnings_.push_back(material.unreadableMapWarning());
            }
            textureOf_.push_back(texture);
            document_.materials.push_back(materialOf(material, texture));
        }
    }

    // The material of a primitive: its own, its untextured copy for an
    // object without texture coordinates, or the default one.
    int materialFor(int material, bool textured)
    {
        if (material < 0 || std::size_t(material) >= model_.materials.size()) {
            if (defaultMaterial_ < 0) {
                // White, as the viewer's own material then shows through
                // it as it does on the 3DS file's unbound faces.
                PreparedModel::Material white;
                white.name = "default";
                white.diffuse = {1.0f, 1.0f, 1.0f};
                defaultMaterial_ = int(document_.materials.size());
                document_.materials.push_back(materialOf(white, -1));
            }
            return defaultMaterial_;
        }
        if (textured || textureOf_[std::size_t(material)] < 0)
            return material;
        auto copy = untextured_.find(material);
        if (copy == untextured_.end()) {
            copy = untextured_.emplace(material, int(document_.materials.size())).first;
            document_.materials.push_back(materialOf(model_.materials[std::size_t(material)], -1));
        }
        return copy->second;
    }

    int addImageFile(const std::string& path, const Picture* decoded)
    {
        EncodedImage encoded;
        if (!encodeMap(path, decoded, encoded))
            return -1;
        return addImage(stemOf(path), std::move(encoded));
    }

    int addPicture(const Picture& picture, const std::string& fileName)
    {
        EncodedImage encoded;
        if (picture.empty() || (picture.channels != 3 && picture.channels != 4) || !encodePng(picture, encoded.bytes))
            return -1;
        const std::string stem = stemOf(fileName);
        return addImage(stem.empty() ? std::string("image") : stem, std::move(encoded));
    }

    int addImage(const std::string& stem, EncodedImage encoded)
    {
        tinygltf::Image image;
        image.name = utf8Of(stem);
        image.mimeType = encoded.jpeg ? "image/jpeg" : "image/png";
        if (embedImages_) {
            image.bufferView = addView(encoded.bytes.data(), encoded.bytes.size(), 0);
        } else {
            // STEM_MAP.png, STEM_MAP-2.png... for maps whose names meet, in
            // this model or in another of the batch ("a" with map "b_c" and
            // "a_b" with map "c" both ask for a_b_c.png), letter case
            // folded: Wood.png and wood.png are one file where case is
            // ignored.
            const std::string extension = encoded.jpeg ? ".jpg" : ".png";
            std::string name = imageStem_ + "_" + stem + extension;
            for (int n = 2; !taken_->insert(lowerCasedAscii(joinPath(imageDirectory_, name))).second; ++n)
                name = imageStem_ + "_" + stem + "-" + std::to_string(n) + extension;
            image.uri = uriOf(name);
            imageFiles_.emplace_back(name, std::move(encoded.bytes));
        }
        document_.images.push_back(std::move(image));
        return int(document_.images.size() - 1);
    }

    int addTexture(int image, bool repeat)
    {
        const int wrap = repeat ? TINYGLTF_TEXTURE_WRAP_REPEAT : TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
        int& sampler = repeat ? repeatSampler_ : clampSampler_;
        if (sampler < 0) {
            tinygltf::Sampler s;
            s.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
            s.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
            s.wrapS = wrap;
            s.wrapT = wrap;
            sampler = int(document_.samplers.size());
            document_.samplers.push_back(s);
        }
        for (std::size_t i = 0; i < document_.textures.size(); ++i)
            if (document_.textures[i].source == image && document_.textures[i].sampler == sampler)
                return int(i);
        tinygltf::Texture texture;
        texture.source = image;
        texture.sampler = sampler;
        document_.textures.push_back(texture);
        return int(document_.textures.size() - 1);
    }

    const PreparedModel& model_;
    std::vector<std::string>& warnings_;
    tinygltf::Model document_;
    std::vector<unsigned char> data_;
    bool embedImages_ = true;
    std::string imageStem_;
    std::string imageDirectory_;
    std::set<std::string>* taken_ = nullptr;
    std::vector<std::pair<std::string, std::vector<unsigned char>>> imageFiles_;
    std::vector<int> textureOf_;
    std::map<int, int> untextured_;
    int defaultMaterial_ = -1;
    int repeatSampler_ = -1;
    int clampSampler_ = -1;
    long long nonFinite_ = 0;
};

/// The files of one model, appearing together or not at all
/// (OutputFileSet), each failure as "cannot write PATH: why".
class FileSet {
public:
    bool add(const std::string& path, const void* bytes, std::size_t size, std::string& error)
    {
        std::FILE* stream = files_.add(path, error);
        if (!stream) {
            error = "cannot write " + path + ": " + error;
            return false;
        }
        errno = 0;
        if (size > 0 && std::fwrite(bytes, 1, size, stream) != size) {
            error = "cannot write " + path + ": " + std::strerror(errno != 0 ? errno : EIO);
            return false;
        }
        return true;
    }

    /// Renames in the order added (the main file last); when one fails,
    /// what stood at the names already renamed is put back.
    bool commit(std::string& error)
    {
        std::string failed;
        if (files_.commit(error, failed))
            return true;
        error = "cannot write " + failed + ": " + error;
        return false;
    }

private:
    OutputFileSet files_;
};

// Where the files that a .gltf names go: beside the regular file that `path`
// leads to, through its symbolic links, so that its relative URIs resolve
// when it is opened by either name. A device or a FIFO has no folder of its
// own: they go beside `path` then. False for a link to nothing.
bool placeOfText(const std::string& path, std::string& placed, std::string& error)
{
    std::string target;
    if (!OutputFile::targetOf(path, target, error)) {
        error = "cannot write " + path + ": " + error;
        return false;
    }
    struct stat info;
    placed = ::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? target : path;
    return true;
}

// Takes the names of the text form's .gltf, `placed`, and of its .bin
// beside it: before the images are named, so that no image takes them.
void takeTextNames(const std::string& placed, std::set<std::string>& taken)
{
    taken.insert(lowerCasedAscii(placed));
    taken.insert(lowerCasedAscii(joinPath(directoryOf(placed), stemOf(placed) + ".bin")));
}

} // namespace

bool GltfWriter::formOf(const std::string& path, GltfForm& form)
{
    if (hasExtension(path, ".glb")) {
        form = GltfForm::binary;
        return true;
    }
    if (hasExtension(path, ".gltf")) {
        form = GltfForm::text;
        return true;
    }
    return false;
}

bool GltfWriter::write(const PreparedModel& model, const std::string& path, std::string& error)
{
    const bool binary = form == GltfForm::binary;
    std::string placed = path;
    if (!binary && !placeOfText(path, placed, error))
        return false;
    const std::string directory = directoryOf(placed);
    const std::string stem = stemOf(placed);
    const std::string binName = stem + ".bin";
    std::set<std::string> ownNames;
    std::set<std::string>& taken = takenNames ? *takenNames : ownNames;
    // Reserved before the images are named, so that no image takes them.
    if (!binary)
        takeTextNames(placed, taken);
    Builder builder(model, generator, warnings);
    builder.build(binary, stem, directory, taken);
    tinygltf::TinyGLTF writer;
    // Images of the text form keep the URIs given here; their files are written below.
    writer.SetImageWriter(nullptr, nullptr);
    std::ostringstream stream;
    if (!writer.WriteGltfSceneToStream(&builder.document(), stream, !binary, binary)) {
        error = "cannot write " + path + ": the glTF writer failed";
        return false;
    }
    std::string text = stream.str();

    FileSet files;
    if (binary) {
        if (!files.add(path, text.data(), text.size(), error))
            return false;
        return files.commit(error);
    }

    // tinygltf writes a .gltf's buffer into the JSON (base64) or through a
    // file it opens itself, not atomically: the buffer's data URI (images
    // have file names) becomes the name of the .bin written here.
    // Found as a member, never inside a name (whose quotes are escaped).
    const std::string member = "\"uri\": ";
    std::size_t start = text.find(member + "\"data:application/octet-stream;base64,");
    if (start != std::string::npos)
        start += member.size();
    const std::size_t end = start == std::string::npos ? start : text.find('"', start + 1);
    if (end == std::string::npos) {
        error = "cannot write " + path + ": the glTF writer gave no buffer";
        return false;
    }
    text.replace(start, end + 1 - start, "\"" + uriOf(binName) + "\"");

    const std::vector<unsigned char>& bin = builder.document().buffers[0].data;
    if (!files.add(joinPath(directory, binName), bin.data(), bin.size(), error))
        return false;
    for (const auto& image : builder.imageFiles())
        if (!files.add(joinPath(directory, image.first), image.second.data(), image.second.size(), error))
            return false;
    if (!files.add(path, text.data(), text.size(), error))
        return false;
    return files.commit(error);
}

bool GltfWriter::nameFiles(const PreparedModel& model, const std::string& path, std::string& error)
{
    if (form == GltfForm::binary || !takenNames)
        return true;
    std::string placed = path;
    if (!placeOfText(path, placed, error))
        return false;
    const std::string directory = directoryOf(placed);
    const std::string stem = stemOf(placed);
    takeTextNames(placed, *takenNames);
    // The images are named as they are encoded (a map that cannot be read
    // takes no name), so they are built as write builds them.
    std::vector<std::string> unsaid;
    Builder builder(model, generator, unsaid);
    builder.build(false, stem, directory, *takenNames);
    return true;
}

bool GltfWriter::writeToMemory(const PreparedModel& model, std::vector<unsigned char>& bytes, std::string& error)
{
    const bool binary = form == GltfForm::binary;
    Builder builder(model, generator, warnings);
    // Images go into the buffer in either form: nothing is named after a file.
    std::set<std::string> noNames;
    builder.build(true, std::string(), std::string(), noNames);
    tinygltf::TinyGLTF writer;
    writer.SetImageWriter(nullptr, nullptr);
    std::ostringstream stream;
    if (!writer.WriteGltfSceneToStream(&builder.document(), stream, !binary, binary)) {
        error = "the glTF writer failed";
        return false;
    }
    const std::string text = stream.str();
    bytes.assign(text.begin(), text.end());
    return true;
}

} // namespace kv248
