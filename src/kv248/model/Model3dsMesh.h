/// @file
/// @brief The meshes of a 3DS file as its readers keep them, with no GL in them: vertices, normals, texture coordinates, faces and their per-material face groups.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv248 {

/// Three floats: a translation, or rotation angles in degrees (Model_3DS::Vector).
struct Model3dsVector {
    float x = 0.0f; ///< Along x, or the angle about x.
    float y = 0.0f; ///< Along y, or the angle about y.
    float z = 0.0f; ///< Along z, or the angle about z.
};

/// An RGBA colour of bytes (Model_3DS::Color).
struct Model3dsColor {
    unsigned char red = 0;   ///< Red, 0 to 255.
    unsigned char green = 0; ///< Green, 0 to 255.
    unsigned char blue = 0;  ///< Blue, 0 to 255.
    unsigned char alpha = 0; ///< Alpha, 0 to 255: 255 for a colour read from a file (colour textures are RGB).
};

/// The faces of one mesh that use one material (Model_3DS::FaceGroup).
struct Model3dsFaceGroup {
    /// Three vertex indices per face, for glDrawElements with GL_UNSIGNED_SHORT.
    std::vector<std::uint16_t> indices;
    /// 3 × the number of faces in the group.
    int indexCount = 0;
    /// Index into the model's materials; the material count when no material has the group's name.
    int materialIndex = 0;
};

/// @brief One object of a 3DS file (Model_3DS::Mesh), as Model_3DS and
/// Model3dsFile keep it. Empty (zero counts, no arrays) until its chunks are
/// read.
///
/// Plain data with no GL in it: a program that reads a file with
/// Model3dsFile and never draws through Model_3DS needs no GL header, context
/// or library for it.
struct Model3dsMesh {
    /// The object's name in the file (at most 79 characters).
    std::string name;
    /// x, y, z per vertex, in the model's axes.
    std::vector<float> vertices;
    /// Unit vertex normals once read; zero where no face contributes.
    std::vector<float> normals;
    /// u, v per vertex; at least `vertexCount` pairs once read.
    std::vector<float> textureCoords;
    /// a, b, c per face, in file order.
    std::vector<std::uint16_t> faceIndices;
    /// 3 × the faces of the face list: the entries of `faceIndices`.
    int faceIndexCount = 0;
    /// The entries of `faceGroups`.
    int faceGroupCount = 0;
    /// Vertices in the vertex list: its count, cut to what its chunk holds.
    int vertexCount = 0;
    /// u, v pairs in `textureCoords`; `vertexCount` or more once read.
    int textureCoordCount = 0;
    /// The file gave texture coordinates; Model_3DS::Draw uses `textureCoords` only then.
    bool hasTextureCoords = false;
    /// The mesh's face groups (0x4130) in file order, each drawn with its material.
    std::vector<Model3dsFaceGroup> faceGroups;
    /// Translation of this mesh's triangles in Model_3DS::Draw; zero, as no chunk read sets it.
    Model3dsVector position;
    /// @brief Rotation of this mesh's triangles in Model_3DS::Draw, in degrees
    /// (glRotatef about z, then y, then x); zero, as no chunk read sets it.
    Model3dsVector rotation;
};

} // namespace kv248
