#include "gui/mac/OpenGLWidgetBase.h"

#include <GL/gl.h>

#include "core/ScriptFrame.h"
#include "gui/mac/OSXNativeEvent.h"
#include "gui/mac/RuntimeClassRegistry.h"
#include "platform/appkit/AppKit.h"
#include "platform/appkit/NSOpenGL.h"

namespace Velto::GUI::OpenGL
{

namespace
{

constexpr const char* kWidgetIvar = "m_COpenGLWidgetBaseMember";

NSOpenGLPixelFormat* MakePixelFormat(const NSOpenGLPixelFormatAttribute* attributes)
{
    return NSOpenGLPixelFormat::alloc()->initWithAttributes(attributes);
}

std::string GLText(GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text != nullptr ? text : "";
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

COpenGLWidgetBase::COpenGLWidgetBase() = default;

COpenGLWidgetBase::~COpenGLWidgetBase()
{
    if (m_view != nullptr)
        object_setInstanceVariable(m_view, kWidgetIvar, nullptr);
    if (m_context != nullptr)
    {
        if (NSOpenGLContext::currentContext() == m_context)
            NSOpenGLContext::clearCurrentContext();
        m_context->clearDrawable();
        m_context->release();
        m_context = nullptr;
    }
}

void COpenGLWidgetBase::MakeCurrent()
{
    if (m_context != nullptr)
        m_context->makeCurrentContext();
}

void COpenGLWidgetBase::ClearCurrent()
{
    NSOpenGLContext::clearCurrentContext();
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
    if (m_context == nullptr || !UpdateDrawable())
        return;
    MakeCurrent();
    SetupView();
    ClearCurrent();
}

void COpenGLWidgetBase::SetSurfaceCharger(CSurfaceCharger charger, std::shared_ptr<void> charge,
                                          std::size_t chargedBytes)
{
    m_charger = std::move(charger);
    m_charge = std::move(charge);
    m_chargedBytes = m_charge ? chargedBytes : 0;
}

bool COpenGLWidgetBase::UpdateDrawable()
{
    if (!ChargeDrawable())
        return false;
    m_context->update();
    return true;
}

bool COpenGLWidgetBase::ChargeDrawable()
{
    if (m_charger && m_view != nullptr)
    {
        // Sized as the context sizes its drawable: whole pixels, at least one each way.
        const NSRect bounds = m_view->bounds();
        const auto pixels = [](double extent) { return extent >= 1 ? static_cast<std::size_t>(extent + 0.5) : 1u; };
        const std::size_t bytes = pixels(bounds.size.width) * pixels(bounds.size.height) * kSurfaceBytesPerPixel;
        if (!m_charge || bytes != m_chargedBytes)
        {
            // The old size's charge goes first: a view made smaller always fits where it stood.
            m_charge.reset();
            m_chargedBytes = 0;
            m_charge = m_charger(bytes);
            if (!m_charge)
            {
                m_surfaceRefused = true;
                if (m_context->view() != nullptr)
                    m_context->clearDrawable();
                return false;
            }
            m_chargedBytes = bytes;
        }
    }
    m_surfaceRefused = false;
    return true;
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
    MakeContext();
    return CWidget::NotifyCreated(event);
}

void COpenGLWidgetBase::MakeContext()
{
    if (m_context != nullptr)
    {
        // A view made again keeps the context; it attaches to the new view on its first draw.
        m_context->clearDrawable();
        return;
    }
    // Multisampling with 4 samples, else 2, else none.
    NSOpenGLPixelFormat* format = nullptr;
    for (NSOpenGLPixelFormatAttribute samples : {4u, 2u})
    {
        const NSOpenGLPixelFormatAttribute attributes[] = {
            NSOpenGLPFAAccelerated,   NSOpenGLPFADoubleBuffer, NSOpenGLPFANoRecovery, NSOpenGLPFADepthSize, 32,
            NSOpenGLPFASampleBuffers, 1,                       NSOpenGLPFASamples,    samples,              0};
        format = MakePixelFormat(attributes);
        if (format != nullptr)
            break;
    }
    if (format == nullptr)
    {
        const NSOpenGLPixelFormatAttribute plain[] = {NSOpenGLPFAAccelerated, NSOpenGLPFADoubleBuffer,
                                                      NSOpenGLPFADepthSize, 32, 0};
        format = MakePixelFormat(plain);
    }
    if (format == nullptr)
        return;
    m_context = NSOpenGLContext::alloc()->initWithFormat(format, nullptr);
    format->release();
    if (m_context == nullptr)
        return;
    m_context->clearDrawable();
    MakeCurrent();
    m_vendor = GLText(GL_VENDOR);
    m_renderer = GLText(GL_RENDERER);
    m_version = GLText(GL_VERSION);
    ClearCurrent();
}

void COpenGLWidgetBase::OnLockFocus(INativeEvent& event)
{
    CallNativeProc(event);
    // Charged before the view is set: setting it makes the drawable.
    if (m_context == nullptr || !ChargeDrawable())
        return;
    if (m_context->view() != m_view)
    {
        m_context->setView(m_view);
        MakeCurrent();
        SetupView();
        ClearCurrent();
    }
    m_context->update();
}

void COpenGLWidgetBase::OnDraw(Private::COSXNativeDrawEvent&)
{
    if (m_context == nullptr || m_surfaceRefused)
        return;
    if (!m_renderPending && m_context->drawFlushedPictureAgain())
        return;
    // Cleared first: what the rendering itself invalidates is rendered on the next draw.
    m_renderPending = false;
    MakeCurrent();
    {
        // The scripts that draw the view's objects share one budget for the frame.
        const Core::CScriptFrameScope frame;
        Render();
    }
    m_context->flushBuffer();
    ClearCurrent();
}

void COpenGLWidgetBase::NoteInvalidated(const Core::C2DRectangle* rectangle)
{
    CWidget::NoteInvalidated(rectangle);
    m_renderPending = true;
}

void COpenGLWidgetBase::OnMovedToWindow(INativeEvent& event)
{
    CWidget::OnMovedToWindow(event);
    if (m_context != nullptr)
        UpdateDrawable();
}

void COpenGLWidgetBase::OnNativeDealloc(Private::COSXNativeEvent& event)
{
    // The context must not keep a view that is going.
    if (m_context != nullptr && m_context->view() == m_view)
        m_context->clearDrawable();
    CWidget::OnNativeDealloc(event);
}

} // namespace Velto::GUI::OpenGL
