/// @file
/// @brief Builds 3DS files in memory for tests: chunks with payloads and children, and damaged ones.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace kv248::test {

using Bytes = std::vector<std::uint8_t>;

/// One chunk: a header whose length is computed from what was appended
/// (or forced, to build damaged files), then the payload and children in
/// the order they were appended.
class Chunk {
public:
    explicit Chunk(std::uint16_t id) : id_(id) {}

    Chunk& u8(std::uint8_t value)
    {
        body_.push_back(value);
        return *this;
    }
    Chunk& u16(std::uint16_t value)
    {
        body_.push_back(static_cast<std::uint8_t>(value));
        body_.push_back(static_cast<std::uint8_t>(value >> 8));
        return *this;
    }
    Chunk& u32(std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            body_.push_back(static_cast<std::uint8_t>(value >> shift));
        return *this;
    }
    Chunk& f32(float value)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return u32(bits);
    }
    Chunk& floats(std::initializer_list<float> values)
    {
        for (float v : values)
            f32(v);
        return *this;
    }
    /// The characters, then a terminator unless `terminated` is false.
    Chunk& str(const std::string& text, bool terminated = true)
    {
        body_.insert(body_.end(), text.begin(), text.end());
        if (terminated)
            body_.push_back(0);
        return *this;
    }
    Chunk& raw(const Bytes& bytes)
    {
        body_.insert(body_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Chunk& add(const Chunk& child) { return raw(child.bytes()); }
    /// Writes this length into the header instead of the true one.
    Chunk& length(std::uint32_t forced)
    {
        forcedLength_ = forced;
        hasForcedLength_ = true;
        return *this;
    }

    std::uint32_t trueLength() const { return static_cast<std::uint32_t>(body_.size() + 6); }

    Bytes bytes() const
    {
        const std::uint32_t length = hasForcedLength_ ? forcedLength_ : trueLength();
        Bytes out{static_cast<std::uint8_t>(id_), static_cast<std::uint8_t>(id_ >> 8)};
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<std::uint8_t>(length >> shift));
        out.insert(out.end(), body_.begin(), body_.end());
        return out;
    }

private:
    std::uint16_t id_;
    Bytes body_;
    std::uint32_t forcedLength_ = 0;
    bool hasForcedLength_ = false;
};

// Builders for the chunks the reader knows. Positions are file coordinates.

struct Point {
    float x, y, z;
};
struct Face {
    std::uint16_t a, b, c;
};

inline Chunk vertexList(const std::vector<Point>& points)
{
    Chunk chunk(0x4110);
    chunk.u16(static_cast<std::uint16_t>(points.size()));
    for (const Point& p : points)
        chunk.floats({p.x, p.y, p.z});
    return chunk;
}

inline Chunk texCoords(const std::vector<std::pair<float, float>>& pairs)
{
    Chunk chunk(0x4140);
    chunk.u16(static_cast<std::uint16_t>(pairs.size()));
    for (const auto& uv : pairs)
        chunk.floats({uv.first, uv.second});
    return chunk;
}

inline Chunk faceGroup(const std::string& material, const std::vector<std::uint16_t>& faces)
{
    Chunk chunk(0x4130);
    chunk.str(material).u16(static_cast<std::uint16_t>(faces.size()));
    for (std::uint16_t f : faces)
        chunk.u16(f);
    return chunk;
}

/// The face list; the face groups (and any other chunks) follow the records.
inline Chunk faceList(const std::vector<Face>& faces, const std::vector<Chunk>& children = {})
{
    Chunk chunk(0x4120);
    chunk.u16(static_cast<std::uint16_t>(faces.size()));
    for (const Face& f : faces)
        chunk.u16(f.a).u16(f.b).u16(f.c).u16(0x0007);
    for (const Chunk& child : children)
        chunk.add(child);
    return chunk;
}

inline Chunk chunkWith(std::uint16_t id, const std::vector<Chunk>& children)
{
    Chunk chunk(id);
    for (const Chunk& child : children)
        chunk.add(child);
    return chunk;
}

inline Chunk triMesh(const std::vector<Chunk>& children) { return chunkWith(0x4100, children); }

inline Chunk object(const std::string& name, const std::vector<Chunk>& children)
{
    Chunk chunk(0x4000);
    chunk.str(name);
    for (const Chunk& child : children)
        chunk.add(child);
    return chunk;
}

inline Chunk materialName(const std::string& name) { return Chunk(0xA000).str(name); }

inline Chunk byteColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint16_t id = 0x0011)
{
    return Chunk(id).u8(r).u8(g).u8(b);
}

inline Chunk floatColor(float r, float g, float b, std::uint16_t id = 0x0010)
{
    return Chunk(id).floats({r, g, b});
}

inline Chunk diffuse(const std::vector<Chunk>& colors) { return chunkWith(0xA020, colors); }

/// A texture map chunk (0xA200 by default) naming one file.
inline Chunk textureMap(const std::string& fileName, std::uint16_t id = 0xA200)
{
    return chunkWith(id, {Chunk(0x0030).u16(100), Chunk(0xA300).str(fileName)});
}

inline Chunk material(const std::vector<Chunk>& children) { return chunkWith(0xAFFF, children); }

inline Chunk editor(const std::vector<Chunk>& children) { return chunkWith(0x3D3D, children); }

/// A whole file: the main chunk holding an editor chunk with these children.
inline Bytes modelFile(const std::vector<Chunk>& editorChildren)
{
    return chunkWith(0x4D4D, {Chunk(0x0002).u32(3), editor(editorChildren)}).bytes();
}

/// One object "tri" with vertices and faces, optionally grouped under one material.
inline Chunk simpleObject(const std::vector<Point>& points, const std::vector<Face>& faces,
                          const std::string& groupMaterial = {})
{
    std::vector<Chunk> groups;
    if (!groupMaterial.empty()) {
        std::vector<std::uint16_t> all;
        for (std::size_t i = 0; i < faces.size(); ++i)
            all.push_back(static_cast<std::uint16_t>(i));
        groups.push_back(faceGroup(groupMaterial, all));
    }
    return object("tri", {triMesh({vertexList(points), faceList(faces, groups)})});
}

} // namespace kv248::test
