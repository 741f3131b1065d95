/*
 * Embeds a plug-in's editor view in a host widget through an X11 window, and acts as the view's
 * frame and run loop. Open sizes the adapter from the view, creates the embed window and attaches
 * the view; Close detaches it and sets the size to 0 x 0. Sizes from either side pass through
 * ApplySize, which notifies the host and then moves the embed window to match. Handlers the view
 * registers are called from UpdateBounds, so timers and descriptors advance only when the owner
 * calls it. ReleaseView gives up the view and the handlers for good.
 */
#include "audio/vst3host/VST3EditorAdapter.h"

#include <poll.h>

#include <algorithm>
#include <cstdint>

#include "gui/NativeHandles.h"
#include "gui/WidgetInterfaces.h"
#include "platform/appkit/NSView.h"
#include "platform/appkit/NSWindow.h"
#include "platform/appkit/X11Bridge.h"

namespace Velto::Audio::VST3Host
{

using Steinberg::kInvalidArgument;
using Steinberg::kResultOk;
using Steinberg::kResultTrue;
using Steinberg::tresult;

namespace
{

// The host view's place in its window's content, top-down.
Core::C2DPoint PlaceInWindow(NSView* view)
{
    NSWindow* window = GUI::GetWidgetWindow(view);
    if (window == nullptr || window->contentView() == nullptr)
        return Core::C2DPoint(0, 0);
    // Both positions are taken on screen and subtracted, so nesting between the view and the
    // content does not matter: a view at (340, 260) in content at (300, 200) gives (40, 60).
    const Core::C2DPoint at = GUI::GetWidgetScreenPosition(view);
    const Core::C2DPoint content = GUI::GetWidgetScreenPosition(window->contentView());
    return Core::C2DPoint(at.GetX() - content.GetX(), at.GetY() - content.GetY());
}

} // namespace

bool CVST3EditorAdapter::IsViewSupported(Steinberg::IPlugView* view)
{
    return view != nullptr && view->isPlatformTypeSupported(kPlatformType) == kResultTrue;
}

CVST3EditorAdapter::CVST3EditorAdapter(Steinberg::IPlugView* view) : m_view(view)
{
    if (m_view != nullptr)
    {
        m_view->addRef();
        m_view->setFrame(this);
    }
}

CVST3EditorAdapter::~CVST3EditorAdapter()
{
    ReleaseView();
}

tresult PLUGIN_API CVST3EditorAdapter::queryInterface(const Steinberg::TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (Steinberg::QueryInterfaceAs<Steinberg::IPlugFrame>(iid, obj, this) ||
        Steinberg::QueryInterfaceAs<Steinberg::Linux::IRunLoop>(iid, obj, this))
        return kResultOk;
    // Two bases lead to FUnknown; going through IPlugFrame each time keeps the identity pointer
    // the same for every query.
    if (Steinberg::FUnknown::iid == iid)
    {
        addRef();
        *obj = static_cast<Steinberg::FUnknown*>(static_cast<Steinberg::IPlugFrame*>(this));
        return kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
}

Steinberg::uint32 PLUGIN_API CVST3EditorAdapter::addRef()
{
    return m_refCount.increment();
}

Steinberg::uint32 PLUGIN_API CVST3EditorAdapter::release()
{
    const Steinberg::uint32 count = m_refCount.decrement();
    if (count == 0)
        delete this;
    return count;
}

tresult PLUGIN_API CVST3EditorAdapter::resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize)
{
    if (view == nullptr || view != m_view || newSize == nullptr)
        return kInvalidArgument;
    ApplySize(Core::C2DSize(newSize->getWidth(), newSize->getHeight()));
    // The view learns that it got the size it asked for (the host widget has taken it by now).
    if (!m_tellingView)
    {
        // A view may call resizeView again from inside onSize. The nested call still applies its
        // size but skips onSize, which ends the recursion.
        m_tellingView = true;
        // onSize takes a non-const pointer, so the view gets a copy and the caller's rectangle
        // stays as it was.
        Steinberg::ViewRect given = *newSize;
        m_view->onSize(&given);
        m_tellingView = false;
    }
    return kResultOk;
}

bool CVST3EditorAdapter::Open(GUI::IWidget* hostWidget)
{
    // Opening again starts clean: the previous view attachment and embed window are gone and the
    // size is 0 x 0, which is also what remains if getSize fails below.
    Close();
    NSView* hostView = hostWidget != nullptr ? hostWidget->GetNativeHandle() : nullptr;
    // A view is handed an X11 window id: without a display there is none to give, and a real view
    // handed anything else would draw through it and fail inside itself.
    if (m_view == nullptr || hostView == nullptr || !AppKitStandIn::CX11Bridge::HasDisplay() ||
        m_view->isPlatformTypeSupported(kPlatformType) != kResultTrue)
        return false;
    NSWindow* window = GUI::GetWidgetWindow(hostView);
    if (window == nullptr)
        return false;
    Steinberg::ViewRect rect{};
    // Applied before the embed window exists, so this only stores the size and notifies the host;
    // the host can lay out its widget before the position is read, and the window is created at
    // the final size.
    if (m_view->getSize(&rect) == kResultOk)
        ApplySize(Core::C2DSize(rect.getWidth(), rect.getHeight()));
    const Core::C2DPoint at = PlaceInWindow(hostView);
    m_embedWindow = AppKitStandIn::CX11Bridge::CreateEmbedWindow(window, at.GetX(), at.GetY(), m_size.GetWidth(),
                                                                 m_size.GetHeight());
    if (m_embedWindow == 0)
    {
        // Takes back the size announced above, so the host does not keep room for an editor that
        // did not open.
        ApplySize(Core::C2DSize(0, 0));
        return false;
    }
    // Set before attaching: PlaceEmbedWindow does nothing without a parent, so a resizeView made
    // from inside attached would otherwise leave the embed window at its old size.
    m_parent = hostView;
    // The window id itself travels in the pointer's value; it is not the address of a variable
    // holding the id.
    void* parent = reinterpret_cast<void*>(static_cast<std::uintptr_t>(m_embedWindow));
    const tresult attached = m_view->attached(parent, kPlatformType);
    // Views often size themselves while attaching.
    if (m_view->getSize(&rect) == kResultOk)
        ApplySize(Core::C2DSize(rect.getWidth(), rect.getHeight()));
    return attached == kResultOk;
}

void CVST3EditorAdapter::Close()
{
    Detach();
    ApplySize(Core::C2DSize(0, 0));
}

void CVST3EditorAdapter::ReleaseView()
{
    Detach();
    ApplySize(Core::C2DSize(0, 0));
    if (m_view != nullptr)
    {
        // The frame is cleared before the reference is dropped, because the view may outlive this
        // adapter if others hold it. Handlers go last, so the view can still unregister its own
        // while it is being removed and let go.
        m_view->setFrame(nullptr);
        m_view->release();
        m_view = nullptr;
    }
    ReleaseHandlers();
}

tresult PLUGIN_API CVST3EditorAdapter::registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                            Steinberg::Linux::FileDescriptor fd)
{
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;
    // One reference is held per registration, so a handler registered for two descriptors is held
    // twice.
    handler->addRef();
    m_eventHandlers.push_back({handler, fd});
    return kResultOk;
}

tresult PLUGIN_API CVST3EditorAdapter::unregisterEventHandler(Steinberg::Linux::IEventHandler* handler)
{
    bool found = false;
    // Removes every registration of the handler, whatever its descriptor, and drops one reference
    // for each. An unknown or null handler matches nothing and is answered kInvalidArgument.
    for (auto it = m_eventHandlers.begin(); it != m_eventHandlers.end();)
    {
        if (it->handler == handler)
        {
            it->handler->release();
            it = m_eventHandlers.erase(it);
            found = true;
        }
        else
            ++it;
    }
    return found ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API CVST3EditorAdapter::registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                     Steinberg::Linux::TimerInterval milliseconds)
{
    if (handler == nullptr)
        return kInvalidArgument;
    handler->addRef();
    m_timers.push_back({handler, milliseconds, 0});
    return kResultOk;
}

tresult PLUGIN_API CVST3EditorAdapter::unregisterTimer(Steinberg::Linux::ITimerHandler* handler)
{
    bool found = false;
    for (auto it = m_timers.begin(); it != m_timers.end();)
    {
        if (it->handler == handler)
        {
            it->handler->release();
            it = m_timers.erase(it);
            found = true;
        }
        else
            ++it;
    }
    return found ? kResultOk : kInvalidArgument;
}

void CVST3EditorAdapter::UpdateBounds()
{
    // Handlers may unregister themselves or others while called: each is looked up again first.
    constexpr Steinberg::Linux::TimerInterval kTick = 50;
    // The loop walks a copy because callbacks may register or unregister and so reallocate
    // m_timers. A timer added during this pass is first counted in the next one.
    const std::vector<STimer> timers = m_timers;
    for (const STimer& timer : timers)
    {
        auto it = std::find_if(m_timers.begin(), m_timers.end(),
                               [&](const STimer& each) { return each.handler == timer.handler; });
        if (it == m_timers.end())
            continue;
        // Each call counts as 50 ms, whatever time really passed. An interval of 120 is reached on
        // the third call, at 150; the excess of 30 is dropped by the reset to 0, so the timer
        // fires every third call.
        it->elapsed += kTick;
        if (it->elapsed < it->interval)
            continue;
        // Everything needed from the entry is finished before the callback, which may erase it and
        // leave the iterator invalid.
        it->elapsed = 0;
        Steinberg::Linux::ITimerHandler* handler = it->handler;
        // The extra reference keeps the handler alive if it unregisters itself inside onTimer and
        // the list's reference goes.
        handler->addRef();
        handler->onTimer();
        handler->release();
    }
    const std::vector<SEventHandler> handlers = m_eventHandlers;
    for (const SEventHandler& each : handlers)
    {
        // A timeout of 0 makes poll return at once, so an idle descriptor never blocks the caller.
        // An error or hang-up without readable data does not call the handler.
        pollfd ready{each.fd, POLLIN, 0};
        if (poll(&ready, 1, 0) <= 0 || (ready.revents & POLLIN) == 0)
            continue;
        // Handler and descriptor are compared together: a handler that dropped this descriptor but
        // registered another must not be called for the old one.
        const bool stillThere =
            std::any_of(m_eventHandlers.begin(), m_eventHandlers.end(),
                        [&](const SEventHandler& h) { return h.handler == each.handler && h.fd == each.fd; });
        if (!stillThere)
            continue;
        each.handler->addRef();
        each.handler->onFDIsSet(each.fd);
        each.handler->release();
    }
}

void CVST3EditorAdapter::ReleaseHandlers()
{
    // The list is emptied before any release, so a handler that calls back to unregister finds
    // nothing there: the loop is not disturbed and no reference is dropped twice.
    std::vector<SEventHandler> handlers;
    handlers.swap(m_eventHandlers);
    for (const SEventHandler& each : handlers)
        each.handler->release();
    std::vector<STimer> timers;
    timers.swap(m_timers);
    for (const STimer& each : timers)
        each.handler->release();
}

void CVST3EditorAdapter::Detach()
{
    if (m_parent != nullptr && m_view != nullptr)
    {
        // The view must leave before its window is destroyed, as it may still use the window while
        // being removed.
        m_view->removed();
        m_parent = nullptr;
    }
    m_parent = nullptr;
    AppKitStandIn::CX11Bridge::DestroyEmbedWindow(m_embedWindow);
    m_embedWindow = 0;
}

void CVST3EditorAdapter::ApplySize(const Core::C2DSize& size)
{
    // Negative extents, such as those of an inverted rectangle, become 0: (-20, 300) is stored as
    // (0, 300).
    const Core::C2DSize wanted(std::max(0, size.GetWidth()), std::max(0, size.GetHeight()));
    if (wanted == m_size)
        return;
    // Stored before notifying, so listeners read the new size, and one that applies the same size
    // again stops at the comparison above.
    m_size = wanted;
    m_sizeChanged.Notify();
    // Comes after the notification because the host may move its widget in response, and the
    // position is read from that widget.
    PlaceEmbedWindow();
}

void CVST3EditorAdapter::PlaceEmbedWindow()
{
    // True before Open has created the window and after Detach; the size is then only remembered.
    if (m_embedWindow == 0 || m_parent == nullptr)
        return;
    const Core::C2DPoint at = PlaceInWindow(m_parent);
    AppKitStandIn::CX11Bridge::MoveResizeEmbedWindow(m_embedWindow, at.GetX(), at.GetY(), m_size.GetWidth(),
                                                     m_size.GetHeight());
}

} // namespace Velto::Audio::VST3Host
