/*
 * Turns a model file into a scene in two stages: reading and preparing, which need no GL, then
 * building the node and scene, which need a current context. Both readers fill the same
 * LoadedModel, so the second stage knows the format only through the path, which decides the up
 * axis. A caller may run the stages apart, handing the second the same path it read.
 */
#include "ShownModel.h"

#include <cstdio>
#include <utility>

#include "ModelFile.h"
#include "kv248/model/Model3dsFile.h"
#include "kv248/platform/FileOpen.h"
#include "kv248/scene/ModelNode.h"

#ifdef KV248_TOOLS_READ_GLTF
#include "kv248/model/GltfFile.h"
#endif

namespace kv248::tools {

namespace {

bool readThreeDs(const std::string& path, const std::vector<std::string>& mapFolders, LoadedModel& model,
                 std::string& error)
{
    Model3dsFile file;
    if (!readModelFile(path, file, error))
        return false;
    model.prepared = PreparedModel(file, mapFolders);
    model.objects = objectsOf(file);
    // A file can be read without error and still give nothing to draw. `model` is filled by then,
    // so it may hold data even when false is returned.
    if (model.prepared.triangleCount() == 0) {
        error = path + ": no triangles to show (not a 3DS file, or no mesh in it)";
        return false;
    }
    return true;
}

bool readGltf(const std::string& path, const std::vector<std::string>& mapFolders, LoadedModel& model,
              std::string& error)
{
#ifdef KV248_TOOLS_READ_GLTF
    // A .gltf's buffers and images lie beside it, and a pipe has no place
    // of its own: glTF is read from files alone.
    if (isPipe(path)) {
        error = "cannot read " + path + ": glTF is read from files, not from a pipe";
        return false;
    }
    // What cannot be opened is told apart from what does not read as glTF,
    // as for a 3DS file.
    std::string why;
    std::FILE* file = openRegularFile(path, &why);
    if (!file) {
        error = "cannot open " + path + ": " + why;
        return false;
    }
    // Opened only to learn whether it can be: the glTF reader below takes the path, not this
    // stream.
    std::fclose(file);
    GltfFile gltf;
    gltf.mapFolders = mapFolders;
    if (!gltf.read(path, &why)) {
        error = "cannot read " + path + ": " + why;
        return false;
    }
    model.prepared = std::move(gltf.model);
    // Taken from `model.prepared`, since `gltf.model` was moved from on the line above.
    model.objects = objectsOf(model.prepared);
    if (model.prepared.triangleCount() == 0) {
        error = path + ": no triangles to show (no triangle mesh in its scene)";
        return false;
    }
    return true;
#else
    (void)mapFolders;
    (void)model;
    error = "cannot read " + path + ": glTF files are not read by this build (it was made without tinygltf)";
    return false;
#endif
}

} // namespace

bool readShowableModel(const std::string& path, const std::vector<std::string>& mapFolders, LoadedModel& model,
                       std::string& error)
{
    // Whatever is not named as glTF goes to the 3DS reader, which has its own message for a file
    // that gives no triangles.
    return modelFormatOf(path) == ModelFormat::gltf ? readGltf(path, mapFolders, model, error)
                                                    : readThreeDs(path, mapFolders, model, error);
}

std::unique_ptr<ShownModel> showModel(const std::string& path, const ViewOptions& options, std::string& error)
{
    LoadedModel model;
    if (!readShowableModel(path, options.texturePaths, model, error))
        return nullptr;
    return showModel(path, std::move(model), options);
}

std::unique_ptr<ShownModel> showModel(const std::string& path, LoadedModel model, const ViewOptions& options)
{
    // The node takes over the prepared model, so from here on it is read through node->prepared().
    auto node = std::make_unique<ModelNode>(std::move(model.prepared));
    auto shown = std::make_unique<ShownModel>();
    std::vector<bool> shows(node->prepared().materials.size());
    // Notes for each material whether the node holds a texture for it, which the summary needs
    // beside the material list.
    for (std::size_t i = 0; i < shows.size(); ++i)
        shows[i] = node->textureOf(i) != 0;
    // Has to come before the scene is made: the next step moves the node away, and its materials
    // and warnings are read here.
    shown->summary = summariseModel(std::move(model.objects), node->prepared(), shows, node->warnings());
    shown->scene = std::make_unique<ModelScene>(std::move(node), options.upFor(path));
    shown->scene->show(options.display);
    return shown;
}

} // namespace kv248::tools
