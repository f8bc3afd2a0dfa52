/// @file
/// @brief The one walk of a 3DS file's chunk tree that feeds every reader of the format: Model_3DS, Model3dsExtras and Model3dsFile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kv248/model/Bounds.h"
#include "kv248/model/Model3dsMesh.h"

namespace kv248 {
class Model3dsFile;
} // namespace kv248

namespace kv248::detail {

/// A 3DS file's bytes: at most what its first chunk spans.
struct ChunkFileBytes {
    std::unique_ptr<unsigned char[]> data;
    std::size_t size = 0;
};

/// Reads `stream` from where it stands: its first chunk header, then as
/// many bytes as that chunk's length says and the stream holds. A regular
/// file is read at once, at most its size (one allocation); a pipe or FIFO
/// is read as its bytes arrive, the buffer growing with them, so a stream
/// that claims much and gives little costs what it gives. Nothing is read
/// past the first chunk, nor more than `ceiling` bytes. False with the
/// system's reason in `why` when reading fails; a stream too short for a
/// header reads as no bytes.
bool readChunkFile(std::FILE* stream, ChunkFileBytes& bytes, std::string* why, std::uint64_t ceiling);

/// Walks the chunk tree in `data` and fills `out`'s meshes, materials and
/// extras, with every rule of Model_3DS: the first chunk's length bounds the
/// walk (bytes that end before it make a file cut short), one editor chunk,
/// materials before objects, the ceilings, and every check that keeps the
/// reading inside the bytes. Mesh normals are left as the sums of their
/// faces' normals, and texture coordinates as the file gives them; what
/// Model_3DS::Load does after its walk (CalculateNormals, the generated
/// coordinates) is up to the caller.
void walkModel3ds(const unsigned char* data, std::size_t size, Model3dsFile& out);

/// Turns the per-vertex normal sums of every mesh into unit vectors: the
/// length is taken in double precision and kept as a float; a zero sum
/// stays zero.
void normaliseNormals(std::vector<Model3dsMesh>& meshes);

/// Gives every vertex that has no texture coordinate from the file one of
/// u = x, v = y of its stored position.
void completeTextureCoords(std::vector<Model3dsMesh>& meshes);

/// The box of the vertices that the face groups of `meshes` draw.
Bounds drawnBounds(const std::vector<Model3dsMesh>& meshes);

/// The triangles of every face group of `meshes`.
long long drawnTriangles(const std::vector<Model3dsMesh>& meshes);

} // namespace kv248::detail
