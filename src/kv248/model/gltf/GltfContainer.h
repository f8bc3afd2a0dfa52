/// @file
/// @brief The checks of a glTF file's container that come before its JSON is parsed: a .glb's chunks and the JSON's nesting.
#pragma once

#include <cstddef>
#include <string>

namespace kv248::detail {

/// Where the JSON text of a .glb or a .gltf lies, and a .glb's binary chunk.
struct GltfContainer {
    const unsigned char* json = nullptr; ///< The JSON text.
    std::size_t jsonSize = 0;            ///< Its bytes.
    bool binary = false;                 ///< A .glb (it begins with "glTF").
    /// A .glb's binary chunk; null without one (or for a .gltf).
    const unsigned char* binaryChunk = nullptr;
    std::size_t binaryChunkSize = 0; ///< Its bytes.
};

/// Finds the JSON (and a .glb's binary chunk) in a file's bytes, checked as
/// a .glb's layout must be: the header, the JSON chunk and the binary chunk
/// inside the file, of the types they must be, and the JSON nesting no
/// deeper than `maxDepth` (the parser recurses). False with a one-line
/// reason in `why`.
bool findGltfContainer(const unsigned char* data, std::size_t size, int maxDepth, GltfContainer& out,
                       std::string& why);

/// The first line of a message that may hold several, without leading line breaks.
std::string firstLine(const std::string& text);

} // namespace kv248::detail
