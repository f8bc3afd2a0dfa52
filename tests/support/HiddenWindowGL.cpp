/*
 * Builds a WGL context step by step: window class, window, device context, pixel format, GL
 * context. The constructor stops at the first step that fails and leaves the reason in error_ and
 * context_ null, which valid() reports. The destructor then releases just the handles that were
 * obtained.
 */
#include "HiddenWindowGL.h"

#include <GL/gl.h>

namespace kv248::test {

namespace {

constexpr const char* className = "KV248HiddenGL";

// Registered once per process; the class outlives every context.
bool registerClass(std::string& why)
{
    // The static's initialiser runs once, so later contexts reuse the result instead of
    // registering the same name again, which Windows would refuse.
    static const bool registered = [] {
        WNDCLASSA windowClass{};
        // CS_OWNDC gives the window a private device context that keeps its settings.
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = className;
        return RegisterClassA(&windowClass) != 0;
    }();
    if (!registered)
        why = "RegisterClassA failed (error " + std::to_string(GetLastError()) + ")";
    return registered;
}

std::string failure(const char* step)
{
    return std::string(step) + " failed (error " + std::to_string(GetLastError()) + ")";
}

} // namespace

HiddenWindowGLContext::HiddenWindowGLContext(int width, int height) : width_(width), height_(height)
{
    if (!registerClass(error_))
        return;
    // A popup has no frame: the client area is the whole window.
    window_ = CreateWindowExA(0, className, "", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    if (!window_) {
        error_ = failure("CreateWindowExA") + " (is there a display?)";
        return;
    }
    deviceContext_ = GetDC(window_);
    PIXELFORMATDESCRIPTOR descriptor{};
    descriptor.nSize = sizeof descriptor;
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = 24;
    descriptor.cDepthBits = 16;
    descriptor.iLayerType = PFD_MAIN_PLANE;
    const int format = deviceContext_ ? ChoosePixelFormat(deviceContext_, &descriptor) : 0;
    if (format == 0) {
        error_ = failure("ChoosePixelFormat");
        return;
    }
    // Must come before wglCreateContext, which needs a device context with a pixel format set.
    if (!SetPixelFormat(deviceContext_, format, &descriptor)) {
        error_ = failure("SetPixelFormat");
        return;
    }
    context_ = wglCreateContext(deviceContext_);
    if (!context_) {
        error_ = failure("wglCreateContext");
        return;
    }
    if (!wglMakeCurrent(deviceContext_, context_)) {
        error_ = failure("wglMakeCurrent");
        wglDeleteContext(context_);
        // Keeps valid() false and stops the destructor from deleting the context twice.
        context_ = nullptr;
    }
}

HiddenWindowGLContext::~HiddenWindowGLContext()
{
    // Undoes the construction in reverse: the context goes before the device context, and that
    // before its window.
    if (context_) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(context_);
    }
    if (deviceContext_)
        ReleaseDC(window_, deviceContext_);
    if (window_)
        DestroyWindow(window_);
}

void HiddenWindowGLContext::makeCurrent()
{
    if (context_ && !wglMakeCurrent(deviceContext_, context_))
        error_ = failure("wglMakeCurrent");
}

std::vector<std::uint8_t> HiddenWindowGLContext::readPixelsRGB() const
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width_) * height_ * 3);
    GLint previousAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
    // With the default alignment of 4, a 3-pixel row of 9 bytes would be padded to 12 and overrun
    // the packed buffer. The caller's setting is restored below. This call has a recording
    // wrapper, so pause a live recorder around the read-back to keep it out of the list.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glFinish();
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
    return pixels;
}

} // namespace kv248::test
