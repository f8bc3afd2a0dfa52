/// @file
/// @brief What the walk of a 3DS file knows of the format: chunk ids, the header's size, the longest name, and the little-endian words, longs and floats read from bytes known to be there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kv248::detail {

/// A chunk header: a 2-byte id and a 4-byte length that counts the header.
constexpr long kHeaderSize = 6;
/// Names keep at most this many characters.
constexpr std::size_t kMaxNameLength = 79;

/// The chunks either reader handles.
enum ChunkId : std::uint16_t {
    kFloatColor = 0x0010,
    kIntColor = 0x0011,
    kIntColorGamma = 0x0012,
    kFloatColorGamma = 0x0013,
    kIntPercentage = 0x0030,
    kFloatPercentage = 0x0031,
    kEditor = 0x3D3D,
    kObject = 0x4000,
    kTriangularMesh = 0x4100,
    kVertexList = 0x4110,
    kFaces = 0x4120,
    kFaceMaterials = 0x4130,
    kTexCoords = 0x4140,
    kSmoothingGroups = 0x4150,
    kMeshMatrix = 0x4160,
    kMaterialName = 0xA000,
    kAmbient = 0xA010,
    kDiffuse = 0xA020,
    kSpecular = 0xA030,
    kShininess = 0xA040,
    kShininessStrength = 0xA041,
    kTransparency = 0xA050,
    kTwoSided = 0xA081,
    kTextureMap = 0xA200,
    kMapName = 0xA300,
    kMapTiling = 0xA351,
    kMapUScale = 0xA354,
    kMapVScale = 0xA356,
    kMapUOffset = 0xA358,
    kMapVOffset = 0xA35A,
    kMapRotation = 0xA35C,
    kMaterial = 0xAFFF,
};

/// The chunk of each map kind, in the order of Model3dsExtras::MapKind:
/// diffuse, second, opacity, bump, specular, shininess, self-illumination
/// and reflection map.
constexpr std::uint16_t kMapKindChunks[] = {0xA200, 0xA33A, 0xA210, 0xA230, 0xA204, 0xA33C, 0xA33D, 0xA220};

inline std::uint16_t wordAt(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t longAt(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
        | std::uint32_t(p[3]) << 24;
}

inline float floatAt(const unsigned char* p)
{
    const std::uint32_t bits = longAt(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace kv248::detail
