/*
 * Shows a native view through pictures that a separate renderer draws from recorded OpenGL
 * commands. OnDraw records SetupView and Render, sends the commands through CGLRenderClient, keeps
 * the returned pixels and paints them with CoreGraphics; a draw with nothing pending paints the
 * kept pixels again. A view that finds no renderer ready joins a shared set and polls on a timer;
 * when its turn comes it invalidates itself, and the next draw renders. Refuse ends a view for
 * good, since OnDraw returns at once while a reason is set. The shared set has no lock, so all of
 * this belongs to the GUI thread.
 */
#include "gui/mac/OpenGLWidgetBase.h"

#include "core/MessageLog.h"
#include "core/ScriptFrame.h"
#include "gui/mac/OSXNativeEvent.h"
#include "gui/mac/RuntimeClassRegistry.h"
#include "platform/appkit/AppKit.h"
#include "scripting/glrender/GLRecorder.h"
#include "scripting/glrender/GLRenderClient.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace Velto::GUI::OpenGL
{

namespace
{

using GLStream::CGLRenderClient;
using GLStream::EGLOutcome;

// MakeViewClass adds the variable under this name and the set and get calls look it up by the same
// name, so they must agree or WidgetOf finds nothing.
constexpr const char* kWidgetIvar = "m_COpenGLWidgetBaseMember";
// How often a view waiting for a renderer looks whether one is ready.
constexpr std::int32_t kWaitTickMs = 10;

// The views waiting for a renderer. GUI thread.
std::set<COpenGLWidgetBase*>& WaitingViews()
{
    // Ordered by address, so a walk through the set says nothing about who waited longest; Poll
    // answers whose turn it is.
    static std::set<COpenGLWidgetBase*> views;
    return views;
}

void ReleasePixels(void*, const void* data, std::size_t)
{
    // Pairs with the malloc in DrawPicture; CoreGraphics calls this once it needs the provider's
    // bytes no more.
    std::free(const_cast<void*>(data));
}

} // namespace

struct COpenGLViewMethods
{
    static COpenGLWidgetBase* WidgetOf(id self)
    {
        // Stays null when the variable is missing or was cleared by the widget's destructor;
        // LockFocus treats both as a view without a widget.
        void* widget = nullptr;
        object_getInstanceVariable(self, kWidgetIvar, &widget);
        return static_cast<COpenGLWidgetBase*>(widget);
    }

    static void LockFocus(id self, SEL selector)
    {
        COpenGLWidgetBase* widget = WidgetOf(self);
        if (widget == nullptr)
        {
            // The implementation above the run-time class's own.
            objc_msgSendSuperTyped<void>(self, ClassAbove(self, selector, objc_imp(&LockFocus)), selector);
            return;
        }
        Private::COSXNativeEvent event(self, selector);
        widget->OnLockFocus(event);
    }
};

COpenGLWidgetBase::COpenGLWidgetBase() : m_viewId(CGLRenderClient::Get().NewView()) {}

COpenGLWidgetBase::~COpenGLWidgetBase()
{
    // The timer and the waiting set both hold raw pointers into this widget, so it leaves them
    // before anything else goes.
    StopWaiting();
    // The native view can outlive the widget: with the variable null, a later lockFocus goes to
    // the superclass instead of to a destroyed object.
    if (m_view != nullptr)
        object_setInstanceVariable(m_view, kWidgetIvar, nullptr);
    CGLRenderClient::Get().DropView(m_viewId);
}

objc_class* COpenGLWidgetBase::MakeViewClass(objc_class* superclass, const char* name)
{
    objc_class* cls = CWidget::MakeViewClass(superclass, name);
    if (cls == nullptr)
        return nullptr;
    // The type text "v@:" says void result, object, selector, which must match the signature of
    // LockFocus.
    class_addMethod(cls, sel_registerName("lockFocus"), objc_imp(&COpenGLViewMethods::LockFocus), "v@:");
    // The run time takes new instance variables only before a class is registered, so the base
    // must hand the class back unregistered.
    class_addIvar(cls, kWidgetIvar, sizeof(void*), kPointerIvarAlignment, "^v");
    return cls;
}

void COpenGLWidgetBase::OnFrameChanged()
{
    CWidget::OnFrameChanged();
    // The set-up is recorded with every frame: a new size only needs one. The size is charged at
    // once, so that a script that resized the view is refused in its own run.
    m_renderPending = true;
    // Without a native view PixelSize answers 1 by 1, which is no size worth charging.
    if (m_view != nullptr)
    {
        int width = 0;
        int height = 0;
        PixelSize(width, height);
        // The answer can be ignored here because OnDraw charges again before it renders: a size
        // already charged passes at once, a refused one is asked for anew.
        ChargeView(width, height);
    }
}

void COpenGLWidgetBase::SetSurfaceCharger(CSurfaceCharger charger, std::shared_ptr<void> charge,
                                          std::size_t chargedBytes)
{
    m_charger = std::move(charger);
    m_charge = std::move(charge);
    // Without a token nothing is held, so the count is 0 whatever was passed in.
    m_chargedBytes = m_charge ? chargedBytes : 0;
}

void COpenGLWidgetBase::PixelSize(int& width, int& height) const
{
    width = 1;
    height = 1;
    if (m_view == nullptr)
        return;
    const NSRect bounds = m_view->bounds();
    // Rounds to the nearest whole pixel and never below 1: 300.4 gives 300, 300.5 gives 301, and
    // an empty view gives 1.
    const auto pixels = [](double extent) { return extent >= 1 ? static_cast<int>(extent + 0.5) : 1; };
    width = pixels(bounds.size.width);
    height = pixels(bounds.size.height);
}

bool COpenGLWidgetBase::ChargeView(int width, int height)
{
    if (m_charger)
    {
        // For 400 by 300 pixels this is 8388608 + 120000 * 40 = 13188608 bytes.
        const std::size_t bytes = ViewBytes(static_cast<std::size_t>(width), static_cast<std::size_t>(height));
        // Only the byte count is compared, so turning 400 by 300 into 300 by 400 keeps the charge
        // it has.
        if (!m_charge || bytes != m_chargedBytes)
        {
            // The old size's charge goes first: a view made smaller always fits where it stood.
            m_charge.reset();
            m_chargedBytes = 0;
            m_charge = m_charger(bytes);
            // After a refusal no charge is held at all, the old one being gone; the null token
            // makes the next call ask the charger again.
            if (!m_charge)
            {
                m_surfaceRefused = true;
                return false;
            }
            m_chargedBytes = bytes;
        }
    }
    m_surfaceRefused = false;
    return true;
}

EGLOutcome COpenGLWidgetBase::MakeView(int width, int height)
{
    CGLRenderClient& client = CGLRenderClient::Get();
    // A context already made at this size is used again, so an ordinary redraw does not pay for a
    // new one.
    if (client.IsMade(m_viewId, width, height))
        return EGLOutcome::kDone;
    CGLRenderClient::SDriverTexts texts;
    std::string why;
    const std::size_t bytes = ViewBytes(static_cast<std::size_t>(width), static_cast<std::size_t>(height));
    const EGLOutcome made = client.MakeView(m_viewId, width, height, bytes, texts, why, false);
    if (made == EGLOutcome::kRefused)
        Refuse(why);
    // A refusal has been dealt with by now, so callers act only on kLater and must not refuse the
    // view a second time.
    if (made != EGLOutcome::kDone)
        return made;
    // Listeners hear only of a change: a view remade at another size by the same driver stays
    // quiet. All three texts are stored before the event, so a listener never reads a mix.
    if (m_vendor != texts.vendor || m_renderer != texts.renderer || m_version != texts.version)
    {
        m_vendor = texts.vendor;
        m_renderer = texts.renderer;
        m_version = texts.version;
        m_driverTextsChanged.Notify();
    }
    return EGLOutcome::kDone;
}

void COpenGLWidgetBase::WaitForRenderer()
{
    // Every draw may ask again while the view waits; this keeps it to one timer entry.
    if (m_waiting)
        return;
    m_waiting = true;
    WaitingViews().insert(this);
    GetTimerProvider().AddTimer(kWaitTickMs, &m_waitTick);
}

void COpenGLWidgetBase::StopWaiting()
{
    // Lets the destructor and Refuse call this without knowing whether the view waits.
    if (!m_waiting)
        return;
    m_waiting = false;
    WaitingViews().erase(this);
    GetTimerProvider().RemoveTimer(&m_waitTick, false);
}

void COpenGLWidgetBase::OnWaitTick()
{
    std::string why;
    switch (CGLRenderClient::Get().Poll(m_viewId, why))
    {
    // The timer keeps running and nothing is invalidated, so a waiting view does not redraw on
    // each tick.
    case EGLOutcome::kLater: return;
    case EGLOutcome::kRefused:
        StopWaiting();
        Refuse(why);
        break;
    // The wait ends before the draw. Should that draw find no renderer after all, it calls
    // WaitForRenderer and the timer starts again.
    case EGLOutcome::kDone: StopWaiting(); break;
    }
    // Drawn again: with a renderer now, or the skin's background where a refused view was.
    Invalidate();
}

int COpenGLWidgetBase::CountWaitingViews(const NSWindow* window)
{
    int count = 0;
    // A view without a native view belongs to no window, so it counts only when all windows are
    // asked for.
    for (const COpenGLWidgetBase* view : WaitingViews())
        if (window == nullptr || (view->m_view != nullptr && view->m_view->window() == window))
            ++count;
    return count;
}

bool COpenGLWidgetBase::AwaitRenderer(std::chrono::steady_clock::time_point until)
{
    if (WaitingViews().empty() || std::chrono::steady_clock::now() >= until)
        return false;
    const auto look = []
    {
        bool drawable = false;
        // A view's look may refuse it, or end its wait: it leaves the set.
        const std::vector<COpenGLWidgetBase*> views(WaitingViews().begin(), WaitingViews().end());
        // The copy holds raw pointers, so each is looked up in the set again before use: an
        // earlier view's tick may have ended this one's wait.
        for (COpenGLWidgetBase* view : views)
            if (WaitingViews().count(view) != 0)
            {
                view->OnWaitTick();
                // A refused view counts too: its wait is over and it was invalidated, so the
                // window has a change to show.
                drawable = drawable || !view->m_waiting;
            }
        return drawable;
    };
    // The first look starts a renderer where none runs.
    if (look())
        return true;
    // The cast drops fractions: with 0.9 ms left this is 0, and the call gives up instead of
    // waiting.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !CGLRenderClient::Get().WaitUntilReady(left))
        return false;
    return look();
}

void COpenGLWidgetBase::Refuse(const std::string& why)
{
    StopWaiting();
    // OnDraw tells a refused view by this text not being empty, so an empty reason must be
    // replaced or the view would go on drawing.
    m_refusal = why.empty() ? std::string("the 3D view's renderer ended") : why;
    m_picture.clear();
    m_pictureWidth = 0;
    m_pictureHeight = 0;
    CGLRenderClient::Get().DropView(m_viewId);
    if (m_log != nullptr)
        m_log->Log(Core::kSeverityError, ("The 3D view stopped: " + m_refusal).c_str(), 0);
}

bool COpenGLWidgetBase::CreateNative(IWidget& parent)
{
    if (!CreateNativeView(parent.GetNativeHandle(), NSView::classObject(), "COpenGLWidgetBase"))
        return false;
    // Until this is set WidgetOf answers null, so a lockFocus sent during creation takes the
    // superclass's path.
    object_setInstanceVariable(m_view, kWidgetIvar, this);
    return true;
}

bool COpenGLWidgetBase::NotifyCreated(const IWindowCreateEvent& event)
{
    // The view's context is made with its view when a renderer is ready, so that the driver's
    // texts are known from then on; else once one is.
    int width = 0;
    int height = 0;
    PixelSize(width, height);
    std::string why;
    // A size the charger refuses makes no context and starts no wait; OnDraw tries again later.
    if (m_refusal.empty() && ChargeView(width, height))
    {
        switch (CGLRenderClient::Get().Poll(m_viewId, why))
        {
        case EGLOutcome::kDone:
            // A renderer that was ready for the poll may still put off the making, so kLater is
            // handled here as well.
            if (MakeView(width, height) == EGLOutcome::kLater)
                WaitForRenderer();
            break;
        case EGLOutcome::kLater: WaitForRenderer(); break;
        case EGLOutcome::kRefused: Refuse(why); break;
        }
    }
    // Creation goes on whatever the renderer answered: a refused view still takes its place in the
    // window.
    return CWidget::NotifyCreated(event);
}

void COpenGLWidgetBase::OnLockFocus(INativeEvent& event)
{
    CallNativeProc(event);
}

// The checks run from cheap to costly: refusal, kept picture, charge, renderer, context. The
// scripts run only after all of them pass, so a frame that cannot be drawn does not run them.
void COpenGLWidgetBase::OnDraw(Private::COSXNativeDrawEvent&)
{
    if (!m_refusal.empty())
        return;
    int width = 0;
    int height = 0;
    PixelSize(width, height);
    if (!m_renderPending && m_pictureWidth == width && m_pictureHeight == height && !m_picture.empty())
    {
        DrawPicture();
        return;
    }
    // Comes before the poll, so that a view whose size is refused does not queue for a renderer.
    if (!ChargeView(width, height))
        return;
    CGLRenderClient& client = CGLRenderClient::Get();
    std::string why;
    // No renderer ready, or the views that waited longer draw first: the last picture meanwhile.
    const auto later = [&]
    {
        // Set again because the steps after the poll have already cleared it; otherwise the next
        // draw would take the old picture for a current one.
        m_renderPending = true;
        WaitForRenderer();
        DrawLastPicture(width, height);
    };
    if (const EGLOutcome polled = client.Poll(m_viewId, why); polled != EGLOutcome::kDone)
    {
        if (polled == EGLOutcome::kRefused)
            Refuse(why);
        else
            later();
        return;
    }
    // Cleared first: what the rendering itself invalidates is rendered on the next draw.
    m_renderPending = false;
    if (const EGLOutcome made = MakeView(width, height); made != EGLOutcome::kDone)
    {
        if (made == EGLOutcome::kLater)
            later();
        return;
    }
    const std::uint32_t view = m_viewId;
    // A query that finds the renderer ended by another view's doing refuses the frame, not the view.
    bool queryLater = false;
    GLStream::CGLFrameRecorder recorder(
        view, width, height, client.GetGeneration(),
        [&client, &queryLater, view](std::string_view commands, std::chrono::nanoseconds& waitLeft,
                                     std::uint32_t& answer, std::string& why)
        {
            const EGLOutcome asked = client.Query(view, commands, waitLeft, answer, why);
            // The recorder learns only yes or no, so the reason is kept here; after recording it
            // decides between waiting again and refusing the view.
            queryLater = queryLater || asked == EGLOutcome::kLater;
            return asked == EGLOutcome::kDone;
        });
    {
        const GLStream::CGLRecordingScope recording(recorder);
        // The scripts that draw the view's objects share one budget for the frame.
        const Core::CScriptFrameScope frame;
        SetupView();
        Render();
    }
    if (!recorder.GetFailure().empty())
    {
        if (queryLater)
        {
            later();
            return;
        }
        // A renderer that answered what OpenGL does not give is not trusted with another frame.
        client.Distrust();
        Refuse(recorder.GetFailure());
        return;
    }
    const std::uint32_t* picture = nullptr;
    // The picture has what is left of the frame's budget after its scripts' round trips.
    switch (client.Frame(view, recorder.TakeCommands(), recorder.WaitLeft(), picture, why))
    {
    case EGLOutcome::kDone: break;
    case EGLOutcome::kLater: later(); return;
    case EGLOutcome::kRefused: Refuse(why); return;
    }
    // Copied, so the picture does not depend on the client's buffer after this draw. A 400 by 300
    // frame is 120000 words.
    m_picture.assign(picture, picture + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // The size the frame was recorded at, not the present one: if a script resized the view
    // meanwhile, the next draw sees the difference and renders again.
    m_pictureWidth = width;
    m_pictureHeight = height;
    ++m_renders;
    DrawPicture();
}

void COpenGLWidgetBase::DrawLastPicture(int width, int height) const
{
    // A picture of another size would be stretched to the view's bounds, so nothing is painted
    // then.
    if (m_pictureWidth == width && m_pictureHeight == height)
        DrawPicture();
}

void COpenGLWidgetBase::DrawPicture() const
{
    NSGraphicsContext* graphics = NSGraphicsContext::currentContext();
    if (graphics == nullptr || graphics->graphicsPort() == nullptr || m_view == nullptr || m_picture.empty())
        return;
    const std::size_t bytes = m_picture.size() * sizeof(std::uint32_t);
    // CoreGraphics may read the pixels after this method returns, when m_picture may hold another
    // frame, so the provider gets a copy of its own.
    void* copy = std::malloc(bytes);
    if (copy == nullptr)
        return;
    std::memcpy(copy, m_picture.data(), bytes);
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, copy, bytes, &ReleasePixels);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    // Rows are packed, 4 bytes a pixel: 400 pixels take 1600 bytes. Alpha first in little-endian
    // 32-bit order matches the 0xAARRGGBB words, which lie in memory as B, G, R, A.
    CGImageRef image = CGImageCreate(static_cast<std::size_t>(m_pictureWidth), static_cast<std::size_t>(m_pictureHeight),
                                     8, 32, static_cast<std::size_t>(m_pictureWidth) * 4, space,
                                     kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, provider, nullptr,
                                     false, kCGRenderingIntentDefault);
    if (image != nullptr)
        CGContextDrawImage(graphics->graphicsPort(), m_view->bounds(), image);
    // The image keeps its own references to the colour space and provider, so these calls only
    // give up the ones created above.
    CGImageRelease(image);
    CGColorSpaceRelease(space);
    CGDataProviderRelease(provider);
}

const std::vector<std::uint32_t>& COpenGLWidgetBase::GetPicture(int* width, int* height) const
{
    if (width != nullptr)
        *width = m_pictureWidth;
    if (height != nullptr)
        *height = m_pictureHeight;
    return m_picture;
}

void COpenGLWidgetBase::NoteInvalidated(const Core::C2DRectangle* rectangle)
{
    CWidget::NoteInvalidated(rectangle);
    // The rectangle does not matter here: even a small invalidated part needs a whole new frame,
    // as the renderer returns full pictures.
    m_renderPending = true;
}

} // namespace Velto::GUI::OpenGL
