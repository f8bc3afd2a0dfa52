#include "kv248/model/Model_3DS.h"

#include <GL/gl.h>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>

#include "kv248/model/ChunkFormat.h"
#include "kv248/platform/FileOpen.h"

namespace kv248 {

namespace {

using namespace detail;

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

} // namespace

// --- Reading primitives ---------------------------------------------------

void Model_3DS::ReadFile()
{
    fileData.reset();
    fileSize = 0;
    fileCut = false;
    struct stat info;
    if (fstat(fileno(inputFile), &info) != 0)
        return;
    unsigned char header[kHeaderSize];
    if (std::fread(header, 1, sizeof header, inputFile) != sizeof header)
        return;
    // The first chunk bounds everything that is read. A file that ends
    // before it does was cut short: what is there is read, and the walk
    // shortens the chunks around the cut.
    const std::uint32_t length = longAt(header + 2);
    if (length < kHeaderSize)
        return;
    const std::uint64_t size = info.st_size > kHeaderSize ? static_cast<std::uint64_t>(info.st_size) : kHeaderSize;
    const std::uint64_t wanted =
        std::min<std::uint64_t>({length, size, static_cast<std::uint64_t>(std::numeric_limits<long>::max())});
    fileData.reset(new (std::nothrow) unsigned char[wanted]);
    if (!fileData)
        return;
    std::memcpy(fileData.get(), header, sizeof header);
    const std::size_t rest = std::fread(fileData.get() + kHeaderSize, 1, wanted - kHeaderSize, inputFile);
    fileSize = kHeaderSize + static_cast<long>(rest);
    fileCut = static_cast<std::uint64_t>(fileSize) < length;
}

template <typename Handler>
void Model_3DS::WalkChunks(long from, long end, Handler&& handle)
{
    filePosition = from;
    while (filePosition < end) {
        // The caller has checked `end` against its parent and the file; no
        // header is believed unless it fits inside that.
        if (end - filePosition < kHeaderSize)
            return;
        const unsigned char* header = fileData.get() + filePosition;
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

std::uint16_t Model_3DS::ReadWord(long end)
{
    if (end - filePosition < 2) {
        filePosition = std::max(filePosition, end);
        return 0;
    }
    const std::uint16_t value = wordAt(fileData.get() + filePosition);
    filePosition += 2;
    return value;
}

float Model_3DS::ReadFloat(long end)
{
    if (end - filePosition < 4) {
        filePosition = std::max(filePosition, end);
        return 0.0f;
    }
    const float value = floatAt(fileData.get() + filePosition);
    filePosition += 4;
    return value;
}

unsigned char Model_3DS::ReadByte(long end)
{
    if (filePosition >= end)
        return 0;
    return fileData[filePosition++];
}

std::string Model_3DS::ReadName(long end)
{
    const unsigned char* start = fileData.get() + filePosition;
    const long available = std::max(0L, end - filePosition);
    const void* terminator = std::memchr(start, 0, static_cast<std::size_t>(available));
    const long length = terminator ? static_cast<const unsigned char*>(terminator) - start : available;
    std::string name(reinterpret_cast<const char*>(start),
                     std::min(static_cast<std::size_t>(length), kMaxNameLength));
    filePosition = terminator ? filePosition + length + 1 : std::max(filePosition, end);
    return name;
}

// --- Load -----------------------------------------------------------------

void Model_3DS::Load(char* name)
{
    if (name == nullptr)
        return;
    // The name may come wrapped in double quotes: keep the first run without one.
    if (std::strchr(name, '"') != nullptr) {
        while (*name == '"')
            ++name;
        if (*name == '\0')
            return;
        if (char* closing = std::strchr(name, '"'))
            *closing = '\0';
    }
    // The directory part, final separator included: everything before the
    // position where a leftward search from the last character first finds
    // a slash or backslash just before it. A separator that is the last
    // character is never found, so "models/" gives "".
    if (std::strpbrk(name, "/\\") != nullptr) {
        std::size_t stop = std::strlen(name) - 1;
        while (stop > 0 && name[stop - 1] != '/' && name[stop - 1] != '\\')
            --stop;
        directoryPrefix.assign(name, stop);
    }

    // Never waits on a FIFO or a device: only a regular file is opened.
    inputFile = openRegularFile(name);
    if (inputFile == nullptr)
        return;
    ReadFile();
    std::fclose(inputFile);
    inputFile = nullptr;

    // A main chunk that the file cuts short keeps the bytes that are there.
    if (fileSize >= kHeaderSize)
        MainChunkProcessor(fileCut ? fileSize : static_cast<long>(longAt(fileData.get() + 2)), kHeaderSize);
    fileData.reset();
    fileSize = 0;
    filePosition = 0;
    fileCut = false;
    chunkCut = false;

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

    // Every vertex gets texture coordinates, so that no draw reads past the
    // array: those the file did not give are generated as u = x, v = y.
    for (Mesh& mesh : meshes) {
        if (mesh.textureCoordCount >= mesh.vertexCount)
            continue;
        mesh.textureCoords.resize(2 * static_cast<std::size_t>(mesh.vertexCount));
        for (int i = mesh.textureCoordCount; i < mesh.vertexCount; ++i) {
            mesh.textureCoords[2 * i] = mesh.vertices[3 * i];
            mesh.textureCoords[2 * i + 1] = mesh.vertices[3 * i + 1];
        }
        mesh.textureCoordCount = mesh.vertexCount;
    }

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

int Model_3DS::FindMaterial(const std::string& name) const
{
    const auto found = std::lower_bound(materialsByName.begin(), materialsByName.end(), name,
                                        [this](int index, const std::string& key) {
                                            return materials[static_cast<std::size_t>(index)].name < key;
                                        });
    if (found != materialsByName.end() && materials[static_cast<std::size_t>(*found)].name == name)
        return *found;
    return materialCount;
}

void Model_3DS::CalculateNormals()
{
    for (Mesh& mesh : meshes) {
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

// --- Geometry chunks --------------------------------------------------------

void Model_3DS::MainChunkProcessor(long chunkLength, long payloadStart)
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

void Model_3DS::EditChunkProcessor(long chunkLength, long payloadStart)
{
    filePosition = payloadStart;
    const long end = payloadStart + chunkLength - kHeaderSize;
    // Materials are read before objects, whatever their order in the file,
    // so that face groups can find their material by name. Those past the
    // ceilings are skipped.
    WalkChunks(payloadStart, end, [this](std::uint16_t id, long, long) {
        if (id == kObject && objectCount < maxObjects)
            ++objectCount;
        else if (id == kMaterial && materialCount < maxMaterials)
            ++materialCount;
    });
    if (materialCount > 0) {
        ReleaseTextures();
        materials = std::vector<Material>(static_cast<std::size_t>(materialCount));
        int index = 0;
        WalkChunks(payloadStart, end, [this, &index](std::uint16_t id, long length, long start) {
            if (id == kMaterial && index < materialCount)
                MaterialChunkProcessor(length, start, index++);
        });
    }
    // Sorted once, so that each face group finds its material by a binary
    // search: a file cannot slow that down by its choice of names, as it
    // could flood the buckets of a hash map. A stable sort keeps equal names
    // in file order, so the first of them is found.
    materialsByName.resize(materials.size());
    std::iota(materialsByName.begin(), materialsByName.end(), 0);
    std::stable_sort(materialsByName.begin(), materialsByName.end(), [this](int a, int b) {
        return materials[static_cast<std::size_t>(a)].name < materials[static_cast<std::size_t>(b)].name;
    });
    if (objectCount > 0) {
        meshes = std::vector<Mesh>(static_cast<std::size_t>(objectCount));
        int index = 0;
        WalkChunks(payloadStart, end, [this, &index](std::uint16_t id, long length, long start) {
            if (id == kObject && index < objectCount)
                ObjectChunkProcessor(length, start, index++);
        });
    }
    materialsByName.clear();
    materialsByName.shrink_to_fit();
    filePosition = payloadStart;
}

void Model_3DS::ObjectChunkProcessor(long chunkLength, long payloadStart, int meshIndex)
{
    filePosition = payloadStart;
    const long end = payloadStart + chunkLength - kHeaderSize;
    meshes[meshIndex].name = ReadName(end);
    // The sub-chunks start after the name's terminator, however long the name.
    WalkChunks(filePosition, end, [this, meshIndex](std::uint16_t id, long length, long start) {
        if (id == kTriangularMesh)
            TriangularMeshChunkProcessor(length, start, meshIndex);
    });
    filePosition = payloadStart;
}

void Model_3DS::TriangularMeshChunkProcessor(long chunkLength, long payloadStart, int meshIndex)
{
    filePosition = payloadStart;
    const long end = payloadStart + chunkLength - kHeaderSize;
    // Faces are read in a second pass, after the vertices they refer to. A
    // list that the end of the file cuts short is dropped.
    WalkChunks(payloadStart, end, [this, meshIndex](std::uint16_t id, long length, long start) {
        if (chunkCut)
            return;
        if (id == kVertexList) {
            VertexListChunkProcessor(length, start, meshIndex);
        } else if (id == kTexCoords) {
            TexCoordsChunkProcessor(length, start, meshIndex);
            meshes[meshIndex].hasTextureCoords = true;
        }
    });
    WalkChunks(payloadStart, end, [this, meshIndex](std::uint16_t id, long length, long start) {
        if (id == kFaces)
            FacesDescriptionChunkProcessor(length, start, meshIndex);
    });
    filePosition = payloadStart;
}

void Model_3DS::VertexListChunkProcessor(long chunkLength, long payloadStart, int meshIndex)
{
    filePosition = payloadStart;
    const long end = payloadStart + chunkLength - kHeaderSize;
    Mesh& mesh = meshes[meshIndex];
    // As many vertices as the count says and the chunk holds.
    const std::uint16_t declared = ReadWord(end);
    const int count = static_cast<int>(std::min<long>(declared, (end - filePosition) / 12));
    mesh.vertexCount = count;
    mesh.vertices.resize(3 * std::size_t(count));
    mesh.normals.assign(3 * std::size_t(count), 0.0f);
    // Faces read against the list this one replaces (an earlier mesh chunk
    // of the object) would index other vertices: they go with it.
    mesh.faceIndices.clear();
    mesh.faceIndexCount = 0;
    mesh.faceGroups.clear();
    mesh.faceGroupCount = 0;
    const unsigned char* p = fileData.get() + filePosition;
    float* v = mesh.vertices.data();
    for (int i = 0; i < count; ++i, p += 12, v += 3) {
        // File z is the model's y; file y the model's −z.
        v[0] = floatAt(p);
        v[1] = floatAt(p + 8);
        v[2] = -floatAt(p + 4);
    }
    filePosition = payloadStart;
}

void Model_3DS::TexCoordsChunkProcessor(long chunkLength, long payloadStart, int meshIndex)
{
    filePosition = payloadStart;
    const long end = payloadStart + chunkLength - kHeaderSize;
    Mesh& mesh = meshes[meshIndex];
    const std::uint16_t declared = ReadWord(end);
    const int count = static_cast<int>(std::min<long>(declared, (end - filePosition) / 8));
    mesh.textureCoordCount = count;
    mesh.textureCoords.resize(2 * std::size_t(count));
    const unsigned char* p = fileData.get() + filePosition;
    for (int i = 0; i < 2 * count; ++i, p += 4)
        mesh.textureCoords[i] = floatAt(p);
    filePosition = payloadStart;
}

void Model_3DS::FacesDescriptionChunkProcessor(long chunkLength, long payloadStart, int meshIndex)
{
    filePosition = payloadStart;
    const bool cut = chunkCut;
    const long end = payloadStart + chunkLength - kHeaderSize;
    Mesh& mesh = meshes[meshIndex];
    const std::uint16_t declared = ReadWord(end);
    const long room = (end - filePosition) / 8;
    // Cut short among its records by the end of the file: dropped whole.
    if (cut && declared > room) {
        filePosition = payloadStart;
        return;
    }
    // As many faces as the count says and the chunk holds; they replace
    // those of an earlier face list, and so do their groups.
    const long count = std::min<long>(declared, room);
    mesh.faceIndexCount = static_cast<int>(3 * count);
    mesh.faceIndices.resize(3 * std::size_t(count));
    mesh.faceGroups.clear();
    mesh.faceGroupCount = 0;
    const unsigned char* p = fileData.get() + filePosition;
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
    // The face groups follow the face records; a count that claims more
    // faces than the chunk holds leaves no room for them. A group that the
    // end of the file cuts short is dropped.
    const long groupsStart = declared > room ? end : std::min(payloadStart + 2 + 8 * count, end);
    int groupCount = 0;
    WalkChunks(groupsStart, end, [this, &groupCount](std::uint16_t id, long, long) {
        if (id == kFaceMaterials && !chunkCut)
            ++groupCount;
    });
    if (groupCount >= 1) {
        mesh.faceGroups = std::vector<FaceGroup>(static_cast<std::size_t>(groupCount));
        mesh.faceGroupCount = groupCount;
        int index = 0;
        WalkChunks(groupsStart, end, [this, meshIndex, &index](std::uint16_t id, long length, long start) {
            if (id == kFaceMaterials && !chunkCut)
                FacesMaterialsListChunkProcessor(length, start, meshIndex, index++);
        });
    }
    filePosition = payloadStart;
}

// --- Material chunks ----------------------------------------------------------

void Model_3DS::FacesMaterialsListChunkProcessor(long chunkLength, long payloadStart, int meshIndex,
                                                 int groupIndex)
{
    filePosition = payloadStart;
    const long end = payloadStart + chunkLength - kHeaderSize;
    Mesh& mesh = meshes[meshIndex];
    FaceGroup& group = mesh.faceGroups[groupIndex];
    group.materialIndex = FindMaterial(ReadName(end));
    const std::uint16_t count = ReadWord(end);
    const long present = std::min<long>(count, (end - filePosition) / 2);
    const unsigned char* numbers = fileData.get() + filePosition;
    const unsigned faceCount = static_cast<unsigned>(mesh.faceIndexCount / 3);
    const unsigned vertexCount = static_cast<unsigned>(mesh.vertexCount);
    // A face is drawn only when it exists and all its vertices do.
    auto drawable = [&](unsigned face) {
        if (face >= faceCount)
            return false;
        const std::uint16_t* abc = &mesh.faceIndices[3 * face];
        return abc[0] < vertexCount && abc[1] < vertexCount && abc[2] < vertexCount;
    };
    std::size_t kept = 0;
    for (long i = 0; i < present; ++i)
        kept += drawable(wordAt(numbers + 2 * i));
    group.indices.resize(3 * kept);
    group.indexCount = static_cast<int>(3 * kept);
    std::uint16_t* out = group.indices.data();
    for (long i = 0; i < present; ++i) {
        const unsigned face = wordAt(numbers + 2 * i);
        if (!drawable(face))
            continue;
        std::memcpy(out, &mesh.faceIndices[3 * face], 3 * sizeof *out);
        out += 3;
    }
    filePosition = payloadStart;
}

void Model_3DS::MaterialChunkProcessor(long chunkLength, long payloadStart, int materialIndex)
{
    filePosition = payloadStart;
    WalkChunks(payloadStart, payloadStart + chunkLength - kHeaderSize,
               [this, materialIndex](std::uint16_t id, long length, long start) {
                   // A name cut short by the end of the file is dropped.
                   if (id == kMaterialName && !chunkCut)
                       MaterialNameChunkProcessor(length, start, materialIndex);
                   else if (id == kDiffuse)
                       DiffuseColorChunkProcessor(length, start, materialIndex);
                   else if (id == kSpecular || id == kTextureMap)
                       TextureMapChunkProcessor(length, start, materialIndex);
               });
    filePosition = payloadStart;
}

void Model_3DS::MaterialNameChunkProcessor(long chunkLength, long payloadStart, int materialIndex)
{
    filePosition = payloadStart;
    materials[materialIndex].name = ReadName(payloadStart + chunkLength - kHeaderSize);
    filePosition = payloadStart;
}

void Model_3DS::DiffuseColorChunkProcessor(long chunkLength, long payloadStart, int materialIndex)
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

void Model_3DS::FloatColorChunkProcessor(long chunkLength, long payloadStart, int materialIndex)
{
    filePosition = payloadStart;
    const long end = payloadStart + chunkLength - kHeaderSize;
    Color& diffuse = materials[materialIndex].diffuse;
    diffuse.red = colorByte(ReadFloat(end));
    diffuse.green = colorByte(ReadFloat(end));
    diffuse.blue = colorByte(ReadFloat(end));
    diffuse.alpha = 255;
    filePosition = payloadStart;
}

void Model_3DS::IntColorChunkProcessor(long chunkLength, long payloadStart, int materialIndex)
{
    filePosition = payloadStart;
    const long end = payloadStart + chunkLength - kHeaderSize;
    Color& diffuse = materials[materialIndex].diffuse;
    diffuse.red = ReadByte(end);
    diffuse.green = ReadByte(end);
    diffuse.blue = ReadByte(end);
    diffuse.alpha = 255;
    filePosition = payloadStart;
}

void Model_3DS::TextureMapChunkProcessor(long chunkLength, long payloadStart, int materialIndex)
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

void Model_3DS::MapNameChunkProcessor(long chunkLength, long payloadStart, int materialIndex)
{
    filePosition = payloadStart;
    Material& material = materials[materialIndex];
    // The map is looked up beside the model: the prefix and the name joined
    // as they are, without a separator in between.
    std::string path = directoryPrefix + ReadName(payloadStart + chunkLength - kHeaderSize);
    // A second map of the material replaces the first, whose texture is
    // then no one's. One Load makes at most one texture: each of its readers
    // opens the same file, which has the signature of one format only.
    const unsigned replaced = material.texture.texture;
    material.texture.Load(path.data());
    if (replaced != 0 && material.texture.texture != replaced)
        glDeleteTextures(1, &replaced);
    // Set even when no image was loaded; Load then gives the material its
    // colour texture, once its diffuse colour (which may follow) is read.
    material.hasTexture = true;
    filePosition = payloadStart;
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
