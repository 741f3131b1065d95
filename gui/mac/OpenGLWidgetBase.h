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
//
// A view whose surfaces are charged to a budget (a skin's 3D view, which a script may resize) asks
// its charger before each drawable of a new size: a size it refuses leaves the view without one,
// drawing nothing, until the view's size fits again.

#include <cstddef>
#include <functional>
#include <memory>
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

    // What a view's surfaces take for each of its pixels: the colour and depth buffers, the picture
    // read back and the one kept to draw.
    static constexpr std::size_t kSurfaceBytesPerPixel = 16;
    // Charges `bytes` for as long as the token it answers lives; null when they are refused.
    using CSurfaceCharger = std::function<std::shared_ptr<void>(std::size_t bytes)>;
    // From now on the drawable's bytes are charged through `charger`; `charge` already holds
    // `chargedBytes` of them (what the view's first size was charged when it was made).
    void SetSurfaceCharger(CSurfaceCharger charger, std::shared_ptr<void> charge, std::size_t chargedBytes);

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
    // Brings the context's drawable to the view's size, charged first: false, with no drawable,
    // when the charger refuses the size.
    bool UpdateDrawable();
    // Charges the view's size where a charger is set: false, with no drawable, when refused.
    bool ChargeDrawable();

    NSOpenGLContext* m_context = nullptr;
    bool m_renderPending = true; // invalidated since the last render
    CSurfaceCharger m_charger;
    std::shared_ptr<void> m_charge;
    std::size_t m_chargedBytes = 0;
    bool m_surfaceRefused = false;
    std::string m_vendor;
    std::string m_version;
    std::string m_renderer;

    friend struct COpenGLViewMethods;
};

} // namespace Velto::GUI::OpenGL
