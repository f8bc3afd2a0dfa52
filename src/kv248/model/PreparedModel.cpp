/*
 * Prepares a 3DS file for drawing. The constructor first builds the materials, looking up their
 * maps and deriving a texture-coordinate transform for each, and then the meshes, which need both
 * the transforms and the materials' transparency. For a mesh, the source faces get normals per
 * corner, corners that carry the same data are merged into one vertex, and the triangles are laid
 * out by face group with the opaque groups first. A LoadBudget, when given, is asked before a
 * mesh's geometry is made, and a refusal sets overBudget while the other meshes go on.
 */
#include "kv248/model/PreparedModel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <utility>

#include "kv248/model/LoadBudget.h"
#include "kv248/model/Model3dsFile.h"
#include "kv248/platform/FileLookup.h"
#include "kv248/platform/FileOpen.h"
#include "kv248/platform/PathNames.h"
#include "kv248/texture/Picture.h"
#include "kv248/texture/PictureSuffixes.h"

namespace kv248 {

namespace {

using MapKind = Model3dsExtras::MapKind;

/// (u, v) → (a u + b v + c, d u + e v + f); identity when the map moves nothing.
struct UvTransform {
    // While this holds, apply() hands coordinates through unchanged and the coefficients are not
    // used.
    bool identity = true;
    double a = 1.0, b = 0.0, c = 0.0, d = 0.0, e = 1.0, f = 0.0;

    // The default argument makes this the default constructor too, which gives the identity.
    explicit UvTransform(const Model3dsExtras::Map* map = nullptr)
    {
        if (map == nullptr)
            return;
        // A scale of 0 would squash the whole map onto one line of texels, and a non-finite one
        // would spoil every coordinate, so both count as 1. Offsets and angles that are not finite
        // count as 0.
        const auto scaleOf = [](float s) { return std::isfinite(s) && s != 0.0f ? double(s) : 1.0; };
        const auto valueOf = [](float v) { return std::isfinite(v) ? double(v) : 0.0; };
        const double su = scaleOf(map->uScale);
        const double sv = scaleOf(map->vScale);
        const double ou = valueOf(map->uOffset);
        const double ov = valueOf(map->vOffset);
        const double angle = valueOf(map->rotation) * M_PI / 180.0;
        if (su == 1.0 && sv == 1.0 && ou == 0.0 && ov == 0.0 && angle == 0.0)
            return;
        identity = false;
        // (½, ½) + S R(−angle) ((u − ou, v + ov) − (½, ½))
        const double cosine = std::cos(angle);
        const double sine = std::sin(angle);
        // The offsets have opposite signs: a uOffset of 0.25 alone maps u to u − 0.25, a vOffset
        // of 0.25 alone maps v to v + 0.25.
        const double pu = -ou - 0.5;
        const double pv = ov - 0.5;
        // The product written out, so that scale and rotation act about the middle of the map.
        // With uScale 2 alone, a = 2 and c = 0.5 + 2 · (−0.5) = −0.5: u = 0.5 stays at 0.5 and u =
        // 1 goes to 1.5. A rotation of 90 degrees alone takes (u, v) to (v, 1 − u).
        a = su * cosine;
        b = su * sine;
        c = 0.5 + su * (cosine * pu + sine * pv);
        d = -sv * sine;
        e = sv * cosine;
        f = 0.5 + sv * (-sine * pu + cosine * pv);
    }

    void apply(float u, float v, float out[2]) const
    {
        if (identity) {
            out[0] = u;
            out[1] = v;
            return;
        }
        // Computed in double and narrowed once at the end, so the rounding of the steps does not
        // add up in the float result.
        out[0] = float(a * u + b * v + c);
        out[1] = float(d * u + e * v + f);
    }
};

// The word a warning uses for the kind. The return after the switch serves a value that matches no
// enumerator, since callers convert a loop index to MapKind.
const char* kindName(MapKind kind)
{
    switch (kind) {
    case MapKind::texture:
        return "map";
    case MapKind::secondTexture:
        return "second map";
    case MapKind::opacity:
        return "opacity map";
    case MapKind::bump:
        return "bump map";
    case MapKind::specular:
        return "specular map";
    case MapKind::shininess:
        return "shininess map";
    case MapKind::selfIllumination:
        return "self-illumination map";
    case MapKind::reflection:
        return "reflection map";
    }
    return "map";
}

float clampedFraction(float value)
{
    // Both infinities and NaN become 0, not the nearer end of the range: 1.7 gives 1, but
    // +infinity gives 0.
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

/// Whether a map's name would lead out of the folders searched: an absolute
/// path (a slash or backslash first, or a drive letter) or one with a ".."
/// component, by either separator.
bool climbsOut(const std::string& name)
{
    if (name.empty())
        return false;
    // The colon test needs no separator after it, so "C:skin.tga" counts as well as "C:\skin.tga".
    if (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'))
        return true;
    std::size_t begin = 0;
    // Walks the components between separators. Running up to and including the size lets the last
    // component be tested and keeps compare() from starting past the end, where it would throw.
    // Components are compared whole: "maps/.." matches, "a..b.tga" does not.
    while (begin <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("/\\", begin), name.size());
        if (name.compare(begin, end - begin, "..") == 0)
            return true;
        begin = end + 1;
    }
    return false;
}

/// The name a map is looked up by: as the model names it, or for a name
/// that climbs out, its file name alone.
std::string lookupNameOf(const std::string& name)
{
    if (!climbsOut(name))
        return name;
    // "C:\maps\skin.tga" is looked up as "skin.tga". A name that ends in a separator leaves an
    // empty string, which prepareMaterial does not look up.
    const std::size_t separator = name.find_last_of("/\\");
    return separator == std::string::npos ? name : name.substr(separator + 1);
}

/// The material, the transform its map gives texture coordinates, and the
/// warnings for its maps that are not there.
PreparedModel::Material prepareMaterial(const Model3dsFile& file, const std::vector<std::string>& mapFolders,
                                        const Model3dsFile::Material& source,
                                        const Model3dsExtras::Material& extras, UvTransform& transform,
                                        std::vector<std::string>& warnings)
{
    // `transform` is an output that keeps the identity it came with unless the map to be drawn is
    // named. Warnings are appended in the order of the map kinds.
    PreparedModel::Material material;
    material.name = source.name;
    // The colour as Model_3DS keeps it (bytes), so both draw the same.
    material.diffuse = {source.diffuse.red / 255.0f, source.diffuse.green / 255.0f, source.diffuse.blue / 255.0f};

    // The strength is folded into the colour: a specular red of 0.8 at strength 0.5 is kept as
    // 0.4. Without a specular colour in the file the strength is not used.
    if (extras.hasSpecular) {
        const float strength = clampedFraction(extras.shininessStrength);
        material.specular = {clampedFraction(extras.specular.red) * strength,
                             clampedFraction(extras.specular.green) * strength,
                             clampedFraction(extras.specular.blue) * strength};
    }
    // Glossiness as 3ds Max shows it: 0 a broad highlight, 1 a pin point.
    material.shininess = std::min(128.0f, std::exp2(10.0f * clampedFraction(extras.shininess)));
    // A transparency that is not finite counts as 0, which leaves the material opaque.
    material.opacity = 1.0f - clampedFraction(extras.transparency);
    material.twoSided = extras.twoSided;

    const auto named = [&](MapKind kind) { return !extras.map(kind).fileName.empty(); };
    // Chooses the one map that is drawn. It is the texture map, except for a material that names
    // none, names a specular map and has a nearly black diffuse colour, which would otherwise show
    // almost nothing. The limit of 0.02 lets bytes up to 5 pass (5 / 255 is about 0.0196) and
    // stops 6 (about 0.0235).
    const float brightest = std::max({material.diffuse[0], material.diffuse[1], material.diffuse[2]});
    MapKind surface = MapKind::texture;
    if (!named(MapKind::texture) && named(MapKind::specular) && brightest <= 0.02f)
        surface = MapKind::specular;

    // The path found for each kind, by the kind's number; empty means not found.
    std::string found[Model3dsExtras::mapKindCount];
    std::string standIn;
    // Goes through all kinds although one map is drawn, so that the user is told of the others
    // that are missing too.
    for (std::size_t kind = 0; kind < Model3dsExtras::mapKindCount; ++kind) {
        const Model3dsExtras::Map& map = extras.maps[kind];
        if (!map.present || map.fileName.empty())
            continue;
        const std::string lookedUp = lookupNameOf(map.fileName);
        if (!lookedUp.empty())
            found[kind] = findMapFile(file.directoryPrefix, mapFolders, lookedUp, true);
        // Quotes the name as the model spells it, which may be longer than the name looked up.
        const std::string prefix =
            "material \"" + material.name + "\": " + kindName(MapKind(kind)) + " " + map.fileName + " not found";
        // Only the map that is drawn takes the picture of another suffix:
        // the others are named to be told of, not shown.
        if (found[kind].empty() && !lookedUp.empty() && MapKind(kind) == surface) {
            found[kind] = findMapStandIn(file.directoryPrefix, mapFolders, lookedUp, pictureFileSuffixes(), true);
            if (!found[kind].empty()) {
                standIn = fileNameOf(found[kind]);
                warnings.push_back(prefix + "; drawn with " + standIn);
                continue;
            }
        }
        if (found[kind].empty())
            warnings.push_back(prefix + " in " + mapFoldersSearched(file.directoryPrefix, mapFolders));
    }
    // Filled in even when nothing was found. The file name with an empty path is how the summary
    // can tell a missing map from a material without one.
    if (named(surface)) {
        const Model3dsExtras::Map& map = extras.map(surface);
        material.map.fileName = map.fileName;
        material.map.path = found[std::size_t(surface)];
        material.map.standIn = standIn;
        // The map repeats unless its tiling flags hold the noTiling bit.
        material.map.repeat = (map.tiling & Model3dsExtras::noTiling) == 0;
        transform = UvTransform(&map);
    }
    return material;
}

/// A face as the mesh's normals see it: its vertices in drawing order, its
/// smoothing bits, and whether its vertices exist.
struct SourceFace {
    std::uint32_t vertex[3];
    std::uint32_t smoothing;
    // A face with a vertex index out of range keeps its place in the list, because face groups
    // refer to faces by number. The loops below pass over it by this flag.
    bool valid;
};

/// A face to draw: the source face and the group it is drawn in.
struct DrawnFace {
    std::uint32_t face;
    // The position in buildMesh's groupMaterial, not a material number.
    std::uint32_t group;
};

/// A drawn corner: what makes a vertex of its own.
struct Corner {
    // Bits rather than floats give the sort a strict order even if a value is NaN. The price is
    // that 0.0 and −0.0 count as different and make two vertices.
    std::uint32_t key[6]; // source vertex, normal x, y, z and u, v, as bits
};

// memcpy reads the representation without breaking the aliasing rules, and floatOf turns it back
// into exactly the same value.
std::uint32_t bitsOf(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatOf(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

/// Faces of a list without smoothing groups meet smoothly where their
/// planes differ by less than this many degrees.
constexpr double creaseDegrees = 60.0;
/// Beyond this many faces at a vertex, they all meet smoothly there: the
/// crease is looked for pair by pair.
constexpr std::size_t mostCreaseFaces = 64;

/// The unit normal of every (face, corner) of `faces`, weighing faces by
/// their area and joining those whose smoothing bits meet; or, `byAngle`,
/// those whose planes meet at less than the crease angle.
std::vector<float> cornerNormals(const float* positions, std::size_t vertexCount, const std::vector<SourceFace>& faces,
                                 bool byAngle)
{
    // The cross products are left unnormalised: their length is twice the face's area, which is
    // what weighs the faces when they are summed.
    std::vector<double> faceNormal(3 * faces.size(), 0.0);
    // Will hold where each vertex's corners start in one shared array. The counts go in one place
    // further on, so that the running sum turns them into starts: vertices with 2, 0 and 3 corners
    // give 0, 2, 0, 3 and then 0, 2, 2, 5. The last entry is the number of corners in all.
    std::vector<std::uint32_t> first(vertexCount + 1, 0);
    for (std::size_t f = 0; f < faces.size(); ++f) {
        if (!faces[f].valid)
            continue;
        const float* p[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = &positions[3 * std::size_t(faces[f].vertex[k])];
            ++first[faces[f].vertex[k] + 1];
        }
        // Widened to double before subtracting, so that small edges far from the origin lose no
        // more precision than the stored floats already have.
        const double e1[3] = {double(p[1][0]) - p[0][0], double(p[1][1]) - p[0][1], double(p[1][2]) - p[0][2]};
        const double e2[3] = {double(p[2][0]) - p[0][0], double(p[2][1]) - p[0][1], double(p[2][2]) - p[0][2]};
        faceNormal[3 * f] = e1[1] * e2[2] - e1[2] * e2[1];
        faceNormal[3 * f + 1] = e1[2] * e2[0] - e1[0] * e2[2];
        faceNormal[3 * f + 2] = e1[0] * e2[1] - e1[1] * e2[0];
    }
    std::partial_sum(first.begin(), first.end(), first.begin());

    // The corners around each vertex, and where each corner went.
    std::vector<std::uint32_t> slotFace(first[vertexCount]);
    // Maps corner k of face f, at 3f + k, to its slot. The zeros left for faces that are not valid
    // are not read later.
    std::vector<std::uint32_t> cornerSlot(3 * faces.size(), 0);
    {
        // A moving copy of the starts: `first` must stay as it is, since the loops below use it to
        // find each vertex's slots.
        std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
        for (std::size_t f = 0; f < faces.size(); ++f) {
            if (!faces[f].valid)
                continue;
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t slot = next[faces[f].vertex[k]]++;
                slotFace[slot] = std::uint32_t(f);
                cornerSlot[3 * f + std::size_t(k)] = slot;
            }
        }
    }

    // Stays zero for a corner whose sum has no usable length, such as that of a face without area
    // standing alone.
    std::vector<float> slotNormal(3 * slotFace.size(), 0.0f);
    struct Entry {
        std::uint32_t mask;
        std::uint32_t slot;
    };
    // The faces around one vertex that have the same smoothing bits. `sum` adds up these faces
    // alone; `normal` also takes in the classes that share a bit with them.
    struct Class {
        std::uint32_t mask;
        double sum[3];
        double normal[3];
    };
    std::vector<Entry> entries;
    std::vector<Class> classes;
    const auto store = [&](std::uint32_t slot, const double* n) {
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Written as a negation so that a NaN length is turned away along with zero.
        if (!(length > 0.0) || !std::isfinite(length))
            return;
        for (int i = 0; i < 3; ++i)
            slotNormal[3 * std::size_t(slot) + std::size_t(i)] = float(n[i] / length);
    };
    const double creaseCosine = std::cos(creaseDegrees * M_PI / 180.0);
    std::vector<double> unit;
    // One of this loop and the mask loop further down runs, as `byAngle` is part of both
    // conditions.
    for (std::size_t v = 0; byAngle && v < vertexCount; ++v) {
        const std::uint32_t count = first[v + 1] - first[v];
        // Unit vectors serve the angle test only. A face without area keeps zeros here; its dot
        // product of 0 is below the cosine of 60 degrees, 0.5, so it joins no other face.
        unit.assign(3 * std::size_t(count), 0.0);
        for (std::uint32_t i = 0; i < count; ++i) {
            const double* n = &faceNormal[3 * std::size_t(slotFace[first[v] + i])];
            const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (length > 0.0 && std::isfinite(length))
                for (int k = 0; k < 3; ++k)
                    unit[3 * std::size_t(i) + std::size_t(k)] = n[k] / length;
        }
        const auto add = [&](double* sum, std::uint32_t j) {
            const double* n = &faceNormal[3 * std::size_t(slotFace[first[v] + j])];
            for (int k = 0; k < 3; ++k)
                sum[k] += n[k];
        };
        // Comparing pairs takes count² steps, at most 4096 for 64 faces. A vertex shared by many
        // thousands of faces would otherwise make the load crawl.
        if (count > mostCreaseFaces) {
            double sum[3] = {0.0, 0.0, 0.0};
            for (std::uint32_t j = 0; j < count; ++j)
                add(sum, j);
            for (std::uint32_t i = 0; i < count; ++i)
                store(first[v] + i, sum);
            continue;
        }
        // Each corner gathers its own neighbours, so smoothness does not spread along a chain.
        // With planes turned to 0, 50 and 100 degrees, the middle face joins both others, but the
        // outer two do not join each other.
        for (std::uint32_t i = 0; i < count; ++i) {
            double sum[3] = {0.0, 0.0, 0.0};
            const double* a = &unit[3 * std::size_t(i)];
            for (std::uint32_t j = 0; j < count; ++j) {
                const double* b = &unit[3 * std::size_t(j)];
                // The test i == j keeps a face in its own sum even when its unit vector is zero.
                if (i == j || a[0] * b[0] + a[1] * b[1] + a[2] * b[2] >= creaseCosine)
                    add(sum, j);
            }
            store(first[v] + i, sum);
        }
    }
    for (std::size_t v = 0; !byAngle && v < vertexCount; ++v) {
        entries.clear();
        for (std::uint32_t slot = first[v]; slot < first[v + 1]; ++slot)
            entries.push_back({faces[slotFace[slot]].smoothing, slot});
        // Brings equal masks together, so that comparing with the last class is enough to find an
        // entry's class. Mask 0 comes first.
        std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) { return x.mask < y.mask; });
        classes.clear();
        for (const Entry& entry : entries) {
            if (entry.mask == 0) {
                // Group 0: flat, the face's own normal.
                store(entry.slot, &faceNormal[3 * std::size_t(slotFace[entry.slot])]);
                continue;
            }
            if (classes.empty() || classes.back().mask != entry.mask)
                classes.push_back({entry.mask, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}});
            const double* n = &faceNormal[3 * std::size_t(slotFace[entry.slot])];
            for (int i = 0; i < 3; ++i)
                classes.back().sum[i] += n[i];
        }
        // Classes meet when they share a bit, and a class meets itself. With masks 1, 3 and 2 at a
        // vertex, the faces of mask 3 are smoothed with both others, while 1 and 2 stay apart.
        if (classes.size() <= 32) {
            for (Class& c : classes)
                for (const Class& other : classes)
                    if (c.mask & other.mask)
                        for (int i = 0; i < 3; ++i)
                            c.normal[i] += other.sum[i];
        } else {
            // Gathers the sums by bit when there are many classes, so the work grows with their
            // number times 32 and not with its square.
            double bitSum[32][3] = {};
            for (const Class& c : classes)
                for (int bit = 0; bit < 32; ++bit)
                    if (c.mask >> bit & 1u)
                        for (int i = 0; i < 3; ++i)
                            bitSum[bit][i] += c.sum[i];
            for (Class& c : classes)
                for (int bit = 0; bit < 32; ++bit)
                    if (c.mask >> bit & 1u)
                        for (int i = 0; i < 3; ++i)
                            c.normal[i] += bitSum[bit][i];
        }
        // Entries and classes are both in ascending order of mask, so this cursor only moves
        // forward. It cannot run off the end, because each non-zero mask made a class above.
        std::size_t at = 0;
        for (const Entry& entry : entries) {
            if (entry.mask == 0)
                continue;
            while (classes[at].mask != entry.mask)
                ++at;
            store(entry.slot, classes[at].normal);
        }
    }

    // Nine floats a face, three for each corner in the face's own order; faces that are not valid
    // keep zeros.
    std::vector<float> normals(9 * faces.size(), 0.0f);
    for (std::size_t corner = 0; corner < 3 * faces.size(); ++corner)
        if (faces[corner / 3].valid)
            std::copy_n(&slotNormal[3 * std::size_t(cornerSlot[corner])], 3, &normals[3 * corner]);
    return normals;
}

struct Group {
    // An index into the materials, or −1 for none.
    int material = -1;
    // Face numbers as the file lists them. They may repeat or lie past the face list; buildMesh
    // filters those out of range.
    std::vector<std::uint32_t> faces;
};

/// Builds the mesh from its source faces and the groups that draw them.
/// False, building nothing, when `budget` cannot take what the mesh would
/// make: a vertex per drawn corner at most, and a triangle per drawn face.
bool buildMesh(PreparedModel::Mesh& out, const Model3dsMesh& mesh, const std::vector<SourceFace>& faces,
               bool byAngle, const std::vector<Group>& groups, bool everyFace, const PreparedModel& model,
               const std::vector<UvTransform>& transforms, LoadBudget* budget)
{
    const std::size_t vertexCount = std::size_t(std::max(0, mesh.vertexCount));
    const float* positions = mesh.vertices.data();
    // A coordinate list shorter than the vertex list is not used at all, since the loop over the
    // corners reads it by vertex number.
    const bool hasUv = mesh.hasTextureCoords && mesh.textureCoords.size() >= 2 * vertexCount;

    std::vector<DrawnFace> drawn;
    std::vector<int> groupMaterial;
    if (budget != nullptr) {
        // Face groups may list one face many times: what is drawn is counted
        // before anything of it is made.
        std::uint64_t drawnFaces = 0;
        if (everyFace)
            for (const SourceFace& face : faces)
                drawnFaces += face.valid;
        else
            for (const Group& group : groups)
                for (std::uint32_t f : group.faces)
                    drawnFaces += f < faces.size() && faces[f].valid;
        // Four elements a face: three corners and one triangle, so 100 drawn faces ask for 400.
        // This stands before cornerNormals and the corner arrays so that a refused mesh costs none
        // of them. Without a budget there is no limit.
        if (!budget->takeElements(4 * drawnFaces))
            return false;
    }
    const std::vector<float> normals = cornerNormals(positions, vertexCount, faces, byAngle);
    if (everyFace) {
        // One group without a material draws the whole mesh.
        groupMaterial.push_back(-1);
        for (std::size_t f = 0; f < faces.size(); ++f)
            if (faces[f].valid)
                drawn.push_back({std::uint32_t(f), 0});
    } else {
        // Going group by group leaves `drawn` ordered by group, which the index ranges below
        // depend on. Groups that draw nothing still take a number.
        for (const Group& group : groups) {
            const std::uint32_t index = std::uint32_t(groupMaterial.size());
            groupMaterial.push_back(group.material);
            for (std::uint32_t f : group.faces)
                if (f < faces.size() && faces[f].valid)
                    drawn.push_back({f, index});
        }
    }

    // One corner per drawn face vertex, keyed by what it carries; equal keys
    // become one vertex.
    std::vector<Corner> corners(3 * drawn.size());
    for (std::size_t d = 0; d < drawn.size(); ++d) {
        const int material = groupMaterial[drawn[d].group];
        const UvTransform identity;
        // Faces of two materials can share a source vertex and yet need different coordinates, so
        // the transform is applied per drawn corner and not per vertex.
        const UvTransform& transform = material >= 0 ? transforms[std::size_t(material)] : identity;
        for (int k = 0; k < 3; ++k) {
            // Normals are stored by source corner, so a face drawn twice by one group gets the
            // same keys both times and adds no vertices.
            const std::size_t corner = 3 * std::size_t(drawn[d].face) + std::size_t(k);
            const std::uint32_t v = faces[drawn[d].face].vertex[k];
            // Without coordinates every corner carries the same zeros, so they split nothing.
            float uv[2] = {0.0f, 0.0f};
            if (hasUv)
                transform.apply(mesh.textureCoords[2 * std::size_t(v)], mesh.textureCoords[2 * std::size_t(v) + 1], uv);
            corners[3 * d + std::size_t(k)] = {{v, bitsOf(normals[3 * corner]), bitsOf(normals[3 * corner + 1]),
                                                bitsOf(normals[3 * corner + 2]), bitsOf(uv[0]), bitsOf(uv[1])}};
        }
    }
    // Sorts positions instead of the corners themselves, as the corners must keep their order for
    // the index list.
    std::vector<std::uint32_t> order(corners.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
        return std::lexicographical_compare(corners[x].key, corners[x].key + 6, corners[y].key, corners[y].key + 6);
    });
    // The output vertex of each drawn corner, at 3d + k for corner k of drawn face d.
    std::vector<std::uint32_t> vertexOf(corners.size());
    std::size_t vertices = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Corner& c = corners[order[i]];
        // After sorting, equal keys are neighbours, so a new vertex starts where a key differs
        // from the one before. A source vertex whose faces give it three different normals becomes
        // three vertices; one smoothed all round with one set of coordinates stays single.
        if (i == 0 || !std::equal(c.key, c.key + 6, corners[order[i - 1]].key))
            ++vertices;
        vertexOf[order[i]] = std::uint32_t(vertices - 1);
    }
    out.positions.resize(3 * vertices);
    out.normals.resize(3 * vertices);
    if (hasUv)
        out.texCoords.resize(2 * vertices);
    // Corners that share a vertex write the same values to it again, since their keys are equal.
    for (std::size_t corner = 0; corner < corners.size(); ++corner) {
        const std::uint32_t* key = corners[corner].key;
        const std::size_t v = vertexOf[corner];
        std::copy_n(&positions[3 * std::size_t(key[0])], 3, &out.positions[3 * v]);
        for (int i = 0; i < 3; ++i)
            out.normals[3 * v + std::size_t(i)] = floatOf(key[1 + i]);
        if (hasUv) {
            out.texCoords[2 * v] = floatOf(key[4]);
            out.texCoords[2 * v + 1] = floatOf(key[5]);
        }
    }

    // The groups' triangles, the opaque groups' first.
    std::vector<std::size_t> groupStart(groupMaterial.size() + 1, 0);
    // The same counting as for the corners around a vertex: faces per group, one place further on,
    // then summed into the start of each group in `drawn`.
    for (const DrawnFace& face : drawn)
        ++groupStart[face.group + 1];
    std::partial_sum(groupStart.begin(), groupStart.end(), groupStart.begin());
    // A group without a material counts as opaque.
    const auto transparent = [&](std::size_t group) {
        const int material = groupMaterial[group];
        return material >= 0 && model.materials[std::size_t(material)].transparent();
    };
    out.indices.reserve(3 * drawn.size());
    // Two passes keep the groups' own order within each kind: opaque, transparent, opaque comes
    // out as groups 0, 2, 1. See-through surfaces have to be blended over what is already drawn.
    for (const bool pass : {false, true})
        for (std::size_t group = 0; group < groupMaterial.size(); ++group) {
            // A group without faces makes no primitive.
            if (transparent(group) != pass || groupStart[group] == groupStart[group + 1])
                continue;
            PreparedModel::Primitive primitive;
            primitive.material = groupMaterial[group];
            // An offset into the mesh's shared index list, counted in indices and not in
            // triangles.
            primitive.firstIndex = out.indices.size();
            for (std::size_t d = groupStart[group]; d < groupStart[group + 1]; ++d)
                for (int k = 0; k < 3; ++k)
                    out.indices.push_back(vertexOf[3 * d + std::size_t(k)]);
            primitive.indexCount = out.indices.size() - primitive.firstIndex;
            out.primitives.push_back(primitive);
        }
    return true;
}

int materialOf(std::size_t materialCount, int index)
{
    // The range is checked here once, so that buildMesh can index the transforms and materials
    // with any group material that is not negative.
    return index >= 0 && std::size_t(index) < materialCount ? index : -1;
}

bool prepareMesh(PreparedModel::Mesh& out, const Model3dsFile& file, std::size_t meshIndex,
                 const PreparedModel& prepared, const std::vector<UvTransform>& transforms, LoadBudget* budget)
{
    const Model3dsMesh& mesh = file.meshes[meshIndex];
    const Model3dsExtras::Mesh& extras = file.extras.meshes[meshIndex];
    out.name = mesh.name;
    const unsigned vertexCount = unsigned(std::max(0, mesh.vertexCount));
    // Returns true because the budget refused nothing: a mesh with fewer positions than it claims
    // keeps its name and draws nothing.
    if (mesh.vertices.size() < 3 * std::size_t(vertexCount))
        return true;
    // The walk that read the mesh read its extras: the face list, its
    // smoothing groups and its face groups are the same ones.
    out.mirrored = extras.hasMatrix && extras.determinant() < 0.0;
    // The smaller of the two counts, so that neither the claimed number nor the stored indices are
    // overrun.
    const std::size_t faceCount = std::min(std::size_t(std::max(0, extras.faceCount)), mesh.faceIndices.size() / 3);
    // The masks are used only when there is exactly one for each face; otherwise the normals go by
    // the angle between faces.
    const bool smoothing = extras.smoothingGroups.size() == faceCount && faceCount > 0;
    std::vector<SourceFace> faces(faceCount);
    for (std::size_t f = 0; f < faceCount; ++f) {
        const std::uint16_t* abc = &mesh.faceIndices[3 * f];
        SourceFace& face = faces[f];
        // A mirrored mesh's faces are wound the other way round.
        face.vertex[0] = abc[0];
        // Swapping two corners turns the winding round, and with it the direction of the normals
        // computed from it.
        face.vertex[1] = out.mirrored ? abc[2] : abc[1];
        face.vertex[2] = out.mirrored ? abc[1] : abc[2];
        face.smoothing = smoothing ? extras.smoothingGroups[f] : 0u;
        // buildMesh and cornerNormals read positions by these numbers without a check of their
        // own, relying on this flag.
        face.valid = abc[0] < vertexCount && abc[1] < vertexCount && abc[2] < vertexCount;
    }
    std::vector<Group> groups;
    // The material comes from the mesh's group and the face numbers from the extras' group of the
    // same position, so the shorter list ends the loop.
    for (std::size_t g = 0; g < extras.faceGroups.size() && g < mesh.faceGroups.size(); ++g)
        groups.push_back({materialOf(file.materials.size(), mesh.faceGroups[g].materialIndex),
                          {extras.faceGroups[g].faces.begin(), extras.faceGroups[g].faces.end()}});
    // A mesh without face groups is drawn whole. As soon as it has one, only the faces its groups
    // list are drawn.
    return buildMesh(out, mesh, faces, !smoothing, groups, groups.empty(), prepared, transforms, budget);
}

} // namespace

long long PreparedModel::triangleCount() const
{
    long long triangles = 0;
    for (const PreparedModel::Mesh& mesh : meshes)
        triangles += static_cast<long long>(mesh.indices.size() / 3);
    return triangles;
}

std::string PreparedModel::Material::unreadableMapWarning() const
{
    return "material \"" + name + "\": map " + map.fileName + " cannot be read as an image";
}

std::vector<bool> PreparedModel::readableMaps() const
{
    // Remembers the answer per path, so a file that several materials use is decoded once.
    std::map<std::string, bool> byPath;
    std::vector<bool> readable(materials.size(), false);
    for (std::size_t i = 0; i < materials.size(); ++i) {
        // A picture already decoded settles the question without touching the file again.
        if (materials[i].map.picture) {
            readable[i] = !materials[i].map.picture->empty();
            continue;
        }
        const std::string& path = materials[i].map.path;
        // No path means no map or one that was not found; the entry stays false.
        if (path.empty())
            continue;
        const auto known = byPath.find(path);
        readable[i] = known != byPath.end() ? known->second : (byPath[path] = Picture().read(path));
    }
    return readable;
}

Bounds PreparedModel::bounds() const
{
    // Takes every stored position. For a 3DS file these are the vertices of drawn faces, as
    // buildMesh makes a vertex only for a drawn corner. A model without any leaves the box as
    // constructed.
    Bounds box;
    for (const Mesh& mesh : meshes)
        for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3)
            box.include(&mesh.positions[i]);
    return box;
}

PreparedModel::PreparedModel(const Model3dsFile& file, const std::vector<std::string>& mapFolders, LoadBudget* budget)
{
    // The maps of one model: each folder is listed once, however many are missing.
    LookupScope scope;
    threeDsAxes = true;
    // One transform per material, the identity until prepareMaterial sets it; the meshes look them
    // up by material number.
    std::vector<UvTransform> transforms(file.materials.size());
    // The file's materials and their extras are parallel lists. This loop has to finish before the
    // meshes are built, because buildMesh reads the materials of this half-built object to order
    // its groups.
    for (std::size_t i = 0; i < file.materials.size(); ++i)
        materials.push_back(
            prepareMaterial(file, mapFolders, file.materials[i], file.extras.materials[i], transforms[i], warnings));
    // Sized up front so that each mesh keeps the index it has in the file, including those that
    // end up empty.
    meshes.resize(file.meshes.size());
    // A refused mesh does not end the loop: it stays without geometry, and a smaller one after it
    // may still fit.
    for (std::size_t i = 0; i < file.meshes.size(); ++i)
        if (!prepareMesh(meshes[i], file, i, *this, transforms, budget))
            overBudget = true;
}

} // namespace kv248
