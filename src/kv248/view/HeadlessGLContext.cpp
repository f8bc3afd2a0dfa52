/*
 * Makes a GL context that draws without a window, into a pbuffer on EGL's surfaceless display, and
 * reads the picture back. When more than one sample is asked for and GL can do it, drawing goes to
 * a multisampled framebuffer instead, and resolve copies its colour into the pbuffer before the
 * pixels are read. The constructor stops at the first step that fails and leaves the reason in
 * error_. The display and the table of entry points are shared by the whole process; the surface,
 * context and framebuffer belong to one object.
 */
#include "kv248/view/HeadlessGLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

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
    // Written only once initialisation has succeeded, so after a failure the caller still holds
    // the EGL_NO_DISPLAY it passed in, which is what the constructor tests.
    display = candidate;
    return {};
}

// The display is initialised once per process and never terminated: EGL
// displays are not reference-counted, and terminating one would invalidate
// every other context of the process. Threads that make their first
// contexts at once wait for the one initialisation (a static's).
EGLDisplay sharedDisplay(std::string& error)
{
    struct Shared {
        EGLDisplay display = EGL_NO_DISPLAY;
        std::string error;
    };
    // A failure is kept as well: every later context gets the same reason, and initialisation is
    // not tried again in this process.
    static const Shared shared = [] {
        Shared made;
        made.error = initialiseDisplay(made.display);
        return made;
    }();
    error = shared.error;
    return shared.display;
}

// The framebuffer-object entry points of GL 3.0 (ARB_framebuffer_object),
// looked up once; EGL's are the same for every context of the process.
struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbufferStorageMultisample = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;

    bool complete() const
    {
        // One missing entry point rules out multisampling altogether, so the code that uses the
        // table need not test single pointers.
        return genFramebuffers && deleteFramebuffers && bindFramebuffer && genRenderbuffers && deleteRenderbuffers
            && bindRenderbuffer && renderbufferStorageMultisample && framebufferRenderbuffer
            && checkFramebufferStatus && blitFramebuffer;
    }
};

template <typename Function>
void lookUp(Function& function, const char* name)
{
    // Function is deduced from the table's member, so the cast follows the type declared there; a
    // name EGL does not know leaves the member null for complete() to find.
    function = reinterpret_cast<Function>(eglGetProcAddress(name));
}

const FramebufferCalls& framebufferCalls()
{
    static const FramebufferCalls calls = [] {
        FramebufferCalls found;
        lookUp(found.genFramebuffers, "glGenFramebuffers");
        lookUp(found.deleteFramebuffers, "glDeleteFramebuffers");
        lookUp(found.bindFramebuffer, "glBindFramebuffer");
        lookUp(found.genRenderbuffers, "glGenRenderbuffers");
        lookUp(found.deleteRenderbuffers, "glDeleteRenderbuffers");
        lookUp(found.bindRenderbuffer, "glBindRenderbuffer");
        lookUp(found.renderbufferStorageMultisample, "glRenderbufferStorageMultisample");
        lookUp(found.framebufferRenderbuffer, "glFramebufferRenderbuffer");
        lookUp(found.checkFramebufferStatus, "glCheckFramebufferStatus");
        lookUp(found.blitFramebuffer, "glBlitFramebuffer");
        return found;
    }();
    return calls;
}

// Whether the current context has multisampled framebuffer objects: EGL
// hands out entry points whatever the context, so the version or the
// extension decides.
bool hasMultisampledFramebuffers()
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // "4.6 ..." passes on its first two characters, while "2.1 ..." goes on to the extension test.
    if (version && version[0] >= '3' && version[0] <= '9' && version[1] == '.')
        return true;
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensions && std::strstr(extensions, "GL_ARB_framebuffer_object") != nullptr;
}

} // namespace

HeadlessGLContext::HeadlessGLContext(int width, int height, bool withAlpha, int samples)
    : width_(width), height_(height)
{
    EGLDisplay display = sharedDisplay(error_);
    if (display == EGL_NO_DISPLAY)
        return;
    // The bound API is a per-thread setting that starts as OpenGL ES, so it has to be set before
    // eglCreateContext for a desktop context to come out.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error_ = "desktop OpenGL is not available through EGL";
        return;
    }
    // The sizes are minimums, not exact values: deeper colours match too, and an alpha size of 0
    // also lets configs with alpha through. The loop below does the exact matching.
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
    // The first call only counts the matches; the second fills the list sized from that count. If
    // nothing matches, the list stays empty and config stays null.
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
        // Depths of 32, 24 and 16 end with the 16-bit config; among equal depths the first one
        // listed stays, because the comparison is strict.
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
    // The compatibility profile keeps the fixed-function calls and the single GL_EXTENSIONS string
    // that hasMultisampledFramebuffers reads; a core profile has neither.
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
    // The members are set only when both surface and context exist, since the destructor takes a
    // set context_ to mean there is something to release. Earlier failures clean up their own
    // locals.
    display_ = display;
    surface_ = surface;
    context_ = context;
    makeCurrent();
    // Runs after makeCurrent because it calls GL. Its result is not an error: on false, drawing
    // simply goes to the pbuffer.
    if (samples > 1)
        makeMultisampledFramebuffer(samples, withAlpha);
    glViewport(0, 0, width, height);
}

bool HeadlessGLContext::makeMultisampledFramebuffer(int samples, bool withAlpha)
{
    // Needs the context to be current, as the version and extension strings are asked of it.
    if (!hasMultisampledFramebuffers() || !framebufferCalls().complete())
        return false;
    const FramebufferCalls& gl = framebufferCalls();
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    if (most < 2)
        return false;
    GLuint framebuffer = 0;
    GLuint renderbuffers[2] = {0, 0};
    gl.genFramebuffers(1, &framebuffer);
    gl.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.genRenderbuffers(2, renderbuffers);
    // The pbuffer's formats: 8-bit RGB or RGBA, 16-bit depth.
    const GLenum formats[2] = {GLenum(withAlpha ? GL_RGBA8 : GL_RGB8), GLenum(GL_DEPTH_COMPONENT16)};
    const GLenum attachments[2] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
    for (int i = 0; i < 2; ++i) {
        gl.bindRenderbuffer(GL_RENDERBUFFER, renderbuffers[i]);
        // A request above the limit is lowered to it: 16 samples with a limit of 8 gives 8. Colour
        // and depth use the same count, which a complete framebuffer requires.
        gl.renderbufferStorageMultisample(GL_RENDERBUFFER, samples < most ? samples : most, formats[i], width_,
                                          height_);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, attachments[i], GL_RENDERBUFFER, renderbuffers[i]);
    }
    gl.bindRenderbuffer(GL_RENDERBUFFER, 0);
    GLint given = 0;
    // GL may give more samples than were asked for, so the real count is read back. It stays 0 for
    // an incomplete framebuffer, so the one test below covers both cases.
    if (gl.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        glGetIntegerv(GL_SAMPLES, &given);
    if (given < 2 || glGetError() != GL_NO_ERROR) {
        // Binding 0 makes the pbuffer the target again, so a failed attempt leaves the context
        // drawing as it would without multisampling. On success the new framebuffer stays bound
        // and receives the drawing.
        gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.deleteFramebuffers(1, &framebuffer);
        gl.deleteRenderbuffers(2, renderbuffers);
        return false;
    }
    // Kept until the context goes: deleting them now would detach them from
    // the bound framebuffer.
    framebuffer_ = framebuffer;
    renderbuffers_[0] = renderbuffers[0];
    renderbuffers_[1] = renderbuffers[1];
    samples_ = given;
    return true;
}

void HeadlessGLContext::resolve() const
{
    // Without a multisampled framebuffer the picture is already in the pbuffer.
    if (!framebuffer_)
        return;
    const FramebufferCalls& gl = framebufferCalls();
    // The scissor box would cut the copy short.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    gl.bindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Source and destination rectangles are equal because a multisampled blit cannot scale. Only
    // colour is copied; depth stays in the multisampled framebuffer.
    gl.blitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Reading is left on the pbuffer, since glReadPixels fails on a multisampled framebuffer,
    // while drawing returns to the multisampled one so that the next frame lands there.
    gl.bindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
}

HeadlessGLContext::~HeadlessGLContext()
{
    if (!context_)
        return;
    if (framebuffer_) {
        // Framebuffer names mean something only in the context that made them, so it must be
        // current while they are deleted.
        makeCurrent();
        const FramebufferCalls& gl = framebufferCalls();
        gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.deleteFramebuffers(1, &framebuffer_);
        gl.deleteRenderbuffers(2, renderbuffers_);
    }
    // A context that is still current is only marked for deletion, so it is released first. The
    // thread has no current context afterwards. The shared display is left alone.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    eglDestroySurface(display_, surface_);
}

void HeadlessGLContext::makeCurrent()
{
    // Already current on this thread: EGL would still flush and rebind.
    if (context_ && eglGetCurrentContext() != context_)
        eglMakeCurrent(display_, surface_, surface_, context_);
}

std::vector<std::uint8_t> HeadlessGLContext::readPixelsRGB() const
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width_) * height_ * 3);
    GLint previousAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
    // The vector holds packed rows. Under an alignment of 4, a row 5 pixels wide would take 16
    // bytes instead of 15, and GL would write past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Has to come before the read: it fills the pbuffer and makes it the read source. The rows
    // arrive bottom first, GL's order.
    resolve();
    glFinish();
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
    return pixels;
}

} // namespace kv248
