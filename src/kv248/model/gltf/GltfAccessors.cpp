/*
 * Turns accessor records into checked pointers, and those into plain float or index arrays.
 * elements() has decode() validate an accessor on its first request, with viewRange() for the
 * bounds and the budget for sparse entries, and keeps the outcome, good or bad, in one slot per
 * accessor. floatsOf() and indicesOf() check no bounds themselves: they rely on a GltfElements
 * that decode() accepted. Elements are pointers into the buffers' bytes, not copies, so those
 * bytes must stay in place while elements are used.
 */
#include "kv248/model/gltf/GltfAccessors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <tiny_gltf.h>

#include "kv248/model/LoadBudget.h"

namespace kv248::detail {

namespace {

// Zero stands for an unknown type, which decode() refuses; the sizes computed there depend on that
// refusal.
int componentCount(int type)
{
    switch (type) {
    case TINYGLTF_TYPE_SCALAR:
        return 1;
    case TINYGLTF_TYPE_VEC2:
        return 2;
    case TINYGLTF_TYPE_VEC3:
        return 3;
    case TINYGLTF_TYPE_VEC4:
    case TINYGLTF_TYPE_MAT2:
        return 4;
    case TINYGLTF_TYPE_MAT3:
        return 9;
    case TINYGLTF_TYPE_MAT4:
        return 16;
    default:
        return 0;
    }
}

// One component as glTF defines its value; the bytes are little-endian,
// as on every host this builds for.
double componentAt(const unsigned char* p, int type, bool normalized)
{
    // The values are copied out with memcpy because p may lie at any byte offset, where reading
    // through a cast pointer would be undefined.
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
        std::int8_t v;
        std::memcpy(&v, p, 1);
        // Signed types have one value more below zero than above: -128 / 127.0 is about -1.008, so
        // it is clamped to -1 and the result stays in [-1, 1].
        return normalized ? std::max(v / 127.0, -1.0) : double(v);
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return normalized ? p[0] / 255.0 : double(p[0]);
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? std::max(v / 32767.0, -1.0) : double(v);
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? v / 65535.0 : double(v);
    }
    case TINYGLTF_COMPONENT_TYPE_INT: {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        // A double holds every 32-bit integer exactly, so indices pass through this function
        // unchanged.
        return double(v);
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return double(v);
    }
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float v;
        std::memcpy(&v, p, 4);
        return double(v);
    }
    // Only 8-byte doubles get here: decode() refuses component types whose size is 0, and the
    // other sized types have their own case above.
    default: {
        double v;
        std::memcpy(&v, p, 8);
        return v;
    }
    }
}

/// Calls `take(element, bytes)` for every element in order, then again for
/// each one that a sparse accessor replaces, so that the replacement wins.
template <typename Take>
void forEachElement(const GltfElements& elements, const Take& take)
{
    // Without a view no element is visited, so the zeros that floatsOf() and indicesOf() start
    // from remain.
    if (elements.data != nullptr)
        for (std::size_t i = 0; i < elements.count; ++i)
            take(i, elements.data + i * elements.stride);
    // Entries are applied in file order, so when two replace the same element the later one stays.
    for (const auto& replaced : elements.replaced)
        take(replaced.first, replaced.second);
}

} // namespace

float gltfToFloat(double value)
{
    // NaN fails every comparison and needs its own test to pass through as NaN. A value such as
    // 1e39 fails both and becomes +infinity below, and -1e39 becomes -infinity.
    if (std::fabs(value) <= double(std::numeric_limits<float>::max()) || std::isnan(value))
        return float(value);
    return value > 0.0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
}

int gltfComponentSize(int type)
{
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return 2;
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return 4;
    case TINYGLTF_COMPONENT_TYPE_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

bool isGltfIndexType(int type)
{
    // All three types are unsigned, which is why decode() needs only an upper bound for the
    // indices it reads.
    return type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE || type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT
           || type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
}

/// One accessor's elements, or why they are not usable.
struct GltfAccessors::Decoded {
    // When this is false, `why` holds the reason and `elements` may be half filled, so it must not
    // be handed out.
    bool usable = false;
    GltfElements elements;
    std::string why;
};

// Only references are kept: the document, the buffer spans and the budget must all outlive this
// object.
GltfAccessors::GltfAccessors(const tinygltf::Model& document, const std::vector<ByteSpan>& buffers,
                             LoadBudget& budget)
    : document_(document), buffers_(buffers), budget_(budget)
{
}

// Defined here, where Decoded is a complete type, because the unique_ptr slots need its definition
// to delete it.
GltfAccessors::~GltfAccessors() = default;

// Each test subtracts from a side already known to be the larger, so no sum can wrap around for
// huge offsets. In a view of 100 bytes, offset 90 with length 20 fails because 20 is more than the
// 10 left, while length 10 passes.
const unsigned char* GltfAccessors::viewRange(int viewIndex, std::uint64_t offset, std::uint64_t length) const
{
    if (viewIndex < 0 || std::size_t(viewIndex) >= document_.bufferViews.size())
        return nullptr;
    const tinygltf::BufferView& view = document_.bufferViews[std::size_t(viewIndex)];
    if (view.buffer < 0 || std::size_t(view.buffer) >= buffers_.size())
        return nullptr;
    const ByteSpan& buffer = buffers_[std::size_t(view.buffer)];
    if (view.byteOffset > buffer.size || view.byteLength > buffer.size - view.byteOffset)
        return nullptr;
    if (offset > view.byteLength || length > view.byteLength - offset)
        return nullptr;
    return buffer.data + view.byteOffset + offset;
}

const GltfElements* GltfAccessors::elements(int index, std::string& why)
{
    if (index < 0 || std::size_t(index) >= document_.accessors.size()) {
        why = "accessor " + std::to_string(index) + " does not exist";
        return nullptr;
    }
    // Sized on the first valid request, so the document's accessor list must not grow afterwards.
    // Each slot is a separate allocation, and a returned pointer stays good for as long as this
    // object lives.
    if (decoded_.empty())
        decoded_.resize(document_.accessors.size());
    std::unique_ptr<Decoded>& slot = decoded_[std::size_t(index)];
    if (!slot) {
        slot = std::make_unique<Decoded>();
        // A failure is kept as well: later requests get the same reason, and the sparse entries
        // are not charged to the budget again.
        slot->usable = decode(index, slot->elements, slot->why);
    }
    if (!slot->usable)
        why = slot->why;
    return slot->usable ? &slot->elements : nullptr;
}

// The index must already be in range, as elements() ensures. On failure `out` may be partly
// filled.
bool GltfAccessors::decode(int index, GltfElements& out, std::string& why)
{
    const std::string name = "accessor " + std::to_string(index);
    const tinygltf::Accessor& accessor = document_.accessors[std::size_t(index)];
    const int size = gltfComponentSize(accessor.componentType);
    const int components = componentCount(accessor.type);
    if (size == 0 || components == 0) {
        why = name + " has a type glTF does not define";
        return false;
    }
    const std::size_t elementSize = std::size_t(size) * std::size_t(components);
    out = GltfElements();
    out.count = accessor.count;
    out.componentType = accessor.componentType;
    out.components = components;
    out.normalized = accessor.normalized;
    if (accessor.bufferView >= 0) {
        // An empty range tests only the view against its buffer; whether the elements fit depends
        // on the stride and is tested below.
        const unsigned char* view = viewRange(accessor.bufferView, 0, 0);
        if (view == nullptr) {
            why = name + ": its buffer view reaches past its buffer, or does not exist";
            return false;
        }
        const tinygltf::BufferView& record = document_.bufferViews[std::size_t(accessor.bufferView)];
        // A stride of 0 means tightly packed elements: three 4-byte floats then lie 12 bytes
        // apart.
        out.stride = record.byteStride != 0 ? record.byteStride : elementSize;
        if (out.stride < elementSize) {
            why = name + ": its elements overlap (a stride below their size)";
            return false;
        }
        // The last element ends inside the view: count − 1 strides and one element.
        const std::uint64_t available = record.byteLength;
        // Dividing instead of multiplying count by stride avoids overflow, and testing for 0 first
        // keeps count - 1 from wrapping. With 40 bytes, offset 4, elements of 12 and stride 16,
        // (36 - 12) / 16 is 1, so two elements fit and a third is refused.
        const bool inside =
            accessor.count == 0
            || (accessor.byteOffset <= available && elementSize <= available - accessor.byteOffset
                && std::uint64_t(accessor.count - 1) <= (available - accessor.byteOffset - elementSize) / out.stride);
        if (!inside) {
            why = name + " reaches past its buffer view";
            return false;
        }
        out.data = view + accessor.byteOffset;
    }
    if (accessor.sparse.isSparse) {
        const auto& sparse = accessor.sparse;
        const int indexSize = gltfComponentSize(sparse.indices.componentType);
        // Negative counts and offsets must be refused here, since the casts to unsigned below
        // would turn them into huge values.
        if (sparse.count < 0 || std::size_t(sparse.count) > accessor.count
            || !isGltfIndexType(sparse.indices.componentType) || sparse.indices.byteOffset < 0
            || sparse.values.byteOffset < 0) {
            why = name + ": its sparse values are not what glTF defines";
            return false;
        }
        const std::uint64_t replaced = std::uint64_t(sparse.count);
        const unsigned char* indices =
            viewRange(sparse.indices.bufferView, std::uint64_t(sparse.indices.byteOffset), replaced * indexSize);
        const unsigned char* values =
            viewRange(sparse.values.bufferView, std::uint64_t(sparse.values.byteOffset), replaced * elementSize);
        // With no entries the views do not matter, because the loop below never uses the pointers.
        if (replaced > 0 && (indices == nullptr || values == nullptr)) {
            why = name + ": its sparse values reach past their buffer views";
            return false;
        }
        // The entries are paid for before they are walked.
        if (!budget_.takeElements(replaced)) {
            // Never set back to false, so one accessor over the allowance marks the whole load.
            pastBudget_ = true;
            why = name + ": its sparse values are more than the model's allowance";
            return false;
        }
        out.replaced.reserve(std::size_t(replaced));
        for (std::size_t k = 0; k < replaced; ++k) {
            const double at = componentAt(indices + k * std::size_t(indexSize), sparse.indices.componentType, false);
            // This bound keeps floatsOf() and indicesOf() from writing outside their arrays: with
            // a count of 10, indices 0 to 9 pass.
            if (!(at < double(accessor.count))) {
                why = name + ": a sparse value replaces an element past its count";
                // The failed slot stays cached for the rest of the load, so the memory of its
                // entries is given up now.
                out.replaced.clear();
                out.replaced.shrink_to_fit();
                return false;
            }
            out.replaced.emplace_back(std::size_t(at), values + k * elementSize);
        }
    }
    return true;
}

// The result holds `components` floats per element, back to back. Asking for 4 from
// three-component elements writes element 2 to positions 8 to 10 and leaves 11 at 0; asking for 3
// from four-component ones drops the fourth. `components` must not be negative.
std::vector<float> GltfAccessors::floatsOf(const GltfElements& elements, int components)
{
    const std::size_t width = std::size_t(components);
    const std::size_t size = std::size_t(gltfComponentSize(elements.componentType));
    std::vector<float> values(elements.count * width, 0.0f);
    const int taken = std::min(components, elements.components);
    const auto take = [&](std::size_t element, const unsigned char* from) {
        for (int k = 0; k < taken; ++k)
            values[element * width + std::size_t(k)] =
                gltfToFloat(componentAt(from + std::size_t(k) * size, elements.componentType, elements.normalized));
    };
    forEachElement(elements, take);
    return values;
}

// Reads only the first component of each element, and never as a fraction. The component type is
// not checked here: it should be one that isGltfIndexType() accepts, because converting a negative
// or too large double to 32 bits is undefined.
std::vector<std::uint32_t> GltfAccessors::indicesOf(const GltfElements& elements)
{
    std::vector<std::uint32_t> values(elements.count, 0);
    const auto take = [&](std::size_t element, const unsigned char* from) {
        values[element] = std::uint32_t(componentAt(from, elements.componentType, false));
    };
    forEachElement(elements, take);
    return values;
}

} // namespace kv248::detail
