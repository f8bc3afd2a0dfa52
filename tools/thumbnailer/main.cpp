// kv248-thumbnailer -s SIZE INPUT OUTPUT: a 3DS or glTF model as a PNG thumbnail
// with a transparent background (or the one --bg-color asks for), as file
// managers call thumbnailers.

#include <string>

#include "ModelPicture.h"
#include "ToolCli.h"
#include "kv248/view/OffscreenRenderer.h"

int main(int argc, char** argv)
{
    using namespace kv248;
    using namespace kv248::tools;
    constexpr const char* program = "kv248-thumbnailer";
    ToolCli cli(program,
                "Writes a thumbnail of a 3DS or glTF model: a square PNG of SIZE pixels a side, the model framed, lit "
                "and seen from a little above, on a transparent background (opaque when --bg-color gives one). "
                "File managers call it through kv248.thumbnailer.");
    CLI::App& app = cli.app();
    int size = 256;
    std::string input;
    std::string output;
    app.add_option("-s,--size", size, "The side of the thumbnail in pixels, 1 to 4096 (default 256)")
        ->check(finiteNumber())
        ->check(CLI::Range(1, 4096));
    app.add_option("input", input, "The model: a 3DS file, or a glTF file (.glb, .gltf)")->required()->check(nonEmpty());
    app.add_option("output", output, "The PNG to write")->required()->check(nonEmpty());
    ViewOptions view;
    // Turned a little, so that a box shows two sides and its top.
    view.azimuth = 30.0;
    addViewOptions(app, view);
    // A thumbnail's own background is none at all.
    app.get_option("--bg-color")->description("The background, R,G,B each 0 to 1 (default transparent)");
    const int parsed = cli.parse(argc, argv);
    if (parsed >= 0)
        return parsed;
    if (std::string problem; !view.checkView(problem)) {
        cli.report("bad arguments: " + problem);
        return exitBadInput;
    }

    // With alpha the background is transparent; a background asked for is the picture's own.
    const bool transparent = app.get_option("--bg-color")->count() == 0;
    OffscreenRenderer renderer(size, size, transparent, view.samples);
    if (!renderer.valid()) {
        cli.report("no headless GL context: " + renderer.error());
        return exitFailed;
    }
    Picture picture;
    std::string error;
    const int code = pictureOfModel(program, input, view, renderer, picture, error);
    if (code != exitDone) {
        cli.report(error);
        return code;
    }
    if (!picture.savePng(output, error)) {
        cli.report("cannot write " + output + ": " + error);
        return exitFailed;
    }
    return exitDone;
}
