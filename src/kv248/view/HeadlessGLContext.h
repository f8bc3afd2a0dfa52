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
class HeadlessGLContext {
public:
    /// @brief Makes a context with a width × height colour buffer and makes it
    /// current, with the viewport on the whole buffer; valid() tells whether
    /// it could be made.
    explicit HeadlessGLContext(int width = 256, int height = 256, bool withAlpha = false);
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
    /// Makes this context current on the calling thread.
    void makeCurrent();

    /// The colour buffer's width in pixels.
    int width() const { return width_; }
    /// The colour buffer's height in pixels.
    int height() const { return height_; }

    /// @brief The colour buffer as tightly packed RGB rows, bottom row first
    /// (GL's order); the pack alignment is put back.
    std::vector<std::uint8_t> readPixelsRGB() const;

private:
    int width_;
    int height_;
    void* display_ = nullptr;
    void* surface_ = nullptr;
    void* context_ = nullptr;
    std::string error_;
};

} // namespace kv248
