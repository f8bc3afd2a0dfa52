/// @file
/// @brief A 3DS file read without GL: its meshes and materials as Model_3DS keeps them, the extra chunks, and the bounds of what its faces draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kv248/model/Bounds.h"
#include "kv248/model/Model3dsExtras.h"
#include "kv248/model/Model3dsMesh.h"

namespace kv248 {

class LoadBudget;

/// @brief Everything this toolkit reads of a 3DS file, with no GL context and no
/// GL call: for a converter, an inspector, or a drawing that makes its own
/// textures (ModelNode through PreparedModel).
///
/// `meshes` hold exactly the values Model_3DS::Load leaves in its own
/// (vertices in the model's axes x, z, −y, unit vertex normals, texture
/// coordinates completed as u = x, v = y, the face groups bound to
/// materials by name), and `materials` what Model_3DS keeps of each
/// material before it makes textures: the name, the diffuse colour and the
/// map names it would load. `extras` holds, one for one with both, the
/// chunks Model_3DS leaves out (Model3dsExtras). All three come from one walk
/// of the chunk tree, the same walk Model_3DS::Load makes, so they always
/// describe the same objects and faces.
///
/// Failure contract: as Model_3DS::Load's (see there): reading never fails
/// on the bytes, always ends, reads only inside them, keeps what precedes a
/// fault, and its heap and time stay linear in the file, with the same
/// ceilings on materials and objects. Only opening and reading a file can
/// fail; the contents are then empty.
///
/// With a `budget` (the load's, LoadBudget), read counts the bytes it
/// reads and takes an element for each vertex and face the walk kept; a
/// file whose elements do not fit is read as empty, with overBudget set.
class Model3dsFile {
public:
    /// What Model_3DS keeps of a material, its texture aside.
    struct Material {
        /// The name face groups refer to (at most 79 characters).
        std::string name;
        /// @brief The diffuse colour as bytes; GL's default diffuse, 204, 204, 204,
        /// when the material gives none.
        Model3dsColor diffuse{204, 204, 204, 255};
        /// @brief The map names (0xA300) of the material's 0xA200 and 0xA030
        /// chunks, in file order.
        ///
        /// Model_3DS loads each in turn as the material's texture, so the
        /// last one that loads is the one drawn.
        std::vector<std::string> textureNames;
    };

    /// @brief The most materials a file's reading keeps; later material chunks
    /// are skipped (Model_3DS::maxMaterials, which says what they cost).
    static constexpr int maxMaterials = 16384;
    /// The most objects a file's reading keeps; later object chunks are skipped.
    static constexpr int maxObjects = 65535;

    /// @brief The most bytes a 3DS file may hold (its lengths are 32-bit): the
    /// ceiling for what a stream may send.
    static constexpr std::uint64_t maxFileSize = std::uint64_t(1) << 32;

    /// @brief Reads the file at `path`, exactly as named (no quote stripping, no
    /// change of letter case).
    ///
    /// Only a regular file is opened: a FIFO, a device, a socket or a
    /// directory is refused without blocking (a program that takes a model
    /// from a pipe opens it itself and reads the stream). Maps are then
    /// looked for in the directory part of `path`. False, with the contents
    /// empty and the reason in `why` when given ("No such file or
    /// directory", "is a FIFO"...), when it cannot be opened or read.
    bool read(const std::string& path, std::string* why = nullptr);
    /// @brief Reads a 3DS file from `stream`, where it stands, up to the end of
    /// its first chunk (a pipe is read no further, however much it sends).
    ///
    /// The stream stays open. Maps have no directory then: `directoryPrefix`
    /// is empty. False, with the contents empty, when reading fails.
    bool read(std::FILE* stream, std::string* why = nullptr);
    /// Reads a file's bytes held in memory; `directoryPrefix` is left empty.
    void read(const unsigned char* data, std::size_t size);

    /// Empties everything.
    void clear();

    /// @brief The bounding box of the vertices that face groups draw, in the
    /// model's axes: what a caller frames (vertices no face uses, and
    /// non-finite ones, are left out).
    Bounds bounds() const;
    /// The triangles of every face group: what Model_3DS::Draw draws.
    long long triangleCount() const;

    /// The path given to read, as given; empty for bytes or a stream.
    std::string path;
    /// @brief Where maps are looked for: the directory part of `path` up to and
    /// including its last slash or backslash, as Model_3DS forms its own
    /// (empty when the path has none).
    std::string directoryPrefix;
    /// The file's objects in file order, as Model_3DS::meshes after Load.
    std::vector<Model3dsMesh> meshes;
    /// The file's materials in file order.
    std::vector<Material> materials;
    /// The chunks Model_3DS leaves out, one entry per mesh and per material.
    Model3dsExtras extras;

    /// @brief The allowance that read charges, shared with the rest of the
    /// model's load; null for none. Set before read; read and clear keep it.
    LoadBudget* budget = nullptr;
    /// @brief The last read found more vertices and faces than `budget` had
    /// left: the contents were emptied. elementsRefused tells how many.
    bool overBudget = false;
    /// The vertices and faces the last read refused (0 unless overBudget).
    std::uint64_t elementsRefused = 0;
};

} // namespace kv248
