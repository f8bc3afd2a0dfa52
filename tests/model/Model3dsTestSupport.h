/// @file
/// @brief Fixture for Model_3DS tests: a current GL context, a private directory, and load helpers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChunkWriter.h"
#include "GLTest.h"
#include "TestFiles.h"
#include "kv248/model/Model_3DS.h"

namespace kv248::test {

/// Loads models written into a directory of the test's own.
class Model3dsTest : public GLTest {
protected:
    /// Writes the bytes to `name` in the test's directory and loads them.
    std::unique_ptr<Model_3DS> load(const Bytes& bytes, const std::string& name = "model.3ds")
    {
        std::string path = dir.write(name, bytes);
        return loadPath(path);
    }

    static std::unique_ptr<Model_3DS> loadPath(std::string path)
    {
        auto model = std::make_unique<Model_3DS>();
        model->Load(path.data());
        return model;
    }

    TempDir dir;
};

/// What every loaded model must satisfy, whatever the file held: every array
/// as long as its count says, and nothing a draw would read out of range.
inline void expectDrawableArrays(const Model_3DS& model)
{
    EXPECT_EQ(model.objectCount, static_cast<int>(model.meshes.size()));
    EXPECT_EQ(model.materialCount, static_cast<int>(model.materials.size()));
    long long faces = 0;
    long long vertices = 0;
    for (const Model_3DS::Mesh& mesh : model.meshes) {
        SCOPED_TRACE("mesh " + mesh.name);
        faces += mesh.faceIndexCount / 3;
        vertices += mesh.vertexCount;
        const auto vertexCount = static_cast<std::size_t>(mesh.vertexCount);
        EXPECT_EQ(mesh.vertices.size(), 3 * vertexCount);
        EXPECT_EQ(mesh.normals.size(), 3 * vertexCount);
        EXPECT_GE(mesh.textureCoords.size(), 2 * vertexCount);
        EXPECT_EQ(mesh.textureCoords.size(), 2 * static_cast<std::size_t>(mesh.textureCoordCount));
        EXPECT_EQ(mesh.faceIndices.size(), static_cast<std::size_t>(mesh.faceIndexCount));
        EXPECT_EQ(mesh.faceGroups.size(), static_cast<std::size_t>(mesh.faceGroupCount));
        EXPECT_LE(mesh.name.size(), 79u);
        for (const Model_3DS::FaceGroup& group : mesh.faceGroups) {
            EXPECT_EQ(group.indices.size(), static_cast<std::size_t>(group.indexCount));
            EXPECT_EQ(group.indexCount % 3, 0);
            EXPECT_GE(group.materialIndex, 0);
            EXPECT_LE(group.materialIndex, model.materialCount);
            for (std::uint16_t index : group.indices)
                ASSERT_LT(index, vertexCount);
        }
    }
    EXPECT_EQ(model.totalFaceCount, faces);
    EXPECT_EQ(model.totalVertexCount, vertices);
    for (const Model_3DS::Material& material : model.materials) {
        EXPECT_TRUE(material.hasTexture);
        EXPECT_LE(material.name.size(), 79u);
    }
}

/// The stored position of vertex i.
inline std::vector<float> vertexAt(const Model_3DS::Mesh& mesh, int i)
{
    return {mesh.vertices[3 * i], mesh.vertices[3 * i + 1], mesh.vertices[3 * i + 2]};
}

inline std::vector<float> normalAt(const Model_3DS::Mesh& mesh, int i)
{
    return {mesh.normals[3 * i], mesh.normals[3 * i + 1], mesh.normals[3 * i + 2]};
}

} // namespace kv248::test
