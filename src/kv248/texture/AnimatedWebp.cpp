/*
 * Turns a sequence of equally sized pictures into an animated WebP held in memory. Each add checks
 * a frame, flips it upright and hands it to libwebp with its start time; the encoder is made at
 * the first acceptable frame. The first encode or save closes the animation through finish, which
 * assembles the bytes, drops the encoder and refuses later frames. After that both calls reuse the
 * stored bytes, in either order and repeatedly.
 */
#include "kv248/texture/AnimatedWebp.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "kv248/platform/OutputFile.h"
#include "kv248/texture/Picture.h"

namespace kv248 {

struct AnimatedWebp::Encoder {
    WebPAnimEncoder* encoder = nullptr;
    WebPConfig config;

    ~Encoder()
    {
        // Still null when add gives up on the setup before WebPAnimEncoderNew has succeeded.
        if (encoder)
            WebPAnimEncoderDelete(encoder);
    }

    // The encoder's own reason, or `fallback` when it gives none.
    std::string reason(const char* fallback) const
    {
        const char* said = encoder ? WebPAnimEncoderGetError(encoder) : nullptr;
        return said && *said ? std::string(said) : std::string(fallback);
    }
};

namespace {

std::string sizeText(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// Frees a WebPPicture however its import ends.
struct PictureGuard {
    WebPPicture picture;
    PictureGuard() { WebPPictureInit(&picture); }
    ~PictureGuard() { WebPPictureFree(&picture); }
    // A copy would share the pixel buffers, and both destructors would free them.
    PictureGuard(const PictureGuard&) = delete;
    PictureGuard& operator=(const PictureGuard&) = delete;
};

} // namespace

AnimatedWebp::AnimatedWebp(int width, int height, Options options)
    : width_(width), height_(height), options_(options)
{
}

AnimatedWebp::AnimatedWebp(int width, int height) : AnimatedWebp(width, height, Options()) {}

// Defined here because encoder_ can only be destroyed where Encoder is a complete type.
AnimatedWebp::~AnimatedWebp() = default;

// A refused frame changes neither frames_ nor milliseconds_, so the caller may go on with another
// one.
bool AnimatedWebp::add(const Picture& frame, int milliseconds, std::string& error)
{
    if (finished_) {
        error = "the animation is finished: no frame can be added";
        return false;
    }
    if (width_ < 1 || height_ < 1 || width_ > maxSide || height_ > maxSide) {
        error = "an animation of " + sizeText(width_, height_) + " pixels cannot be a WebP (each side 1 to "
                + std::to_string(maxSide) + ")";
        return false;
    }
    if (frame.width != width_ || frame.height != height_) {
        error = "a frame of " + sizeText(frame.width, frame.height) + " pixels in an animation of "
                + sizeText(width_, height_);
        return false;
    }
    const std::size_t rowBytes = std::size_t(frame.width) * std::size_t(frame.channels);
    // The byte count must match exactly: the row copies below read height full rows without
    // further checks.
    if ((frame.channels != 3 && frame.channels != 4) || frame.bytes.size() != rowBytes * std::size_t(frame.height)) {
        error = "a frame must be RGB or RGBA, not " + std::to_string(frame.channels) + " channels";
        return false;
    }
    if (milliseconds < 1 || milliseconds > maxDuration) {
        error = "a frame's duration must be 1 to " + std::to_string(maxDuration) + " ms, not "
                + std::to_string(milliseconds);
        return false;
    }
    // The encoder counts time in an int from the first frame's start.
    if (milliseconds_ + milliseconds > INT_MAX) {
        error = "the animation would last longer than " + std::to_string(INT_MAX) + " ms";
        return false;
    }
    if (!encoder_) {
        auto made = std::make_unique<Encoder>();
        WebPAnimEncoderOptions options;
        if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&made->config)) {
            error = "the WebP encoder is not the version this program was built with";
            return false;
        }
        // Zero makes the animation repeat without end.
        options.anim_params.loop_count = 0;
        // Frames of one kind: a lossless animation never gets a lossy frame.
        options.allow_mixed = 0;
        made->config.lossless = options_.lossless ? 1 : 0;
        // Out-of-range settings are pulled in rather than refused: 150 becomes 100, -5 becomes 0.
        made->config.quality = std::clamp(options_.quality, 0.0f, 100.0f);
        // Lossless means every byte: the colour under a transparent pixel too.
        made->config.exact = options_.lossless ? 1 : 0;
        if (!WebPValidateConfig(&made->config)) {
            error = "the WebP encoder refuses its settings";
            return false;
        }
        made->encoder = WebPAnimEncoderNew(width_, height_, &options);
        if (!made->encoder) {
            error = "the WebP encoder cannot start (out of memory?)";
            return false;
        }
        // Stored only once fully set up, so after a failed start encoder_ stays null and the next
        // add tries again.
        encoder_ = std::move(made);
    }

    // The encoder takes the top row first; a Picture keeps the bottom one first.
    std::vector<std::uint8_t> upright(frame.bytes.size());
    // With a height of 3, output row 0 comes from stored row 2, row 1 from row 1 and row 2 from
    // row 0.
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(upright.data() + std::size_t(y) * rowBytes,
                    frame.bytes.data() + std::size_t(frame.height - 1 - y) * rowBytes, rowBytes);
    PictureGuard picture;
    // Selects ARGB storage, which lossless coding needs; this and the dimensions must be set
    // before the import, which reads them.
    picture.picture.use_argb = 1;
    picture.picture.width = frame.width;
    picture.picture.height = frame.height;
    const int stride = int(rowBytes);
    const int imported = frame.channels == 4 ? WebPPictureImportRGBA(&picture.picture, upright.data(), stride)
                                             : WebPPictureImportRGB(&picture.picture, upright.data(), stride);
    if (!imported) {
        error = "out of memory for a frame of " + sizeText(frame.width, frame.height) + " pixels";
        return false;
    }
    // The time passed is the frame's start, not its length: frames of 100 and 50 ms go in at 0 and
    // 100, and finish closes at 150.
    if (!WebPAnimEncoderAdd(encoder_->encoder, &picture.picture, int(milliseconds_), &encoder_->config)) {
        error = "cannot encode frame " + std::to_string(frames_ + 1) + ": " + encoder_->reason("the encoder failed");
        return false;
    }
    ++frames_;
    milliseconds_ += milliseconds;
    return true;
}

bool AnimatedWebp::finish(std::string& error)
{
    // On repeated calls, empty bytes_ is the record that the first attempt failed; the assembly is
    // not retried.
    if (finished_) {
        if (bytes_.empty())
            error = "the animation could not be finished";
        return !bytes_.empty();
    }
    if (frames_ == 0 || !encoder_) {
        error = "an animation without frames";
        return false;
    }
    // Set after the check for frames, so finishing an empty animation leaves it open, but before
    // the assembly, so a failure there is final.
    finished_ = true;
    // The last frame's end tells the encoder how long it is shown.
    WebPData data;
    // Lets the failure path clear data even when the assembly never ran.
    WebPDataInit(&data);
    if (!WebPAnimEncoderAdd(encoder_->encoder, nullptr, int(milliseconds_), nullptr)
        || !WebPAnimEncoderAssemble(encoder_->encoder, &data)) {
        error = "cannot assemble the animation: " + encoder_->reason("the encoder failed");
        WebPDataClear(&data);
        encoder_.reset();
        return false;
    }
    // The encoder's own copy of the frames goes before the file's bytes are
    // copied: at most two copies of the animation are held at once.
    encoder_.reset();
    bytes_.assign(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    return true;
}

bool AnimatedWebp::encode(std::vector<std::uint8_t>& bytes, std::string& error)
{
    if (!finish(error))
        return false;
    bytes = bytes_;
    return true;
}

bool AnimatedWebp::save(const std::string& path, std::string& error)
{
    if (!finish(error))
        return false;
    OutputFile out;
    if (!out.open(path, error))
        return false;
    // A short write returns before commit is reached.
    if (std::fwrite(bytes_.data(), 1, bytes_.size(), out.stream()) != bytes_.size()) {
        error = std::strerror(errno);
        return false;
    }
    return out.commit(error);
}

} // namespace kv248
