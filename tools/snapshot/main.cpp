// kv248-snapshot: the demonstration scene, or one 3DS model framed as
// kv248-view shows it, rendered without a display after a number of turning
// frames, written as a PNG.
//
// usage: kv248-snapshot [--model MODEL.3ds] [--size WxH] [--frames N] -o OUT.png
//   --size    picture size, 1 to 4096 pixels each way (default 256x256)
//   --frames  frames drawn, turning 1 degree each from 0 (default 30; the
//             picture is the last one, turned N - 1 degrees)
//
// Exit codes: 0 written; 1 no headless GL context, or the picture cannot be
// written; 2 bad arguments, or a model that cannot be opened or shows nothing.

#include <GL/gl.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DemoScene.h"
#include "Frame.h"
#include "HeadlessGL.h"
#include "ModelFile.h"
#include "ModelScene.h"
#include "OutputFile.h"

namespace {

constexpr const char* program = "kv248-snapshot";
constexpr const char* usage = "usage: kv248-snapshot [--model MODEL.3ds] [--size WxH] [--frames N] -o OUT.png";
constexpr long maxSide = 4096;
constexpr long maxFrames = 1000000;

struct Options {
    std::string model;
    std::string output;
    int width = 256;
    int height = 256;
    long frames = 30;
};

// A whole decimal number from 1 to max, digits only.
bool parseCount(const std::string& text, long max, long& value)
{
    if (text.empty() || text.size() > 9)
        return false;
    long result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    if (result < 1 || result > max)
        return false;
    value = result;
    return true;
}

bool parseSize(const std::string& text, Options& options)
{
    const std::size_t x = text.find('x');
    long width = 0;
    long height = 0;
    if (x == std::string::npos || !parseCount(text.substr(0, x), maxSide, width)
        || !parseCount(text.substr(x + 1), maxSide, height))
        return false;
    options.width = int(width);
    options.height = int(height);
    return true;
}

// Fills options from the arguments; on a mistake, says what it was.
bool parseArguments(int argc, char** argv, Options& options, std::string& mistake)
{
    bool haveModel = false;
    bool haveSize = false;
    bool haveFrames = false;
    bool haveOutput = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool takesValue = option == "--model" || option == "--size" || option == "--frames"
                                || option == "-o" || option == "--output";
        if (!takesValue) {
            mistake = option.size() > 0 && option[0] == '-' ? "unknown option " + option
                                                            : "unexpected argument " + option;
            return false;
        }
        if (i + 1 >= argc) {
            mistake = option + " needs a value";
            return false;
        }
        const std::string value = argv[++i];
        bool* seen = option == "--model" ? &haveModel
                     : option == "--size" ? &haveSize
                     : option == "--frames" ? &haveFrames
                                            : &haveOutput;
        if (*seen) {
            mistake = option + " given twice";
            return false;
        }
        *seen = true;
        if (option == "--model") {
            if (value.empty()) {
                mistake = "empty model name";
                return false;
            }
            options.model = value;
        } else if (option == "--size") {
            if (!parseSize(value, options)) {
                mistake = "bad size " + value + " (want WxH, each 1 to " + std::to_string(maxSide) + ")";
                return false;
            }
        } else if (option == "--frames") {
            if (!parseCount(value, maxFrames, options.frames)) {
                mistake = "bad frame count " + value + " (want 1 to " + std::to_string(maxFrames) + ")";
                return false;
            }
        } else {
            if (value.empty()) {
                mistake = "empty output name";
                return false;
            }
            options.output = value;
        }
    }
    if (!haveOutput) {
        mistake = "no output file (-o OUT.png)";
        return false;
    }
    return true;
}

// Writes the colour buffer (rows bottom first, as GL reads them) as an 8-bit
// RGB PNG; false with the reason in error.
bool writePng(std::FILE* file, int width, int height, const std::vector<std::uint8_t>& rgb, std::string& error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    // A negative stride hands libpng the rows from the last one up.
    const png_int_32 stride = -png_int_32(3 * width);
    const int written = png_image_write_to_stdio(&image, file, 0, rgb.data(), stride, nullptr);
    if (!written) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace kv248;
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::printf("%s\n", usage);
        return 0;
    }
    Options options;
    std::string mistake;
    if (!parseArguments(argc, argv, options, mistake)) {
        std::fprintf(stderr, "%s: %s\n%s\n", program, mistake.c_str(), usage);
        return 2;
    }
    std::string error;
    if (!options.model.empty() && !tools::checkModelPath(options.model, error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return 2;
    }

    HeadlessGLContext context(options.width, options.height);
    if (!context.valid()) {
        std::fprintf(stderr, "%s: no headless GL context: %s\n", program, context.error().c_str());
        return 1;
    }
    if (options.model.empty()) {
        app::initGL();
    } else {
        if (!tools::initModelGL(options.model, error)) {
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
            return 2;
        }
    }

    // Opened before drawing so that a long run does not end in a path that
    // cannot be written; what was at the path stays until the picture is whole.
    tools::OutputFile out;
    if (!out.open(options.output, error)) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", program, options.output.c_str(), error.c_str());
        return 1;
    }

    glViewport(0, 0, options.width, options.height);
    float angle = 0.0f;
    for (long frame = 0; frame < options.frames; ++frame) {
        app::drawGLScene(angle);
        angle = app::nextAngle(angle);
    }
    glFinish();
    const std::vector<std::uint8_t> rgb = context.readPixelsRGB();

    if (!writePng(out.stream(), options.width, options.height, rgb, error) || !out.commit(error)) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", program, options.output.c_str(), error.c_str());
        return 1;
    }
    return 0;
}
