// Writing a rendered picture as PNG: Picture::writePng, which writes through
// its own stream callback so that a failed write keeps the system's reason,
// beside libpng's simplified writer (png_image_write_to_stdio) on the same
// pixels, both into /dev/null. Pictures of 512 and 2048 pixels a side, half
// smooth gradients (as a rendering is) and half noise.
#include <benchmark/benchmark.h>

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "kv248/texture/Picture.h"

namespace {

kv248::Picture renderedLike(int size)
{
    kv248::Picture picture(size, size, 3);
    std::uint32_t x = 2463534242u;
    for (int y = 0; y < size; ++y)
        for (int column = 0; column < size; ++column) {
            std::uint8_t* pixel = picture.bytes.data() + (std::size_t(y) * std::size_t(size) + std::size_t(column)) * 3;
            if (column < size / 2) {
                pixel[0] = std::uint8_t(column * 255 / size);
                pixel[1] = std::uint8_t(y * 255 / size);
                pixel[2] = 128;
            } else {
                for (int c = 0; c < 3; ++c) {
                    x ^= x << 13;
                    x ^= x >> 17;
                    x ^= x << 5;
                    pixel[c] = std::uint8_t(x);
                }
            }
        }
    return picture;
}

void pictureWritePng(benchmark::State& state)
{
    const kv248::Picture picture = renderedLike(int(state.range(0)));
    std::FILE* sink = std::fopen("/dev/null", "wb");
    for (auto _ : state) {
        std::string error;
        if (!picture.writePng(sink, error))
            state.SkipWithError(error.c_str());
    }
    std::fclose(sink);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(picture.bytes.size()));
}
BENCHMARK(pictureWritePng)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

void libpngSimplifiedWrite(benchmark::State& state)
{
    const kv248::Picture picture = renderedLike(int(state.range(0)));
    std::FILE* sink = std::fopen("/dev/null", "wb");
    for (auto _ : state) {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = png_uint_32(picture.width);
        image.height = png_uint_32(picture.height);
        image.format = PNG_FORMAT_RGB;
        if (!png_image_write_to_stdio(&image, sink, 0, picture.bytes.data(), -png_int_32(3 * picture.width),
                                      nullptr))
            state.SkipWithError(image.message);
        png_image_free(&image);
    }
    std::fclose(sink);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(picture.bytes.size()));
}
BENCHMARK(libpngSimplifiedWrite)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
