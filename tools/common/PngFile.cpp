/*
 * Copies GL's colour buffer into memory and writes it as a PNG, to an open stream or through an
 * OutputFile. The rows stay bottom first from readFramebuffer on, and are turned over only while
 * writePng encodes them. Both saving functions open, write and then commit, so a picture that
 * failed to encode is never committed.
 */
#include "PngFile.h"

#include <GL/gl.h>
#include <png.h>

#include <cerrno>
#include <cstring>

#include "OutputFile.h"

namespace kv248::tools {

Pixels readFramebuffer(int width, int height, int channels)
{
    Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.channels = channels;
    // Each factor is widened before multiplying, so the product is not formed in int.
    pixels.bytes.resize(std::size_t(width) * std::size_t(height) * std::size_t(channels));
    GLint previousAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
    // GL's default alignment of 4 pads rows: five RGB pixels are 15 bytes but would take 16, and
    // the read would run past the end of the buffer. The caller's setting is put back afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, channels == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, pixels.bytes.data());
    glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
    return pixels;
}

bool writePng(std::FILE* file, const Pixels& pixels, std::string& error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(pixels.width);
    image.height = png_uint_32(pixels.height);
    image.format = pixels.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // A negative stride hands libpng the rows from the last one up.
    const png_int_32 stride = -png_int_32(pixels.channels * pixels.width);
    if (!png_image_write_to_stdio(&image, file, 0, pixels.bytes.data(), stride, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

bool savePng(const std::string& path, const Pixels& pixels, std::string& error)
{
    OutputFile out;
    return out.open(path, error) && writePng(out.stream(), pixels, error) && out.commit(error);
}

bool saveNewPng(const std::string& directory, const std::string& stem, const Pixels& pixels, std::string& path,
                std::string& error)
{
    // The picture is written once; only the name it is moved to changes.
    OutputFile out;
    const std::string base = (directory.empty() ? std::string(".") : directory) + "/" + stem;
    if (!out.open(base + ".png", error) || !writePng(out.stream(), pixels, error))
        return false;
    for (int n = 1; n <= 100000; ++n) {
        path = n == 1 ? base + ".png" : base + "-" + std::to_string(n) + ".png";
        if (out.commitAsNew(path, error))
            return true;
        // Only a taken name is worth another number; another failure would meet the next name as
        // well. The reason comes as text, so it is compared as text. After a failure `path` holds
        // the last name tried.
        if (error != std::strerror(EEXIST))
            return false;
    }
    error = "no free name for " + base + ".png";
    return false;
}

} // namespace kv248::tools
