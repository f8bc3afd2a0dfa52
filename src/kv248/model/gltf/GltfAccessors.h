/// @file
/// @brief A glTF file's accessors: where their elements lie, checked inside their views, each decoded once per load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kv248/model/gltf/GltfBuffers.h"

namespace kv248 {
class LoadBudget;
} // namespace kv248

namespace tinygltf {
class Model;
} // namespace tinygltf

namespace kv248::detail {

/// Where an accessor's elements lie, every one of them checked to be inside
/// its view and its view inside its buffer.
struct GltfElements {
    /// The first element; null for an accessor without a view (zeros).
    const unsigned char* data = nullptr;
    std::size_t stride = 0;  ///< Bytes from one element to the next.
    std::size_t count = 0;   ///< Elements.
    int componentType = 0;   ///< tinygltf's component type.
    int components = 0;      ///< Components per element.
    bool normalized = false; ///< Integers read as fractions.
    /// Sparse values: the element replaced and where its values are.
    std::vector<std::pair<std::size_t, const unsigned char*>> replaced;
};

/// A double as a float; beyond a float's range an infinity (the plain
/// conversion is undefined there).
float gltfToFloat(double value);
/// Bytes per component of a component type; 0 for one glTF does not define.
int gltfComponentSize(int componentType);
/// Whether a component type is one that indices may have.
bool isGltfIndexType(int componentType);

/// The accessors of one document, each checked and its sparse entries
/// walked once per load, however many primitives share it.
///
/// The sparse entries are charged to the budget (LoadBudget::takeElements)
/// before they are walked; an accessor past it reads as unusable, and
/// pastBudget() says so.
class GltfAccessors {
public:
    /// The accessors of `document`, whose buffers' bytes are `buffers`.
    GltfAccessors(const tinygltf::Model& document, const std::vector<ByteSpan>& buffers, LoadBudget& budget);
    ~GltfAccessors();

    /// The elements of accessor `index`; null, with the reason in `why`,
    /// when they are not usable.
    const GltfElements* elements(int index, std::string& why);
    /// The bytes [offset, offset + length) of view `viewIndex`; null when they
    /// are not all inside the view and the view inside its buffer.
    const unsigned char* viewRange(int viewIndex, std::uint64_t offset, std::uint64_t length) const;
    /// Whether a sparse accessor was left unread because the budget had no room for it.
    bool pastBudget() const { return pastBudget_; }

    /// The first `components` components of every element, as floats (0 where an element has fewer).
    static std::vector<float> floatsOf(const GltfElements& elements, int components);
    /// Every element as a 32-bit index.
    static std::vector<std::uint32_t> indicesOf(const GltfElements& elements);

private:
    struct Decoded;
    bool decode(int index, GltfElements& out, std::string& why);

    const tinygltf::Model& document_;
    const std::vector<ByteSpan>& buffers_;
    LoadBudget& budget_;
    std::vector<std::unique_ptr<Decoded>> decoded_;
    bool pastBudget_ = false;
};

} // namespace kv248::detail
