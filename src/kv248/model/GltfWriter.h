/// @file
/// @brief A PreparedModel written as glTF 2.0 (.glb or .gltf with its .bin and images), the files appearing whole or not at all.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace kv248 {

class PreparedModel;

/// How a glTF model is stored.
enum class GltfForm {
    binary, ///< one .glb: JSON, geometry and images in one container
    text,   ///< a .gltf beside its .bin and the images it names
};

/// @brief Writes a PreparedModel as glTF 2.0, through tinygltf, as ModelNode
/// draws it, so that GltfFile reads it back as the model it was written from.
///
/// What goes across:
/// - one node and one mesh per mesh, with its name, in order; a mesh that
///   draws nothing becomes a node without mesh (none when it has no name
///   either). Positions and normals are the prepared ones (a 3DS model's in
///   Model3dsFile's axes: +Y up, right-handed), units kept; texture
///   coordinates as prepared (the map's scale, offset and rotation applied),
///   with v turned round (glTF's v = 0 is the image's top row);
/// - one primitive per Primitive that draws something, in order;
/// - one material per Material, in order, with its name: baseColorFactor
///   from the diffuse colour (white under a map that loads, which is the
///   colour then) and the opacity, alphaMode BLEND below 1, doubleSided for
///   two-sided materials, metallic 0 and a roughness from the shininess (1
///   without highlight). Faces bound to no material get one more material,
///   "default", white and not metal (glTF's own default is metal), so that
///   a viewer reading it back draws them in its own material; a mapped
///   material used by a mesh without texture coordinates gets an untextured
///   copy of the same name for that mesh (the viewer shows its colour);
/// - maps: a map file (Material::Map::path) in PNG or JPEG as it is, BMP,
///   TGA, GIF and SGI re-encoded as PNG (a TGA stored top row first is turned
///   upright); a map held decoded (Material::Map::picture, as GltfFile
///   reads a .glb's images) as a PNG of its pixels. One image per map, a
///   sampler that repeats or clamps as the map says. A map that is missing
///   or cannot be read leaves the material its colour, with a warning.
///
/// Coordinates that are not finite are written as 0, and a normal of zero
/// length (where only faces without area meet) as +Y, so that the file stays
/// valid (a warning counts them).
///
/// Where the files go: the text form's .bin is STEM.bin and its images
/// STEM_MAP.png or STEM_MAP.jpg (STEM_MAP-2.png... for names already given),
/// beside the .gltf: when `path` is a symbolic link to a regular file, STEM
/// and the folder are those of the file it leads to, so that the .gltf and
/// every file it names lie in one folder. Image names are told apart with
/// ASCII letter case folded (two maps named Wood.png and wood.png get
/// x_wood.png and x_wood-2.png), as a file system that ignores case would.
/// A symbolic link to nothing is refused (OutputFile). Every file is written
/// beside its target and renamed into place only once all of them are
/// complete (OutputFileSet): a failure leaves no new file, and what was at
/// their names as it was.
class GltfWriter {
public:
    /// The form write and writeToMemory produce.
    GltfForm form = GltfForm::binary;
    /// The asset's generator: the program that writes, with its version.
    std::string generator = "kv248";
    /// @brief File names other models of a batch write, as the directory of
    /// their .gltf joined to a name, with ASCII letter case folded
    /// (lowerCasedAscii); null when no other model writes beside this one.
    ///
    /// write names images so as to avoid them and adds the names it takes, as
    /// well as its .bin's and its .gltf's, so that no two models of a batch
    /// write the same file.
    std::set<std::string>* takenNames = nullptr;
    /// One line per map that is missing or cannot be read and per repair of
    /// the data, added by each write.
    std::vector<std::string> warnings;

    /// @brief The form a file name asks for: .glb or .gltf in any letter
    /// case; false for any other name.
    static bool formOf(const std::string& path, GltfForm& form);

    /// @brief Writes `model` at `path` in `form`.
    ///
    /// The model must have a triangle to draw (PreparedModel::triangleCount):
    /// glTF has no valid form for an empty buffer. False with
    /// "cannot write PATH: why" in `error`, PATH the file that failed and why
    /// the system's reason ("No space left on device"), when a file cannot be
    /// written; nothing is then changed.
    bool write(const PreparedModel& model, const std::string& path, std::string& error);

    /// @brief Adds to takenNames the names write would take for `model` at
    /// `path`, the same names in the same order, and writes nothing.
    ///
    /// For a batch split across machines: a machine that does not write a
    /// model still names that model's files as the one that does, so that
    /// the names it gives after them are those one run would give. Only the
    /// text form takes names (its .bin and images); with the binary form, or
    /// without takenNames, nothing is done. False with "cannot write PATH:
    /// why" when write would fail before it names anything (a symbolic link
    /// to nothing at `path`); nothing is taken then.
    bool nameFiles(const PreparedModel& model, const std::string& path, std::string& error);

    /// @brief The model as write writes it, as bytes in memory rather than
    /// files.
    ///
    /// For the binary form the .glb; for the text form one .gltf that holds
    /// its buffer as a base64 data URI and its images in that buffer, so that
    /// it needs no file beside it. False with the reason in `error` when the
    /// glTF writer fails; `bytes` is then left as it was.
    bool writeToMemory(const PreparedModel& model, std::vector<unsigned char>& bytes, std::string& error);
};

} // namespace kv248
