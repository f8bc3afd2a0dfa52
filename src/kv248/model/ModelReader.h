/// @file
/// @brief The one door to any model file: 3DS, .glb or .gltf, told by its bytes, read, prepared and summarised under one budget.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kv248/model/LoadBudget.h"
#include "kv248/model/ModelSummary.h"
#include "kv248/model/PreparedModel.h"

namespace kv248 {

/// The model file formats this toolkit reads.
enum class ModelFormat {
    threeDs, ///< a 3D Studio file
    gltf,    ///< a glTF 2.0 file, binary (.glb) or JSON (.gltf)
};

/// @brief What readModel gives: the model ready to draw or convert, and what
/// is told of it.
struct ReadModel {
    /// The format the bytes were read as.
    ModelFormat format = ModelFormat::threeDs;
    /// @brief What ModelNode draws and kv248-convert writes: every map file
    /// found is decoded already (Material::Map::picture), one picture per
    /// distinct file.
    PreparedModel prepared;
    /// @brief The objects as the file holds them, the materials as they are
    /// drawn (a map shows when its picture has pixels) and the load's
    /// warnings, which are also `prepared.warnings`.
    ModelSummary summary;
    /// @brief What the load spent, as it stood when the load ended: the bytes
    /// read (the model and each distinct map file once), the elements and
    /// the decoded pictures' bytes.
    LoadBudget budget;
};

/// Whether this build reads glTF (the library was made with tinygltf).
bool readsGltf();

/// @brief The format of a model file told by its first bytes: glTF for the
/// binary magic "glTF", or for JSON text (its first byte other than a
/// space, tab, CR or LF is `{`, after a UTF-8 byte order mark if there is
/// one); 3DS for anything else, as the 3DS reader does not test the main
/// chunk's id.
ModelFormat modelFormatOfBytes(const unsigned char* data, std::size_t size);

/// @brief Opens any model file the tools open, chooses its reader by its
/// bytes (modelFormatOfBytes), reads and prepares it GL-free, and decodes
/// its maps, everything under one LoadBudget made for this load.
///
/// `path` is opened exactly as named. A regular file is read whole by the
/// reader of its format. A pipe (a FIFO, /dev/stdin, <(...)) is read as a
/// 3DS stream once, up to the end of its first chunk (a FIFO's open waits
/// for its writer); a pipe whose name ends in .glb or .gltf, or whose bytes
/// are glTF, is refused, since a .gltf's buffers and images lie beside it
/// and a pipe has no place of its own (nor are a piped model's maps found).
/// A directory, a device or a socket is refused without blocking.
///
/// Maps: 3DS map names are looked up as PreparedModel looks them up (beside
/// the model, then in `mapFolders`; a name that is absolute or climbs out
/// with ".." by its file name alone), glTF images as GltfFile does. Each map
/// file found is decoded once per load, however many materials and names
/// reach it: files are told apart by device and inode, so `t.jpg`,
/// `./t.jpg` and `T.JPG` (through the lookup that ignores letter case) are
/// one picture, shared by every material that names it. A map that cannot
/// be decoded, or whose picture would pass the budget (refused from its
/// header, before any pixel is allocated), is a warning and its material
/// keeps its colour:
/// - `material "NAME": map FILE cannot be read as an image`;
/// - `material "NAME": map FILE is larger than the model's allowance for maps`.
///
/// Budget (LoadBudget): the model file and each distinct map file count
/// their bytes once. Elements (vertices and faces the 3DS walk keeps, four
/// per face the preparation draws, accessor elements of glTF) may come to
/// LoadBudget::elementsPerByte (4) per byte read plus
/// LoadBudget::elementsAnyModel (2 Mi); decoded maps to
/// LoadBudget::pictureBytesPerByte (8) bytes per byte read plus
/// LoadBudget::pictureBytesAnyModel (64 MiB). The peak memory of a load
/// thus stays within a fixed allowance plus a fixed multiple of the bytes
/// read, and its time linear in them.
///
/// False, with `model` emptied and one line in `error`, when:
/// - the file cannot be opened: `cannot open PATH: why`;
/// - it cannot be read as its format (a damaged glTF file, a pipe of
///   glTF): `cannot read PATH: why`;
/// - it is glTF and this build reads none: `cannot read PATH: glTF files
///   are not read by this build (it was made without tinygltf)`;
/// - its geometry passes the budget: for 3DS `cannot read PATH: too large:
///   ...`, for glTF `cannot read PATH: its geometry needs more than the N
///   vertices, triangles and accessor elements its SIZE allow`, each saying
///   what was too large and what the bytes read allow;
/// - it holds no triangle to draw: `PATH: no triangles to USE (not a 3DS
///   file, or no mesh in it)`, or for glTF `PATH: no triangles to USE (no
///   triangle mesh in its scene)`, USE being `use` ("show", "convert").
///   A file whose bytes are not glTF but whose name ends in .glb or .gltf,
///   and that gives nothing as 3DS, is refused with the glTF reader's
///   reason instead, as its name says what it was meant to be.
bool readModel(const std::string& path, const std::vector<std::string>& mapFolders, ReadModel& model,
               std::string& error, const std::string& use = "show");

/// @brief Reads a model file's bytes held in memory as readModel reads a
/// regular file: the files it names are looked for from `directoryPrefix`
/// (joined as it is: end it with a slash; empty for the working directory)
/// and in `mapFolders`. `name` stands for the file in the lines of `error`.
bool readModel(const unsigned char* data, std::size_t size, const std::string& directoryPrefix,
               const std::vector<std::string>& mapFolders, const std::string& name, ReadModel& model,
               std::string& error, const std::string& use = "show");

} // namespace kv248
