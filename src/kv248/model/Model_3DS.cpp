#include "kv248/model/Model_3DS.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "kv248/model/LoadBudget.h"
#include "kv248/model/Model3dsFile.h"
#include "kv248/model/Model3dsWalk.h"
#include "kv248/platform/FileLookup.h"
#include "kv248/platform/FileOpen.h"
#include "kv248/platform/PathNames.h"
#include "kv248/texture/TextureAllowance.h"

namespace kv248 {

// --- Load -----------------------------------------------------------------

void Model_3DS::Load(char* name)
{
    if (name == nullptr)
        return;
    // The name may come wrapped in double quotes: keep the first run
    // without one, ending it in the caller's string.
    if (std::strchr(name, '"') != nullptr) {
        const UnquotedRun run = firstUnquotedRun(name);
        if (run.length == 0)
            return;
        name += run.begin;
        name[run.length] = '\0';
    }
    if (std::strpbrk(name, "/\\") != nullptr)
        directoryPrefix = directoryPrefixOf(name);

    // Never waits on a FIFO or a device: only a regular file is opened.
    inputFile = openRegularFile(name);
    if (inputFile == nullptr)
        return;
    detail::ChunkFileBytes bytes;
    detail::readChunkFile(inputFile, bytes, nullptr, Model3dsFile::maxFileSize);
    std::fclose(inputFile);
    inputFile = nullptr;
    Model3dsFile contents;
    detail::walkModel3ds(bytes.data.get(), bytes.size, contents);
    // The textures this load keeps may hold what the budget allows for the
    // bytes read: the file's and each map file's, once.
    LoadBudget budget;
    budget.read(bytes.size);
    TextureAllowance allowance(budget);
    bytes = detail::ChunkFileBytes();

    // The walk counts from nothing; the counts add to those of an earlier
    // Load, within the ceilings, and the arrays are refilled from the start.
    const int readMeshes = int(contents.meshes.size());
    const int readMaterials = int(contents.materials.size());
    objectCount = std::min(objectCount + readMeshes, maxObjects);
    materialCount = std::min(materialCount + readMaterials, maxMaterials);
    if (readMaterials > 0) {
        ReleaseTextures();
        materials = std::vector<Material>(static_cast<std::size_t>(materialCount));
    }
    if (readMeshes > 0) {
        meshes = std::vector<Mesh>(static_cast<std::size_t>(objectCount));
        for (int i = 0; i < std::min(readMeshes, objectCount); ++i) {
            Mesh& mesh = meshes[std::size_t(i)];
            mesh = std::move(contents.meshes[std::size_t(i)]);
            // A group bound to no material names the end of this model's list.
            for (FaceGroup& group : mesh.faceGroups)
                if (group.materialIndex >= readMaterials)
                    group.materialIndex = materialCount;
        }
    }
    // The maps of each material in file order, as its chunks name them: the
    // map is looked up beside the model, the prefix and the name joined as
    // they are, without a separator in between. Each folder is listed once
    // for them all, however many are missing.
    // A map whose texture the allowance cannot hold is not loaded, as one
    // that cannot be read.
    LookupScope scope;
    for (int i = 0; i < std::min(readMaterials, materialCount); ++i) {
        Material& material = materials[std::size_t(i)];
        Model3dsFile::Material& read = contents.materials[std::size_t(i)];
        material.name = std::move(read.name);
        material.diffuse = read.diffuse;
        std::uint64_t held = 0;
        for (const std::string& map : read.textureNames) {
            std::string path = directoryPrefix + map;
            // A second map of the material replaces the first, whose texture
            // is then no one's, and gives back what it held. One Load makes
            // at most one texture: each of its readers opens the same file,
            // which has the signature of one format only.
            const unsigned replaced = material.texture.texture;
            const std::uint64_t taken = material.texture.Load(path.data(), allowance);
            if (material.texture.texture != replaced) {
                if (replaced != 0)
                    glDeleteTextures(1, &replaced);
                allowance.giveBack(held);
                held = taken;
            }
            // Set even when no image was loaded; the colour texture follows.
            material.hasTexture = true;
        }
    }

    CalculateNormals();
    fileName = name;

    long long faces = 0;
    long long vertices = 0;
    for (const Mesh& mesh : meshes) {
        faces += mesh.faceIndexCount / 3;
        vertices += mesh.vertexCount;
    }
    totalFaceCount = static_cast<int>(std::min<long long>(faces, INT_MAX));
    totalVertexCount = static_cast<int>(std::min<long long>(vertices, INT_MAX));

    detail::completeTextureCoords(meshes);

    // Materials without a map are drawn through a texture of their colour,
    // and so are those whose maps made no texture (missing or unreadable
    // files): with texture 0 bound they came out in the current colour.
    for (Material& material : materials) {
        if (material.hasTexture && material.texture.texture != 0)
            continue;
        material.texture.BuildColorTexture(material.diffuse.red, material.diffuse.green,
                                           material.diffuse.blue);
        material.hasTexture = true;
    }
}

Model_3DS::~Model_3DS()
{
    ReleaseTextures();
}

void Model_3DS::ReleaseTextures()
{
    for (Material& material : materials) {
        if (material.texture.texture != 0)
            glDeleteTextures(1, &material.texture.texture);
        material.texture.texture = 0;
    }
}

void Model_3DS::CalculateNormals()
{
    detail::normaliseNormals(meshes);
}

Bounds Model_3DS::bounds() const
{
    return detail::drawnBounds(meshes);
}

// --- Draw -------------------------------------------------------------------

void Model_3DS::Draw()
{
    if (!visible)
        return;
    glPushMatrix();
    glTranslatef(position.x, position.y, position.z);
    glRotatef(rotation.x, 1.0f, 0.0f, 0.0f);
    glRotatef(rotation.y, 0.0f, 1.0f, 0.0f);
    glRotatef(rotation.z, 0.0f, 0.0f, 1.0f);
    glScalef(scale, scale, scale);
    for (const Mesh& mesh : meshes) {
        // A mesh draws only from its own arrays: an array it does not use is
        // switched off rather than left pointing at another mesh's data.
        if (mesh.hasTextureCoords)
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        else
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        if (lighting)
            glEnableClientState(GL_NORMAL_ARRAY);
        else
            glDisableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        if (mesh.hasTextureCoords)
            glTexCoordPointer(2, GL_FLOAT, 0, mesh.textureCoords.data());
        if (lighting)
            glNormalPointer(GL_FLOAT, 0, mesh.normals.data());
        glVertexPointer(3, GL_FLOAT, 0, mesh.vertices.data());

        for (const FaceGroup& group : mesh.faceGroups) {
            if (group.materialIndex >= 0 && group.materialIndex < static_cast<int>(materials.size())) {
                materials[group.materialIndex].texture.Use();
            } else {
                // No such material: what Use binds for an empty texture.
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, 0);
            }
            glPushMatrix();
            glTranslatef(mesh.position.x, mesh.position.y, mesh.position.z);
            glRotatef(mesh.rotation.z, 0.0f, 0.0f, 1.0f);
            glRotatef(mesh.rotation.y, 0.0f, 1.0f, 0.0f);
            glRotatef(mesh.rotation.x, 1.0f, 0.0f, 0.0f);
            glDrawElements(GL_TRIANGLES, group.indexCount, GL_UNSIGNED_SHORT, group.indices.data());
            glPopMatrix();
        }

        if (!drawNormals)
            continue;
        // Normal lines are in the model's frame, not moved with the mesh.
        const float* v = mesh.vertices.data();
        const float* n = mesh.normals.data();
        for (int i = 0; i < mesh.vertexCount; ++i, v += 3, n += 3) {
            glDisable(GL_TEXTURE_2D);
            if (lighting)
                glDisable(GL_LIGHTING);
            glColor3f(0.0f, 0.0f, 1.0f);
            glBegin(GL_LINES);
            glVertex3f(v[0], v[1], v[2]);
            glVertex3f(v[0] + n[0], v[1] + n[1], v[2] + n[2]);
            glEnd();
            glColor3f(1.0f, 1.0f, 1.0f);
            if (lighting)
                glEnable(GL_LIGHTING);
        }
    }
    // The arrays point into this model, which may go before the next draw
    // that uses arrays: none is left switched on.
    if (!meshes.empty()) {
        if (meshes.back().hasTextureCoords)
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        if (lighting)
            glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    glPopMatrix();
}

} // namespace kv248
