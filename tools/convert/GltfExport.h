/// @file
/// @brief A 3DS model as glTF 2.0: the prepared meshes, materials and maps of the viewer, written through tinygltf.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace kv248 {
class PreparedModel;
} // namespace kv248

namespace kv248::tools {

/// How the glTF is stored.
enum class GltfForm {
    binary, ///< one .glb: JSON, geometry and images in one container
    text,   ///< a .gltf beside its .bin and the images it names
};

/// The form a file name asks for: .glb or .gltf in any letter case. False
/// for any other name.
bool gltfFormOf(const std::string& path, GltfForm& form);

/// What goes across, as the viewer draws it:
/// - one node and one mesh per object, with its name, in file order; an
///   object that draws nothing becomes a node without mesh (none when it has
///   no name either). Positions are Model_3DS's (file x, z, −y: +Y up,
///   right-handed), units kept; normals are those of the viewer (smoothing
///   groups, mirrored meshes righted);
///   texture coordinates have the map's scale, offset and rotation applied,
///   with v turned round (glTF's v = 0 is the image's top row);
/// - one primitive per face group that draws something, opaque groups first;
/// - one material per 3DS material, in file order, with its name:
///   baseColorFactor from the diffuse colour (white under a map that loads,
///   which is the colour then) and the opacity, alphaMode BLEND below 1,
///   doubleSided for two-sided materials, metallic 0 and a roughness from the
///   shininess (1 without highlight). Faces bound to no material get one more
///   material, "default", white and not metal (glTF's own default is metal),
///   so that the viewer reading it back draws them in its own material as it
///   draws the 3DS file's; a mapped
///   material used by an object without texture coordinates gets an untextured
///   copy of the same name for that object (the viewer shows its colour);
/// - maps: PNG and JPEG files as they are, BMP, TGA, GIF and SGI re-encoded as PNG
///   (a TGA stored top row first is turned upright); one image per file, a
///   sampler that repeats or clamps as the map says. A map that is missing
///   or cannot be read leaves the material its colour, with a warning.
///
/// Coordinates that are not finite (no real file has them) are written as 0,
/// and a normal of zero length (where only faces without area meet) as +Y,
/// so that the file stays valid.
/// Writes the model at `path` (in text form with the .bin, STEM.bin, and
/// the images, STEM_MAP.png or .jpg, beside it). Every file is written
/// beside its target and renamed into place only once all of them are
/// complete: a failure leaves no new file, and what was at their names as it
/// was; when one rename fails, what stood at the names already renamed is
/// put back (OutputFileSet). False with the reason (the system's text) in
/// `error`. `warnings` gets one line per map that is missing or cannot be
/// read and per repair of the data.
///
/// The model must have a triangle to draw (PreparedModel::triangleCount):
/// glTF has no valid form for an empty buffer, and convertModel refuses such
/// a model before it writes.
///
/// `taken`, when given, holds the file names (as the directory of `path`
/// joined to a name) that other models of a batch write: images are named so
/// as to avoid them (STEM_MAP-2.png...) and the names they get are added, so
/// that no two models of a batch write the same file. The .gltf's own name
/// and its .bin are the batch's to reserve (batchOutputName).
bool writeGltf(const PreparedModel& model, const std::string& path, GltfForm form,
               std::vector<std::string>& warnings, std::string& error, std::set<std::string>* taken = nullptr);

/// The whole conversion of one 3DS file, as kv248-convert does it, read
/// exactly as named and without GL (Model3dsFile). Returns exitDone,
/// exitBadInput with "cannot open IN: why" or "IN: no triangles to convert
/// (not a 3DS file, or no mesh in it)" (nothing written then), or exitFailed
/// with "cannot write OUT: why". `taken` is writeGltf's; maps are looked for
/// beside the model, then in `mapFolders`.
int convertModel(const std::string& input, const std::string& output, GltfForm form,
                 std::vector<std::string>& warnings, std::string& error, std::set<std::string>* taken = nullptr,
                 const std::vector<std::string>& mapFolders = {});

/// The model as writeGltf writes it, as bytes in memory rather than files:
/// for the binary form the .glb, for the text form one .gltf that holds its
/// buffer as a base64 data URI and its images in that buffer, so that it
/// needs no file beside it. `warnings` as writeGltf's. False with the reason
/// in `error` when the glTF writer fails; `bytes` is then left as it was.
bool writeGltfToMemory(const PreparedModel& model, GltfForm form, std::vector<unsigned char>& bytes,
                       std::vector<std::string>& warnings, std::string& error);

} // namespace kv248::tools
