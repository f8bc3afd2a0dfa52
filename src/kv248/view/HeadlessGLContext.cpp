#include "kv248/view/HeadlessGLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

namespace kv248 {

namespace {

// Initialises the surfaceless display into `display`; the reason when it cannot.
std::string initialiseDisplay(EGLDisplay& display)
{
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        return "eglGetPlatformDisplayEXT is not available";
    EGLDisplay candidate = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (candidate == EGL_NO_DISPLAY || !eglInitialize(candidate, &major, &minor))
        return "cannot initialise the surfaceless EGL display";
    display = candidate;
    return {};
}

// The display is initialised once per process and never terminated: EGL
// displays are not reference-counted, and terminating one would invalidate
// every other context of the process.
EGLDisplay sharedDisplay(std::string& error)
{
    static EGLDisplay display = EGL_NO_DISPLAY;
    static std::string initError;
    static bool tried = false;
    if (!tried) {
        tried = true;
        initError = initialiseDisplay(display);
    }
    error = initError;
    return display;
}

} // namespace

HeadlessGLContext::HeadlessGLContext(int width, int height, bool withAlpha) : width_(width), height_(height)
{
    EGLDisplay display = sharedDisplay(error_);
    if (display == EGL_NO_DISPLAY)
        return;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error_ = "desktop OpenGL is not available through EGL";
        return;
    }
    const EGLint configAttributes[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
        EGL_ALPHA_SIZE, withAlpha ? 8 : 0,
        EGL_DEPTH_SIZE, 16,
        EGL_NONE,
    };
    // eglChooseConfig sorts deeper colour first, so pick the exact 8-bit RGB
    // config (with 8 alpha bits when asked for), with the smallest depth
    // buffer of at least 16 bits.
    EGLint configCount = 0;
    eglChooseConfig(display, configAttributes, nullptr, 0, &configCount);
    std::vector<EGLConfig> configs(static_cast<std::size_t>(configCount > 0 ? configCount : 0));
    if (configCount > 0)
        eglChooseConfig(display, configAttributes, configs.data(), configCount, &configCount);
    EGLConfig config = nullptr;
    EGLint bestDepth = 0;
    for (EGLConfig candidate : configs) {
        EGLint red = 0, green = 0, blue = 0, alpha = 0, depth = 0;
        eglGetConfigAttrib(display, candidate, EGL_ALPHA_SIZE, &alpha);
        if (withAlpha && alpha != 8)
            continue;
        eglGetConfigAttrib(display, candidate, EGL_RED_SIZE, &red);
        eglGetConfigAttrib(display, candidate, EGL_GREEN_SIZE, &green);
        eglGetConfigAttrib(display, candidate, EGL_BLUE_SIZE, &blue);
        eglGetConfigAttrib(display, candidate, EGL_DEPTH_SIZE, &depth);
        if (red == 8 && green == 8 && blue == 8 && depth >= 16 && (!config || depth < bestDepth)) {
            config = candidate;
            bestDepth = depth;
        }
    }
    if (!config) {
        error_ = withAlpha ? "no pbuffer config with 8-bit RGBA and a 16-bit depth buffer"
                           : "no pbuffer config with 8-bit RGB and a 16-bit depth buffer";
        return;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (surface == EGL_NO_SURFACE) {
        error_ = "cannot create the pbuffer surface";
        return;
    }
    const EGLint contextAttributes[] = {
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
        EGL_NONE,
    };
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        eglDestroySurface(display, surface);
        error_ = "cannot create a compatibility-profile GL context";
        return;
    }
    display_ = display;
    surface_ = surface;
    context_ = context;
    makeCurrent();
    glViewport(0, 0, width, height);
}

HeadlessGLContext::~HeadlessGLContext()
{
    if (!context_)
        return;
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    eglDestroySurface(display_, surface_);
}

void HeadlessGLContext::makeCurrent()
{
    if (context_)
        eglMakeCurrent(display_, surface_, surface_, context_);
}

std::vector<std::uint8_t> HeadlessGLContext::readPixelsRGB() const
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width_) * height_ * 3);
    GLint previousAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glFinish();
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
    return pixels;
}

} // namespace kv248
