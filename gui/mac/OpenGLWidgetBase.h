#pragma once

// A native widget drawn with OpenGL instead of a draw surface. The OpenGL is not the host's: a
// draw after the widget was invalidated (or its first, or once its size changed) records the
// view's set-up (SetupView) and its Render as a command stream, which the render process of the
// bundle (scripting/glrender/GLRenderClient.h) plays into an off-screen context of the view's own
// and hands back as a picture; the widget draws that picture like any other view draws its
// content. Any other draw (the window drawn around the view, an expose, the window whole again)
// shows the last picture, since rendering may run the scripts that draw the scene's objects, and
// the window waits for them.
//
// A view never waits for the renderer to start: while none is ready (the first is starting, or one
// is started again after another view's drawing ended the last), the view shows its last picture
// (or nothing: the skin's background) and draws once one is (a timer of its own looks), after the
// views that waited longer. A renderer that ends on the view's drawing (a crash, a limit, no answer
// in time, an answer it may not give) refuses the view: it is drawn no more, its scripts no longer
// run, the skin's background shows where it was, and the reason goes to the skin's message log.
// The other views and the window go on; the next skin load makes a new view.
//
// A view whose surfaces are charged to a budget (a skin's 3D view, which a script may resize) asks
// its charger before each size: a size it refuses leaves the view drawing nothing until the view's
// size fits again. GUI thread only.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Command.h"
#include "core/EventProvider.h"
#include "gui/mac/Widget.h"

namespace Velto::Core
{
class IMessageLog;
}

namespace Velto::GLStream
{
enum class EGLOutcome;
}

namespace Velto::GUI::OpenGL
{

class COpenGLWidgetBase : public CWidget
{
public:
    COpenGLWidgetBase();
    ~COpenGLWidgetBase() override;

    // What the renderer's driver said when the view's context was made; empty before (a view made
    // once a renderer is ready, after it was created); the event tells when they come or change.
    const char* GetGLVendor() const { return m_vendor.c_str(); }
    const char* GetGLRenderer() const { return m_renderer.c_str(); }
    const char* GetGLVersion() const { return m_version.c_str(); }
    Core::IEventProvider& GetDriverTextsEvent() { return m_driverTextsChanged; }

    // What a view takes in the renderer: its context, and for each of its pixels the multisampled
    // colour and depth buffers, the picture shared with the host and the one kept to draw.
    static constexpr std::size_t kContextBytes = std::size_t{8} << 20;
    static constexpr std::size_t kSurfaceBytesPerPixel = 40;
    static std::size_t ViewBytes(std::size_t width, std::size_t height)
    {
        return kContextBytes + width * height * kSurfaceBytesPerPixel;
    }
    // Charges `bytes` for as long as the token it answers lives; null when they are refused.
    using CSurfaceCharger = std::function<std::shared_ptr<void>(std::size_t bytes)>;
    // From now on the view's bytes are charged through `charger`; `charge` already holds
    // `chargedBytes` of them (what the view's first size was charged when it was made).
    void SetSurfaceCharger(CSurfaceCharger charger, std::shared_ptr<void> charge, std::size_t chargedBytes);
    // Where a refusal of the view is reported (the skin's message log); may be null.
    void SetMessageLog(Core::IMessageLog* log) { m_log = log; }

    // Why the view was refused; empty while it draws.
    const std::string& GetRefusal() const { return m_refusal; }
    // The last picture (premultiplied 0xAARRGGBB words, rows top-down); empty before the first.
    const std::vector<std::uint32_t>& GetPicture(int* width, int* height) const;
    // How many pictures the renderer drew for the view.
    int GetRenderCount() const { return m_renders; }
    // Whether the view waits for a renderer to draw it.
    bool IsWaitingForRenderer() const { return m_waiting; }

    // The views waiting for a renderer (in `window` only, unless null).
    static int CountWaitingViews(const NSWindow* window = nullptr);
    // For a picture of the window taken now: waits until `until` for the renderer the waiting
    // views wait for, and invalidates those whose turn it is to draw. True when one was, so that a
    // draw of the window is worth it (then call again until false); false once no view waits, or
    // none could draw by then.
    static bool AwaitRenderer(std::chrono::steady_clock::time_point until);

protected:
    // Recorded at the start of every frame, then Render: both draw through the recorder open on
    // the thread (scripting/glrender/GLRecorder.h).
    virtual void SetupView() = 0;
    virtual void Render() = 0;

    objc_class* MakeViewClass(objc_class* superclass, const char* name) override;
    void OnFrameChanged() override;
    bool CreateNative(IWidget& parent) override;
    bool NotifyCreated(const IWindowCreateEvent& event) override;
    void OnDraw(Private::COSXNativeDrawEvent& event) override;
    void NoteInvalidated(const Core::C2DRectangle* rectangle) override;

private:
    void OnLockFocus(INativeEvent& event);
    // The view's size in whole pixels, at least one each way.
    void PixelSize(int& width, int& height) const;
    // Charges the view's size where a charger is set: false when refused.
    bool ChargeView(int width, int height);
    // The view made in the renderer at its size, never waiting for a start (kLater while none
    // is ready); the view refused when it cannot be.
    GLStream::EGLOutcome MakeView(int width, int height);
    void Refuse(const std::string& why);
    void DrawPicture() const;
    // The last picture again, when it has the view's size.
    void DrawLastPicture(int width, int height) const;
    // Waits for a renderer: draws again once its timer finds one ready, or is refused.
    void WaitForRenderer();
    void StopWaiting();
    void OnWaitTick();

    std::uint32_t m_viewId;
    bool m_renderPending = true; // invalidated since the last render
    CSurfaceCharger m_charger;
    std::shared_ptr<void> m_charge;
    std::size_t m_chargedBytes = 0;
    bool m_surfaceRefused = false;
    Core::IMessageLog* m_log = nullptr;
    std::string m_refusal;
    std::vector<std::uint32_t> m_picture;
    int m_pictureWidth = 0;
    int m_pictureHeight = 0;
    int m_renders = 0;
    std::string m_vendor;
    std::string m_version;
    std::string m_renderer;
    Core::CEventProvider m_driverTextsChanged;
    bool m_waiting = false;
    Core::TCommand<COpenGLWidgetBase> m_waitTick{this, &COpenGLWidgetBase::OnWaitTick};

    friend struct COpenGLViewMethods;
};

} // namespace Velto::GUI::OpenGL
