/*
 * Turns image bytes into tightly packed pixels with the bottom row first, and turns such pixels
 * into PNG files or a comparison. The reads clear the picture, wrap their input in a byte source
 * and meet in decode, which picks a reader by signature and copies its rows through takeRows. The
 * budgeted reads pass what is left as the decoder's limit and charge the bytes only after a
 * successful load. savePng and saveNewPng hand an OutputFile's stream to writePng and commit only
 * once it has succeeded. writePng has one body per build; both send the rows last to first and
 * keep the system's error in a sink.
 */
#include "kv248/texture/Picture.h"

#include <GL/gl.h>
#ifdef KV248_MAPS_BY_STB
#include <stb/stb_image_write.h>
#else
#include <png.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kv248/model/LoadBudget.h"
#include "kv248/platform/FileOpen.h"
#include "kv248/platform/OutputFile.h"
#include "kv248/platform/PathNames.h"
#include "kv248/texture/ImageFileReader.h"
#include "kv248/texture/PixelReaders.h"
#include "kv248/texture/SgiReader.h"

namespace kv248 {

namespace {

constexpr const char* notAnImage = "not an image this toolkit reads";
// Shared by decode and charge, so a refusal reads the same whether the limit or the budget made
// it.
constexpr const char* overAllowance = "larger than the model's allowance for maps";

// `height` rows of `width` × `channels` bytes, `stride` apart, into the
// picture bottom row first.
void takeRows(Picture& picture, const unsigned char* rows, int width, int height, int channels, std::size_t stride,
              bool topFirst)
{
    picture = Picture(width, height, channels);
    const std::size_t row = std::size_t(width) * std::size_t(channels);
    for (int y = 0; y < height; ++y) {
        // With three rows stored from the top, y = 0 takes source row 2 and y = 2 takes row 0.
        const int from = topFirst ? height - 1 - y : y;
        // Only `row` bytes are copied while the source advances by `stride`, so padding at the end
        // of a source row never reaches the picture.
        std::memcpy(&picture.bytes[std::size_t(y) * row], rows + std::size_t(from) * stride, row);
    }
}

// Which reader is told by the signature, as a map's name can lie; a TGA has
// none, so its name tells.
// A picture larger than `limit` bytes is refused from its header.
bool decode(detail::ByteSource& source, const std::string& name, Picture& picture, std::string* why,
            std::uint64_t limit = detail::noPictureLimit)
{
    // 18 bytes are the length of a TGA header, whose last byte, the descriptor, is needed further
    // down; the signatures need at most 8. A shorter file leaves zeros, and the checks on `got`
    // keep those from counting as data.
    unsigned char start[18] = {};
    const std::size_t got = source.readAt(0, start, sizeof start);
    const auto starts = [&](const char* signature, std::size_t length) {
        return got >= length && std::memcmp(start, signature, length) == 0;
    };
    bool loaded = false;
    bool overLimit = false;
    const bool sgi = got >= 2 && std::memcmp(start, detail::sgiMagic, 2) == 0;
    // Signatures come before the extension, so a PNG named .tga is still decoded as a PNG. "GIF8"
    // covers both GIF87a and GIF89a.
    if (sgi || starts("\x89PNG\r\n\x1a\n", 8) || starts("\xff\xd8\xff", 3) || starts("GIF8", 4)) {
        const detail::ImagePixels image = sgi ? detail::readSgi(source, limit) : detail::readImageFile(source, limit);
        overLimit = image.overLimit;
        if (image.loaded) {
            takeRows(picture, image.pixels.get(), image.width, image.height, image.channels,
                     std::size_t(image.width) * std::size_t(image.channels), false);
            loaded = true;
        }
    } else if (starts("BM", 2)) {
        const detail::BmpPixels bmp = detail::readBmp(source, limit);
        overLimit = bmp.outcome == detail::BmpPixels::overLimit;
        if (bmp.outcome == detail::BmpPixels::loaded) {
            // BMP pads each row to a multiple of four bytes: at width 5 a row has 15 bytes of
            // pixels but a stride of 16, so the stride can't be taken as width × 3.
            takeRows(picture, bmp.pixels.get(), bmp.width, bmp.height, 3,
                     std::size_t(detail::bmpRowStride(std::uint64_t(bmp.width))), false);
            loaded = true;
        }
    } else if (hasExtension(name, ".tga")) {
        const detail::TgaPixels tga = detail::readTga(source, limit);
        overLimit = tga.overLimit;
        if (tga.loaded) {
            // Bit 5 of the descriptor: the rows are stored from the top.
            const bool topFirst = got > 17 && (start[17] & 0x20) != 0;
            takeRows(picture, tga.pixels.get(), tga.width, tga.height, tga.bytesPerPixel,
                     std::size_t(tga.width) * std::size_t(tga.bytesPerPixel), topFirst);
            loaded = true;
        }
    }
    // `why` is written only on failure, and the limit is named only if the reader reported it;
    // every other cause, an unknown signature included, gives the general reason.
    if (!loaded) {
        picture = Picture();
        if (why)
            *why = overLimit ? overAllowance : notAnImage;
    }
    return loaded;
}

} // namespace

// A size of zero or less counts as 0 bytes, though the fields keep the value given. Each factor is
// widened before multiplying: 40000 × 40000 × 3 is 4.8 billion, beyond a 32-bit int.
Picture::Picture(int width, int height, int channels)
    : width(width), height(height), channels(channels),
      bytes(std::size_t(width > 0 ? width : 0) * std::size_t(height > 0 ? height : 0)
            * std::size_t(channels > 0 ? channels : 0))
{
}

bool Picture::read(const std::string& path, std::string* why)
{
    *this = Picture();
    std::FILE* file = openRegularFile(path, why);
    if (!file)
        return false;
    detail::FileSource source(file);
    const bool loaded = decode(source, path, *this, why);
    // The source reads from this stream, so it is closed only after decode has returned, whether
    // or not that succeeded.
    std::fclose(file);
    return loaded;
}

// The rows are copied into the picture, so `data` need only stay valid during the call.
bool Picture::read(const unsigned char* data, std::size_t size, const std::string& name, std::string* why)
{
    *this = Picture();
    detail::MemorySource source(data, size);
    return decode(source, name, *this, why);
}

namespace {

// The decoders were held to what is left, so the charge fits; it is still
// checked, as the picture's bytes are what the budget counts.
bool charge(Picture& picture, LoadBudget& budget, std::string* why)
{
    // Charges the picture's actual byte count; if the budget declines, the decoded picture is
    // dropped so that a false result always comes with an empty one.
    if (budget.takePictureBytes(picture.bytes.size()))
        return true;
    picture = Picture();
    if (why)
        *why = overAllowance;
    return false;
}

} // namespace

bool Picture::read(const std::string& path, LoadBudget& budget, std::string* why)
{
    *this = Picture();
    std::FILE* file = openRegularFile(path, why);
    if (!file)
        return false;
    detail::FileSource source(file);
    const bool loaded = decode(source, path, *this, why, budget.pictureBytesLeft());
    std::fclose(file);
    // The charge is skipped after a failed decode, which keeps decode's reason in `why` and takes
    // nothing from the budget.
    return loaded && charge(*this, budget, why);
}

bool Picture::read(const unsigned char* data, std::size_t size, const std::string& name, LoadBudget& budget,
                   std::string* why)
{
    *this = Picture();
    detail::MemorySource source(data, size);
    return decode(source, name, *this, why, budget.pictureBytesLeft()) && charge(*this, budget, why);
}

Picture Picture::fromFramebuffer(int width, int height, int channels)
{
    Picture picture(width, height, channels);
    GLint previousAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
    // The buffer has no room for row padding. Under the default alignment of 4, three RGB rows of
    // 5 pixels would span 16 + 16 + 15 = 47 bytes, while the picture holds 45. `channels` has to
    // be 3 or 4, as any value but 4 is read as RGB.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, channels == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, picture.bytes.data());
    glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
    return picture;
}

#ifdef KV248_MAPS_BY_STB
// The web build has no libpng: stb_image_write makes the PNG.
namespace {
/// The stream the PNG goes to, and the system's reason for the first write that failed.
struct PngSink {
    std::FILE* stream = nullptr;
    int failure = 0;
};

void writeToStream(void* context, void* data, int size)
{
    PngSink& sink = *static_cast<PngSink*>(context);
    errno = 0;
    // After a failure later data is dropped, so the first error is the one kept. errno is cleared
    // beforehand because a short write need not set it; EIO then stands in.
    if (sink.failure == 0 && std::fwrite(data, 1, std::size_t(size), sink.stream) != std::size_t(size))
        sink.failure = errno != 0 ? errno : EIO;
}
} // namespace

bool Picture::writePng(std::FILE* stream, std::string& error) const
{
    // A negative stride hands the writer the rows from the last one up.
    const int stride = channels * width;
    // For a 4 × 3 RGB picture the stride is 12: the writer starts at byte 24 and steps back to 12,
    // then 0. The height check keeps an empty picture from wrapping the unsigned offset.
    const unsigned char* lastRow = bytes.data() + std::size_t(stride) * std::size_t(height > 0 ? height - 1 : 0);
    PngSink sink;
    sink.stream = stream;
    const bool encoded = stbi_write_png_to_func(writeToStream, &sink, width, height, channels, lastRow, -stride);
    if (sink.failure != 0 || !encoded || std::ferror(stream)) {
        error = sink.failure != 0 ? std::strerror(sink.failure) : "cannot write the PNG";
        return false;
    }
    return true;
}
#else
namespace {
/// The stream libpng writes to, and why it stopped: the system's reason for
/// a write that failed, or libpng's own message.
struct PngSink {
    std::FILE* stream = nullptr;
    int failure = 0;
    char message[200] = {};
};

// libpng's default writer says "Write Error" whatever the system said: this
// one keeps errno ("No space left on device") before libpng unwinds.
void writeToStream(png_structp png, png_bytep data, png_size_t size)
{
    PngSink& sink = *static_cast<PngSink*>(png_get_io_ptr(png));
    errno = 0;
    if (std::fwrite(data, 1, size, sink.stream) != size) {
        sink.failure = errno != 0 ? errno : EIO;
        png_error(png, "write failed");
    }
}

// fwrite may only fill the stream's buffer, so a full disk can first show up here; it is recorded
// just as in writeToStream.
void flushStream(png_structp png)
{
    PngSink& sink = *static_cast<PngSink*>(png_get_io_ptr(png));
    errno = 0;
    if (std::fflush(sink.stream) != 0) {
        sink.failure = errno != 0 ? errno : EIO;
        png_error(png, "flush failed");
    }
}

// libpng requires its error handler not to return. The message is copied before the jump, cut to
// 199 characters if longer, because it may live in a frame that the jump discards.
[[noreturn]] void stopWriting(png_structp png, png_const_charp message)
{
    PngSink& sink = *static_cast<PngSink*>(png_get_error_ptr(png));
    std::snprintf(sink.message, sizeof sink.message, "%s", message);
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// The rows go out from the last one up (the picture is stored bottom row
// first). Nothing here owns memory that libpng's longjmp could skip.
bool encodeRows(png_structp png, png_infop info, const Picture& picture)
{
    // Has to come before the libpng calls below, since their errors jump back here through
    // stopWriting. The false result leaves destroying the structs to writePng.
    if (setjmp(png_jmpbuf(png)))
        return false;
    // The error pointer is the sink given at creation; using it as the I/O pointer too lets the
    // write, flush and error callbacks share one record.
    png_set_write_fn(png, png_get_error_ptr(png), writeToStream, flushStream);
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8,
                 picture.channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t stride = std::size_t(picture.channels) * std::size_t(picture.width);
    for (int y = picture.height; y-- > 0;)
        png_write_row(png, picture.bytes.data() + std::size_t(y) * stride);
    png_write_end(png, info);
    return true;
}
} // namespace

bool Picture::writePng(std::FILE* stream, std::string& error) const
{
    // encodeRows treats anything but 4 channels as RGB and steps by `channels`, so other counts
    // stop here. An empty picture, with 0 channels, does too.
    if (channels != 3 && channels != 4) {
        error = "no picture to write";
        return false;
    }
    PngSink sink;
    sink.stream = stream;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, stopWriting, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        // Also reached when only the info struct failed, so the write struct is released here;
        // libpng accepts a null one.
        png_destroy_write_struct(&png, nullptr);
        error = std::strerror(ENOMEM);
        return false;
    }
    const bool written = encodeRows(png, info, *this);
    png_destroy_write_struct(&png, &info);
    // A failed write sets both the errno and a generic message; the errno says more, so it wins.
    if (!written)
        error = sink.failure != 0 ? std::strerror(sink.failure) : sink.message;
    return written;
}
#endif

bool Picture::savePng(const std::string& path, std::string& error) const
{
    OutputFile out;
    // The order matters: commit runs only after the whole PNG was written, so a failed encode
    // never replaces the file at `path`.
    return out.open(path, error) && writePng(out.stream(), error) && out.commit(error);
}

bool Picture::saveNewPng(const std::string& directory, const std::string& stem, std::string& path,
                         std::string& error) const
{
    // The picture is written once, into the directory itself (never beside
    // where a link there leads); only the name it is linked to changes.
    OutputFile out;
    const std::string base = joinPath(directory.empty() ? std::string(".") : directory, stem);
    path = base + ".png";
    if (!out.openIn(directory, error) || !writePng(out.stream(), error))
        return false;
    constexpr int lastNumber = 100000;
    for (int n = 1; n <= lastNumber; ++n) {
        path = n == 1 ? base + ".png" : base + "-" + std::to_string(n) + ".png";
        if (out.commitAsNew(path, error))
            return true;
        // Only a taken name moves on to the next number; any other failure would recur, so it ends
        // the search. The test compares text, so it depends on commitAsNew reporting EEXIST in
        // strerror's exact words.
        if (error != std::strerror(EEXIST))
            return false;
    }
    path = base + ".png";
    error = "no free name from " + stem + ".png to " + stem + "-" + std::to_string(lastNumber) + ".png";
    return false;
}

double Picture::differingShare(const Picture& reference, int tolerance, Picture* difference) const
{
    const bool comparable =
        width == reference.width && height == reference.height && channels == reference.channels && channels > 0;
    if (difference)
        *difference = Picture(width, height, 3);
    // Two empty pictures also end here and count as fully different, which keeps the division by
    // `pixels` below from dividing by zero.
    if (!comparable || empty()) {
        if (difference)
            std::fill(difference->bytes.begin(), difference->bytes.end(), 0);
        for (std::size_t i = 0; difference && i < difference->bytes.size(); i += 3)
            difference->bytes[i] = 255;
        return 1.0;
    }
    const std::size_t step = std::size_t(channels);
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    std::size_t differing = 0;
    for (std::size_t p = 0; p < pixels; ++p) {
        const std::uint8_t* a = &bytes[p * step];
        const std::uint8_t* b = &reference.bytes[p * step];
        int most = 0;
        for (std::size_t c = 0; c < step; ++c)
            most = std::max(most, std::abs(int(a[c]) - int(b[c])));
        // The comparison is strict: at a tolerance of 24, a channel gap of 24 still agrees and 25
        // differs. One such channel, alpha included, marks the whole pixel.
        const bool differs = most > tolerance;
        differing += differs;
        if (difference) {
            std::uint8_t* out = &difference->bytes[p * 3];
            // Agreeing pixels show the reference at a third of its brightness, 240 becoming 80.
            // With fewer than 3 channels the last one is repeated; a fourth is left out.
            for (std::size_t c = 0; c < 3; ++c)
                out[c] = differs ? (c == 0 ? 255 : 0) : std::uint8_t(b[std::min(c, step - 1)] / 3);
        }
    }
    return double(differing) / double(pixels);
}

} // namespace kv248
