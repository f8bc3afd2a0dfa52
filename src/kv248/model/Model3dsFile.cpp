/*
 * Loads a 3DS model from a name, a stream or bytes, each form handing on to the next. The
 * in-memory read walks the chunks into this object, charges the budget if one is set, then
 * completes normals and texture coordinates. A model the budget refuses is left without meshes.
 */
#include "kv248/model/Model3dsFile.h"

#include "kv248/model/LoadBudget.h"
#include "kv248/model/Model3dsWalk.h"
#include "kv248/platform/FileOpen.h"
#include "kv248/platform/PathNames.h"

#include <algorithm>

namespace kv248 {

// Leaves budget and maxFileSize alone, so limits set beforehand still hold for the next read.
void Model3dsFile::clear()
{
    path.clear();
    directoryPrefix.clear();
    meshes.clear();
    materials.clear();
    extras = Model3dsExtras();
    overBudget = false;
    elementsRefused = 0;
}

void Model3dsFile::read(const unsigned char* data, std::size_t size)
{
    clear();
    detail::walkModel3ds(data, size, *this);
    if (budget != nullptr) {
        // 8 vertices and 36 face indices count as 8 + 12 = 20 elements.
        std::uint64_t elements = 0;
        for (const Model3dsMesh& mesh : meshes)
            elements += std::uint64_t(std::max(0, mesh.vertexCount)) + mesh.faceIndices.size() / 3;
        // Bytes go first because they raise the element allowance: 1000 bytes allow 4000 + 2097152
        // elements.
        if (!budget->read(size) || !budget->takeElements(elements)) {
            const std::string kept = path;
            const std::string keptPrefix = directoryPrefix;
            clear();
            path = kept;
            directoryPrefix = keptPrefix;
            overBudget = true;
            elementsRefused = elements;
            return;
        }
    }
    // What Model_3DS::Load does after its walk, so that the meshes hold its values.
    detail::normaliseNormals(meshes);
    detail::completeTextureCoords(meshes);
}

bool Model3dsFile::read(std::FILE* stream, std::string* why)
{
    clear();
    detail::ChunkFileBytes bytes;
    if (stream == nullptr || !detail::readChunkFile(stream, bytes, why, maxFileSize))
        return false;
    // A budget refusal still returns true here; overBudget reports it.
    read(bytes.data.get(), bytes.size);
    return true;
}

bool Model3dsFile::read(const std::string& name, std::string* why)
{
    clear();
    std::FILE* file = openRegularFile(name, why);
    if (file == nullptr)
        return false;
    const bool ok = read(file, why);
    std::fclose(file);
    if (!ok)
        return false;
    // Set last, since both reads above clear it.
    path = name;
    directoryPrefix = directoryPrefixOf(name);
    return true;
}

Bounds Model3dsFile::bounds() const
{
    return detail::drawnBounds(meshes);
}

long long Model3dsFile::triangleCount() const
{
    return detail::drawnTriangles(meshes);
}

} // namespace kv248
