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
// A renderer that ends on the view's drawing (a crash, a limit, no answer in time, an answer it may
// not give) refuses the view: it is drawn no more, its scripts no longer run, the skin's background
// shows where it was, and the reason goes to the skin's message log. The other views and the
// window go on; the next skin load makes a new view.
//
// A view whose surfaces are charged to a budget (a skin's 3D view, which a script may resize) asks
// its charger before each size: a size it refuses leaves the view drawing nothing until the view's
// size fits again. GUI thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/mac/Widget.h"

namespace Velto::Core
{
class IMessageLog;
}

namespace Velto::GUI::OpenGL
{

class COpenGLWidgetBase : public CWidget
{
public:
    COpenGLWidgetBase();
    ~COpenGLWidgetBase() override;

    // What the renderer's driver said when the view's context was made; empty before.
    const char* GetGLVendor() const { return m_vendor.c_str(); }
    const char* GetGLRenderer() const { return m_renderer.c_str(); }
    const char* GetGLVersion() const { return m_version.c_str(); }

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
    // The view made in the renderer at its size: false, with the view refused, when it cannot be.
    bool MakeView(int width, int height);
    void Refuse(const std::string& why);
    void DrawPicture() const;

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

    friend struct COpenGLViewMethods;
};

} // namespace Velto::GUI::OpenGL
