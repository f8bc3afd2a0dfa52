/// @file
/// @brief A 3DS model made ready to draw or to convert: normals by smoothing group, mirrored meshes righted, mapped texture coordinates, primitives per material.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kv248/model/Bounds.h"
#include "kv248/texture/Picture.h"

namespace kv248 {

class LoadBudget;
class Model3dsFile;

/// @brief What a drawing or a conversion needs of a 3DS model, GL-free: the model
/// as the file describes it, which Model_3DS::Draw does not show (ModelNode
/// draws it; kv248-convert writes it as glTF).
///
/// Normals: faces share a vertex normal only where their smoothing groups
/// (0x4150) share a bit; a face of group 0 is flat. In a face list without
/// smoothing groups, faces share a vertex normal where their planes meet at
/// less than 60°: curved surfaces stay smooth (as Model_3DS draws them) and
/// the edges of boxes stay hard; at a vertex of more than 64 faces, all of
/// them share it. Each face weighs by its area. At a vertex where more than
/// 32 different group masks meet (no real file), a face's normal sums the
/// faces of each of its bits rather than of its mask, so that the work stays
/// linear in the faces.
/// A mesh whose matrix (0x4160) has a negative determinant has its faces
/// turned round, so that its normals point outwards and its front faces are
/// the outer ones.
///
/// Texture coordinates take the transform of the material's map: with
/// scale (su, sv), offset (ou, ov) and rotation a (degrees) as the file
/// stores them, (u, v) becomes (½, ½) + S R(−a) ((u − ou, v + ov) − (½, ½)),
/// the transform 3ds Max applies (assimp's reading of the same chunks). A
/// zero or non-finite scale counts as 1, a non-finite offset or rotation as
/// 0. Mirrored tiling is drawn repeated.
///
/// Maps are looked for where Model_3DS looks: the file's directory prefix
/// joined with the name, as written, lower-cased, or matching it with the
/// letter case ignored; then in the map folders. Unlike Model_3DS, a name
/// that would lead out of those folders, an absolute one ("/abs/x.jpg",
/// "C:\\maps\\x.jpg") or one with a ".." component ("../x.jpg"), is
/// looked for by its file name alone ("x.jpg") in the same places: a
/// model's maps are the files beside it, never any file its names reach.
///
/// A map that is drawn and is found nowhere under its own name is drawn
/// with a picture of the same stem and another suffix, a stand-in
/// (`PANZER1_.RGB` drawn with `panzer1_.tga`): the stem with each of
/// pictureFileSuffixes() (`.tga`, `.bmp`, `.png`, `.jpg`, `.jpeg`, `.gif`,
/// `.rgb`, `.rgba`, `.bw`, `.sgi`) is looked for in the same places, letter
/// case ignored. The first place that holds one wins (beside the model,
/// then each map folder in turn), and within a place the first suffix in
/// that order. A map found under its own name in any place wins over
/// every stand-in.
///
/// Faces that index past their mesh's vertices are
/// left out, as Model_3DS leaves them out; so are vertices that no drawn
/// face uses. The work and the memory are linear in the faces that the
/// groups list.
class PreparedModel {
public:
    /// One material as it is to be shown. Colours are red, green, blue from 0 to 1.
    struct Material {
        /// The picture on the surface, which replaces the diffuse colour where it loads.
        struct Map {
            /// As the model names it.
            std::string fileName;
            /// The file found beside the model (letter case ignored), or the
            /// stand-in's; empty when none is.
            std::string path;
            /// @brief The file name of the picture that stands in for a map not
            /// found under its own name (`panzer1_.tga` for `PANZER1_.RGB`),
            /// as the folder spells it; empty for a map found as named, or
            /// not at all.
            std::string standIn;
            /// @brief The decoded image, drawn instead of decoding the file at
            /// `path`: that of a map the model file holds itself (a .glb's
            /// binary chunk, a data URI), which has no path, and, after
            /// readModel, that of every map file found, one picture shared
            /// by every material that reaches the same file. Empty (no
            /// pixels) for a map that was decoded and did not read or did
            /// not fit the load's allowance; null for a map still to be
            /// decoded from `path`, or none.
            std::shared_ptr<const Picture> picture;
            /// False for a map that the file says must not repeat: clamp it at its edges.
            bool repeat = true;
        };

        /// The material's name in the file.
        std::string name;
        /// The diffuse colour (GL's default diffuse without one).
        std::array<float, 3> diffuse{0.8f, 0.8f, 0.8f};
        /// The specular colour scaled by its strength: what the highlight adds.
        std::array<float, 3> specular{0.0f, 0.0f, 0.0f};
        /// A GL specular exponent, 1 to 128.
        float shininess = 1.0f;
        /// 1 − the transparency.
        float opacity = 1.0f;
        /// Both sides of its faces are lit.
        bool twoSided = false;
        /// @brief The diffuse map, or for a material without one whose diffuse
        /// colour is black, its specular map (drawn black, it would show
        /// nothing at all).
        ///
        /// No file name when there is neither.
        Map map;

        /// Whether the material lets what is behind it show through.
        bool transparent() const { return opacity < 1.0f; }
        /// @brief What is said of a map that is found but cannot be read as an
        /// image: `material "NAME": map FILE cannot be read as an image`.
        std::string unreadableMapWarning() const;
    };

    /// The triangles of one face group.
    struct Primitive {
        /// Index into PreparedModel::materials, or −1: no material, drawn in the scene's own.
        int material = -1;
        /// The first of the group's indices in Mesh::indices: 3 per triangle.
        std::size_t firstIndex = 0;
        /// How many indices the group has.
        std::size_t indexCount = 0;
    };

    /// @brief One object of the file, its vertices split where faces do not share a
    /// normal or texture coordinate, and only those that faces draw.
    struct Mesh {
        /// The object's name in the file.
        std::string name;
        /// x, y, z per vertex, in Model_3DS's axes (file x, z, −y).
        std::vector<float> positions;
        /// Unit x, y, z per vertex (zero where only faces without area meet).
        std::vector<float> normals;
        /// @brief u, v per vertex with the map's scale, offset and rotation applied,
        /// in GL's sense (v = 0 at the image's bottom row); empty when the file
        /// gives the mesh none.
        std::vector<float> texCoords;
        /// Three per triangle, counter-clockwise seen from the side its normals face.
        std::vector<std::uint32_t> indices;
        /// @brief One per face group that draws something: the opaque ones first,
        /// then the transparent ones, each in file order.
        ///
        /// A mesh without face groups has one primitive of all its faces,
        /// without material.
        std::vector<Primitive> primitives;
        /// The mesh matrix is mirrored: the file's winding was turned round.
        bool mirrored = false;

        /// The number of vertices.
        std::size_t vertexCount() const { return positions.size() / 3; }
    };

    /// An empty model.
    PreparedModel() = default;
    /// @brief Prepares what `file` holds; its maps are looked for beside it
    /// (its directory prefix), then in each of `mapFolders` in turn.
    ///
    /// Where a folder holds a map that the model names with folders of its
    /// own ("textures\\wood.tga"), the map is also looked for there by its
    /// file name alone. Letter case is ignored everywhere, and each folder is
    /// listed once however many maps are missing.
    ///
    /// With a `budget`, each mesh takes from it, before it is made, four
    /// elements per face it draws (at most three vertices and one
    /// triangle); a mesh that does not fit is left empty and overBudget
    /// is set.
    explicit PreparedModel(const Model3dsFile& file, const std::vector<std::string>& mapFolders = {},
                           LoadBudget* budget = nullptr);

    /// One per mesh of the file, in file order, those that draw nothing included.
    std::vector<Mesh> meshes;
    /// One per material of the file, in file order.
    std::vector<Material> materials;
    /// @brief True for positions a 3DS file gave, turned as Model_3DS turns
    /// them (the file's x, z, −y): the file's own x, y and z axes are then
    /// the model's +x, −z and +y. False for a model whose axes are its file's.
    bool threeDsAxes = false;
    /// @brief One line per map that is not found, naming the folders searched:
    /// `material "NAME": map FILE not found in DIR/, DIR2/`, or for a map
    /// drawn with a stand-in, naming the file that stood in:
    /// `material "NAME": map FILE not found; drawn with STANDIN`.
    ///
    /// The kind is named for maps other than the diffuse one; "./" stands
    /// for the folder of a model named without one.
    std::vector<std::string> warnings;
    /// @brief Some mesh was left empty, as what it would make did not fit the
    /// load's budget (LoadBudget): the model is not whole.
    bool overBudget = false;

    /// The triangles of every mesh.
    long long triangleCount() const;
    /// @brief Per material, whether its map was found and decodes (Picture::read),
    /// each map file decoded once; a map's own picture counts when it has pixels.
    ///
    /// What a drawing would show, told without GL. False for a material
    /// without a map.
    std::vector<bool> readableMaps() const;
    /// The box of every vertex (all of them are drawn), in the model's axes.
    Bounds bounds() const;
};

} // namespace kv248
