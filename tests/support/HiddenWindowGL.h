/// @file
/// @brief The tests' GL context on Windows: WGL on a hidden window, with the headless context's interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

namespace kv248::test {

/// A double-buffered RGBA context (24 colour bits, 16 depth bits) on a
/// window that is never shown, whose client area is width × height; made
/// current on construction and released, with the window, on destruction.
/// Drawing goes to the back buffer, which glReadPixels reads. Under Wine it
/// is Mesa's compatibility-profile context, as the headless one on Linux.
/// Needs a display (Wine's X11 driver draws offscreen for hidden windows).
class HiddenWindowGLContext {
public:
    explicit HiddenWindowGLContext(int width = 256, int height = 256);
    ~HiddenWindowGLContext();
    HiddenWindowGLContext(const HiddenWindowGLContext&) = delete;
    HiddenWindowGLContext& operator=(const HiddenWindowGLContext&) = delete;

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
    HWND window_ = nullptr;
    HDC deviceContext_ = nullptr;
    HGLRC context_ = nullptr;
    std::string error_;
};

} // namespace kv248::test
