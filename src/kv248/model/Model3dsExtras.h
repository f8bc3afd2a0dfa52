/// @file
/// @brief What Model_3DS does not keep of a 3DS file: smoothing groups, mesh matrices, face groups by face number, the lighting and map parameters of materials.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv248 {

/// @brief The chunks of a 3DS file that Model_3DS's arrays leave out, so that a
/// drawing or a conversion can use them beside what Model_3DS holds.
///
/// GL-free. They are read by the same walk of the chunk tree as Model_3DS
/// reads (Model3dsFile holds both), so they always describe the same objects
/// and faces.
///
/// Entries match Model_3DS's one for one: `meshes[i]` is the i-th object
/// chunk (0x4000) of the first editor chunk, whether or not it holds a mesh,
/// `materials[i]` the i-th material chunk (0xAFFF); both stop at the same
/// ceilings (Model_3DS::maxObjects, Model_3DS::maxMaterials).
///
/// What is read:
/// - per mesh, from the face list that Model_3DS keeps (the last one read,
///   dropped by a later vertex list): its face count, capped as Model_3DS
///   caps it, the smoothing-group bits of each face (0x4150), and the face
///   groups (0x4130) as the face numbers they list, unchecked; and the
///   mesh matrix (0x4160: three rows of the 3 × 3 part, then the
///   translation, in the file's axes), the last one of the object;
/// - per material: ambient (0xA010), diffuse (0xA020) and specular (0xA030)
///   colours, shininess (0xA040), shininess strength (0xA041), transparency
///   (0xA050), two-sided (0xA081), and the maps of `MapKind`, each with its
///   file name (0xA300), amount, tiling flags (0xA351), u and v scale
///   (0xA354, 0xA356), u and v offset (0xA358, 0xA35A) and rotation (0xA35C).
///   Colours come as floats (0x0010, 0x0013) or bytes (0x0011, 0x0012), the
///   last whole form in the chunk winning; percentages as a 16-bit integer
///   of percent (0x0030) or a float fraction (0x0031). A map kind given
///   twice keeps the last.
/// Values are as the file gives them (a zero scale, a NaN): the user decides
/// what to make of them.
///
/// Failure contract: reading reports nothing but whether the file could be
/// opened, always ends, reads only inside its bytes and keeps what it read
/// before a fault; its heap stays within a fixed multiple of the file's size
/// plus the entries that the ceilings bound. Chunks are walked as Model_3DS
/// walks them: the first chunk's length bounds the file, a chunk shorter
/// than its header or running past its parent ends its level, and in a file
/// cut short the chunks around the cut keep the bytes that are there. A
/// scalar, colour or name cut short is not taken, nor is a smoothing list
/// or face group; a smoothing list shorter than its faces leaves the
/// remaining faces at 0; a face list cut among its records is dropped whole
/// (as Model_3DS drops it). Names keep at most 79 characters.
class Model3dsExtras {
public:
    /// A colour of floats, 0 to 1 for the colours of real files.
    struct Color {
        float red = 0.0f;   ///< Red, 0 to 1.
        float green = 0.0f; ///< Green, 0 to 1.
        float blue = 0.0f;  ///< Blue, 0 to 1.
    };

    /// The map slots of a material, by their chunk.
    enum class MapKind {
        texture,          ///< 0xA200, the diffuse map
        secondTexture,    ///< 0xA33A
        opacity,          ///< 0xA210
        bump,             ///< 0xA230
        specular,         ///< 0xA204
        shininess,        ///< 0xA33C
        selfIllumination, ///< 0xA33D
        reflection,       ///< 0xA220
    };
    /// The number of MapKind values: the entries of Material::maps.
    static constexpr std::size_t mapKindCount = 8;
    /// The chunk id of a map kind.
    static std::uint16_t chunkOf(MapKind kind);

    /// Tiling flag (0xA351): the map repeats mirrored (PreparedModel draws it repeated).
    static constexpr std::uint16_t mirrorTiling = 0x0002;
    /// Tiling flag (0xA351): the map does not repeat (PreparedModel clamps it at its edges).
    static constexpr std::uint16_t noTiling = 0x0010;

    /// One map of a material, with the parameters its sub-chunks give.
    struct Map {
        /// A map chunk of this kind was read.
        bool present = false;
        /// The file name as written in the file (empty when it named none).
        std::string fileName;
        /// 0 to 1; 1 when the chunk gives none.
        float amount = 1.0f;
        /// The tiling flags (0xA351) as stored (mirrorTiling, noTiling and others); 0 when absent.
        std::uint16_t tiling = 0;
        float uScale = 1.0f;   ///< Scale of u (0xA354); 1 when absent.
        float vScale = 1.0f;   ///< Scale of v (0xA356); 1 when absent.
        float uOffset = 0.0f;  ///< Offset of u (0xA358); 0 when absent.
        float vOffset = 0.0f;  ///< Offset of v (0xA35A); 0 when absent.
        float rotation = 0.0f; ///< Rotation of the map (0xA35C), in degrees; 0 when absent.
    };

    /// What one material chunk (0xAFFF) gives of its lighting and maps.
    struct Material {
        std::string name; ///< The material's name (0xA000), at most 79 characters.
        Color ambient;    ///< The ambient colour (0xA010); black when absent.
        Color diffuse;    ///< The diffuse colour (0xA020); black when absent.
        Color specular;   ///< The specular colour (0xA030); black when absent.
        bool hasAmbient = false;  ///< A whole ambient colour was read.
        bool hasDiffuse = false;  ///< A whole diffuse colour was read (Model_3DS keeps it as bytes).
        bool hasSpecular = false; ///< A whole specular colour was read.
        float shininess = 0.0f;            ///< Shininess (0xA040) as a fraction; 0 when absent.
        float shininessStrength = 0.0f;    ///< Shininess strength (0xA041) as a fraction; 0 when absent.
        float transparency = 0.0f;         ///< Transparency (0xA050) as a fraction; 0 (opaque) when absent.
        bool hasShininess = false;         ///< A shininess percentage was read.
        bool hasShininessStrength = false; ///< A shininess-strength percentage was read.
        bool twoSided = false;             ///< The material has a two-sided chunk (0xA081).
        std::array<Map, mapKindCount> maps; ///< One per MapKind, in its order; `present` tells the ones given.

        /// The map of that kind (check its `present`).
        const Map& map(MapKind kind) const { return maps[static_cast<std::size_t>(kind)]; }
    };

    /// The faces of a mesh that one material covers.
    struct FaceGroup {
        /// The material's name as the group gives it (at most 79 characters).
        std::string material;
        /// Face numbers in file order, as many as the chunk holds of its count.
        std::vector<std::uint16_t> faces;
    };

    /// What one object chunk gives beyond Model_3DS::Mesh: smoothing, face groups by number, the mesh matrix.
    struct Mesh {
        /// The object's name, as Model_3DS::Mesh::name.
        std::string name;
        /// Faces of the face list in effect, as Model_3DS counts them.
        int faceCount = 0;
        /// One entry per face when that list carries smoothing groups, else empty.
        std::vector<std::uint32_t> smoothingGroups;
        /// The groups of that list that Model_3DS reads, in file order.
        std::vector<FaceGroup> faceGroups;
        /// A whole mesh matrix (0x4160) was read; `matrix` is the identity otherwise.
        bool hasMatrix = false;
        /// Rows x, y, z of the 3 × 3 part, then the translation (file axes).
        std::array<float, 12> matrix{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};

        /// @brief Determinant of the 3 × 3 part (1 without a matrix).
        ///
        /// Negative for a mesh that was mirrored, whose faces the file winds
        /// the other way.
        double determinant() const;
    };

    /// @brief Reads the file at `path`, exactly as named.
    ///
    /// A regular file only, never waiting on a FIFO or a device. False, with
    /// everything empty, when it cannot be opened.
    bool read(const std::string& path);
    /// Reads a file's bytes held in memory.
    void read(const unsigned char* data, std::size_t size);

    /// One per object chunk, in file order, as Model_3DS::meshes.
    std::vector<Mesh> meshes;
    /// One per material chunk, in file order, as Model_3DS::materials.
    std::vector<Material> materials;
};

} // namespace kv248
