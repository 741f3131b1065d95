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

namespace Velto::GUI::OpenGL
{

namespace
{

using GLStream::CGLRenderClient;

constexpr const char* kWidgetIvar = "m_COpenGLWidgetBaseMember";

void ReleasePixels(void*, const void* data, std::size_t)
{
    std::free(const_cast<void*>(data));
}

} // namespace

struct COpenGLViewMethods
{
    static COpenGLWidgetBase* WidgetOf(id self)
    {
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
    if (m_view != nullptr)
        object_setInstanceVariable(m_view, kWidgetIvar, nullptr);
    CGLRenderClient::Get().DropView(m_viewId);
}

objc_class* COpenGLWidgetBase::MakeViewClass(objc_class* superclass, const char* name)
{
    objc_class* cls = CWidget::MakeViewClass(superclass, name);
    if (cls == nullptr)
        return nullptr;
    class_addMethod(cls, sel_registerName("lockFocus"), objc_imp(&COpenGLViewMethods::LockFocus), "v@:");
    class_addIvar(cls, kWidgetIvar, sizeof(void*), kPointerIvarAlignment, "^v");
    return cls;
}

void COpenGLWidgetBase::OnFrameChanged()
{
    CWidget::OnFrameChanged();
    // The set-up is recorded with every frame: a new size only needs one. The size is charged at
    // once, so that a script that resized the view is refused in its own run.
    m_renderPending = true;
    if (m_view != nullptr)
    {
        int width = 0;
        int height = 0;
        PixelSize(width, height);
        ChargeView(width, height);
    }
}

void COpenGLWidgetBase::SetSurfaceCharger(CSurfaceCharger charger, std::shared_ptr<void> charge,
                                          std::size_t chargedBytes)
{
    m_charger = std::move(charger);
    m_charge = std::move(charge);
    m_chargedBytes = m_charge ? chargedBytes : 0;
}

void COpenGLWidgetBase::PixelSize(int& width, int& height) const
{
    width = 1;
    height = 1;
    if (m_view == nullptr)
        return;
    const NSRect bounds = m_view->bounds();
    const auto pixels = [](double extent) { return extent >= 1 ? static_cast<int>(extent + 0.5) : 1; };
    width = pixels(bounds.size.width);
    height = pixels(bounds.size.height);
}

bool COpenGLWidgetBase::ChargeView(int width, int height)
{
    if (m_charger)
    {
        const std::size_t bytes = ViewBytes(static_cast<std::size_t>(width), static_cast<std::size_t>(height));
        if (!m_charge || bytes != m_chargedBytes)
        {
            // The old size's charge goes first: a view made smaller always fits where it stood.
            m_charge.reset();
            m_chargedBytes = 0;
            m_charge = m_charger(bytes);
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

bool COpenGLWidgetBase::MakeView(int width, int height)
{
    CGLRenderClient& client = CGLRenderClient::Get();
    if (client.IsMade(m_viewId, width, height))
        return true;
    CGLRenderClient::SDriverTexts texts;
    std::string why;
    const std::size_t bytes = ViewBytes(static_cast<std::size_t>(width), static_cast<std::size_t>(height));
    if (!client.MakeView(m_viewId, width, height, bytes, texts, why))
    {
        Refuse(why);
        return false;
    }
    m_vendor = texts.vendor;
    m_renderer = texts.renderer;
    m_version = texts.version;
    return true;
}

void COpenGLWidgetBase::Refuse(const std::string& why)
{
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
    object_setInstanceVariable(m_view, kWidgetIvar, this);
    return true;
}

bool COpenGLWidgetBase::NotifyCreated(const IWindowCreateEvent& event)
{
    // The view's context is made with its view, so that the driver's texts are known from then on.
    int width = 0;
    int height = 0;
    PixelSize(width, height);
    if (m_refusal.empty() && ChargeView(width, height))
        MakeView(width, height);
    return CWidget::NotifyCreated(event);
}

void COpenGLWidgetBase::OnLockFocus(INativeEvent& event)
{
    CallNativeProc(event);
}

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
    if (!ChargeView(width, height))
        return;
    // Cleared first: what the rendering itself invalidates is rendered on the next draw.
    m_renderPending = false;
    if (!MakeView(width, height))
        return;
    CGLRenderClient& client = CGLRenderClient::Get();
    const std::uint32_t view = m_viewId;
    GLStream::CGLFrameRecorder recorder(
        view, width, height, client.GetGeneration(),
        [&client, view](std::string_view commands, std::uint32_t& answer, std::string& why)
        { return client.Query(view, commands, answer, why); });
    {
        const GLStream::CGLRecordingScope recording(recorder);
        // The scripts that draw the view's objects share one budget for the frame.
        const Core::CScriptFrameScope frame;
        SetupView();
        Render();
    }
    if (!recorder.GetFailure().empty())
    {
        // A renderer that answered what OpenGL does not give is not trusted with another frame.
        client.Reset();
        Refuse(recorder.GetFailure());
        return;
    }
    const std::uint32_t* picture = nullptr;
    std::string why;
    if (!client.Frame(view, recorder.TakeCommands(), picture, why))
    {
        Refuse(why);
        return;
    }
    m_picture.assign(picture, picture + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    m_pictureWidth = width;
    m_pictureHeight = height;
    ++m_renders;
    DrawPicture();
}

void COpenGLWidgetBase::DrawPicture() const
{
    NSGraphicsContext* graphics = NSGraphicsContext::currentContext();
    if (graphics == nullptr || graphics->graphicsPort() == nullptr || m_view == nullptr || m_picture.empty())
        return;
    const std::size_t bytes = m_picture.size() * sizeof(std::uint32_t);
    void* copy = std::malloc(bytes);
    if (copy == nullptr)
        return;
    std::memcpy(copy, m_picture.data(), bytes);
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, copy, bytes, &ReleasePixels);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGImageRef image = CGImageCreate(static_cast<std::size_t>(m_pictureWidth), static_cast<std::size_t>(m_pictureHeight),
                                     8, 32, static_cast<std::size_t>(m_pictureWidth) * 4, space,
                                     kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, provider, nullptr,
                                     false, kCGRenderingIntentDefault);
    if (image != nullptr)
        CGContextDrawImage(graphics->graphicsPort(), m_view->bounds(), image);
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
    m_renderPending = true;
}

} // namespace Velto::GUI::OpenGL
