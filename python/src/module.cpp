// The compiled part of the kv248 package: models read through the library's
// door, pictures drawn as the tools draw them, glTF written as kv248-convert
// writes it. The Python layer (kv248/__init__.py) checks the arguments and
// carries the documentation.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kv248/model/GltfWriter.h"
#include "kv248/model/ModelReader.h"
#include "kv248/scene/ModelNode.h"
#include "kv248/view/ModelScene.h"
#include "kv248/view/ModelView.h"
#include "kv248/view/OffscreenRenderer.h"

namespace py = pybind11;

namespace {

// A failure with the tools' one-line reason; Python sees kv248.Error.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What kv248.read gives: the door's model, whose vectors the arrays view.
struct LoadedModel {
    // Views point straight into these vectors, so nothing may resize or replace them once the
    // model has been handed to Python.
    kv248::ReadModel read;
    // As it was named, for the lines about it.
    std::string path;
};
using ModelHandle = std::shared_ptr<LoadedModel>;

// A mesh or a material of a model: the Python model it belongs to (which
// keeps the memory alive and is the arrays' base) and its place in it.
struct Part {
    py::object model;
    std::size_t index = 0;

    // The cast gives a reference to the C++ model inside the Python object, not a copy. It touches
    // a Python object, so the GIL must be held.
    const kv248::PreparedModel& prepared() const { return model.cast<LoadedModel&>().read.prepared; }
};

// A type apart from MaterialPart, though both hold the same two fields, so that each can be
// registered as a Python class of its own. `at` throws on an index out of range, which pybind11
// turns into an IndexError.
struct MeshPart : Part {
    const kv248::PreparedModel::Mesh& mesh() const { return prepared().meshes.at(index); }
};

struct MaterialPart : Part {
    const kv248::PreparedModel::Material& material() const { return prepared().materials.at(index); }
};

// A read-only numpy view of `values` as rows of `columns`, whose base is
// `owner`. An empty vector has no memory to view: it gives a new empty array.
template <typename T>
py::array viewOf(const std::vector<T>& values, py::ssize_t columns, const py::object& owner)
{
    // Counts whole rows: 12 floats in 3 columns are 4 rows.
    const py::ssize_t rows = py::ssize_t(values.size()) / columns;
    // The shape is still (0, columns), so callers can slice columns without a special case.
    if (values.empty())
        return py::array_t<T>({rows, columns});
    // Strides are in bytes: floats in 3 columns step 12 from row to row and 4 from column to
    // column. Passing a base makes numpy point at the vector and hold a reference to `owner`;
    // without one pybind11 would copy the values.
    py::array array(py::dtype::of<T>(), {rows, columns},
                    {py::ssize_t(sizeof(T)) * columns, py::ssize_t(sizeof(T))}, values.data(), owner);
    // pybind11 marks a view with such a base as writable. A write from Python would change the
    // model itself, and with it the later pictures and the other arrays of the same data.
    array.attr("setflags")(py::arg("write") = false);
    return array;
}

ModelHandle readModel(const std::string& path, const std::vector<std::string>& mapFolders)
{
    // Shared ownership matches the holder type the Model class is registered with, so the return
    // hands this very object to Python. After a failed read it is simply dropped.
    auto model = std::make_shared<LoadedModel>();
    model->path = path;
    std::string error;
    bool read = false;
    {
        // Other Python threads run during the read. Nothing in this block may touch a Python
        // object; the path and the folders are already C++ values here.
        py::gil_scoped_release released;
        read = kv248::readModel(path, mapFolders, model->read, error);
    }
    if (!read)
        throw Failure(error);
    return model;
}

// How a picture is asked for.
struct PictureRequest {
    int width = 256;
    int height = 256;
    // requestOf fills in the angles, the up axis and the samples; whatever else the view holds,
    // such as `display`, keeps its own default.
    kv248::ModelView view;
    // None: a transparent background, as kv248-thumbnailer's.
    std::optional<std::array<float, 3>> background;
};

// The renderers of the calling thread, the last few kinds it drew (size,
// alpha, samples) kept for their next picture: each thread draws in GL
// contexts of its own, current on it alone, and making one costs more than
// a small picture. They go when their thread ends.
kv248::OffscreenRenderer& rendererFor(const PictureRequest& request)
{
    // The renderer is held by pointer, so its address stays the same while entries move about in
    // the vector. The reference returned below therefore lasts until its entry is dropped or the
    // thread ends.
    struct Kept {
        std::unique_ptr<kv248::OffscreenRenderer> renderer;
        int width = 0;
        int height = 0;
        bool alpha = false;
        int samples = 0;
    };
    // Counted per thread: with four kinds kept, a fifth pushes out the last of the list.
    constexpr std::size_t kinds = 4;
    thread_local std::vector<Kept> kept;
    const bool alpha = !request.background;
    // Only what a renderer is made with is compared. The angles, the up axis and the background's
    // colour may differ from picture to picture and still share one renderer.
    auto found = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) {
        return k.width == request.width && k.height == request.height && k.alpha == alpha
               && k.samples == request.view.samples;
    });
    // Both branches leave the wanted entry at the front. With A, B, C, D kept, asking for C gives
    // C, A, B, D, and then asking for a new E drops D and gives E, C, A, B.
    if (found == kept.end()) {
        // The oldest goes before the new one is made, so a thread never holds more than four at
        // once. `found` is not used again on this path.
        if (kept.size() == kinds)
            kept.pop_back();
        Kept made{std::make_unique<kv248::OffscreenRenderer>(request.width, request.height, alpha,
                                                             request.view.samples),
                  request.width, request.height, alpha, request.view.samples};
        kept.insert(kept.begin(), std::move(made));
    } else if (found != kept.begin()) {
        // The most recent first: the one that goes is the one used longest ago.
        std::rotate(kept.begin(), found, found + 1);
    }
    kv248::OffscreenRenderer& renderer = *kept.front().renderer;
    // The last picture on this thread may have been drawn by a renderer of another kind, whose
    // context would still be current.
    renderer.context().makeCurrent();
    return renderer;
}

// The picture of a prepared model, as kv248-snapshot (with a background)
// or kv248-thumbnailer (without) draws it; `name` stands for the model in
// the reason. Empty, with the reason in `error`, when nothing could be drawn.
kv248::Picture drawModel(kv248::PreparedModel prepared, kv248::ModelFormat format, const std::string& name,
                         PictureRequest request, std::string& error)
{
    // This comes before the scene is made, so that the context is current for any GL work the
    // scene does. The scene is a local declared later, so it is also destroyed while that context
    // is current.
    kv248::OffscreenRenderer& renderer = rendererFor(request);
    if (!renderer.valid()) {
        error = "no headless GL context: " + renderer.error();
        return {};
    }
    // The request is this function's own copy, so the caller's view keeps its colour. Without a
    // background the renderer was chosen with alpha instead.
    if (request.background)
        request.view.background.set((*request.background)[0], (*request.background)[1], (*request.background)[2]);
    // The node takes over the model's data, and `prepared` must not be read after this line. The
    // format is needed because the up axis is settled from it together with the view's setting.
    kv248::ModelScene scene(std::make_unique<kv248::ModelNode>(std::move(prepared)), request.view.upFor(format));
    scene.show(request.view.display);
    kv248::Picture picture = renderer.render(scene, request.view);
    // A picture of nothing but background counts as a failure. The callers tell success from
    // failure only by whether the picture is empty, so each empty return sets `error` first.
    if (!kv248::OffscreenRenderer::showsSomething(picture)) {
        error = name + ": nothing to show (no face of the model covers a pixel)";
        return {};
    }
    return picture;
}

// The picture as a height × width × 4 array, top row first, owning its bytes.
py::array arrayOf(const kv248::Picture& picture)
{
    // Widened before multiplying, so that the byte counts are not computed in int.
    const std::size_t width = std::size_t(picture.width);
    const std::size_t height = std::size_t(picture.height);
    const std::size_t channels = std::size_t(picture.channels);
    // Opaque where the picture has no alpha of its own.
    auto* rgba = channels == 4 ? new std::vector<std::uint8_t>(width * height * 4)
                               : new std::vector<std::uint8_t>(width * height * 4, 255);
    for (std::size_t row = 0; row < height; ++row) {
        // Picture keeps its bottom row first, so the rows are turned over. For 2 × 3 pixels of 3
        // channels, row 0 is read from byte (3 - 1 - 0) × 2 × 3 = 12, the last row stored.
        const std::uint8_t* from = picture.bytes.data() + (height - 1 - row) * width * channels;
        std::uint8_t* to = rgba->data() + row * width * 4;
        if (channels == 4) {
            std::memcpy(to, from, width * 4);
            continue;
        }
        // Three bytes go into each group of four: pixel 1 moves from bytes 3 to 5 into bytes 4 to
        // 6, and byte 7 keeps the 255 it was filled with.
        for (std::size_t x = 0; x < width; ++x)
            std::memcpy(to + x * 4, from + x * channels, 3);
    }
    // The capsule owns the vector and becomes the array's base, so the bytes are freed when the
    // last array that uses them goes. Unlike the arrays of viewOf, this one stays writable, as it
    // shares its bytes with no model.
    py::capsule owner(rgba, [](void* bytes) { delete static_cast<std::vector<std::uint8_t>*>(bytes); });
    return py::array_t<std::uint8_t>({py::ssize_t(height), py::ssize_t(width), py::ssize_t(4)}, rgba->data(), owner);
}

// Shared by both render functions so that they read their arguments alike. Nothing is checked
// here, and the background only reaches the view in drawModel.
PictureRequest requestOf(int width, int height, double azimuth, double elevation, double viewAngle,
                         const std::string& up, std::optional<std::array<float, 3>> background, int samples)
{
    PictureRequest request;
    request.width = width;
    request.height = height;
    request.view.azimuth = azimuth;
    request.view.elevation = elevation;
    request.view.viewAngle = viewAngle;
    request.view.up = up;
    request.view.samples = samples;
    request.background = background;
    return request;
}

py::array renderModel(const ModelHandle& model, int width, int height, double azimuth,
                      double elevation, double viewAngle, const std::string& up,
                      std::optional<std::array<float, 3>> background, int samples)
{
    const PictureRequest request = requestOf(width, height, azimuth, elevation, viewAngle, up, background, samples);
    kv248::Picture picture;
    std::string error;
    {
        py::gil_scoped_release released;
        // `prepared` is copied into the by-value parameter, which drawModel then moves from. The
        // model stays whole for the arrays that view it and for its next picture.
        picture = drawModel(model->read.prepared, model->read.format, model->path, request, error);
    }
    if (picture.empty())
        throw Failure(error);
    // Building the array needs the GIL, which the end of the block above has taken back.
    return arrayOf(picture);
}

py::array renderPath(const std::string& path, const std::vector<std::string>& mapFolders, int width, int height,
                     double azimuth, double elevation, double viewAngle, const std::string& up,
                     std::optional<std::array<float, 3>> background, int samples)
{
    const PictureRequest request = requestOf(width, height, azimuth, elevation, viewAngle, up, background, samples);
    kv248::Picture picture;
    std::string error;
    {
        py::gil_scoped_release released;
        // Local to this block, so no Python object ever refers to it: its data can be moved into
        // the drawing rather than copied, and it is freed before the GIL is taken back.
        kv248::ReadModel model;
        if (kv248::readModel(path, mapFolders, model, error))
            picture = drawModel(std::move(model.prepared), model.format, path, request, error);
    }
    // One test covers both steps: a failed read leaves the picture empty with the reader's reason,
    // a failed drawing with drawModel's.
    if (picture.empty())
        throw Failure(error);
    return arrayOf(picture);
}

std::vector<std::string> convertModel(const std::string& path, const std::string& output,
                                      const std::vector<std::string>& mapFolders, const std::string& generator)
{
    std::vector<std::string> warnings;
    std::string error;
    bool done = false;
    {
        py::gil_scoped_release released;
        kv248::ReadModel model;
        kv248::GltfForm form = kv248::GltfForm::binary;
        // Each branch runs only if those before it passed, and a failing one leaves `done` false
        // with the reason in `error`. The output's name comes first, so a wrong ending costs no
        // read. The empty statement is deliberate: readModel has already written its reason. The
        // format can be tested only after the read that finds it.
        if (!kv248::GltfWriter::formOf(output, form))
            error = "bad arguments: " + output + ": the output must end in .glb or .gltf";
        else if (!kv248::readModel(path, mapFolders, model, error, "convert"))
            ;
        else if (model.format == kv248::ModelFormat::gltf)
            // glTF files are what this writes: one read as such is not converted.
            error = path + ": a glTF file; only 3DS files are read here";
        else {
            // The model's own warnings come first, then the writer's. They are returned only when
            // the file was written.
            warnings = model.prepared.warnings;
            kv248::GltfWriter writer;
            writer.form = form;
            writer.generator = generator;
            done = writer.write(model.prepared, output, error);
            warnings.insert(warnings.end(), writer.warnings.begin(), writer.warnings.end());
        }
    }
    if (!done)
        throw Failure(error);
    return warnings;
}

// Writes a height × width × 3 or 4 picture, top row first, as a PNG that
// appears whole or not at all (Picture::savePng).
void savePng(py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast> pixels, const std::string& path)
{
    // The number of dimensions is tested first, as shape(2) is an error on an array with fewer
    // than three. Empty pictures are refused too.
    if (pixels.ndim() != 3 || (pixels.shape(2) != 3 && pixels.shape(2) != 4) || pixels.shape(0) < 1
        || pixels.shape(1) < 1)
        throw py::value_error("picture: want a height x width x 3 or 4 array of uint8");
    const std::size_t height = std::size_t(pixels.shape(0));
    const std::size_t width = std::size_t(pixels.shape(1));
    const std::size_t channels = std::size_t(pixels.shape(2));
    kv248::Picture picture{int(width), int(height), int(channels)};
    // c_style guarantees rows packed without gaps, converting the array if need be, so whole rows
    // can be copied by a fixed stride. `pixels` is held by value and keeps this memory alive while
    // the GIL is released.
    const std::uint8_t* rows = pixels.data();
    std::string error;
    bool saved = false;
    {
        py::gil_scoped_release released;
        const std::size_t stride = width * channels;
        // Turns the rows over into Picture's order, the reverse of arrayOf: of 3 rows, row 0 lands
        // at 2 × stride.
        for (std::size_t row = 0; row < height; ++row)
            std::memcpy(picture.bytes.data() + (height - 1 - row) * stride, rows + row * stride, stride);
        saved = picture.savePng(path, error);
    }
    if (!saved)
        throw Failure("cannot write " + path + ": " + error);
}

} // namespace

// The name must match the extension module's file name, as Python looks for an init function named
// after it.
PYBIND11_MODULE(_kv248, module)
{
    module.doc() = "The compiled part of kv248: see the kv248 package.";
    // From here on a Failure thrown by any bound function reaches Python as this exception, with
    // its text as the message.
    py::register_exception<Failure>(module, "Error");

    using Mesh = MeshPart;
    // No constructor is bound, so Python gets a Mesh only through a model's `meshes`.
    py::class_<Mesh>(module, "Mesh", "One object of a model, its vertices split where faces do not share them.")
        .def_property_readonly("name", [](const Mesh& part) { return part.mesh().name; })
        .def_property_readonly("positions",
                               [](const Mesh& part) { return viewOf(part.mesh().positions, 3, part.model); })
        .def_property_readonly("normals", [](const Mesh& part) { return viewOf(part.mesh().normals, 3, part.model); })
        .def_property_readonly("texcoords",
                               [](const Mesh& part) { return viewOf(part.mesh().texCoords, 2, part.model); })
        .def_property_readonly("indices", [](const Mesh& part) { return viewOf(part.mesh().indices, 3, part.model); })
        .def_property_readonly("primitives",
                               [](const Mesh& part) {
                                   // A new list of (material, firstIndex, indexCount) tuples on
                                   // each access; changing it leaves the model as it was.
                                   py::list primitives;
                                   for (const auto& primitive : part.mesh().primitives)
                                       primitives.append(py::make_tuple(primitive.material, primitive.firstIndex,
                                                                        primitive.indexCount));
                                   return primitives;
                               })
        .def_property_readonly("mirrored", [](const Mesh& part) { return part.mesh().mirrored; })
        .def("__repr__", [](const Mesh& part) {
            // Three indices make a triangle, so 36 are shown as 12 triangles.
            return "<kv248.Mesh '" + part.mesh().name + "': " + std::to_string(part.mesh().vertexCount())
                   + " vertices, " + std::to_string(part.mesh().indices.size() / 3) + " triangles>";
        });

    using Material = MaterialPart;
    py::class_<Material>(module, "Material", "One material of a model, as it is drawn.")
        .def_property_readonly("name", [](const Material& part) { return part.material().name; })
        .def_property_readonly("diffuse",
                               [](const Material& part) {
                                   // Copied into a tuple, unlike the mesh arrays, so it does not
                                   // depend on the model's memory.
                                   const auto& diffuse = part.material().diffuse;
                                   return py::make_tuple(diffuse[0], diffuse[1], diffuse[2]);
                               })
        .def_property_readonly("opacity", [](const Material& part) { return part.material().opacity; })
        .def_property_readonly("two_sided", [](const Material& part) { return part.material().twoSided; })
        .def_property_readonly("map",
                               [](const Material& part) -> py::object {
                                   // A material without a map file gives None rather than an empty
                                   // string. Both arms are spelled as py::object because the
                                   // conditional needs one common type.
                                   const std::string& name = part.material().map.fileName;
                                   return name.empty() ? py::object(py::none()) : py::object(py::str(name));
                               })
        .def("__repr__", [](const Material& part) { return "<kv248.Material '" + part.material().name + "'>"; });

    // With a shared pointer as holder, the object readModel returns is wrapped without a copy, and
    // render_model receives a pointer to the same one.
    py::class_<LoadedModel, ModelHandle>(module, "Model", "A model read by kv248.read.")
        .def_property_readonly("meshes",
                               [](py::object self) {
                                   // The getter takes the Python object rather than a
                                   // LoadedModel&, since each part must hold a reference to it. An
                                   // array taken from a mesh thus stays valid after both the mesh
                                   // and the caller's model variable are gone.
                                   py::list meshes;
                                   const std::size_t count = self.cast<LoadedModel&>().read.prepared.meshes.size();
                                   // The inner braces fill the Part base with the model and the
                                   // index. The list is new on each access, but its parts refer to
                                   // the same model.
                                   for (std::size_t i = 0; i < count; ++i)
                                       meshes.append(Mesh{{self, i}});
                                   return meshes;
                               })
        .def_property_readonly("materials",
                               [](py::object self) {
                                   py::list materials;
                                   const std::size_t count = self.cast<LoadedModel&>().read.prepared.materials.size();
                                   for (std::size_t i = 0; i < count; ++i)
                                       materials.append(Material{{self, i}});
                                   return materials;
                               })
        .def_property_readonly("bounds",
                               [](const LoadedModel& model) -> py::object {
                                   // Empty bounds have no corners to give, so the result is None;
                                   // otherwise it is the low corner followed by the high one, each
                                   // as (x, y, z).
                                   const kv248::Bounds bounds = model.read.prepared.bounds();
                                   if (bounds.empty())
                                       return py::none();
                                   const kv248::Vec3 low = bounds.min();
                                   const kv248::Vec3 high = bounds.max();
                                   return py::make_tuple(py::make_tuple(low.x(), low.y(), low.z()),
                                                         py::make_tuple(high.x(), high.y(), high.z()));
                               })
        .def_property_readonly("triangle_count",
                               [](const LoadedModel& model) { return model.read.prepared.triangleCount(); })
        .def_property_readonly("warnings", [](const LoadedModel& model) { return model.read.summary.warnings; })
        .def_property_readonly("path", [](const LoadedModel& model) { return model.path; })
        .def_property_readonly("format", [](const LoadedModel& model) {
            // Any format other than glTF is reported as 3ds, so a new ModelFormat value needs a
            // case here.
            return model.read.format == kv248::ModelFormat::gltf ? "gltf" : "3ds";
        });

    // None of these functions has default values: the caller must pass every argument, and the
    // names given here are the keywords it may use.
    module.def("read", &readModel, py::arg("path"), py::arg("map_folders"));
    module.def("render_model", &renderModel, py::arg("model"), py::arg("width"), py::arg("height"),
               py::arg("azimuth"), py::arg("elevation"), py::arg("view_angle"), py::arg("up"),
               py::arg("background"), py::arg("samples"));
    module.def("render_path", &renderPath, py::arg("path"), py::arg("map_folders"), py::arg("width"),
               py::arg("height"), py::arg("azimuth"), py::arg("elevation"), py::arg("view_angle"), py::arg("up"),
               py::arg("background"), py::arg("samples"));
    module.def("convert", &convertModel, py::arg("path"), py::arg("output"), py::arg("map_folders"),
               py::arg("generator"));
    module.def("save_png", &savePng, py::arg("picture"), py::arg("path"));
    module.def("reads_gltf", &kv248::readsGltf);
}
