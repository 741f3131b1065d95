#include "protools/adapter/RTASPluginViewHelper.h"

#include "core/AutoreleasePool.h"
#include "gui/NativeHandles.h"
#include "gui/mac/OSXNativeEvent.h"
#include "gui/mac/WidgetAdapter.h"
#include "platform/appkit/NSApplication.h"
#include "platform/appkit/NSEvent.h"
#include "platform/appkit/NSView.h"
#include "platform/appkit/NSWindow.h"
#include "protools/adapter/RTASHostPort.h"
#include "protools/adapter/RTASPluginGUI.h"
#include "protools/adapter/RTASViewInstance.h"

namespace VeltoExt::RTASPlugin
{

using Velto::Core::C2DPoint;
using Velto::Core::C2DSize;
using Velto::GUI::CAutoreleasePool;

// --- the plug-in window --------------------------------------------------------------------------

CMyRTASWindow::~CMyRTASWindow() = default;

bool CMyRTASWindow::CreateWindow(NSWindow* parent)
{
    // Made without a parent to follow: it becomes a child of the host window below, which also
    // raises its level to the host window's.
    if (!CreateNativeWindow(nullptr, NSWindow::classObject(), "__TWACMyRTASWindow", NSBorderlessWindowMask))
    {
        return false;
    }
    GetHandle()->setExcludedFromWindowsMenu(true);
    GetHandle()->setHasShadow(false);
    SetParentWindow(parent, true);
    return true;
}

void CMyRTASWindow::HandleKey(Velto::GUI::Private::COSXNativeNSEvent& event)
{
    NSEvent* nsEvent = event.GetNSEvent();
    if (nsEvent == nullptr || nsEvent->type() != NSKeyDown)
    {
        CWindow::HandleKey(event);
        return;
    }
    // Tab stays: it walks the plug-in's own controls.
    if (MoveFocusByTab(nsEvent))
        return;
    RedirectKeyDown(nsEvent);
}

void CMyRTASWindow::RedirectKeyDown(NSEvent* event)
{
    if (m_redirecting)
    {
        return;
    }
    m_redirecting = true;
    WindowRef candidate = FrontNonFloatingWindow();
    while (IsValidWindowPtr(candidate) && IsSkippedHostWindow(candidate))
    {
        candidate = GetNextWindowOfClass(candidate, kDocumentWindowClass, true);
    }
    if (IsValidWindowPtr(candidate))
    {
        ActivateWindow(candidate, true);
        NSApp->sendEvent(event);
    }
    m_redirecting = false;
}

bool CMyRTASWindow::IsSkippedHostWindow(WindowRef candidate) const
{
    CFStringRef title = nullptr;
    if (!IsValidWindowPtr(candidate) || CopyWindowTitleAsCFString(candidate, &title) != 0 || title == nullptr)
    {
        return true;
    }
    char text[1024] = {};
    const bool readable = CFStringGetCString(title, text, sizeof text, kCFStringEncodingUTF8);
    CFRelease(title);
    NSWindow* own = GetHandle();
    if (!readable || (own != nullptr && own->title() == text))
    {
        return true;
    }
    // Windows at our level or above (our own kind, palettes) are not where the host takes keys.
    const auto ownLevel = static_cast<NSUInteger>(own != nullptr ? own->level() : 0);
    for (NSWindow* window : NSApp->windows())
    {
        if (window->standInCarbonWindow() == candidate &&
            static_cast<NSUInteger>(window->level()) >= ownLevel)
        {
            return true;
        }
    }
    return false;
}

// --- the helper ----------------------------------------------------------------------------------

CRTASPluginViewHelper::CRTASPluginViewHelper(IRTASPluginGUI& gui, IRTASViewInstance& instance)
    : m_gui(&gui), m_instance(&instance), m_window(std::make_unique<CMyRTASWindow>())
{
    CAutoreleasePool pool;
    m_measuringView = NSView::alloc()->initWithFrame(NSMakeRect(0, 0, 0, 0));
    m_gui->GetSizeChangedEvent().AddListener(&m_sizeListener);
    m_gui->GetOpacityChangedEvent().AddListener(&m_opacityListener);
}

CRTASPluginViewHelper::~CRTASPluginViewHelper()
{
    CAutoreleasePool pool;
    // The GUI lives on after us: it must not keep views of ours that are about to go.
    if (m_attached || m_measuring)
    {
        m_gui->Close();
    }
    if (m_measuringView != nullptr)
    {
        m_measuringView->release();
    }
    m_window->Destroy();
    if (m_hostWindow != nullptr)
    {
        m_hostWindow->release();
    }
    m_gui->GetSizeChangedEvent().DetachListener(&m_sizeListener);
    m_gui->GetOpacityChangedEvent().DetachListener(&m_opacityListener);
}

void CRTASPluginViewHelper::GetViewRect(Rect* rect)
{
    if (rect == nullptr)
    {
        return;
    }
    if (!m_attached && m_measuringView != nullptr)
    {
        m_gui->Open(Velto::GUI::GetOrCreateWidget(m_measuringView));
        m_measuring = true;
    }
    const C2DSize size = m_gui->GetSize();
    *rect = Rect{0, 0, static_cast<SInt16>(size.GetHeight()), static_cast<SInt16>(size.GetWidth())};
}

void CRTASPluginViewHelper::SetViewPort(OpaqueGrafPtr* port)
{
    CAutoreleasePool pool;
    if (port == nullptr)
    {
        m_gui->Close();
        m_window->Destroy();
        if (m_hostWindow != nullptr)
        {
            m_hostWindow->release();
            m_hostWindow = nullptr;
        }
        m_attached = false;
        m_measuring = false;
        return;
    }

    WindowRef hostWindow = GetWindowOfQuickDrawPort(reinterpret_cast<GrafPort*>(port));
    if (hostWindow == nullptr)
    {
        return;
    }
    if (m_hostWindow != nullptr)
    {
        if (NSWindow* own = m_window->GetHandle())
        {
            m_hostWindow->removeChildWindow(own);
        }
        m_hostWindow->release();
        m_hostWindow = nullptr;
    }
    // The wrapper gives its reference back when it goes; the host keeps its window.
    RetainWindow(hostWindow);
    m_hostWindow = NSWindow::alloc()->initWithWindowRef(hostWindow);

    if (m_window->IsCreated())
    {
        m_hostWindow->addChildWindow(m_window->GetHandle(), NSWindowAbove);
    }
    else
    {
        m_window->SetSize(C2DSize(0, 0));
        m_window->SetVisible(false);
        m_window->Create(m_hostWindow);
    }
    Velto::GUI::CWidgetBase* content = m_window->GetContentWidget();
    if (content == nullptr)
    {
        return;
    }
    m_gui->Open(content);
    m_attached = true;
    m_measuring = false;

    // A port whose origin lies above and left of its window's content (negative bounds) draws the
    // view that far inside: the window goes there too.
    const Rect bounds = GetHostPortBounds(port);
    C2DPoint offset(0, 0);
    if (bounds.left <= 0 && bounds.top <= 0)
    {
        offset = C2DPoint(-bounds.left, -bounds.top);
    }
    const C2DPoint position = Velto::GUI::GetWidgetScreenPosition(m_hostWindow->contentView()) + offset;
    m_lastSize = m_gui->GetSize();
    m_window->SetPosition(position);
    m_gui->SetVisible(true);
    content->SetSize(m_gui->GetSize());
    // The toolkit keeps the top edge of a window grown from nothing only to within a point: place
    // it again now that it has its size.
    m_window->SetPosition(position);
    m_window->SetVisible(true);
    ApplyOpacity();
}

void CRTASPluginViewHelper::OnGUISizeChanged()
{
    CPlugInView* view = m_instance->GetPlugInView();
    if (!m_attached || view == nullptr)
    {
        return;
    }
    const C2DSize size = m_gui->GetSize();
    if (size == m_lastSize)
    {
        return;
    }
    m_lastSize = size;
    SetHostViewSize(*view, size.GetWidth(), size.GetHeight());
    if (Velto::GUI::CWidgetBase* content = m_window->GetContentWidget())
    {
        content->SetSize(size);
    }
    m_instance->NotifyHostWindowSizeChanged();
}

void CRTASPluginViewHelper::OnGUIOpacityChanged()
{
    ApplyOpacity();
}

void CRTASPluginViewHelper::ApplyOpacity()
{
    if (m_hostWindow == nullptr)
    {
        return;
    }
    // Through zero first, so that the window server redraws the host window with the new value.
    m_hostWindow->setAlphaValue(0);
    m_hostWindow->setAlphaValue(static_cast<float>(m_gui->GetOpacity()));
}

} // namespace VeltoExt::RTASPlugin
