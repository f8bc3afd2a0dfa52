/// @file
/// @brief Reader and drawer of one 3DS model: meshes, faces grouped by material, one GL texture per material.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kv248/model/Bounds.h"
#include "kv248/model/Model3dsFile.h"
#include "kv248/model/Model3dsMesh.h"
#include "kv248/texture/GLTexture.h"

namespace kv248 {

/// @brief Reads a 3DS file into arrays that GL client-side vertex arrays take as
/// they are, and draws them.
///
/// What is read: objects (0x4000) with their triangle mesh (0x4100): the
/// vertex list (stored as file x, z, −y), texture coordinates, faces and their
/// per-material face groups; materials (0xAFFF) with a name, a diffuse colour
/// and one texture map (0xA200 or 0xA030, loaded through GLTexture, so TGA
/// and BMP). Every other chunk is skipped whole. Vertex normals are the
/// normalised sums of the unnormalised normals of the faces around a vertex.
/// A mesh without a texture-coordinate chunk gets u = x, v = y of its
/// vertices; a material without a map, or whose maps made no texture (a
/// missing or unreadable file), gets a 2 × 2 texture of its diffuse colour
/// (GL's default diffuse, 204, 204, 204, when it has none).
///
/// How it reads: the file is opened only when it is a regular file (a FIFO,
/// a device or a directory is never waited on), read into memory whole and
/// closed; the chunk tree is walked in that buffer, by the walk that
/// Model3dsFile and Model3dsExtras read with too. Each chunk processor gets
/// its chunk's length and the offset of its payload, moves the reading
/// position to the payload on entry and back to it before it returns, so its
/// caller goes on with the next sibling whatever the processor read. The
/// textures are made once the walk is over, in file order: each material's
/// maps in turn, then the colour textures.
///
/// Failure contract: Load reports nothing, always ends, and reads and writes
/// only inside its buffers; the model it leaves can always be drawn. Its heap
/// stays within a fixed multiple of the file's size plus what the materials
/// and objects it keeps cost (see the ceilings below), and its time grows
/// linearly with the file. The texture maps it keeps are bounded as well: they
/// hold at most LoadBudget's allowance for decoded pictures, of the bytes of
/// the file and of the map files (each counted once, told by device and
/// inode, however many names it has), each texture counted with its decoded
/// picture and the mipmap chain GL keeps (TextureAllowance::textureBytes).
/// A map whose texture does not fit what is left is not loaded, as one that
/// cannot be read, and a map that a later one replaces gives its share back.
/// So a model and its maps take at most 256 MiB plus 64 times the bytes of
/// the files read, whatever the file.
/// - A name that is not a regular file that can be opened (missing, a FIFO, a
///   device, a directory), or a name of nothing but double quotes: Load stops
///   and the model stays as it was (empty after construction).
/// - A file cut short: the chunks that enclose the cut keep what precedes it;
///   a chunk cut inside its own records (a vertex, coordinate or face list,
///   a face group, a name, a colour) is dropped.
/// - A chunk shorter than its 6-byte header, or one that runs past its parent
///   in a file that is not cut short, ends the walk of its level; what was
///   read before it stays.
/// - A count larger than its chunk holds is cut to the records the chunk
///   holds (vertices, texture coordinates, faces, face numbers); what is
///   missing is absent. A face list whose count overruns its records has no
///   face groups.
/// - A face with a vertex index at or past `vertexCount` adds no normal and is
///   in no face group; face numbers at or past the face count are skipped; a
///   texture-coordinate list shorter than the vertex list is completed with
///   generated coordinates. A vertex list drops the faces and face groups read
///   before it in the same object (a second mesh chunk), and a face list those
///   of an earlier face list: no group indexes other vertices than its mesh's.
/// - Materials past `maxMaterials` and objects past `maxObjects` are skipped,
///   and so is every editor chunk after the first.
/// - Names keep at most 79 characters; the rest up to the terminator is
///   skipped.
/// - A face group whose material name matches no material is drawn with GL's
///   default texture (name 0) bound.
///
/// GL textures: every texture Load makes (maps and colour textures) belongs
/// to the model; a map that a later map of the same material replaces is
/// deleted at once, the others when the model is destroyed, which must then
/// happen while a context that shares them is current. A Model_3DS is
/// therefore not copyable. Draw switches off, before it returns, the client
/// arrays it switched on, so that none points into the model afterwards.
///
/// Limits: one Load per object (a second one adds to the counts, up to the
/// ceilings, and refills the arrays from the start); indices are 16 bits, so
/// a mesh holds at most 65535 vertices and faces. Load and Draw need the GL
/// context current that will draw the model.
class Model_3DS {
public:
    /// Three floats: a translation, or rotation angles in degrees.
    using Vector = Model3dsVector;
    /// An RGBA colour of bytes.
    using Color = Model3dsColor;
    /// The faces of one mesh that use one material.
    using FaceGroup = Model3dsFaceGroup;
    /// One object of the file (see Model3dsMesh, the same type without GL).
    using Mesh = Model3dsMesh;

    /// One material of the file.
    struct Material {
        /// The name face groups refer to (at most 79 characters).
        std::string name;
        /// The map named in the file, or a single-colour texture.
        GLTexture texture;
        /// `texture` was loaded from a map or built of the colour: true for every material after Load.
        bool hasTexture = false;
        /// The diffuse colour (0xA020), GL's default diffuse when the file gives none.
        Color diffuse{204, 204, 204, 255};
    };

    /// @brief The most materials a model keeps; later material chunks are skipped.
    ///
    /// This and maxObjects are ceilings far above any real file. A material
    /// with its colour texture costs some 2.6 KB of heap in Mesa's llvmpipe,
    /// so the materials of any file take at most some 43 MB, and the records
    /// of its objects 13 MB.
    static constexpr int maxMaterials = Model3dsFile::maxMaterials;
    /// The most objects a model keeps; later object chunks are skipped (see maxMaterials).
    static constexpr int maxObjects = Model3dsFile::maxObjects;

    /// An empty model: no meshes, no materials, nothing drawn.
    Model_3DS() = default;
    /// Deletes the GL textures the model made.
    virtual ~Model_3DS();
    /// Not copyable: the GL textures belong to one model.
    Model_3DS(const Model_3DS&) = delete;
    /// Not copyable: the GL textures belong to one model.
    Model_3DS& operator=(const Model_3DS&) = delete;

    /// @brief Reads the file and prepares everything Draw needs.
    ///
    /// `name` may be wrapped in double quotes; the closing quote is
    /// overwritten with a terminator. Texture maps are looked up in the
    /// directory part of `name`. Needs a current GL context.
    void Load(char* name);
    /// @brief Draws the model with client-side vertex arrays.
    ///
    /// One glDrawElements per face group with its material's texture bound,
    /// and each vertex normal as a blue line when `drawNormals` is set. Does
    /// nothing when `visible` is false. Leaves the matrix stack as it found
    /// it and the three client arrays it switched on switched off again.
    void Draw();
    /// Turns the per-vertex normal sums into unit vectors (zero sums stay zero).
    void CalculateNormals();

    /// The name of the file Load last read, without its quotes; empty until one is read.
    std::string fileName;
    /// @brief Where maps are looked for: the name's part up to and including its
    /// last slash or backslash (directoryPrefixOf).
    ///
    /// Load sets it only for a name with a separator; empty until then.
    std::string directoryPrefix;
    /// Objects read by the Loads so far, at most maxObjects: the entries of `meshes`.
    int objectCount = 0;
    /// Materials read by the Loads so far, at most maxMaterials: the entries of `materials`.
    int materialCount = 0;
    /// Vertices of all meshes after the last Load (at most INT_MAX).
    int totalVertexCount = 0;
    /// Faces of all meshes' face lists after the last Load, drawn or not (at most INT_MAX).
    int totalFaceCount = 0;
    /// Draw also draws each vertex normal as a blue line of length 1 (before `scale`) from its vertex.
    bool drawNormals = false;
    /// One per material chunk, in file order.
    std::vector<Material> materials;
    /// One per object chunk, in file order.
    std::vector<Mesh> meshes;
    /// Translation of the whole model in Draw.
    Vector position;
    /// Rotation of the whole model in Draw, in degrees (glRotatef about x, then y, then z).
    Vector rotation;
    /// Uniform scale of the whole model in Draw, applied before the rotation and translation.
    float scale = 1.0f;
    /// @brief Draw hands GL the vertex normals, for a scene with GL_LIGHTING on.
    ///
    /// Draw does not switch lighting on or off for the faces; with this set it
    /// switches GL_LIGHTING off around the normal lines and on again after them.
    bool lighting = true;
    /// Draw draws nothing when false.
    bool visible = true;
    /// Open only while Load reads the file.
    std::FILE* inputFile = nullptr;

    /// @brief The bounding box of the vertices that face groups draw, in the
    /// model's axes and before `position`, `rotation` and `scale`: what a
    /// caller frames.
    ///
    /// Vertices no face uses, and non-finite ones, are left out; empty for a
    /// model that draws nothing.
    Bounds bounds() const;

private:
    /// Deletes the GL textures of `materials`, before they go.
    void ReleaseTextures();
};

} // namespace kv248
