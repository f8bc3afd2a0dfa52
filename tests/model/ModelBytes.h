/// @file
/// @brief Small model and image files built byte by byte for tests: a glTF triangle (.glb and JSON) and a flat JPEG that asks for a large picture.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kv248::test {

/// The three corners of a red triangle, x y z each.
inline std::vector<std::uint8_t> triangleCorners()
{
    const float corners[9] = {-1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    std::vector<std::uint8_t> bytes(sizeof corners);
    std::memcpy(bytes.data(), corners, sizeof corners);
    return bytes;
}

/// The glTF JSON of one red triangle in node "tri"; `bufferUri` empty for a .glb's own buffer.
inline std::string triangleJson(const std::string& bufferUri)
{
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0,"name":"tri"}],)"
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"material":0}]}],)"
           R"("materials":[{"name":"red","pbrMetallicRoughness":{"baseColorFactor":[1,0,0,1]}}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
           R"("min":[-1,-1,0],"max":[1,1,0]}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
           R"("buffers":[{"byteLength":36)"
           + (bufferUri.empty() ? std::string() : R"(,"uri":")" + bufferUri + "\"") + "}]}";
}

inline void appendWord(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(std::uint8_t(value >> shift));
}

/// A .glb of the red triangle.
inline std::vector<std::uint8_t> triangleGlb()
{
    std::string json = triangleJson("");
    while (json.size() % 4 != 0)
        json += ' ';
    const std::vector<std::uint8_t> bin = triangleCorners();
    std::vector<std::uint8_t> out{'g', 'l', 'T', 'F'};
    appendWord(out, 2);
    appendWord(out, std::uint32_t(12 + 8 + json.size() + 8 + bin.size()));
    appendWord(out, std::uint32_t(json.size()));
    out.insert(out.end(), {'J', 'S', 'O', 'N'});
    out.insert(out.end(), json.begin(), json.end());
    appendWord(out, std::uint32_t(bin.size()));
    out.insert(out.end(), {'B', 'I', 'N', 0});
    out.insert(out.end(), bin.begin(), bin.end());
    return out;
}

/// A .gltf of the red triangle whose buffer is a base64 data URI, after `before` (white space, a byte order mark).
inline std::vector<std::uint8_t> triangleGltfText(const std::string& before = "")
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::vector<std::uint8_t> bin = triangleCorners();
    std::string base64;
    for (std::size_t i = 0; i < bin.size(); i += 3) {
        const std::uint32_t group = std::uint32_t(bin[i]) << 16 | std::uint32_t(i + 1 < bin.size() ? bin[i + 1] : 0) << 8
                                    | std::uint32_t(i + 2 < bin.size() ? bin[i + 2] : 0);
        base64 += digits[group >> 18 & 63];
        base64 += digits[group >> 12 & 63];
        base64 += i + 1 < bin.size() ? digits[group >> 6 & 63] : '=';
        base64 += i + 2 < bin.size() ? digits[group & 63] : '=';
    }
    const std::string text = before + triangleJson("data:application/octet-stream;base64," + base64);
    return {text.begin(), text.end()};
}

/// A baseline grey JPEG of side × side pixels whose blocks are all flat (two
/// bits each: no DC change, end of block), in about `size` bytes: what its
/// scan lacks decodes grey, so a small file stands for a picture of side² × 3
/// bytes. `shade` changes one byte of its quantisation table, so that files
/// of the same size differ.
inline std::vector<std::uint8_t> flatJpeg(int side, std::size_t size, std::uint8_t shade = 1)
{
    std::vector<std::uint8_t> out{0xFF, 0xD8};
    const auto segment = [&](std::uint8_t marker, const std::vector<std::uint8_t>& body) {
        out.insert(out.end(), {0xFF, marker, std::uint8_t((body.size() + 2) >> 8), std::uint8_t(body.size() + 2)});
        out.insert(out.end(), body.begin(), body.end());
    };
    std::vector<std::uint8_t> quantisation(65, 1);
    quantisation[0] = 0;
    quantisation[1] = shade;
    segment(0xDB, quantisation);
    segment(0xC0, {8, std::uint8_t(side >> 8), std::uint8_t(side), std::uint8_t(side >> 8), std::uint8_t(side), 1, 1,
                   0x11, 0});
    // One code of one bit, for symbol 0: DC difference 0, and end of block.
    for (const std::uint8_t kind : {std::uint8_t(0x00), std::uint8_t(0x10)}) {
        std::vector<std::uint8_t> table(18, 0); // its class, 16 counts by length, its one symbol
        table[0] = kind;
        table[1] = 1;
        segment(0xC4, table);
    }
    segment(0xDA, {1, 1, 0x00, 0, 63, 0});
    if (out.size() + 2 < size)
        out.resize(size - 2, 0);
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

} // namespace kv248::test
