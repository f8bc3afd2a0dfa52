/// @file
/// @brief Animated WebP files made from pictures, each shown for a duration: lossless or lossy, written whole or not at all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv248 {

class Picture;

/// @brief An animated WebP being made: frames of one size, each shown for
/// its own number of milliseconds, encoded by libwebp's animation encoder
/// as they are added.
///
/// Frames are Pictures, RGB or RGBA, the bottom row first (as
/// OffscreenRenderer gives them); an RGB frame is opaque. Lossless frames
/// decode to exactly the pixels added (the colour under a transparent
/// pixel included); lossy ones are encoded at the quality asked. A frame
/// that shows exactly what the one before it does is merged into that one,
/// whose duration grows by its own: the animation takes the same time, in
/// fewer frames.
///
/// The animation loops for ever. save() writes it as Picture::savePng does
/// (OutputFile): what was at the path stays until the new file is whole.
/// Every failure is one line in `error`: the frame that does not fit, the
/// encoder's reason, or the system's reason the file cannot be written.
class AnimatedWebp {
public:
    /// How the frames are compressed.
    struct Options {
        /// Every pixel kept as it is (the default); false for lossy frames.
        bool lossless = true;
        /// Lossy frames' quality, 0 (smallest) to 100 (best); for lossless
        /// frames, the effort spent on making them small.
        float quality = 75.0f;
    };

    /// The largest side a WebP picture may have.
    static constexpr int maxSide = 16383;
    /// The longest a frame may be shown, in milliseconds (the file's 24-bit field).
    static constexpr int maxDuration = (1 << 24) - 1;

    /// @brief An empty animation of width × height pixels, compressed as
    /// `options` say.
    ///
    /// A size outside 1 to maxSide a side is kept and refused by the first
    /// add(), with the reason.
    AnimatedWebp(int width, int height, Options options);
    /// An empty, lossless animation of width × height pixels.
    AnimatedWebp(int width, int height);
    /// Frees the encoder and what it holds.
    ~AnimatedWebp();
    /// Not copyable: one object owns the encoder.
    AnimatedWebp(const AnimatedWebp&) = delete;
    /// Not copyable: one object owns the encoder.
    AnimatedWebp& operator=(const AnimatedWebp&) = delete;

    /// @brief Encodes `frame`, to be shown for `milliseconds` (1 to maxDuration)
    /// after the frames added before it.
    ///
    /// False, with the reason in `error` and nothing added, for a frame of
    /// another size or with other than 3 or 4 channels, a duration out of
    /// range, an animation that is finished (encode or save was called), or
    /// when the encoder fails.
    bool add(const Picture& frame, int milliseconds, std::string& error);

    /// The frames added so far (before any merging of equal ones).
    int frames() const { return frames_; }
    /// The time the frames added so far take, in milliseconds.
    long long milliseconds() const { return milliseconds_; }
    /// The animation's width in pixels.
    int width() const { return width_; }
    /// The animation's height in pixels.
    int height() const { return height_; }

    /// @brief Finishes the animation and gives the WebP file's bytes.
    ///
    /// May be called again, and with save(), for the same bytes; no frame
    /// may be added after it. False, with the reason in `error`, for an
    /// animation without frames or when the encoder fails.
    bool encode(std::vector<std::uint8_t>& bytes, std::string& error);
    /// @brief Finishes the animation (encode) and writes it at `path`,
    /// replacing what is there only once the new file is whole (OutputFile).
    ///
    /// False with the reason in `error`.
    bool save(const std::string& path, std::string& error);

private:
    struct Encoder;

    bool finish(std::string& error);

    int width_;
    int height_;
    Options options_;
    int frames_ = 0;
    long long milliseconds_ = 0;
    std::unique_ptr<Encoder> encoder_;
    bool finished_ = false;
    std::vector<std::uint8_t> bytes_;
};

} // namespace kv248
