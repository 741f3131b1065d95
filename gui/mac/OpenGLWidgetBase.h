#pragma once

// A native widget drawn with OpenGL instead of a draw surface. It makes its context when its view
// is made, attaches it to the view on the view's first draw and keeps the context's drawable in
// step with the view's frame. A draw after the widget was invalidated (or its first, or once its
// drawable was made again) is one Render with the context current, then a buffer flush; any other
// draw (the window drawn around the view, or whole again) shows the picture last flushed, since
// rendering may run the scripts that draw the scene's objects, and the window waits for them.
// Subclasses set up projection and state in SetupView, called whenever the drawable or the frame
// changes. Every OpenGL call here is bracketed by making the context current and clearing it, so
// no context stays current between messages. GUI thread only.

#include <string>

#include "gui/mac/Widget.h"

class NSOpenGLContext;

namespace Velto::GUI::OpenGL
{

class COpenGLWidgetBase : public CWidget
{
public:
    COpenGLWidgetBase();
    ~COpenGLWidgetBase() override;

    // Without a context (no view yet) both leave no context current.
    void MakeCurrent();
    static void ClearCurrent();

    // What the renderer said when the context was made; empty before.
    const char* GetGLVendor() const { return m_vendor.c_str(); }
    const char* GetGLRenderer() const { return m_renderer.c_str(); }
    const char* GetGLVersion() const { return m_version.c_str(); }

    NSOpenGLContext* GetContext() const { return m_context; }

protected:
    // With the context current.
    virtual void SetupView() = 0;
    virtual void Render() = 0;

    objc_class* MakeViewClass(objc_class* superclass, const char* name) override;
    void OnFrameChanged() override;
    bool CreateNative(IWidget& parent) override;
    bool NotifyCreated(const IWindowCreateEvent& event) override;
    void OnDraw(Private::COSXNativeDrawEvent& event) override;
    void OnMovedToWindow(INativeEvent& event) override;
    void OnNativeDealloc(Private::COSXNativeEvent& event) override;
    void NoteInvalidated(const Core::C2DRectangle* rectangle) override;

private:
    void MakeContext();
    void OnLockFocus(INativeEvent& event);

    NSOpenGLContext* m_context = nullptr;
    bool m_renderPending = true; // invalidated since the last render
    std::string m_vendor;
    std::string m_version;
    std::string m_renderer;

    friend struct COpenGLViewMethods;
};

} // namespace Velto::GUI::OpenGL
