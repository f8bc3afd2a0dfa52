/// @file
/// @brief A glTF 2.0 file (.glb or .gltf) read without GL into the PreparedModel that ModelNode draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kv248/model/LoadBudget.h"
#include "kv248/model/PreparedModel.h"

namespace kv248 {

/// @brief A glTF 2.0 scene read with no GL context and no GL call, as one
/// PreparedModel in the axes of a 3DS model read by Model3dsFile: what
/// ModelNode draws, whatever the model was made from.
///
/// Which scene: the file's default scene, else its first, else (a file
/// without scenes) every node that is no other node's child. Its node
/// hierarchy is walked depth first, each node's matrix or translation,
/// rotation and scale composed with its parents', so that every mesh lands
/// in one frame; a node reached a second time (a cycle, or a child of two
/// parents) is drawn once. Each node that has a mesh gives one
/// PreparedModel::Mesh named after the node (after its mesh when the node
/// has no name); a mesh whose primitives differ in having texture
/// coordinates gives two, one with and one without them.
///
/// Geometry: primitives of mode TRIANGLES, with POSITION, NORMAL and the
/// TEXCOORD set that the material's base colour map names (TEXCOORD_0
/// without a map), in any component type glTF allows, normalized integers
/// included (KHR_mesh_quantization), and sparse accessors. Indices of any
/// component type become 32-bit; a primitive without indices draws its
/// vertices in order. A triangle with an index past its vertices is left
/// out. Primitives that share their accessors share their vertices; only
/// the vertices that triangles use are kept, in the file's order.
/// Positions are transformed by the node's matrix; normals by its inverse
/// transpose, then made unit length; a matrix of negative determinant turns
/// the triangles round (Mesh::mirrored), so that they stay counter-clockwise
/// seen from their front. Without NORMAL the normals are flat, each
/// triangle its own (as glTF asks): its vertices are not shared. glTF's +Y
/// up is the model's; v is turned round (v = 0 is an image's top row in
/// glTF, its bottom row in GL), so that a model converted by kv248-convert
/// reads back as the PreparedModel it was written from (its positions and
/// indices exactly, its texture coordinates within a float's rounding).
/// Coordinates that are not finite are read as 0. Primitives of other modes
/// (points, lines, strips, fans), and those whose accessors are not usable,
/// are left out with a warning. Each mesh's primitives come opaque first.
///
/// Materials, one per glTF material in file order: the base colour factor's
/// red, green and blue are the diffuse colour, its alpha the opacity of a
/// BLEND material (at most the float just below 1, so that a BLEND
/// material is always drawn blended, its map's alpha showing). OPAQUE and
/// MASK materials are opaque: ModelNode tests no alpha, so MASK's cutoff is
/// not applied and its map's alpha does not cut. doubleSided is twoSided;
/// there is no highlight (metallic and roughness have no fixed-function
/// match). The base colour texture is the map; its sampler repeats unless
/// both of its wraps clamp (clamping where only one direction asks for it
/// would smear the other). An image in a file beside the model (its URI
/// percent-decoded, joined to the model's directory, else to each of
/// `mapFolders`, letter case ignored as for 3DS maps) is
/// Material::Map::path, decoded when drawn; an image held in the file (a
/// .glb's binary chunk, or a data URI) has no path and is decoded here,
/// into Material::Map::picture, once per read whatever images, textures and
/// materials reach the same bytes (they share one Picture). A map that is
/// not there (`material "NAME": map FILE not found in DIR/, FOLDER/`), that
/// does not decode (`material "NAME": map FILE cannot be read as an image`,
/// FILE the image's name, or "image N"), or whose picture is larger than
/// what the budget has left for maps (`material "NAME": map FILE is larger
/// than the model's allowance for maps`) is a warning, and the material
/// keeps its colour. Extensions are not read; a file that requires one
/// other than KHR_mesh_quantization is refused.
///
/// A model's files stay in its folders: a buffer or image URI that is
/// relative and stays inside the model's directory (`a/../b.bin` does) is
/// read from there; one that is absolute, a file:// URI, or whose `..`
/// climbs out of the directory is never read from where it points: its
/// file name alone is looked for in the model's directory and then in
/// `mapFolders`, letter case ignored. Not found there, it is a warning for
/// an image and, for a buffer, a missing buffer.
///
/// Failure contract: read never aborts or throws (what the JSON parser
/// throws is caught), and never blocks: the file and the buffers it names
/// are opened only when they are regular files. It fails, with one line in
/// `why` and the contents empty, when the file cannot be opened or read,
/// is larger than maxFileSize, is not glTF (bad JSON, a bad .glb header or
/// chunk, JSON nested deeper than maxJsonDepth), names a buffer that is
/// missing or of another size than it says, requires an extension not
/// read, or when its geometry is more than the budget allows ("its geometry
/// needs more than the 2,100,000 vertices, triangles and accessor elements
/// its 410 KB allow"). Otherwise it succeeds, with a warning in
/// `model.warnings` for each kind of thing left out (counted, not
/// repeated); the model may then hold no triangle. Nothing is read outside
/// the bytes: an accessor whose elements reach past its buffer view, or a
/// view past its buffer, leaves out the primitives that use it.
///
/// Memory and time stay linear in the bytes read, all of it charged to one
/// LoadBudget: the file and each distinct buffer file (by device and inode:
/// a file that many buffers name, the model itself included, is read once
/// and its bytes shared; at most LoadBudget::maxBytesRead in all); the
/// vertices and triangles made, the accessor elements read to make them
/// (instances of a mesh included) and the sparse entries walked, each
/// accessor's once however many primitives share it, charged before the
/// work is done: at most LoadBudget::elementsPerByte (4) per byte read plus
/// LoadBudget::elementsAnyModel (2 Mi); and the decoded pictures, at most
/// LoadBudget::pictureBytesPerByte (8) bytes per byte read plus
/// LoadBudget::pictureBytesAnyModel (64 MiB).
class GltfFile {
public:
    /// @brief The most bytes a file may hold, and all the buffers it names
    /// together: what a .glb's 32-bit length can say (LoadBudget::maxBytesRead).
    static constexpr std::uint64_t maxFileSize = LoadBudget::maxBytesRead;
    /// @brief The deepest nesting of JSON arrays and objects read: far more
    /// than glTF needs, and a bound on the parser's recursion.
    static constexpr int maxJsonDepth = 100;

    /// @brief Reads the file at `path`, exactly as named, a .glb or a .gltf
    /// told by its contents (a .glb begins with "glTF").
    ///
    /// Only a regular file is opened: a FIFO, a device, a socket or a
    /// directory is refused without blocking. Buffers and images named by
    /// URI are looked for in the directory part of `path`; a buffer that
    /// names this file is its bytes, not read again. False, with the
    /// contents empty and the reason in `why` when given, when it cannot
    /// be read (see the failure contract).
    bool read(const std::string& path, std::string* why = nullptr);
    /// @brief Reads a .glb's or a .gltf's bytes held in memory; buffers and
    /// images named by URI are looked for from `directoryPrefix` (joined
    /// as it is: end it with a slash; empty for the working directory).
    bool read(const unsigned char* data, std::size_t size, const std::string& directoryPrefix = std::string(),
              std::string* why = nullptr);

    /// Empties everything.
    void clear();

    /// The path given to read, as given; empty for bytes.
    std::string path;
    /// @brief Where the files the model names are looked for: the directory
    /// part of `path` up to and including its last slash (empty without
    /// one), or the prefix given with the bytes.
    std::string directoryPrefix;
    /// @brief Folders where a map file that the model names beside itself is
    /// also looked for when it is not there, in turn (the user's texture
    /// paths). Set before read; read and clear keep it.
    std::vector<std::string> mapFolders;
    /// @brief The load's allowance that read charges (the file, its buffers,
    /// geometry and the images it decodes), shared with what the caller reads
    /// for the same model; null for one of read's own. Set before read; read
    /// and clear keep it.
    LoadBudget* budget = nullptr;
    /// The scene, ready for ModelNode (its warnings included).
    PreparedModel model;
};

} // namespace kv248
