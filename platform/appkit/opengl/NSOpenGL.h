#pragma once

// OpenGL for views of the AppKit stand-in, over Mesa. Headless, through EGL on its surfaceless
// platform: a pixel format is an EGL configuration, and a context draws into an off-screen buffer
// of its view's size. While the X11 bridge shows windows on a display, a context is a GLX context
// that draws into an X11 child window over its view, and flushBuffer swaps it onto the screen.
// Either way flushBuffer reads the picture back and, during a view's drawRect:, draws it into the
// view, so GL views show in window pixels and screenshots like any other view. Contexts made
// current here are current on the calling thread only. A GLX context must go before the bridge
// closes its display.

#include <cstdint>
#include <vector>

#include "platform/appkit/AppKitTypes.h"

class NSView;

typedef std::uint32_t NSOpenGLPixelFormatAttribute;
enum : NSOpenGLPixelFormatAttribute
{
    NSOpenGLPFADoubleBuffer = 5,
    NSOpenGLPFADepthSize = 12,
    NSOpenGLPFASampleBuffers = 55,
    NSOpenGLPFASamples = 56,
    NSOpenGLPFANoRecovery = 72,
    NSOpenGLPFAAccelerated = 73
};

class NSOpenGLPixelFormat : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;

    static NSOpenGLPixelFormat* alloc();
    // The attribute list ends with 0; sizes and counts follow their attribute. The depth size is
    // the closest the renderer has; sample buffers and samples are a minimum. Null (the receiver
    // released) when nothing matches. Mesa is the renderer whatever "accelerated" asks.
    NSOpenGLPixelFormat* initWithAttributes(const NSOpenGLPixelFormatAttribute* attributes);

    // The value of a sized attribute in the chosen configuration (the screen is ignored).
    void getValues(std::int32_t* value, NSOpenGLPixelFormatAttribute attribute, std::int32_t screen) const;

    // Test hook: the renderer offers no multisampling above this many samples (negative: no
    // limit), as on hardware without 4-sample support.
    static void standInSetMaxSamples(int samples);
    // The attribute list the format was made from, without the final 0.
    const std::vector<NSOpenGLPixelFormatAttribute>& standInAttributes() const { return m_attributes; }
    void* standInConfig() const { return m_config; }
    // The matching GLX configuration while the X11 bridge runs (null otherwise or when none).
    void* standInGLXConfig() const { return m_glxConfig; }

private:
    NSOpenGLPixelFormat() = default;

    void* m_config = nullptr;
    void* m_glxConfig = nullptr;
    std::vector<NSOpenGLPixelFormatAttribute> m_attributes;
};

class NSOpenGLContext : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;

    static NSOpenGLContext* alloc();
    // Null (the receiver released) when the context cannot be made.
    NSOpenGLContext* initWithFormat(NSOpenGLPixelFormat* format, NSOpenGLContext* shareContext);

    // The view is not retained: whoever attaches it clears the drawable before the view goes.
    void setView(NSView* view);
    NSView* view() const { return m_view; }
    void clearDrawable();
    // Follows the view's size: the off-screen buffer is made again when it changed.
    void update();
    void makeCurrentContext();
    static void clearCurrentContext();
    static NSOpenGLContext* currentContext();
    // Reads the finished picture back and, inside a drawRect:, draws it into the current graphics
    // context over the view's bounds.
    void flushBuffer();
    // On the Mac a GL surface keeps showing what was last flushed to it while its window draws
    // around it; here the surface's picture reaches the window's pixels only through a drawRect:,
    // so a view that draws without rendering anew shows its last flushed picture again through
    // this. False, drawing nothing, when there is none for the drawable as it is now: nothing
    // flushed yet, or the drawable made again (or, on the display, shown again) since.
    bool drawFlushedPictureAgain();

    // Test hooks: how often the buffer was made, and the last picture flushed (premultiplied
    // 0xAARRGGBB words, rows top-down).
    int standInDrawableCount() const { return m_drawables; }
    // Whether the context draws on the X11 display (GLX) rather than off-screen (EGL).
    bool standInOnDisplay() const { return m_glx != nullptr; }
    const std::vector<std::uint32_t>& standInFlushedPixels(int* width, int* height) const;

protected:
    ~NSOpenGLContext() override;

private:
    NSOpenGLContext() = default;
    void destroySurface();
    bool makeCurrentOnDisplay();
    void updateOnDisplay(int width, int height);
    void noteReadBuffer();

    void* m_context = nullptr;
    // GLX: the context, its configuration, the 1 x 1 buffer it uses without a view, and the
    // child window over the view with its colour map.
    void* m_glx = nullptr;
    void* m_glxConfig = nullptr;
    unsigned long m_glxPbuffer = 0;
    unsigned long m_child = 0;
    unsigned long m_childParent = 0;
    unsigned long m_colormap = 0;
    void* m_config = nullptr;
    void* m_surface = nullptr;
    NSView* m_view = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_drawables = 0;
    // Counts the drawable's pictures lost: made again, or its child window shown again on the
    // display. The last flush is shown again only while this stays as it was then.
    int m_surfaceGeneration = 0;
    int m_flushedGeneration = -1;
    bool m_childMapped = false;
    int m_readBuffer = 0; // the buffer a flush reads: the one read before anything was drawn
    std::vector<std::uint32_t> m_flushed;
    int m_flushedWidth = 0;
    int m_flushedHeight = 0;
};
