#include "kv248/model/Model3dsExtras.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "kv248/model/ChunkFormat.h"
#include "kv248/model/Model_3DS.h"
#include "kv248/platform/FileOpen.h"

namespace kv248 {

namespace {

constexpr std::uint16_t kMapChunks[Model3dsExtras::mapKindCount] = {0xA200, 0xA33A, 0xA210, 0xA230,
                                                                     0xA204, 0xA33C, 0xA33D, 0xA220};

using namespace detail;

/// One pass over a file's bytes. Offsets are longs, as in Model_3DS, whose
/// walk this one follows step by step so that both find the same chunks.
class Walker {
public:
    Walker(const unsigned char* data, long size, bool cut, Model3dsExtras& out)
        : data_(data), size_(size), cut_(cut), out_(out)
    {
    }

    void main(long end)
    {
        // One editor chunk per file, as the drawing reads it.
        bool editorRead = false;
        walk(kHeaderSize, end, [&](std::uint16_t id, long start, long stop, bool) {
            if (id == kEditor && !editorRead) {
                editorRead = true;
                editor(start, stop);
            }
        });
    }

private:
    /// Calls handle(id, payloadStart, payloadEnd, cutShort) for each child
    /// from `from` up to `end`; the rules are Model_3DS::WalkChunks's.
    template <typename Handler>
    void walk(long from, long end, Handler&& handle)
    {
        long position = from;
        while (position < end) {
            if (end - position < kHeaderSize)
                return;
            const unsigned char* header = data_ + position;
            const std::uint16_t id = wordAt(header);
            const std::uint32_t length = longAt(header + 2);
            const long start = position + kHeaderSize;
            if (length < kHeaderSize)
                return;
            long stop = 0;
            bool cutShort = false;
            if (std::uint64_t(length) - kHeaderSize <= std::uint64_t(end - start)) {
                stop = start + static_cast<long>(length) - kHeaderSize;
            } else if (cut_ && end == size_) {
                stop = end;
                cutShort = true;
            } else {
                return;
            }
            handle(id, start, stop, cutShort);
            position = stop;
        }
    }

    /// A zero-terminated name from `position`, at most kMaxNameLength
    /// characters kept; `position` moves past the terminator (or to `end`).
    std::string name(long& position, long end) const
    {
        const unsigned char* start = data_ + position;
        const std::size_t available = static_cast<std::size_t>(std::max(0L, end - position));
        const void* terminator = std::memchr(start, 0, available);
        const std::size_t length =
            terminator ? static_cast<std::size_t>(static_cast<const unsigned char*>(terminator) - start) : available;
        position = terminator ? position + static_cast<long>(length) + 1 : std::max(position, end);
        return std::string(reinterpret_cast<const char*>(start), std::min(length, kMaxNameLength));
    }

    void editor(long start, long end)
    {
        walk(start, end, [&](std::uint16_t id, long childStart, long childEnd, bool) {
            if (id == kObject && out_.meshes.size() < std::size_t(Model_3DS::maxObjects)) {
                out_.meshes.emplace_back();
                object(out_.meshes.back(), childStart, childEnd);
            } else if (id == kMaterial && out_.materials.size() < std::size_t(Model_3DS::maxMaterials)) {
                out_.materials.emplace_back();
                material(out_.materials.back(), childStart, childEnd);
            }
        });
    }

    void object(Model3dsExtras::Mesh& mesh, long start, long end)
    {
        long position = start;
        mesh.name = name(position, end);
        walk(position, end, [&](std::uint16_t id, long childStart, long childEnd, bool) {
            if (id == kTriangularMesh)
                triangularMesh(mesh, childStart, childEnd);
        });
    }

    void triangularMesh(Model3dsExtras::Mesh& mesh, long start, long end)
    {
        // Two passes, as the faces are read after the vertices: a vertex list
        // drops the faces read before it, so their smoothing goes too.
        walk(start, end, [&](std::uint16_t id, long childStart, long childEnd, bool cutShort) {
            if (cutShort)
                return;
            if (id == kVertexList) {
                mesh.faceCount = 0;
                mesh.smoothingGroups.clear();
                mesh.faceGroups.clear();
            } else if (id == kMeshMatrix && childEnd - childStart >= 48) {
                for (int i = 0; i < 12; ++i)
                    mesh.matrix[std::size_t(i)] = floatAt(data_ + childStart + 4 * i);
                mesh.hasMatrix = true;
            }
        });
        walk(start, end, [&](std::uint16_t id, long childStart, long childEnd, bool cutShort) {
            if (id == kFaces)
                faces(mesh, childStart, childEnd, cutShort);
        });
    }

    void faces(Model3dsExtras::Mesh& mesh, long start, long end, bool cutShort)
    {
        const std::uint16_t declared = end - start >= 2 ? wordAt(data_ + start) : 0;
        const long room = std::max(0L, end - start - 2) / 8;
        if (cutShort && declared > room)
            return;
        const long count = std::min<long>(declared, room);
        mesh.faceCount = static_cast<int>(count);
        mesh.smoothingGroups.clear();
        mesh.faceGroups.clear();
        const long after = declared > room ? end : std::min(start + 2 + 8 * count, end);
        walk(after, end, [&](std::uint16_t id, long childStart, long childEnd, bool childCut) {
            if (childCut)
                return;
            if (id == kSmoothingGroups) {
                const long present = std::min(count, (childEnd - childStart) / 4);
                mesh.smoothingGroups.assign(std::size_t(count), 0u);
                for (long f = 0; f < present; ++f)
                    mesh.smoothingGroups[std::size_t(f)] = longAt(data_ + childStart + 4 * f);
            } else if (id == kFaceMaterials) {
                mesh.faceGroups.emplace_back();
                faceGroup(mesh.faceGroups.back(), childStart, childEnd);
            }
        });
    }

    void faceGroup(Model3dsExtras::FaceGroup& group, long start, long end)
    {
        long position = start;
        group.material = name(position, end);
        const std::uint16_t declared = end - position >= 2 ? wordAt(data_ + position) : 0;
        position = std::min(position + 2, end);
        const long present = std::min<long>(declared, (end - position) / 2);
        group.faces.resize(std::size_t(present));
        for (long i = 0; i < present; ++i)
            group.faces[std::size_t(i)] = wordAt(data_ + position + 2 * i);
    }

    void material(Model3dsExtras::Material& material, long start, long end)
    {
        walk(start, end, [&](std::uint16_t id, long childStart, long childEnd, bool cutShort) {
            switch (id) {
            case kMaterialName:
                if (!cutShort) {
                    long position = childStart;
                    material.name = name(position, childEnd);
                }
                return;
            case kAmbient:
                material.hasAmbient |= color(material.ambient, childStart, childEnd);
                return;
            case kSpecular:
                material.hasSpecular |= color(material.specular, childStart, childEnd);
                return;
            case kShininess:
                material.hasShininess |= percentage(material.shininess, childStart, childEnd);
                return;
            case kShininessStrength:
                material.hasShininessStrength |= percentage(material.shininessStrength, childStart, childEnd);
                return;
            case kTransparency:
                percentage(material.transparency, childStart, childEnd);
                return;
            case kTwoSided:
                material.twoSided = true;
                return;
            default:
                break;
            }
            for (std::size_t kind = 0; kind < Model3dsExtras::mapKindCount; ++kind)
                if (id == kMapChunks[kind]) {
                    material.maps[kind] = Model3dsExtras::Map();
                    map(material.maps[kind], childStart, childEnd);
                }
        });
    }

    /// The last colour form in the chunk that is whole; false when none is.
    bool color(Model3dsExtras::Color& color, long start, long end)
    {
        bool found = false;
        walk(start, end, [&](std::uint16_t id, long childStart, long childEnd, bool) {
            const unsigned char* p = data_ + childStart;
            if ((id == kFloatColor || id == kFloatColorGamma) && childEnd - childStart >= 12) {
                color = {floatAt(p), floatAt(p + 4), floatAt(p + 8)};
                found = true;
            } else if ((id == kIntColor || id == kIntColorGamma) && childEnd - childStart >= 3) {
                color = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
                found = true;
            }
        });
        return found;
    }

    /// The last whole percentage in the chunk, as a fraction; false when none is.
    bool percentage(float& fraction, long start, long end)
    {
        bool found = false;
        walk(start, end, [&](std::uint16_t id, long childStart, long childEnd, bool) {
            const unsigned char* p = data_ + childStart;
            if (id == kIntPercentage && childEnd - childStart >= 2) {
                fraction = static_cast<std::int16_t>(wordAt(p)) / 100.0f;
                found = true;
            } else if (id == kFloatPercentage && childEnd - childStart >= 4) {
                fraction = floatAt(p);
                found = true;
            }
        });
        return found;
    }

    void map(Model3dsExtras::Map& map, long start, long end)
    {
        map.present = true;
        percentage(map.amount, start, end);
        walk(start, end, [&](std::uint16_t id, long childStart, long childEnd, bool cutShort) {
            const unsigned char* p = data_ + childStart;
            const long size = childEnd - childStart;
            if (id == kMapName && !cutShort) {
                long position = childStart;
                map.fileName = name(position, childEnd);
            } else if (id == kMapTiling && size >= 2) {
                map.tiling = wordAt(p);
            } else if (size >= 4) {
                float* value = id == kMapUScale ? &map.uScale
                    : id == kMapVScale          ? &map.vScale
                    : id == kMapUOffset         ? &map.uOffset
                    : id == kMapVOffset         ? &map.vOffset
                    : id == kMapRotation        ? &map.rotation
                                                : nullptr;
                if (value)
                    *value = floatAt(p);
            }
        });
    }

    const unsigned char* data_;
    long size_;
    bool cut_;
    Model3dsExtras& out_;
};

} // namespace

std::uint16_t Model3dsExtras::chunkOf(MapKind kind)
{
    return kMapChunks[static_cast<std::size_t>(kind)];
}

double Model3dsExtras::Mesh::determinant() const
{
    const auto m = [this](int row, int column) { return double(matrix[std::size_t(3 * row + column)]); };
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0))
        + m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

void Model3dsExtras::read(const unsigned char* data, std::size_t size)
{
    meshes.clear();
    materials.clear();
    if (data == nullptr || size < std::size_t(kHeaderSize))
        return;
    // The first chunk bounds the file; one that the bytes cut short keeps
    // what is there, as the drawing's reader does.
    const std::uint32_t length = longAt(data + 2);
    if (length < kHeaderSize)
        return;
    const std::uint64_t held = std::min<std::uint64_t>(size, 0x7FFFFFFFu);
    const long end = static_cast<long>(std::min<std::uint64_t>(length, held));
    Walker(data, end, held < length, *this).main(end);
}

bool Model3dsExtras::read(const std::string& path)
{
    meshes.clear();
    materials.clear();
    std::FILE* file = openRegularFile(path);
    if (file == nullptr)
        return false;
    // Only what the first chunk spans is read, at most the file's size.
    struct stat info;
    unsigned char header[kHeaderSize];
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
    if (fstat(fileno(file), &info) == 0 && std::fread(header, 1, sizeof header, file) == sizeof header) {
        const std::uint64_t wanted = std::max<std::uint64_t>(
            kHeaderSize, std::min<std::uint64_t>({longAt(header + 2), std::uint64_t(std::max<off_t>(info.st_size, 0)),
                                                  0x7FFFFFFFu}));
        bytes.reset(new (std::nothrow) unsigned char[wanted]);
        if (bytes) {
            std::memcpy(bytes.get(), header, sizeof header);
            size = kHeaderSize + std::fread(bytes.get() + kHeaderSize, 1, wanted - kHeaderSize, file);
        }
    }
    std::fclose(file);
    read(bytes.get(), size);
    return true;
}

} // namespace kv248
