/// @file
/// @brief A real GL context without a display: Mesa through EGL's surfaceless platform.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv248 {

/// A compatibility-profile desktop GL context on a pbuffer (8-bit RGB, 16-bit
/// depth, and an 8-bit alpha channel when asked for, so that pictures can
/// have a transparent background), made current on construction and released
/// on destruction. The fixed-function pipeline, feedback mode and state
/// queries all work in it.
class HeadlessGLContext {
public:
    explicit HeadlessGLContext(int width = 256, int height = 256, bool withAlpha = false);
    ~HeadlessGLContext();
    HeadlessGLContext(const HeadlessGLContext&) = delete;
    HeadlessGLContext& operator=(const HeadlessGLContext&) = delete;

    /// False when no context could be made; error() then says why.
    bool valid() const { return context_ != nullptr; }
    const std::string& error() const { return error_; }
    void makeCurrent();

    int width() const { return width_; }
    int height() const { return height_; }

    /// The colour buffer as tightly packed RGB rows, bottom row first (GL's order).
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
