/*
 * Locates the JSON text and the optional binary chunk in a file's raw bytes without copying, so
 * the results point into the caller's data. findGltfContainer() picks the layout by the first four
 * bytes: findChunks() walks a binary file, and anything else is taken whole as JSON. Both ways end
 * in the nesting check.
 */
#include "kv248/model/gltf/GltfContainer.h"

#include <cstdint>
#include <cstring>

namespace kv248::detail {

namespace {

/// Whether no array or object of the JSON text nests deeper than `limit`.
bool nestingWithin(const unsigned char* text, std::size_t size, int limit)
{
    // Brackets inside strings must not count, so quotes and backslash escapes are tracked: {"a":
    // "[[["} has depth 1. An escaped quote does not end its string.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// Built from single bytes, so it works at any alignment and on any host byte order: 20, 0, 0, 0
// gives 20.
std::uint32_t littleEndian32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

constexpr std::uint32_t jsonChunkType = 0x4E4F534A; // "JSON"
constexpr std::uint32_t binaryChunkType = 0x004E4942; // "BIN\0"

/// A .glb's layout, every length checked against the bytes there are.
bool findChunks(const unsigned char* data, std::size_t size, GltfContainer& out, std::string& why)
{
    // The 12-byte file header and the first chunk's 8-byte header; the fixed offsets read below
    // depend on it.
    if (size < 20) {
        why = "a .glb header needs 20 bytes";
        return false;
    }
    // Held in 64 bits so that the sums below cannot wrap: in 32 bits, a length of 0xFFFFFFF0 plus
    // 20 would come out as 4 and pass.
    const std::uint64_t length = littleEndian32(data + 8);
    const std::uint64_t jsonLength = littleEndian32(data + 12);
    if (length > size || 20 + jsonLength > length) {
        why = "its JSON chunk reaches past the end of the file";
        return false;
    }
    if (littleEndian32(data + 16) != jsonChunkType) {
        why = "its first chunk is not JSON";
        return false;
    }
    const std::uint64_t binaryStart = 20 + jsonLength;
    // When the JSON chunk ends the file there is no binary chunk, and its pointer stays null.
    if (binaryStart < length) {
        // The first half must come first: it ensures the chunk's 8-byte header is there before its
        // length is read.
        if (binaryStart + 8 > length || binaryStart + 8 + littleEndian32(data + binaryStart) > length) {
            why = "its binary chunk reaches past the end of the file";
            return false;
        }
        const std::uint32_t binaryLength = littleEndian32(data + binaryStart);
        if (binaryLength < 4 || binaryLength % 4 != 0) {
            why = "its binary chunk is not a whole number of 4-byte words";
            return false;
        }
        if (littleEndian32(data + binaryStart + 4) != binaryChunkType) {
            why = "its second chunk is not a binary chunk";
            return false;
        }
        out.binaryChunk = data + binaryStart + 8;
        out.binaryChunkSize = std::size_t(binaryLength);
    }
    out.json = data + 20;
    out.jsonSize = std::size_t(jsonLength);
    return true;
}

} // namespace

bool findGltfContainer(const unsigned char* data, std::size_t size, int maxDepth, GltfContainer& out,
                       std::string& why)
{
    // Clears results of an earlier call, so a file without a binary chunk cannot keep an old
    // pointer.
    out = GltfContainer();
    out.binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
    if (out.binary) {
        if (!findChunks(data, size, out, why)) {
            why = "not a glTF file: " + why;
            return false;
        }
    } else {
        out.json = data;
        out.jsonSize = size;
    }
    if (!nestingWithin(out.json, out.jsonSize, maxDepth)) {
        why = "its JSON nests deeper than " + std::to_string(maxDepth) + " levels";
        return false;
    }
    return true;
}

std::string firstLine(const std::string& text)
{
    std::size_t begin = 0;
    while (begin < text.size() && (text[begin] == '\n' || text[begin] == '\r'))
        ++begin;
    // Searched from `begin`, so the skipped breaks do not end the line: "\n\nbad\nmore" gives
    // "bad". Text of line breaks alone gives an empty string.
    std::size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string::npos)
        end = text.size();
    return text.substr(begin, end - begin);
}

} // namespace kv248::detail
