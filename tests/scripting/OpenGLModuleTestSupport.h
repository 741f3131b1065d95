/*
 * The constructor runs the EGL setup in order and returns at the first early step that fails, so a
 * caller checks IsReady() before making GL calls. Handles start at EGL's "none" values, which tell
 * the destructor what there is to release.
 */
#pragma once

// A Mesa context without a window for the OpenGL module's tests: a pbuffer (small unless asked)
// on the surfaceless platform, made current on the calling thread for the object's life.

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace OpenGLModuleTestSupport
{

class COffscreenGL
{
public:
    static constexpr int kSize = 16;

    explicit COffscreenGL(int size = kSize)
    {
        auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getDisplay == nullptr)
            return;
        m_display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        // The API binding must precede eglCreateContext, since EGL's default is OpenGL ES; it
        // applies to the calling thread.
        if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API))
            return;
        const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE,
                                 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // eglChooseConfig can succeed with zero matches, hence the separate count test.
        if (!eglChooseConfig(m_display, wanted, &config, 1, &count) || count < 1)
            return;
        m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, nullptr);
        // The pbuffer is square: the default gives 16 by 16 pixels.
        const EGLint sides[] = {EGL_WIDTH, size, EGL_HEIGHT, size, EGL_NONE};
        m_surface = eglCreatePbufferSurface(m_display, config, sides);
        // A failed context or surface short-circuits here, leaving m_ready false.
        m_ready = m_context != EGL_NO_CONTEXT && m_surface != EGL_NO_SURFACE &&
                  eglMakeCurrent(m_display, m_surface, m_surface, m_context);
    }
    ~COffscreenGL()
    {
        if (m_display == EGL_NO_DISPLAY)
            return;
        // Unbinding comes first because EGL defers destroying a context or surface that is still
        // current; it affects the calling thread only, so destroy the object where it was made.
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_surface != EGL_NO_SURFACE)
            eglDestroySurface(m_display, m_surface);
        if (m_context != EGL_NO_CONTEXT)
            eglDestroyContext(m_display, m_context);
    }
    // A copy would destroy the same handles twice.
    COffscreenGL(const COffscreenGL&) = delete;
    COffscreenGL& operator=(const COffscreenGL&) = delete;

    bool IsReady() const { return m_ready; }

private:
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    EGLSurface m_surface = EGL_NO_SURFACE;
    bool m_ready = false;
};

} // namespace OpenGLModuleTestSupport
