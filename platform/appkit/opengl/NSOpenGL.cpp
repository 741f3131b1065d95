/*
 * Chooses EGL and, where possible, GLX configurations, makes OpenGL contexts from them, and copies
 * what each context draws into Core Graphics as an ordinary image. A format is initialised first,
 * a context is made from it, setView or update gives the context a drawable, and flushBuffer reads
 * the pixels, stores them and draws them into the current graphics context. A context is either
 * GLX or EGL for its whole life, and most methods branch on whether m_glx is set. The thread-local
 * current context is shared by both kinds, so changing from one to the other first clears the old
 * one. A generation number ties the stored picture to the drawable it came from.
 */
#include "platform/appkit/opengl/NSOpenGL.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/appkit/NSView.h"
#include "platform/appkit/NSWindow.h"
#include "platform/appkit/X11Bridge.h"

// Mesa's OpenGL driver is loaded by the EGL library with dlopen and keeps its dispatch state in
// dynamic thread-local storage. The leak checker's walk over dynamic TLS blocks (through its
// interception of __tls_get_addr) reads a stale block of it at exit and crashes the check of a
// whole program that drew with OpenGL; static TLS and every thread's stack are still scanned.
// Weak, so that a program can give its own options; here, so that every program that draws with
// this file's contexts has it.
extern "C" __attribute__((weak)) const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

namespace
{

objc_class g_pixelFormatClass{"NSOpenGLPixelFormat", NSObject::classObject()};
objc_class g_contextClass{"NSOpenGLContext", NSObject::classObject()};
// Negative means no limit. When set, it both rejects requests for more samples and filters out
// configurations that have more.
int g_maxSamples = -1;
// Kept in step with what EGL or GLX has bound on this thread. It is not retained, so the
// destructor clears it when the dying context is the current one.
thread_local NSOpenGLContext* g_currentContext = nullptr;

// One display for the process, made on first use; EGL_NO_DISPLAY when Mesa offers no
// surfaceless platform.
EGLDisplay TheEGLDisplay()
{
    // The static initialiser runs once, so a failure is remembered too: every later call returns
    // EGL_NO_DISPLAY without trying again.
    static const EGLDisplay display = []
    {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay == nullptr)
            return EGL_NO_DISPLAY;
        EGLDisplay made = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (made == EGL_NO_DISPLAY || !eglInitialize(made, nullptr, nullptr))
            return EGL_NO_DISPLAY;
        return made;
    }();
    return display;
}

// The X11 display while the bridge shows windows on one, else null.
Display* XDisplay()
{
    // Asked anew at each use instead of being cached, so callers see null as soon as the bridge no
    // longer runs and then skip their X11 calls.
    return AppKitStandIn::CX11Bridge::IsRunning() ? static_cast<Display*>(AppKitStandIn::CX11Bridge::GetDisplay())
                                                   : nullptr;
}

// Xlib's default handler ends the process on a protocol error. This one is installed just around
// requests whose failure is expected; Xlib ignores the returned value.
int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

// A window-capable GLX configuration with the same depth and multisampling, or null.
GLXFBConfig ChooseGLXConfig(Display* display, EGLint depth, EGLint samples)
{
    // Framebuffer configurations arrived with GLX 1.3, so older servers get null and the context
    // is made through EGL instead.
    int glxMajor = 0;
    int glxMinor = 0;
    if (display == nullptr || !glXQueryVersion(display, &glxMajor, &glxMinor) || (glxMajor == 1 && glxMinor < 3))
        return nullptr;
    // The sizes here are minimums. Depth is asked for only as "some" (1) or "no matter" (0), so
    // that a depth the server lacks does not empty the list; the loop below then picks the
    // nearest. Both window and pbuffer support are required because a context uses a pbuffer until
    // its child window exists.
    const int wanted[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT | GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                          GLX_X_RENDERABLE, True, GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                          GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, depth > 0 ? 1 : 0, GLX_SAMPLE_BUFFERS, samples > 0 ? 1 : 0,
                          GLX_SAMPLES, samples, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), wanted, &count);
    GLXFBConfig best = nullptr;
    long bestScore = 0;
    for (int i = 0; i < count; ++i)
    {
        int configDepth = 0;
        int configSamples = 0;
        glXGetFBConfigAttrib(display, configs[i], GLX_DEPTH_SIZE, &configDepth);
        glXGetFBConfigAttrib(display, configs[i], GLX_SAMPLES, &configSamples);
        // A request for 0 samples also matches multisampled configurations, so they are dropped
        // here.
        if (samples == 0 && configSamples > 0)
            continue;
        // Lower is better, and one bit of depth outweighs any usual sample count. With a depth of
        // 24 asked for, 24 bits with 4 samples scores 4, while 16 bits with none scores 8000. On a
        // tie the earlier configuration stays.
        const long score = std::labs(static_cast<long>(configDepth) - depth) * 1000 + configSamples;
        if (best == nullptr || score < bestScore)
        {
            best = configs[i];
            bestScore = score;
        }
    }
    // Frees only the array; the configuration handles in it stay valid for the display's life.
    if (configs != nullptr)
        XFree(configs);
    return best;
}

EGLint Attribute(EGLDisplay display, EGLConfig config, EGLint name)
{
    EGLint value = 0;
    eglGetConfigAttrib(display, config, name, &value);
    return value;
}

// Release callback of the data provider: it frees the malloc copy made in DrawIntoCurrentContext
// once nothing uses the image data any more.
void ReleasePixels(void*, const void* data, std::size_t)
{
    std::free(const_cast<void*>(data));
}

// Draws top-down premultiplied ARGB pixels over the view's bounds in the current graphics context.
void DrawIntoCurrentContext(const std::vector<std::uint32_t>& pixels, int width, int height, NSView* view)
{
    // Outside a drawRect: there is normally no current graphics context, so a flush made there
    // stores its picture but draws nothing.
    NSGraphicsContext* graphics = NSGraphicsContext::currentContext();
    if (graphics == nullptr || graphics->graphicsPort() == nullptr || view == nullptr || pixels.empty())
        return;
    const std::size_t bytes = pixels.size() * sizeof(std::uint32_t);
    // The provider gets its own copy because the image data may be held longer than this call,
    // while the caller's vector is overwritten by the next flush.
    void* copy = std::malloc(bytes);
    if (copy == nullptr)
        return;
    std::memcpy(copy, pixels.data(), bytes);
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, copy, bytes, &ReleasePixels);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    // Alpha first in little-endian 32-bit words describes 0xAARRGGBB, the layout flushBuffer
    // produces. Rows are packed, so the stride is width * 4.
    CGImageRef image = CGImageCreate(width, height, 8, 32, width * 4, space,
                                     kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, provider,
                                     nullptr, false, kCGRenderingIntentDefault);
    if (image != nullptr)
        CGContextDrawImage(graphics->graphicsPort(), view->bounds(), image);
    // These drop only this function's references; whatever still uses the pixels keeps the
    // provider, and so the copy, alive.
    CGImageRelease(image);
    CGColorSpaceRelease(space);
    CGDataProviderRelease(provider);
}

// Sets the state that shapes a read of pixels to OpenGL's defaults (reading the buffer given) for
// its life, and puts back what was there after. Set and put back one by one: the attribute stacks
// may be full.
class CDefaultPixelTransfer
{
public:
    // Needs a current context, and the same one must be current again when the destructor runs. A
    // readBuffer of 0 means none was noted, and the selected buffer is then left alone.
    explicit CDefaultPixelTransfer(GLint readBuffer)
    {
        for (std::size_t n = 0; n < std::size(kStore); ++n)
        {
            // The old value is saved even when it is already the default. The destructor makes the
            // same comparison, so exactly the settings changed here are put back.
            glGetIntegerv(kStore[n].name, &m_store[n]);
            if (m_store[n] != kStore[n].value)
                glPixelStorei(kStore[n].name, kStore[n].value);
        }
        for (std::size_t n = 0; n < std::size(kTransfer); ++n)
        {
            glGetFloatv(kTransfer[n].name, &m_transfer[n]);
            if (m_transfer[n] != kTransfer[n].value)
                glPixelTransferf(kTransfer[n].name, kTransfer[n].value);
        }
        glGetIntegerv(GL_READ_BUFFER, &m_readBuffer);
        if (readBuffer != 0 && m_readBuffer != readBuffer)
            glReadBuffer(static_cast<GLenum>(readBuffer));
        // A buffer object bound for packing would take the pixels instead of the memory given.
        glGetIntegerv(kPixelPackBufferBinding, &m_packBuffer);
        // Empties the error queue, including errors left by earlier drawing and by queries this
        // context does not know. If the pack buffer query failed, m_packBuffer keeps its 0 and no
        // unbinding is tried.
        while (glGetError() != GL_NO_ERROR)
        {
        }
        if (m_packBuffer > 0)
            if (auto bind = reinterpret_cast<void (*)(GLenum, GLuint)>(eglGetProcAddress("glBindBuffer")))
                bind(kPixelPackBuffer, 0);
    }
    ~CDefaultPixelTransfer()
    {
        // The entry point is looked up at run time because buffer objects are not part of the
        // OpenGL 1.1 interface. It is used only when a pack buffer was really bound.
        if (m_packBuffer > 0)
            if (auto bind = reinterpret_cast<void (*)(GLenum, GLuint)>(eglGetProcAddress("glBindBuffer")))
                bind(kPixelPackBuffer, static_cast<GLuint>(m_packBuffer));
        glReadBuffer(static_cast<GLenum>(m_readBuffer));
        for (std::size_t n = 0; n < std::size(kTransfer); ++n)
            if (m_transfer[n] != kTransfer[n].value)
                glPixelTransferf(kTransfer[n].name, m_transfer[n]);
        for (std::size_t n = 0; n < std::size(kStore); ++n)
            if (m_store[n] != kStore[n].value)
                glPixelStorei(kStore[n].name, m_store[n]);
        while (glGetError() != GL_NO_ERROR)
        {
        }
    }
    CDefaultPixelTransfer(const CDefaultPixelTransfer&) = delete;
    CDefaultPixelTransfer& operator=(const CDefaultPixelTransfer&) = delete;

private:
    static constexpr GLenum kPixelPackBuffer = 0x88EB;
    static constexpr GLenum kPixelPackBufferBinding = 0x88ED;
    // Pairs a glPixelStorei setting with its OpenGL default; the position in kStore is also the
    // index of the saved value in m_store.
    struct SStore
    {
        GLenum name;
        GLint value;
    };
    static constexpr SStore kStore[] = {
        {GL_PACK_SWAP_BYTES, 0},  {GL_PACK_LSB_FIRST, 0},     {GL_PACK_ROW_LENGTH, 0},   {GL_PACK_IMAGE_HEIGHT, 0},
        {GL_PACK_SKIP_ROWS, 0},   {GL_PACK_SKIP_PIXELS, 0},   {GL_PACK_SKIP_IMAGES, 0},  {GL_PACK_ALIGNMENT, 4}};
    struct STransfer
    {
        GLenum name;
        GLfloat value;
    };
    static constexpr STransfer kTransfer[] = {
        {GL_RED_SCALE, 1},  {GL_GREEN_SCALE, 1}, {GL_BLUE_SCALE, 1}, {GL_ALPHA_SCALE, 1}, {GL_DEPTH_SCALE, 1},
        {GL_RED_BIAS, 0},   {GL_GREEN_BIAS, 0},  {GL_BLUE_BIAS, 0},  {GL_ALPHA_BIAS, 0},  {GL_DEPTH_BIAS, 0},
        {GL_MAP_COLOR, 0},  {GL_MAP_STENCIL, 0}, {GL_INDEX_SHIFT, 0}, {GL_INDEX_OFFSET, 0}};
    GLint m_store[std::size(kStore)] = {};
    GLfloat m_transfer[std::size(kTransfer)] = {};
    GLint m_readBuffer = 0;
    GLint m_packBuffer = 0;
};

} // namespace

Class NSOpenGLPixelFormat::classObject()
{
    return &g_pixelFormatClass;
}

Class NSOpenGLPixelFormat::objectClass() const
{
    return classObject();
}

NSOpenGLPixelFormat* NSOpenGLPixelFormat::alloc()
{
    return new NSOpenGLPixelFormat();
}

void NSOpenGLPixelFormat::standInSetMaxSamples(int samples)
{
    g_maxSamples = samples;
}

// Consumes the receiver on failure: it is released before null is returned, so the caller must go
// on with the returned pointer only.
NSOpenGLPixelFormat* NSOpenGLPixelFormat::initWithAttributes(const NSOpenGLPixelFormatAttribute* attributes)
{
    EGLint depth = 0;
    EGLint sampleBuffers = 0;
    EGLint samples = 0;
    for (const NSOpenGLPixelFormatAttribute* at = attributes; at != nullptr && *at != 0; ++at)
    {
        m_attributes.push_back(*at);
        // These three attributes are followed by a value, the others stand alone. For example,
        // {DepthSize, 24, DoubleBuffer, 0} gives depth 24 and stores 12, 24, 5.
        const bool sized = *at == NSOpenGLPFADepthSize || *at == NSOpenGLPFASampleBuffers || *at == NSOpenGLPFASamples;
        if (!sized)
            continue;
        const NSOpenGLPixelFormatAttribute name = *at++;
        if (*at == 0)
            break;
        m_attributes.push_back(*at);
        // Attributes are unsigned 32-bit while EGL takes signed integers, so larger values are
        // held at INT_MAX instead of turning negative.
        const auto value = static_cast<EGLint>(*at > INT_MAX ? INT_MAX : *at);
        (name == NSOpenGLPFADepthSize ? depth : name == NSOpenGLPFASampleBuffers ? sampleBuffers : samples) = value;
    }

    EGLDisplay display = TheEGLDisplay();
    // Multisampling needs both a sample buffer and a sample count; either one alone is treated as
    // a request for none.
    const bool multisample = sampleBuffers > 0 && samples > 0;
    if (display == EGL_NO_DISPLAY || (multisample && g_maxSamples >= 0 && samples > g_maxSamples))
    {
        release();
        return nullptr;
    }
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                             EGL_DEPTH_SIZE, depth > 0 ? 1 : 0,
                             EGL_SAMPLE_BUFFERS, multisample ? 1 : 0, EGL_SAMPLES, multisample ? samples : 0,
                             EGL_NONE};
    EGLint count = 0;
    // The first call only counts the matches, so that the vector can be sized; the second fills it
    // and may lower count.
    eglChooseConfig(display, wanted, nullptr, 0, &count);
    std::vector<EGLConfig> configs(static_cast<std::size_t>(count > 0 ? count : 0));
    if (count > 0)
        eglChooseConfig(display, wanted, configs.data(), count, &count);
    // Exactly 8 bits per channel; then the depth nearest the request; then the fewest samples.
    EGLConfig best = nullptr;
    long bestScore = 0;
    for (EGLint i = 0; i < count; ++i)
    {
        EGLConfig config = configs[static_cast<std::size_t>(i)];
        // EGL treats the requested colour sizes as minimums, so deeper formats such as 10-bit red
        // can be in the list and are skipped.
        if (Attribute(display, config, EGL_RED_SIZE) != 8 || Attribute(display, config, EGL_ALPHA_SIZE) != 8)
            continue;
        const EGLint configSamples = Attribute(display, config, EGL_SAMPLES);
        if (g_maxSamples >= 0 && configSamples > g_maxSamples)
            continue;
        if (!multisample && configSamples > 0)
            continue;
        // The same weighting as in ChooseGLXConfig: the depth difference in thousands, then the
        // number of samples.
        const long score = std::labs(static_cast<long>(Attribute(display, config, EGL_DEPTH_SIZE)) - depth) * 1000 +
                           configSamples;
        if (best == nullptr || score < bestScore)
        {
            best = config;
            bestScore = score;
        }
    }
    if (best == nullptr)
    {
        release();
        return nullptr;
    }
    m_config = best;
    // May stay null without failing the format. The choice is made now, so a format initialised
    // while the bridge is not running gives EGL contexts even if the bridge starts later.
    m_glxConfig = ChooseGLXConfig(XDisplay(), depth, multisample ? samples : 0);
    return this;
}

// Answers come from the EGL configuration, also when the context made from this format will use
// GLX. Attributes not handled here give 0.
void NSOpenGLPixelFormat::getValues(std::int32_t* value, NSOpenGLPixelFormatAttribute attribute, std::int32_t) const
{
    if (value == nullptr)
        return;
    EGLDisplay display = TheEGLDisplay();
    switch (attribute)
    {
    case NSOpenGLPFADepthSize: *value = Attribute(display, m_config, EGL_DEPTH_SIZE); break;
    case NSOpenGLPFASampleBuffers: *value = Attribute(display, m_config, EGL_SAMPLE_BUFFERS); break;
    case NSOpenGLPFASamples: *value = Attribute(display, m_config, EGL_SAMPLES); break;
    case NSOpenGLPFADoubleBuffer:
    case NSOpenGLPFAAccelerated: *value = 1; break;
    default: *value = 0; break;
    }
}

Class NSOpenGLContext::classObject()
{
    return &g_contextClass;
}

Class NSOpenGLContext::objectClass() const
{
    return classObject();
}

NSOpenGLContext* NSOpenGLContext::alloc()
{
    return new NSOpenGLContext();
}

// Tries GLX first and falls through to EGL when the display, the configuration, the context or its
// buffer is not there. Releases the receiver and returns null when neither works.
NSOpenGLContext* NSOpenGLContext::initWithFormat(NSOpenGLPixelFormat* format, NSOpenGLContext* shareContext)
{
    EGLDisplay display = TheEGLDisplay();
    // eglCreateContext makes a context for whichever API is bound on the calling thread, so
    // desktop OpenGL is bound before it.
    if (format == nullptr || display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API))
    {
        release();
        return nullptr;
    }
    m_config = format->standInConfig();
    Display* x = XDisplay();
    if (x != nullptr && format->standInGLXConfig() != nullptr)
    {
        auto config = static_cast<GLXFBConfig>(format->standInGLXConfig());
        // Objects can be shared only between contexts of the same kind: an EGL share context has a
        // null m_glx, so nothing is shared with it here.
        GLXContext shared = shareContext != nullptr ? static_cast<GLXContext>(shareContext->m_glx) : nullptr;
        GLXContext context = glXCreateNewContext(x, config, GLX_RGBA_TYPE, shared, True);
        // Gives the context something to be current on before a view is attached or its window is
        // on the display.
        const int one[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
        GLXPbuffer buffer = context != nullptr ? glXCreatePbuffer(x, config, one) : 0;
        if (buffer != 0)
        {
            m_glx = context;
            m_glxConfig = config;
            m_glxPbuffer = buffer;
            return this;
        }
        // Without a buffer the GLX context could not be made current, so it is dropped and the EGL
        // path is taken.
        if (context != nullptr)
            glXDestroyContext(x, context);
    }
    // The fixed-function pipeline: a compatibility context.
    m_context = eglCreateContext(display, m_config, shareContext != nullptr ? shareContext->m_context : EGL_NO_CONTEXT,
                                 nullptr);
    if (m_context == EGL_NO_CONTEXT)
    {
        m_context = nullptr;
        release();
        return nullptr;
    }
    return this;
}

NSOpenGLContext::~NSOpenGLContext()
{
    // Done first, so that destroySurface does not bind the dying context again. Only the calling
    // thread's current context is looked at.
    if (g_currentContext == this)
        clearCurrentContext();
    destroySurface();
    if (m_context != nullptr)
        eglDestroyContext(TheEGLDisplay(), m_context);
    // With the display gone there is no connection to send these requests on, so they are skipped.
    if (Display* x = XDisplay(); x != nullptr && m_glx != nullptr)
    {
        glXDestroyPbuffer(x, m_glxPbuffer);
        glXDestroyContext(x, static_cast<GLXContext>(m_glx));
    }
}

void NSOpenGLContext::setView(NSView* view)
{
    if (view == m_view)
        return;
    // Also sets the size to 0, so update makes a new drawable even when the new view is as large
    // as the old one.
    destroySurface();
    m_view = view;
    update();
}

void NSOpenGLContext::clearDrawable()
{
    destroySurface();
    m_view = nullptr;
}

// Drops the view's drawable but leaves the context usable and, if it was current, still current.
// In GLX mode the pbuffer stays as the fallback drawable; the size of 0 makes flushBuffer do
// nothing until update succeeds.
void NSOpenGLContext::destroySurface()
{
    if (m_glx != nullptr)
    {
        Display* x = XDisplay();
        if (m_child != 0 && x != nullptr)
        {
            // Moves the context onto its pbuffer before the window it draws into is destroyed.
            if (g_currentContext == this)
                glXMakeContextCurrent(x, m_glxPbuffer, m_glxPbuffer, static_cast<GLXContext>(m_glx));
            // The child went already when its window was destroyed first: that error is expected.
            XSync(x, False);
            const auto previous = XSetErrorHandler(&IgnoreXErrors);
            XDestroyWindow(x, m_child);
            XFreeColormap(x, m_colormap);
            // X errors arrive asynchronously. The sync before the handler is installed delivers
            // older errors to the previous handler, and this one makes the errors of the two
            // destroy requests arrive while they are still ignored.
            XSync(x, False);
            XSetErrorHandler(previous);
        }
        m_child = 0;
        m_childParent = 0;
        m_colormap = 0;
        m_width = 0;
        m_height = 0;
        return;
    }
    if (m_surface == nullptr)
        return;
    EGLDisplay display = TheEGLDisplay();
    // The EGL context stays current without a surface, so its objects remain usable until a new
    // surface is bound.
    if (g_currentContext == this)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
    eglDestroySurface(display, m_surface);
    m_surface = nullptr;
    m_width = 0;
    m_height = 0;
}

void NSOpenGLContext::update()
{
    if (m_view == nullptr || (m_context == nullptr && m_glx == nullptr))
        return;
    const NSRect bounds = m_view->bounds();
    // Rounds to the nearest pixel and never goes below 1, since X11 windows cannot have a zero
    // size: 99.6 becomes 100, and 0.3 becomes 1.
    const int width = bounds.size.width >= 1 ? static_cast<int>(bounds.size.width + 0.5) : 1;
    const int height = bounds.size.height >= 1 ? static_cast<int>(bounds.size.height + 0.5) : 1;
    // The display path runs even when the size is unchanged, because the view may have moved, been
    // hidden or changed windows.
    if (m_glx != nullptr)
    {
        updateOnDisplay(width, height);
        return;
    }
    // Keeping the surface at an unchanged size also keeps its picture, its generation and the
    // stored flush valid.
    if (m_surface != nullptr && width == m_width && height == m_height)
        return;
    destroySurface();
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(TheEGLDisplay(), m_config, size);
    // The old surface has gone and the size is 0 at this point, so flushes do nothing until a
    // later update succeeds.
    if (surface == EGL_NO_SURFACE)
        return;
    m_surface = surface;
    m_width = width;
    m_height = height;
    ++m_drawables;
    ++m_surfaceGeneration;
    // destroySurface left the context current without a surface; this binds the new one.
    if (g_currentContext == this)
        makeCurrentContext();
}

// Brings the GLX drawable in line with the view: a pbuffer while the window has no X11 window,
// otherwise a child window of it that follows the view's place, size and visibility.
void NSOpenGLContext::updateOnDisplay(int width, int height)
{
    Display* x = XDisplay();
    NSWindow* window = m_view->window();
    const Window parent = window != nullptr ? AppKitStandIn::CX11Bridge::GetXWindow(window) : 0;
    if (x == nullptr)
        return;
    if (parent == 0)
    {
        // Not on the display yet: an off-screen buffer of the view's size until the next draw
        // after the window shows, so the picture still reaches the window's pixels.
        if (m_child == 0 && (width != m_width || height != m_height))
        {
            const int size[] = {GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height, None};
            const GLXPbuffer buffer = glXCreatePbuffer(x, static_cast<GLXFBConfig>(m_glxConfig), size);
            if (buffer == 0)
                return;
            // The new buffer is made and bound before the old one is destroyed, so a failed
            // creation leaves the context as it was, and it is never bound to a destroyed buffer.
            if (g_currentContext == this)
                glXMakeContextCurrent(x, buffer, buffer, static_cast<GLXContext>(m_glx));
            glXDestroyPbuffer(x, m_glxPbuffer);
            m_glxPbuffer = buffer;
            m_width = width;
            m_height = height;
            ++m_drawables;
            ++m_surfaceGeneration;
        }
        return;
    }
    // The view moved to another X11 window; the child is destroyed here and made again below under
    // the new parent.
    if (m_child != 0 && m_childParent != parent)
        destroySurface();
    // The view's place in the window's content, top-down.
    const NSRect inWindow = m_view->convertRectToView(m_view->bounds(), nullptr);
    const double contentHeight = window->contentRectForFrameRect(window->frame()).size.height;
    const int left = static_cast<int>(inWindow.origin.x);
    // X11 counts from the top and AppKit from the bottom: with content 400 high and the view's
    // upper edge at 300, the child's top is 100.
    const int top = static_cast<int>(contentHeight - NSMaxY(inWindow));
    if (m_child == 0)
    {
        XVisualInfo* visual = glXGetVisualFromFBConfig(x, static_cast<GLXFBConfig>(m_glxConfig));
        if (visual == nullptr)
            return;
        XSetWindowAttributes attributes{};
        // The child's visual can differ from its parent's. X11 then refuses to create the window
        // unless it is given a matching colour map and a border pixel of its own.
        m_colormap = XCreateColormap(x, parent, visual->visual, AllocNone);
        attributes.colormap = m_colormap;
        attributes.border_pixel = 0;
        // No input of its own: the pointer and keys reach the window below, as for any view.
        attributes.event_mask = 0;
        m_child = XCreateWindow(x, parent, left, top, width, height, 0, visual->depth, InputOutput, visual->visual,
                                CWColormap | CWBorderPixel | CWEventMask, &attributes);
        XFree(visual);
        m_childParent = parent;
        // A new window starts unmapped, so the mapping code below treats its first showing like
        // any later one.
        m_childMapped = false;
        ++m_drawables;
        ++m_surfaceGeneration;
    }
    else
    {
        XMoveResizeWindow(x, m_child, left, top, width, height);
    }
    // A window without a backing store keeps nothing of its picture while it is unmapped.
    const bool mapped = !m_view->isHiddenOrHasHiddenAncestor();
    // Only the change from hidden to shown counts as a lost picture; repeated updates of a visible
    // view keep the stored flush valid.
    if (mapped && !m_childMapped)
        ++m_surfaceGeneration;
    m_childMapped = mapped;
    if (mapped)
        XMapWindow(x, m_child);
    else
        XUnmapWindow(x, m_child);
    XFlush(x);
    m_width = width;
    m_height = height;
    // Binds the context to the child when it was just made; until then it was current on the
    // pbuffer.
    if (g_currentContext == this)
        makeCurrentContext();
}

bool NSOpenGLContext::makeCurrentOnDisplay()
{
    Display* x = XDisplay();
    if (x == nullptr)
        return false;
    // The child window once there is one, otherwise the pbuffer, so the context can be current
    // before its view is shown.
    const GLXDrawable drawable = m_child != 0 ? m_child : m_glxPbuffer;
    // A thread's current EGL context is released through EGL before GLX binds its own;
    // makeCurrentContext does the same the other way round.
    if (g_currentContext != nullptr && g_currentContext->m_glx == nullptr)
        clearCurrentContext();
    if (glXMakeContextCurrent(x, drawable, drawable, static_cast<GLXContext>(m_glx)))
    {
        // Recorded only on success, so a failed switch does not name this context as the current
        // one.
        g_currentContext = this;
        noteReadBuffer();
    }
    return true;
}

void NSOpenGLContext::makeCurrentContext()
{
    if (m_glx != nullptr)
    {
        makeCurrentOnDisplay();
        return;
    }
    if (m_context == nullptr)
        return;
    if (g_currentContext != nullptr && g_currentContext->m_glx != nullptr)
        clearCurrentContext();
    // The API binding is per thread.
    eglBindAPI(EGL_OPENGL_API);
    EGLSurface surface = m_surface != nullptr ? m_surface : EGL_NO_SURFACE;
    if (eglMakeCurrent(TheEGLDisplay(), surface, surface, m_context))
    {
        g_currentContext = this;
        // Without a surface there is no default framebuffer whose read buffer could be noted, so
        // this waits for the first real one.
        if (surface != EGL_NO_SURFACE)
            noteReadBuffer();
    }
}

// The value is kept for the context's life and handed to CDefaultPixelTransfer at each flush, so a
// read buffer chosen later by the view's drawing does not change which picture is read.
void NSOpenGLContext::noteReadBuffer()
{
    // The first time: before anyone drew, the buffer read is the one the surface shows.
    if (m_readBuffer == 0)
        glGetIntegerv(GL_READ_BUFFER, &m_readBuffer);
}

void NSOpenGLContext::clearCurrentContext()
{
    if (g_currentContext == nullptr)
        return;
    // The context has to be released through the API that bound it.
    if (g_currentContext->m_glx != nullptr)
    {
        if (Display* x = XDisplay())
            glXMakeContextCurrent(x, None, None, nullptr);
    }
    else
    {
        eglMakeCurrent(TheEGLDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    g_currentContext = nullptr;
}

NSOpenGLContext* NSOpenGLContext::currentContext()
{
    return g_currentContext;
}

// Works whether or not this context is current: it is made current for the read, and the thread's
// previous context, or none, is put back before the picture is drawn into the view.
void NSOpenGLContext::flushBuffer()
{
    if (m_width <= 0 || m_height <= 0)
        return;
    NSOpenGLContext* previous = g_currentContext;
    if (previous != this)
        makeCurrentContext();
    glFinish();
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(m_width) * m_height);
    {
        // Whatever the view's drawing left in the context, the read fills exactly these rows.
        const CDefaultPixelTransfer defaults(m_readBuffer);
        // BGRA bytes are 0xAARRGGBB words on a little-endian machine; GL's rows run bottom-up.
        glReadPixels(0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    }
    m_flushed.resize(rows.size());
    // Turns the rows over and multiplies each colour by its alpha. With 3 rows, output row 0 comes
    // from read row 2.
    for (int y = 0; y < m_height; ++y)
    {
        const std::uint32_t* from = rows.data() + static_cast<std::size_t>(m_height - 1 - y) * m_width;
        std::uint32_t* to = m_flushed.data() + static_cast<std::size_t>(y) * m_width;
        for (int x = 0; x < m_width; ++x)
        {
            const std::uint32_t p = from[x];
            const std::uint32_t a = p >> 24;
            // Adding 127 before dividing by 255 rounds to the nearest value: colour 200 at alpha
            // 128 gives (25600 + 127) / 255 = 100, and 255 at alpha 255 stays 255.
            auto premultiply = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            to[x] = (a << 24) | (premultiply((p >> 16) & 0xFF) << 16) | (premultiply((p >> 8) & 0xFF) << 8) |
                    premultiply(p & 0xFF);
        }
    }
    m_flushedWidth = m_width;
    m_flushedHeight = m_height;
    // Records which state of the drawable this picture belongs to; drawFlushedPictureAgain
    // compares it later.
    m_flushedGeneration = m_surfaceGeneration;
    // The swap comes after the read because the back buffer's contents are undefined once it has
    // been swapped.
    if (m_child != 0)
        if (Display* x = XDisplay())
            glXSwapBuffers(x, m_child);
    if (previous != this)
    {
        if (previous != nullptr)
            previous->makeCurrentContext();
        else
            clearCurrentContext();
    }
    DrawIntoCurrentContext(m_flushed, m_flushedWidth, m_flushedHeight, m_view);
}

// Uses only the stored pixels, so no OpenGL context needs to be current. Size and generation must
// both match: a drawable made again at the same size still has a new generation, and the old
// picture is refused.
bool NSOpenGLContext::drawFlushedPictureAgain()
{
    if (m_flushed.empty() || m_flushedGeneration != m_surfaceGeneration || m_flushedWidth != m_width ||
        m_flushedHeight != m_height)
        return false;
    DrawIntoCurrentContext(m_flushed, m_flushedWidth, m_flushedHeight, m_view);
    return true;
}

// Either pointer may be null. The reference is to the context's own storage, which the next flush
// overwrites; before the first flush it is empty and the sizes are 0.
const std::vector<std::uint32_t>& NSOpenGLContext::standInFlushedPixels(int* width, int* height) const
{
    if (width != nullptr)
        *width = m_flushedWidth;
    if (height != nullptr)
        *height = m_flushedHeight;
    return m_flushed;
}
