#include "kv248/model/Model3dsWalk.h"

#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>

#include "kv248/model/ChunkFormat.h"
#include "kv248/model/Model3dsFile.h"

namespace kv248::detail {

namespace {

using Mesh = Model3dsMesh;
using FaceGroup = Model3dsFaceGroup;
using Extras = Model3dsExtras;

/// A colour component as a byte: value × 255 truncated toward zero, of which
/// the low eight bits are kept (1.0 gives 255, 0.5 gives 127, 2.0 gives 254).
/// A product that no 32-bit integer holds, NaN included, gives 0, as the
/// truncating conversion of the x86 instruction set does.
unsigned char colorByte(float component)
{
    const float scaled = component * 255.0f;
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f))
        return 0;
    return static_cast<unsigned char>(static_cast<std::uint32_t>(static_cast<std::int32_t>(scaled)) & 0xFFu);
}

/// One walk over a file's bytes. The chunk processors are Model_3DS's, with
/// its contract: each gets its chunk's length and the offset of its payload,
/// moves the reading position to the payload on entry and back to it before
/// it returns, so its caller goes on with the next sibling whatever it read.
/// Where a chunk also carries what Model3dsExtras keeps, the same processor
/// reads that too, by the extras' own rules.
class Walk {
public:
    Walk(const unsigned char* data, long size, bool cut, Model3dsFile& out)
        : fileData(data), fileSize(size), fileCut(cut), out_(out)
    {
    }

    void MainChunkProcessor(long chunkLength, long payloadStart);

private:
    void EditChunkProcessor(long chunkLength, long payloadStart);
    void ObjectChunkProcessor(long chunkLength, long payloadStart, int meshIndex);
    void TriangularMeshChunkProcessor(long chunkLength, long payloadStart, int meshIndex);
    void VertexListChunkProcessor(long chunkLength, long payloadStart, int meshIndex);
    void TexCoordsChunkProcessor(long chunkLength, long payloadStart, int meshIndex);
    void FacesDescriptionChunkProcessor(long chunkLength, long payloadStart, int meshIndex);
    void FacesMaterialsListChunkProcessor(long chunkLength, long payloadStart, int meshIndex, int groupIndex);
    void MaterialChunkProcessor(long chunkLength, long payloadStart, int materialIndex);
    void MaterialNameChunkProcessor(long chunkLength, long payloadStart, int materialIndex);
    void DiffuseColorChunkProcessor(long chunkLength, long payloadStart, int materialIndex);
    void FloatColorChunkProcessor(long chunkLength, long payloadStart, int materialIndex);
    void IntColorChunkProcessor(long chunkLength, long payloadStart, int materialIndex);
    void TextureMapChunkProcessor(long chunkLength, long payloadStart, int materialIndex);
    void MapNameChunkProcessor(long chunkLength, long payloadStart, int materialIndex);

    /// The extras' readings of a material's own chunks: colours, percentages
    /// and map parameters, each by its last whole form.
    bool ExtraColor(Extras::Color& color, long start, long end);
    bool ExtraPercentage(float& fraction, long start, long end);
    void ExtraMap(Extras::Map& map, long start, long end);

    /// Calls handle(id, length, payloadStart) for each sub-chunk from `from`
    /// up to `end`, stopping at the first header that does not fit. In a file
    /// cut short, a child that runs past a parent reaching the end of the
    /// bytes is handed over shortened to them, with `chunkCut` set.
    template <typename Handler>
    void WalkChunks(long from, long end, Handler&& handle);
    /// The index of the first material named `name`, or the material count.
    int FindMaterial(const std::string& name) const;
    /// Reading at `filePosition`, never past `end`; what is not there reads as 0.
    std::uint16_t ReadWord(long end);
    float ReadFloat(long end);
    unsigned char ReadByte(long end);
    /// A zero-terminated string: at most 79 characters kept, the position
    /// left after the terminator (or at `end` when there is none).
    std::string ReadName(long end);

    const unsigned char* fileData;
    long fileSize;
    /// The file ends before its first chunk does.
    bool fileCut;
    long filePosition = 0;
    /// Set by the walk for the chunk it hands over: the end of the file cut
    /// it short. Handlers read it before they walk further.
    bool chunkCut = false;
    Model3dsFile& out_;
    /// Material indices sorted by name, while the objects of a file are read.
    std::vector<int> materialsByName;
};

template <typename Handler>
void Walk::WalkChunks(long from, long end, Handler&& handle)
{
    filePosition = from;
    while (filePosition < end) {
        // The caller has checked `end` against its parent and the file; no
        // header is believed unless it fits inside that.
        if (end - filePosition < kHeaderSize)
            return;
        const unsigned char* header = fileData + filePosition;
        const std::uint16_t id = wordAt(header);
        const std::uint32_t length = longAt(header + 2);
        const long childStart = filePosition + kHeaderSize;
        if (length < kHeaderSize)
            return;
        long childLength = 0;
        chunkCut = false;
        if (std::uint64_t(length) - kHeaderSize <= std::uint64_t(end - childStart)) {
            childLength = static_cast<long>(length);
        } else if (fileCut && end == fileSize) {
            // The end of a file cut short: the child keeps the bytes that
            // are there, and its handler knows it was cut.
            childLength = end - childStart + kHeaderSize;
            chunkCut = true;
        } else {
            return;
        }
        handle(id, childLength, childStart);
        // On to the next sibling: the child's payload skipped from its start,
        // where the child has left the position, whatever it read.
        filePosition = childStart + childLength - kHeaderSize;
    }
}

std::uint16_t Walk::ReadWord(long end)
{
    if (end - filePosition < 2) {
        filePosition = std::max(filePosition, end);
        return 0;
    }
    const std::uint16_t value = wordAt(fileData + filePosition);
    filePosition += 2;
    return value;
}

float Walk::ReadFloat(long end)
{
    if (end - filePosition < 4) {
        filePosition = std::max(filePosition, end);
        return 0.0f;
    }
    const float value = floatAt(fileData + filePosition);
    filePosition += 4;
    return value;
}

unsigned char Walk::ReadByte(long end)
{
    if (filePosition >= end)
        return 0;
    return fileData[filePosition++];
}

std::string Walk::ReadName(long end)
{
    const unsigned char* start = fileData + filePosition;
    const long available = std::max(0L, end - filePosition);
    const void* terminator = std::memchr(start, 0, static_cast<std::size_t>(available));
    const long length = terminator ? static_cast<const unsigned char*>(terminator) - start : available;
    std::string name(reinterpret_cast<const char*>(start),
                     std::min(static_cast<std::size_t>(length), kMaxNameLength));
    filePosition = terminator ? filePosition + length + 1 : std::max(filePosition, end);
    return name;
}

int Walk::FindMaterial(const std::string& name) const
{
    const auto& materials = out_.materials;
    const auto found = std::lower_bound(materialsByName.begin(), materialsByName.end(), name,
                                        [&materials](int index, const std::string& key) {
                                            return materials[static_cast<std::size_t>(index)].name < key;
                                        });
    if (found != materialsByName.end() && materials[static_cast<std::size_t>(*found)].name == name)
        return *found;
    return static_cast<int>(materials.size());
}

// --- Geometry chunks --------------------------------------------------------

void Walk::MainChunkProcessor(long chunkLength, long payloadStart)
{
    filePosition = payloadStart;
    // One editor chunk per file: a later one would refill the arrays of the
    // first, and each refill costs as much as all the objects read so far.
    bool editorRead = false;
    WalkChunks(payloadStart, payloadStart + chunkLength - kHeaderSize,
               [this, &editorRead](std::uint16_t id, long length, long start) {
                   if (id == kEditor && !editorRead) {
                       editorRead = true;
                       EditChunkProcessor(length, start);
                   }
               });
    filePosition = payloadStart;
}

void Walk::EditChunkProcessor(long chunkLength, long payloadStart)
{
    filePosition = payloadStart;
    const long end = payloadStart + chunkLength - kHeaderSize;
    // Materials are read before objects, whatever their order in the file,
    // so that face groups can find their material by name. Those past the
    // ceilings are skipped.
    int objectCount = 0;
    int materialCount = 0;
    WalkChunks(payloadStart, end, [&](std::uint16_t id, long, long) {
        if (id == kObject && objectCount < Model3dsFile::maxObjects)
            ++objectCount;
        else if (id == kMaterial && materialCount < Model3dsFile::maxMaterials)
            ++materialCount;
    });
    if (materialCount > 0) {
        out_.materials.resize(static_cast<std::size_t>(materialCount));
        out_.extras.materials.resize(static_cast<std::size_t>(materialCount));
        int index = 0;
        WalkChunks(payloadStart, end, [&](std::uint16_t id, long length, long start) {
            if (id == kMaterial && index < materialCount)
                MaterialChunkProcessor(length, start, index++);
        });
    }
    // Sorted once, so that each face group finds its material by a binary
    // search: a file cannot slow that down by its choice of names, as it
    // could flood the buckets of a hash map. A stable sort keeps equal names
    // in file order, so the first of them is found.
    materialsByName.resize(out_.materials.size());
    std::iota(materialsByName.begin(), materialsByName.end(), 0);
    std::stable_sort(materialsByName.begin(), materialsByName.end(), [this](int a, int b) {
        return out_.materials[static_cast<std::size_t>(a)].name < out_.materials[static_cast<std::size_t>(b)].name;
    });
    if (objectCount > 0) {
        out_.meshes.resize(static_cast<std::size_t>(objectCount));
        out_.extras.meshes.resize(static_cast<std::size_t>(objectCount));
        int index = 0;
        WalkChunks(payloadStart, end, [&](std::uint16_t id, long length, long start) {
            if (id == kObject && index < objectCount)
                ObjectChunkProcessor(length, start, index++);
        });
    }
    materialsByName.clear();
    materialsByName.shrink_to_fit();
    filePosition = payloadStart;
}

void Walk::ObjectChunkProcessor(long chunkLength, long payloadStart, int meshIndex)
{
    filePosition = payloadStart;
    const long end = payloadStart + chunkLength - kHeaderSize;
    const std::string name = ReadName(end);
    out_.meshes[meshIndex].name = name;
    out_.extras.meshes[meshIndex].name = name;
    // The sub-chunks start after the name's terminator, however long the name.
    WalkChunks(filePosition, end, [this, meshIndex](std::uint16_t id, long length, long start) {
        if (id == kTriangularMesh)
            TriangularMeshChunkProcessor(length, start, meshIndex);
    });
    filePosition = payloadStart;
}

void Walk::TriangularMeshChunkProcessor(long chunkLength, long payloadStart, int meshIndex)
{
    filePosition = payloadStart;
    const long end = payloadStart + chunkLength - kHeaderSize;
    Extras::Mesh& extras = out_.extras.meshes[meshIndex];
    // Faces are read in a second pass, after the vertices they refer to. A
    // list that the end of the file cuts short is dropped.
    WalkChunks(payloadStart, end, [&](std::uint16_t id, long length, long start) {
        if (chunkCut)
            return;
        if (id == kVertexList) {
            VertexListChunkProcessor(length, start, meshIndex);
        } else if (id == kTexCoords) {
            TexCoordsChunkProcessor(length, start, meshIndex);
            out_.meshes[meshIndex].hasTextureCoords = true;
        } else if (id == kMeshMatrix && length - kHeaderSize >= 48) {
            for (int i = 0; i < 12; ++i)
                extras.matrix[std::size_t(i)] = floatAt(fileData + start + 4 * i);
            extras.hasMatrix = true;
        }
    });
    WalkChunks(payloadStart, end, [this, meshIndex](std::uint16_t id, long length, long start) {
        if (id == kFaces)
            FacesDescriptionChunkProcessor(length, start, meshIndex);
    });
    filePosition = payloadStart;
}

void Walk::VertexListChunkProcessor(long chunkLength, long payloadStart, int meshIndex)
{
    filePosition = payloadStart;
    const long end = payloadStart + chunkLength - kHeaderSize;
    Mesh& mesh = out_.meshes[meshIndex];
    // As many vertices as the count says and the chunk holds.
    const std::uint16_t declared = ReadWord(end);
    const int count = static_cast<int>(std::min<long>(declared, (end - filePosition) / 12));
    mesh.vertexCount = count;
    mesh.vertices.resize(3 * std::size_t(count));
    mesh.normals.assign(3 * std::size_t(count), 0.0f);
    // Faces read against the list this one replaces (an earlier mesh chunk
    // of the object) would index other vertices: they go with it, and so
    // does what the extras keep of them.
    mesh.faceIndices.clear();
    mesh.faceIndexCount = 0;
    mesh.faceGroups.clear();
    mesh.faceGroupCount = 0;
    Extras::Mesh& extras = out_.extras.meshes[meshIndex];
    extras.faceCount = 0;
    extras.smoothingGroups.clear();
    extras.faceGroups.clear();
    const unsigned char* p = fileData + filePosition;
    float* v = mesh.vertices.data();
    for (int i = 0; i < count; ++i, p += 12, v += 3) {
        // File z is the model's y; file y the model's −z.
        v[0] = floatAt(p);
        v[1] = floatAt(p + 8);
        v[2] = -floatAt(p + 4);
    }
    filePosition = payloadStart;
}

void Walk::TexCoordsChunkProcessor(long chunkLength, long payloadStart, int meshIndex)
{
    filePosition = payloadStart;
    const long end = payloadStart + chunkLength - kHeaderSize;
    Mesh& mesh = out_.meshes[meshIndex];
    const std::uint16_t declared = ReadWord(end);
    const int count = static_cast<int>(std::min<long>(declared, (end - filePosition) / 8));
    mesh.textureCoordCount = count;
    mesh.textureCoords.resize(2 * std::size_t(count));
    const unsigned char* p = fileData + filePosition;
    for (int i = 0; i < 2 * count; ++i, p += 4)
        mesh.textureCoords[i] = floatAt(p);
    filePosition = payloadStart;
}

void Walk::FacesDescriptionChunkProcessor(long chunkLength, long payloadStart, int meshIndex)
{
    filePosition = payloadStart;
    const bool cut = chunkCut;
    const long end = payloadStart + chunkLength - kHeaderSize;
    Mesh& mesh = out_.meshes[meshIndex];
    Extras::Mesh& extras = out_.extras.meshes[meshIndex];
    const bool counted = end - payloadStart >= 2;
    const std::uint16_t declared = ReadWord(end);
    const long room = (end - filePosition) / 8;
    // Cut short among its records (or before its count) by the end of the
    // file: dropped whole, and an earlier list stays.
    if (cut && (!counted || declared > room)) {
        filePosition = payloadStart;
        return;
    }
    // As many faces as the count says and the chunk holds; they replace
    // those of an earlier face list, and so do their groups and smoothing,
    // and the normals start again from their faces alone.
    const long count = std::min<long>(declared, room);
    std::fill(mesh.normals.begin(), mesh.normals.end(), 0.0f);
    mesh.faceIndexCount = static_cast<int>(3 * count);
    mesh.faceIndices.resize(3 * std::size_t(count));
    mesh.faceGroups.clear();
    mesh.faceGroupCount = 0;
    extras.faceCount = static_cast<int>(count);
    extras.smoothingGroups.clear();
    extras.faceGroups.clear();
    const unsigned char* p = fileData + filePosition;
    const unsigned vertexCount = static_cast<unsigned>(mesh.vertexCount);
    const float* v = mesh.vertices.data();
    float* n = mesh.normals.data();
    for (long f = 0; f < count; ++f, p += 8) {
        const unsigned a = wordAt(p);
        const unsigned b = wordAt(p + 2);
        const unsigned c = wordAt(p + 4);
        // p + 6 holds the face flags, which are not used.
        mesh.faceIndices[3 * f] = static_cast<std::uint16_t>(a);
        mesh.faceIndices[3 * f + 1] = static_cast<std::uint16_t>(b);
        mesh.faceIndices[3 * f + 2] = static_cast<std::uint16_t>(c);
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
            continue;
        // Unnormalised, so that larger faces weigh more in the vertex normal.
        const float* A = v + 3 * a;
        const float* B = v + 3 * b;
        const float* C = v + 3 * c;
        const float e1[3] = {B[0] - C[0], B[1] - C[1], B[2] - C[2]};
        const float e2[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
        const float normal[3] = {e1[1] * e2[2] - e1[2] * e2[1],
                                 e1[2] * e2[0] - e1[0] * e2[2],
                                 e1[0] * e2[1] - e1[1] * e2[0]};
        for (const unsigned vertex : {a, b, c}) {
            n[3 * vertex] += normal[0];
            n[3 * vertex + 1] += normal[1];
            n[3 * vertex + 2] += normal[2];
        }
    }
    // The face groups and smoothing groups follow the face records; a count
    // that claims more faces than the chunk holds leaves no room for them.
    // A group or smoothing list that the end of the file cuts short is
    // dropped.
    const long groupsStart = declared > room ? end : std::min(payloadStart + 2 + 8 * count, end);
    int groupCount = 0;
    WalkChunks(groupsStart, end, [this, &groupCount](std::uint16_t id, long, long) {
        if (id == kFaceMaterials && !chunkCut)
            ++groupCount;
    });
    if (groupCount >= 1) {
        mesh.faceGroups = std::vector<FaceGroup>(static_cast<std::size_t>(groupCount));
        mesh.faceGroupCount = groupCount;
        extras.faceGroups.reserve(static_cast<std::size_t>(groupCount));
    }
    int index = 0;
    WalkChunks(groupsStart, end, [&](std::uint16_t id, long length, long start) {
        if (chunkCut)
            return;
        if (id == kFaceMaterials) {
            FacesMaterialsListChunkProcessor(length, start, meshIndex, index++);
        } else if (id == kSmoothingGroups) {
            const long present = std::min(count, (length - kHeaderSize) / 4);
            extras.smoothingGroups.assign(std::size_t(count), 0u);
            for (long f = 0; f < present; ++f)
                extras.smoothingGroups[std::size_t(f)] = longAt(fileData + start + 4 * f);
        }
    });
    filePosition = payloadStart;
}

// --- Material chunks ----------------------------------------------------------

void Walk::FacesMaterialsListChunkProcessor(long chunkLength, long payloadStart, int meshIndex, int groupIndex)
{
    filePosition = payloadStart;
    const long end = payloadStart + chunkLength - kHeaderSize;
    Mesh& mesh = out_.meshes[meshIndex];
    FaceGroup& group = mesh.faceGroups[groupIndex];
    Extras::FaceGroup& extras = out_.extras.meshes[meshIndex].faceGroups.emplace_back();
    extras.material = ReadName(end);
    group.materialIndex = FindMaterial(extras.material);
    const std::uint16_t count = ReadWord(end);
    const long present = std::min<long>(count, (end - filePosition) / 2);
    const unsigned char* numbers = fileData + filePosition;
    const unsigned faceCount = static_cast<unsigned>(mesh.faceIndexCount / 3);
    const unsigned vertexCount = static_cast<unsigned>(mesh.vertexCount);
    // A face is drawn only when it exists and all its vertices do; the
    // extras keep every face number as the file gives it.
    auto drawable = [&](unsigned face) {
        if (face >= faceCount)
            return false;
        const std::uint16_t* abc = &mesh.faceIndices[3 * face];
        return abc[0] < vertexCount && abc[1] < vertexCount && abc[2] < vertexCount;
    };
    extras.faces.resize(static_cast<std::size_t>(present));
    std::size_t kept = 0;
    for (long i = 0; i < present; ++i) {
        extras.faces[std::size_t(i)] = wordAt(numbers + 2 * i);
        kept += drawable(extras.faces[std::size_t(i)]);
    }
    group.indices.resize(3 * kept);
    group.indexCount = static_cast<int>(3 * kept);
    std::uint16_t* indices = group.indices.data();
    for (const std::uint16_t face : extras.faces) {
        if (!drawable(face))
            continue;
        std::memcpy(indices, &mesh.faceIndices[3 * std::size_t(face)], 3 * sizeof *indices);
        indices += 3;
    }
    filePosition = payloadStart;
}

void Walk::MaterialChunkProcessor(long chunkLength, long payloadStart, int materialIndex)
{
    filePosition = payloadStart;
    Extras::Material& extras = out_.extras.materials[materialIndex];
    WalkChunks(payloadStart, payloadStart + chunkLength - kHeaderSize,
               [&](std::uint16_t id, long length, long start) {
                   const long end = start + length - kHeaderSize;
                   switch (id) {
                   case kMaterialName:
                       // A name cut short by the end of the file is dropped.
                       if (!chunkCut)
                           MaterialNameChunkProcessor(length, start, materialIndex);
                       return;
                   case kDiffuse:
                       extras.hasDiffuse |= ExtraColor(extras.diffuse, start, end);
                       DiffuseColorChunkProcessor(length, start, materialIndex);
                       return;
                   case kSpecular:
                       // Read both ways: as the specular colour it is, and as
                       // the texture map that Model_3DS takes it for.
                       extras.hasSpecular |= ExtraColor(extras.specular, start, end);
                       TextureMapChunkProcessor(length, start, materialIndex);
                       return;
                   case kAmbient:
                       extras.hasAmbient |= ExtraColor(extras.ambient, start, end);
                       return;
                   case kShininess:
                       extras.hasShininess |= ExtraPercentage(extras.shininess, start, end);
                       return;
                   case kShininessStrength:
                       extras.hasShininessStrength |= ExtraPercentage(extras.shininessStrength, start, end);
                       return;
                   case kTransparency:
                       ExtraPercentage(extras.transparency, start, end);
                       return;
                   case kTwoSided:
                       extras.twoSided = true;
                       return;
                   default:
                       break;
                   }
                   if (id == kTextureMap)
                       TextureMapChunkProcessor(length, start, materialIndex);
                   for (std::size_t kind = 0; kind < Extras::mapKindCount; ++kind)
                       if (id == kMapKindChunks[kind]) {
                           extras.maps[kind] = Extras::Map();
                           ExtraMap(extras.maps[kind], start, end);
                       }
               });
    filePosition = payloadStart;
}

void Walk::MaterialNameChunkProcessor(long chunkLength, long payloadStart, int materialIndex)
{
    filePosition = payloadStart;
    const std::string name = ReadName(payloadStart + chunkLength - kHeaderSize);
    out_.materials[materialIndex].name = name;
    out_.extras.materials[materialIndex].name = name;
    filePosition = payloadStart;
}

void Walk::DiffuseColorChunkProcessor(long chunkLength, long payloadStart, int materialIndex)
{
    filePosition = payloadStart;
    // Each colour form overwrites the last: the last one in the file wins.
    // One cut short by the end of the file is dropped.
    WalkChunks(payloadStart, payloadStart + chunkLength - kHeaderSize,
               [this, materialIndex](std::uint16_t id, long length, long start) {
                   if (chunkCut)
                       return;
                   if (id == kFloatColor || id == kFloatColorGamma)
                       FloatColorChunkProcessor(length, start, materialIndex);
                   else if (id == kIntColor || id == kIntColorGamma)
                       IntColorChunkProcessor(length, start, materialIndex);
               });
    filePosition = payloadStart;
}

void Walk::FloatColorChunkProcessor(long chunkLength, long payloadStart, int materialIndex)
{
    filePosition = payloadStart;
    const long end = payloadStart + chunkLength - kHeaderSize;
    Model3dsColor& diffuse = out_.materials[materialIndex].diffuse;
    diffuse.red = colorByte(ReadFloat(end));
    diffuse.green = colorByte(ReadFloat(end));
    diffuse.blue = colorByte(ReadFloat(end));
    diffuse.alpha = 255;
    filePosition = payloadStart;
}

void Walk::IntColorChunkProcessor(long chunkLength, long payloadStart, int materialIndex)
{
    filePosition = payloadStart;
    const long end = payloadStart + chunkLength - kHeaderSize;
    Model3dsColor& diffuse = out_.materials[materialIndex].diffuse;
    diffuse.red = ReadByte(end);
    diffuse.green = ReadByte(end);
    diffuse.blue = ReadByte(end);
    diffuse.alpha = 255;
    filePosition = payloadStart;
}

void Walk::TextureMapChunkProcessor(long chunkLength, long payloadStart, int materialIndex)
{
    filePosition = payloadStart;
    WalkChunks(payloadStart, payloadStart + chunkLength - kHeaderSize,
               [this, materialIndex](std::uint16_t id, long length, long start) {
                   // A map name cut short would name another file.
                   if (id == kMapName && !chunkCut)
                       MapNameChunkProcessor(length, start, materialIndex);
               });
    filePosition = payloadStart;
}

void Walk::MapNameChunkProcessor(long chunkLength, long payloadStart, int materialIndex)
{
    filePosition = payloadStart;
    // Loaded by Model_3DS in this order once the walk is over: a later map
    // of the material replaces an earlier one that loaded.
    out_.materials[materialIndex].textureNames.push_back(ReadName(payloadStart + chunkLength - kHeaderSize));
    filePosition = payloadStart;
}

// --- What only the extras keep ------------------------------------------------

bool Walk::ExtraColor(Extras::Color& color, long start, long end)
{
    bool found = false;
    WalkChunks(start, end, [&](std::uint16_t id, long length, long childStart) {
        const unsigned char* p = fileData + childStart;
        const long size = length - kHeaderSize;
        if ((id == kFloatColor || id == kFloatColorGamma) && size >= 12) {
            color = {floatAt(p), floatAt(p + 4), floatAt(p + 8)};
            found = true;
        } else if ((id == kIntColor || id == kIntColorGamma) && size >= 3) {
            color = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
            found = true;
        }
    });
    return found;
}

bool Walk::ExtraPercentage(float& fraction, long start, long end)
{
    bool found = false;
    WalkChunks(start, end, [&](std::uint16_t id, long length, long childStart) {
        const unsigned char* p = fileData + childStart;
        const long size = length - kHeaderSize;
        if (id == kIntPercentage && size >= 2) {
            fraction = static_cast<std::int16_t>(wordAt(p)) / 100.0f;
            found = true;
        } else if (id == kFloatPercentage && size >= 4) {
            fraction = floatAt(p);
            found = true;
        }
    });
    return found;
}

void Walk::ExtraMap(Extras::Map& map, long start, long end)
{
    map.present = true;
    ExtraPercentage(map.amount, start, end);
    WalkChunks(start, end, [&](std::uint16_t id, long length, long childStart) {
        const unsigned char* p = fileData + childStart;
        const long size = length - kHeaderSize;
        if (id == kMapName && !chunkCut) {
            filePosition = childStart;
            map.fileName = ReadName(childStart + size);
            filePosition = childStart;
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

} // namespace

namespace {

bool failed(std::string* why, int error)
{
    if (why)
        *why = std::strerror(error);
    return false;
}

#ifndef _WIN32
// A regular file from `offset` on, read straight from its descriptor: one
// allocation of what the file holds (at most `ceiling`), one read, and only
// the first chunk's bytes kept.
bool readRegularChunkFile(int fd, std::uint64_t offset, std::uint64_t fileSize, ChunkFileBytes& bytes, std::string* why,
                          std::uint64_t ceiling)
{
    const std::uint64_t held = fileSize > offset ? fileSize - offset : 0;
    const std::uint64_t wanted = std::min<std::uint64_t>(
        {held, ceiling, static_cast<std::uint64_t>(std::numeric_limits<long>::max())});
    if (wanted < std::uint64_t(kHeaderSize))
        return true;
    std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[wanted]);
    if (!data)
        return failed(why, ENOMEM);
    std::size_t size = 0;
    while (size < wanted) {
        const ssize_t got = ::pread(fd, data.get() + size, std::size_t(wanted - size), off_t(offset + size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failed(why, errno);
        if (got == 0)
            break;
        size += std::size_t(got);
    }
    const std::uint32_t length = size >= std::size_t(kHeaderSize) ? longAt(data.get() + 2) : 0;
    if (length < kHeaderSize)
        return true;
    bytes.data = std::move(data);
    bytes.size = std::min<std::size_t>(size, length);
    return true;
}
#endif

} // namespace

bool readChunkFile(std::FILE* stream, ChunkFileBytes& bytes, std::string* why, std::uint64_t ceiling)
{
    bytes = ChunkFileBytes();
#ifndef _WIN32
    struct stat info;
    if (fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode)) {
        // Where the stream stands, which is 0 for a file just opened.
        const off_t offset = ftello(stream);
        if (offset < 0)
            return failed(why, errno);
        return readRegularChunkFile(fileno(stream), std::uint64_t(offset), std::uint64_t(std::max<off_t>(info.st_size, 0)),
                                    bytes, why, ceiling);
    }
#endif
    // A stream, or any file where there is no pread: read as it comes.
    unsigned char header[kHeaderSize];
    const std::size_t got = std::fread(header, 1, sizeof header, stream);
    if (got != sizeof header)
        return std::ferror(stream) ? failed(why, errno) : true;
    // The first chunk bounds everything that is read. A stream's size is
    // known only at its end: the buffer doubles as bytes arrive, so it stays
    // within twice what was sent, and nothing past the first chunk is read.
    const std::uint32_t length = longAt(header + 2);
    if (length < kHeaderSize)
        return true;
    const std::uint64_t wanted = std::max<std::uint64_t>(
        std::min<std::uint64_t>({length, ceiling, static_cast<std::uint64_t>(std::numeric_limits<long>::max())}),
        kHeaderSize);
    std::size_t capacity = std::size_t(std::min<std::uint64_t>(wanted, 1 << 16));
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[capacity]);
    if (!buffer)
        return failed(why, ENOMEM);
    std::memcpy(buffer.get(), header, sizeof header);
    std::size_t size = kHeaderSize;
    while (size < wanted) {
        if (size == capacity) {
            const std::size_t larger = std::size_t(std::min<std::uint64_t>(wanted, 2 * std::uint64_t(capacity)));
            std::unique_ptr<unsigned char[]> grown(new (std::nothrow) unsigned char[larger]);
            if (!grown)
                return failed(why, ENOMEM);
            std::memcpy(grown.get(), buffer.get(), size);
            buffer = std::move(grown);
            capacity = larger;
        }
        const std::size_t read = std::fread(buffer.get() + size, 1, capacity - size, stream);
        size += read;
        if (read == 0)
            break;
    }
    if (std::ferror(stream))
        return failed(why, errno);
    bytes.data = std::move(buffer);
    bytes.size = size;
    return true;
}

void walkModel3ds(const unsigned char* data, std::size_t size, Model3dsFile& out)
{
    if (data == nullptr || size < std::size_t(kHeaderSize))
        return;
    const std::uint32_t length = longAt(data + 2);
    if (length < kHeaderSize)
        return;
    // The first chunk bounds the walk; bytes that end before it make a file
    // cut short, whose chunks around the cut keep the bytes that are there.
    const std::uint64_t held = std::min<std::uint64_t>(size, std::uint64_t(std::numeric_limits<long>::max()));
    const bool cut = held < length;
    const long end = static_cast<long>(std::min<std::uint64_t>(length, held));
    Walk(data, end, cut, out).MainChunkProcessor(end, kHeaderSize);
}

void normaliseNormals(std::vector<Model3dsMesh>& meshes)
{
    for (Model3dsMesh& mesh : meshes) {
        float* n = mesh.normals.data();
        const std::size_t count = mesh.normals.size() / 3;
        for (std::size_t i = 0; i < count; ++i, n += 3) {
            const double x = n[0];
            const double y = n[1];
            const double z = n[2];
            float length = static_cast<float>(std::sqrt(x * x + y * y + z * z));
            if (length == 0.0f)
                length = 1.0f;
            n[0] /= length;
            n[1] /= length;
            n[2] /= length;
        }
    }
}

void completeTextureCoords(std::vector<Model3dsMesh>& meshes)
{
    // Every vertex gets texture coordinates, so that no draw reads past the
    // array: those the file did not give are generated as u = x, v = y.
    for (Model3dsMesh& mesh : meshes) {
        if (mesh.textureCoordCount >= mesh.vertexCount)
            continue;
        mesh.textureCoords.resize(2 * static_cast<std::size_t>(mesh.vertexCount));
        for (int i = mesh.textureCoordCount; i < mesh.vertexCount; ++i) {
            mesh.textureCoords[2 * i] = mesh.vertices[3 * i];
            mesh.textureCoords[2 * i + 1] = mesh.vertices[3 * i + 1];
        }
        mesh.textureCoordCount = mesh.vertexCount;
    }
}

Bounds drawnBounds(const std::vector<Model3dsMesh>& meshes)
{
    Bounds box;
    for (const Model3dsMesh& mesh : meshes) {
        const std::size_t count = std::min(std::size_t(std::max(mesh.vertexCount, 0)), mesh.vertices.size() / 3);
        for (const Model3dsFaceGroup& group : mesh.faceGroups)
            for (const std::uint16_t index : group.indices)
                if (index < count)
                    box.include(&mesh.vertices[3 * std::size_t(index)]);
    }
    return box;
}

long long drawnTriangles(const std::vector<Model3dsMesh>& meshes)
{
    long long triangles = 0;
    for (const Model3dsMesh& mesh : meshes)
        for (const Model3dsFaceGroup& group : mesh.faceGroups)
            triangles += group.indexCount / 3;
    return triangles;
}

} // namespace kv248::detail
