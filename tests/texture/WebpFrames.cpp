/*
 * Turns WebP bytes into upright-agnostic pictures a test can compare: libwebp composes each frame
 * on its full canvas, and the rows are copied out in reverse order. The file variant reads
 * everything into memory and hands it to the byte decoder, so both fail through the same result
 * and reason string. Dropping alpha is a separate step on a decoded frame.
 */
#include "WebpFrames.h"

#include <webp/demux.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace kv248::test {

bool decodeWebp(const std::vector<std::uint8_t>& bytes, DecodedWebp& decoded, std::string& why)
{
    // Clears an earlier result, since frames and durations are appended below. A failure midway
    // leaves the frames decoded so far.
    decoded = DecodedWebp();
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        why = "libwebp's demux version differs";
        return false;
    }
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    // Only points at the caller's bytes, which must outlive the decoder.
    WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (!decoder) {
        why = "WebPAnimDecoderNew refuses the bytes";
        return false;
    }
    WebPAnimInfo info;
    bool ok = WebPAnimDecoderGetInfo(decoder, &info) != 0;
    if (ok) {
        decoded.width = int(info.canvas_width);
        decoded.height = int(info.canvas_height);
        decoded.loops = info.loop_count;
    }
    int before = 0;
    const std::size_t row = std::size_t(decoded.width) * 4;
    while (ok && WebPAnimDecoderHasMoreFrames(decoder)) {
        std::uint8_t* canvas = nullptr;
        int end = 0;
        if (!WebPAnimDecoderGetNext(decoder, &canvas, &end)) {
            ok = false;
            break;
        }
        // The decoder's canvas runs top row first; a Picture bottom row first.
        Picture frame(decoded.width, decoded.height, 4);
        // With height 3, canvas row 0 lands in picture row 2. The copy is needed because the
        // decoder owns the canvas and reuses it.
        for (int y = 0; y < decoded.height; ++y)
            std::memcpy(frame.bytes.data() + std::size_t(decoded.height - 1 - y) * row, canvas + std::size_t(y) * row,
                        row);
        decoded.frames.push_back(std::move(frame));
        // libwebp gives the time a frame ends, counted from the start: ends of 100 and 250 become
        // durations 100 and 150.
        decoded.durations.push_back(end - before);
        before = end;
    }
    WebPAnimDecoderDelete(decoder);
    if (!ok)
        why = "libwebp cannot decode a frame";
    return ok;
}

bool decodeWebpFile(const std::string& path, DecodedWebp& decoded, std::string& why)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot open " + path;
        return false;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return decodeWebp(bytes, decoded, why);
}

Picture rgbOf(const Picture& rgba)
{
    Picture rgb(rgba.width, rgba.height, 3);
    const std::size_t pixels = std::size_t(rgba.width) * std::size_t(rgba.height);
    // Unless the input has four channels nothing is copied, and the result stays as constructed.
    for (std::size_t p = 0; p < pixels && rgba.channels == 4; ++p)
        std::memcpy(&rgb.bytes[p * 3], &rgba.bytes[p * 4], 3);
    return rgb;
}

} // namespace kv248::test
