/*
 * Fills the extras through a temporary Model3dsFile: one full read, from bytes or a path, whose
 * `extras` are moved out while its meshes and materials are discarded.
 */
#include "kv248/model/Model3dsExtras.h"

#include <utility>

#include "kv248/model/ChunkFormat.h"
#include "kv248/model/Model3dsFile.h"

namespace kv248 {

// Checks only the length: the table's order must also follow MapKind, whose values index it.
static_assert(sizeof detail::kMapKindChunks / sizeof detail::kMapKindChunks[0] == Model3dsExtras::mapKindCount);

std::uint16_t Model3dsExtras::chunkOf(MapKind kind)
{
    return detail::kMapKindChunks[static_cast<std::size_t>(kind)];
}

double Model3dsExtras::Mesh::determinant() const
{
    const auto m = [this](int row, int column) { return double(matrix[std::size_t(3 * row + column)]); };
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0))
        + m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

void Model3dsExtras::read(const unsigned char* data, std::size_t size)
{
    Model3dsFile file;
    file.read(data, size);
    *this = std::move(file.extras);
}

bool Model3dsExtras::read(const std::string& path)
{
    Model3dsFile file;
    // A failed read leaves file.extras empty, so the move below also drops earlier contents.
    const bool opened = file.read(path);
    *this = std::move(file.extras);
    return opened;
}

} // namespace kv248
