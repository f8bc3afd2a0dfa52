/// @file
/// @brief A real GL context without a display: Mesa through EGL's surfaceless platform.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv248 {

/// @brief A compatibility-profile desktop GL context on a pbuffer, made current
/// on construction and released on destruction.
///
/// The pbuffer has 8-bit RGB, 16-bit depth, and an 8-bit alpha channel when
/// asked for, so that pictures can have a transparent background. The
/// fixed-function pipeline, feedback mode and state
/// queries all work in it. Mesa's drivers are loaded only when the first
/// context is made.
///
/// With samples, drawing goes to a multisampled framebuffer object of the
/// same size and formats (the context's own setup uses GL 3.0 framebuffer
/// objects; what is drawn stays GL 1.1), and resolve() averages its
/// samples into the pbuffer, which reads then come from. Mesa's multisampled
/// EGL pbuffer configs are not used: llvmpipe reports their samples, but
/// glReadPixels gives their pixels unaveraged. A driver without
/// multisampled framebuffer objects gives a single-sampled context, and
/// samples() says so.
class HeadlessGLContext {
public:
    /// @brief Makes a context with a width × height colour buffer and makes it
    /// current, with the viewport on the whole buffer; valid() tells whether
    /// it could be made.
    ///
    /// `samples` asks for that many samples a pixel (0 or 1 for none); the
    /// driver gives the nearest count it has, at most its maximum (llvmpipe
    /// has 4 only).
    explicit HeadlessGLContext(int width = 256, int height = 256, bool withAlpha = false, int samples = 0);
    /// Releases the context (and makes no context current).
    ~HeadlessGLContext();
    /// Not copyable: one object owns the EGL context and surface.
    HeadlessGLContext(const HeadlessGLContext&) = delete;
    /// Not copyable: one object owns the EGL context and surface.
    HeadlessGLContext& operator=(const HeadlessGLContext&) = delete;

    /// False when no context could be made; error() then says why.
    bool valid() const { return context_ != nullptr; }
    /// @brief Why no context could be made, in one line ("cannot initialise the
    /// surfaceless EGL display"...); empty for a valid context.
    const std::string& error() const { return error_; }
    /// Makes this context current on the calling thread (nothing when it is already).
    void makeCurrent();

    /// The colour buffer's width in pixels.
    int width() const { return width_; }
    /// The colour buffer's height in pixels.
    int height() const { return height_; }
    /// Samples a pixel that drawing gets: 0 for a single-sampled context.
    int samples() const { return samples_; }

    /// @brief Makes what was drawn readable: in a multisampled context, its
    /// samples are averaged into the pbuffer, which glReadPixels and
    /// Picture::fromFramebuffer read until the next resolve; drawing still
    /// goes to the multisampled buffer.
    ///
    /// Nothing for a single-sampled context, where reads see the drawing
    /// itself. Needs this context current; the scissor test is put back.
    void resolve() const;

    /// @brief The colour buffer as tightly packed RGB rows, bottom row first
    /// (GL's order), resolved first; the pack alignment is put back.
    std::vector<std::uint8_t> readPixelsRGB() const;

private:
    // Makes the multisampled framebuffer and binds it; false, with nothing
    // left made, where the driver cannot.
    bool makeMultisampledFramebuffer(int samples, bool withAlpha);

    int width_;
    int height_;
    int samples_ = 0;
    unsigned framebuffer_ = 0;
    unsigned renderbuffers_[2] = {0, 0};
    void* display_ = nullptr;
    void* surface_ = nullptr;
    void* context_ = nullptr;
    std::string error_;
};

} // namespace kv248
