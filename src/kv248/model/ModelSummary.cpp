/*
 * Turns a loaded model into a ModelSummary and then into text. The objectsOf overloads take the
 * object counts from the raw 3DS file or from the prepared model, and summariseModel joins them
 * with the materials, triangles and warnings of the preparation. The three-argument-shorter path
 * of summariseModel first finds out which maps can be read, then hands over to the other overload.
 * describeCounts and describeModel work from the finished summary alone, so they need neither the
 * model nor its files.
 */
#include "kv248/model/ModelSummary.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kv248/model/Model3dsFile.h"
#include "kv248/model/PreparedModel.h"

namespace kv248 {

std::vector<ModelSummary::Object> objectsOf(const Model3dsFile& file)
{
    std::vector<ModelSummary::Object> objects;
    // faceIndexCount counts indices, three to a face, so a mesh with 36 of them is told as 12
    // faces.
    for (const Model3dsMesh& mesh : file.meshes)
        objects.push_back({mesh.name, mesh.vertexCount, mesh.faceIndexCount / 3});
    return objects;
}

std::vector<ModelSummary::Object> objectsOf(const PreparedModel& prepared)
{
    std::vector<ModelSummary::Object> objects;
    // These vertices are counted after the preparation, so a source vertex that was split there
    // counts once for each vertex it became.
    for (const PreparedModel::Mesh& mesh : prepared.meshes)
        objects.push_back({mesh.name, static_cast<long long>(mesh.vertexCount()),
                           static_cast<long long>(mesh.indices.size() / 3)});
    return objects;
}

ModelSummary summariseModel(std::vector<ModelSummary::Object> objects, const PreparedModel& prepared,
                            const std::vector<bool>& readable, std::vector<std::string> warnings)
{
    ModelSummary summary;
    summary.objects = std::move(objects);
    // Its materials as they are drawn: a map counts as missing when it does
    // not show (not found, or not an image).
    for (std::size_t i = 0; i < prepared.materials.size(); ++i) {
        const PreparedModel::Material& material = prepared.materials[i];
        ModelSummary::MaterialInfo info;
        info.name = material.name;
        // The clamp comes before the rounding so that the result fits a byte: 0.5 gives 127.5 and
        // is stored as 128, and 1.2 is stored as 255.
        for (int c = 0; c < 3; ++c)
            info.diffuse[c] = static_cast<unsigned char>(std::lround(std::clamp(material.diffuse[c], 0.0f, 1.0f) * 255.0f));
        info.map = material.map.fileName;
        // `readable` runs parallel to the materials. A list that is too short counts as "does not
        // show" for the materials past its end, and a material that names no map is not missing
        // one.
        info.mapMissing = !info.map.empty() && !(i < readable.size() && readable[i]);
        if (!info.mapMissing)
            info.standIn = material.map.standIn;
        summary.materials.push_back(info);
    }
    summary.triangles = prepared.triangleCount();
    summary.warnings = std::move(warnings);
    return summary;
}

ModelSummary summariseModel(std::vector<ModelSummary::Object> objects, const PreparedModel& prepared)
{
    const std::vector<bool> readable = prepared.readableMaps();
    // A copy, because the lines added below belong to the summary and the prepared model is const.
    std::vector<std::string> warnings = prepared.warnings;
    // Adds a line only for a map that has a path but was not decoded beforehand. A map that was
    // not found has an empty path and is passed over here.
    for (std::size_t i = 0; i < prepared.materials.size(); ++i)
        if (!prepared.materials[i].map.path.empty() && !prepared.materials[i].map.picture && !readable[i])
            warnings.push_back(prepared.materials[i].unreadableMapWarning());
    return summariseModel(std::move(objects), prepared, readable, std::move(warnings));
}

std::string counted(long long count, const std::string& noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string describeCounts(const ModelSummary& summary)
{
    // Both counts go by material, not by file: two materials that name the same missing map make
    // "2 missing maps" here, while describeModel lists that name once.
    long long missing = 0;
    long long standIns = 0;
    for (const ModelSummary::MaterialInfo& material : summary.materials) {
        missing += material.mapMissing;
        standIns += !material.standIn.empty();
    }
    return counted(static_cast<long long>(summary.objects.size()), "object") + ", "
           + counted(summary.triangles, "triangle") + ", "
           + counted(static_cast<long long>(summary.materials.size()), "material") + ", "
           + counted(missing, "missing map") + (standIns > 0 ? ", " + counted(standIns, "stand-in map") : "");
}

std::string describeModel(const std::string& name, const ModelSummary& summary)
{
    // Totals of the objects as the summary holds them. They can differ from summary.triangles,
    // which describeCounts prints and which counts the triangles drawn.
    long long vertices = 0;
    long long faces = 0;
    for (const ModelSummary::Object& object : summary.objects) {
        vertices += object.vertices;
        faces += object.faces;
    }
    // counted() forms its plural by adding an "s", which does not work for "vertex".
    const auto vertexCount = [](long long count) {
        return std::to_string(count) + (count == 1 ? " vertex" : " vertices");
    };
    std::string text = name + ": " + counted(static_cast<long long>(summary.objects.size()), "object") + ", "
                       + vertexCount(vertices) + ", " + counted(faces, "face") + ", "
                       + counted(static_cast<long long>(summary.materials.size()), "material") + "\n";
    for (const ModelSummary::Object& object : summary.objects)
        text += "  object \"" + object.name + "\": " + vertexCount(object.vertices) + ", "
                + counted(object.faces, "face") + "\n";
    // Missing names in the order the materials first use them. Duplicates are told by exact
    // spelling, so "a.tga" and "A.TGA" are both listed.
    std::vector<std::string> missing;
    for (const ModelSummary::MaterialInfo& material : summary.materials) {
        text += "  material \"" + material.name + "\": diffuse " + std::to_string(material.diffuse[0]) + " "
                + std::to_string(material.diffuse[1]) + " " + std::to_string(material.diffuse[2]);
        if (!material.map.empty()) {
            text += ", map " + material.map;
            if (material.mapMissing)
                text += " (missing)";
            else if (!material.standIn.empty())
                text += " (drawn with " + material.standIn + ")";
        }
        text += "\n";
        if (material.mapMissing && std::find(missing.begin(), missing.end(), material.map) == missing.end())
            missing.push_back(material.map);
    }
    text += "  missing maps:";
    if (missing.empty())
        text += " none";
    for (const std::string& map : missing)
        text += " " + map;
    return text + "\n";
}

} // namespace kv248
