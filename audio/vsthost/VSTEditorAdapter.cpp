/*
 * Opens a VST 2 effect's own editor inside a host widget and tracks its size. An effect that gives
 * kCocoaViewAnswer is handed the host view itself; any other gets a child window whose X11 window
 * becomes its parent. A non-null m_hostView marks an editor that is owed effEditClose, while
 * m_editorWindow exists only on the child window route. Sizes from the effect's rectangle and from
 * SetSize meet in ApplySize, which notifies listeners and refits the child window.
 */
#include "audio/vsthost/VSTEditorAdapter.h"

#include <algorithm>
#include <cstdint>

#include "audio/vsthost/VSTEffect.h"
#include "core/AutoreleasePool.h"
#include "gui/NativeHandles.h"
#include "gui/WidgetInterfaces.h"
#include "platform/appkit/NSView.h"
#include "platform/appkit/NSWindow.h"
#include "platform/appkit/X11Bridge.h"

namespace Velto::Audio::VSTHost
{

namespace
{

// What an effect's editor embeds into on this system: the editor window's X11 window (null when
// the display went meanwhile).
void* EffectParentOf(NSWindow* editorWindow)
{
    const unsigned long xWindow = AppKitStandIn::CX11Bridge::RealizeXWindow(editorWindow);
    // The X11 window is an integer id carried in a pointer, not an address to follow; id 0 becomes
    // the null that OpenEditor tests.
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(xWindow));
}

} // namespace

CVSTEditorAdapter::CVSTEditorAdapter(AEffect* effect) : m_effect(effect)
{
    m_notifier.GetEventProvider().AddListener(&m_showHideCommand);
}

CVSTEditorAdapter::~CVSTEditorAdapter()
{
    m_notifier.GetEventProvider().DetachListener(&m_showHideCommand);
    Close();
}

bool CVSTEditorAdapter::Open(GUI::IWidget* hostWidget)
{
    GUI::CAutoreleasePool pool;
    // Also resets the size to 0 x 0, so an editor reopened at its earlier size still notifies.
    Close();
    NSView* hostView = hostWidget != nullptr ? hostWidget->GetNativeHandle() : nullptr;
    if (hostView == nullptr || !AppKitStandIn::CX11Bridge::HasDisplay())
        return false;
    return OpenEditor(hostView);
}

bool CVSTEditorAdapter::OpenEditor(NSView* hostView)
{
    ReadEffectSize();
    const bool cocoaView =
        Dispatch(m_effect, effCanDo, 0, 0, const_cast<char*>("hasCockosViewAsConfig")) == kCocoaViewAnswer;
    void* parent = hostView;
    if (!cocoaView)
    {
        m_editorWindow = GUI::CreateCarbonChildWindow(hostView, m_size);
        if (m_editorWindow == nullptr)
        {
            // A view outside any window gives the effect nothing to draw into.
            return false;
        }
        parent = EffectParentOf(m_editorWindow);
        if (parent == nullptr)
        {
            GUI::DestroyWindow(m_editorWindow);
            m_editorWindow = nullptr;
            return false;
        }
        GUI::FitCarbonWindowToWidget(m_editorWindow, hostView);
        m_notifier.SetWindow(GUI::GetWidgetWindow(hostView));
    }
    // Set before effEditOpen, so a resize arriving during that call has a view to fit to; the
    // failure returns above leave it null and Close then sends no effEditClose.
    m_hostView = hostView;
    Dispatch(m_effect, effEditOpen, 0, 0, parent);
    // Effects often size themselves while opening.
    ReadEffectSize();
    if (m_editorWindow != nullptr)
    {
        GUI::FitCarbonWindowToWidget(m_editorWindow, hostView);
        GUI::ShowCarbonChildWithParent(m_editorWindow);
    }
    return true;
}

void CVSTEditorAdapter::Close()
{
    GUI::CAutoreleasePool pool;
    if (m_hostView != nullptr)
    {
        // The effect lets go of its parent before that window is destroyed below.
        Dispatch(m_effect, effEditClose);
        m_hostView = nullptr;
    }
    m_notifier.SetWindow(nullptr);
    if (m_editorWindow != nullptr)
    {
        GUI::DestroyWindow(m_editorWindow);
        m_editorWindow = nullptr;
    }
    // Comes after m_editorWindow is cleared, so this only notifies and fits nothing.
    ApplySize(Core::C2DSize(0, 0));
}

void CVSTEditorAdapter::UpdateBounds()
{
    Dispatch(m_effect, effIdle);
    // A closed editor (one that could not open, too) is neither idled nor measured.
    if (m_hostView == nullptr)
        return;
    Dispatch(m_effect, effEditIdle);
    if (m_pollSize)
        ReadEffectSize();
}

void CVSTEditorAdapter::SetSize(std::int32_t width, std::int32_t height)
{
    ApplySize(Core::C2DSize(width, height));
}

void CVSTEditorAdapter::ReadEffectSize()
{
    // Stays null if the effect fills in nothing, and the size is then kept. Left 10, right 410,
    // top 0, bottom 300 give 400 x 300.
    ERect* rect = nullptr;
    Dispatch(m_effect, effEditGetRect, 0, 0, &rect);
    if (rect != nullptr)
        ApplySize(Core::C2DSize(rect->right - rect->left, rect->bottom - rect->top));
}

void CVSTEditorAdapter::ApplySize(const Core::C2DSize& size)
{
    // An upside-down rectangle from the effect is an empty editor, not a negative one.
    const Core::C2DSize wanted(std::max(0, size.GetWidth()), std::max(0, size.GetHeight()));
    if (wanted == m_size)
        return;
    // Stored before notifying, so a listener that calls SetSize with the same size stops at the
    // test above instead of recursing.
    m_size = wanted;
    m_sizeChanged.Notify();
    if (m_editorWindow != nullptr)
        GUI::FitCarbonWindowToWidget(m_editorWindow, m_hostView);
}

void CVSTEditorAdapter::OnShowHide()
{
    if (m_editorWindow != nullptr)
        GUI::ShowCarbonChildWithParent(m_editorWindow);
}

} // namespace Velto::Audio::VSTHost
