/*
 * Turns an arbitrary NSView into a widget and gives it back unchanged, and holds small helpers for
 * walking child widgets and for window placement. GetOrCreateWidget is the way in: it returns the
 * widget a view already has or builds an adapter, whose constructor switches the view's class and
 * enters the adapter in two places, a map from view to widget for lookups and a list of live
 * adapters for unloading. Detach undoes the class switch and the map entry, while the list entry
 * stays until the adapter is deleted. CWidgetIterator goes through GetOrCreateWidget too, so
 * merely walking a view's children can create adapters.
 */
#include "gui/mac/WidgetAdapter.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/CriticalSection.h"
#include "gui/mac/OSXGUIUtils.h"
#include "gui/mac/OSXNativeEvent.h"
#include "gui/mac/RuntimeClassRegistry.h"
#include "gui/mac/Window.h"
#include "platform/appkit/NSView.h"
#include "platform/appkit/NSWindow.h"

namespace Velto::GUI
{

namespace
{

struct Registry
{
    System::CCriticalSection lock;
    std::unordered_map<const NSObject*, CWidgetBase*, CPointerHash> views;
    System::CCriticalSection liveLock;
    std::vector<CWidgetAdapter*> live;

    ~Registry()
    {
        // Bundle unload: no view may keep a class of this bundle.
        std::vector<CWidgetAdapter*> adapters;
        // The list is emptied into a local vector first because deleting an adapter calls Unlist,
        // which takes this lock and erases from live; looping over live itself would change it
        // underfoot.
        liveLock.Lock();
        adapters.swap(live);
        liveLock.Unlock();
        for (CWidgetAdapter* adapter : adapters)
        {
            adapter->Detach();
            delete adapter;
        }
    }
};

Registry& GetRegistry()
{
    // Made after the run-time class registry, so destroyed before it.
    CRuntimeClassRegistry::Instance();
    static Registry registry;
    return registry;
}

void Unlist(CWidgetAdapter* adapter)
{
    Registry& registry = GetRegistry();
    registry.liveLock.Lock();
    // An adapter that is not in the list is no error: nothing is erased. OnNativeDealloc relies on
    // this, since it unlists the adapter and then the destructor does so again.
    registry.live.erase(std::remove(registry.live.begin(), registry.live.end(), adapter), registry.live.end());
    registry.liveLock.Unlock();
}

void Unregister(const NSObject* view)
{
    Registry& registry = GetRegistry();
    registry.lock.Lock();
    registry.views.erase(view);
    registry.lock.Unlock();
}

} // namespace

CWidgetBase* FindAdaptedWidget(NSObject* handle)
{
    if (handle == nullptr)
    {
        return nullptr;
    }
    Registry& registry = GetRegistry();
    registry.lock.Lock();
    // The handle serves purely as a key and is not dereferenced here.
    auto it = registry.views.find(handle);
    CWidgetBase* widget = it != registry.views.end() ? it->second : nullptr;
    registry.lock.Unlock();
    return widget;
}

std::size_t GetLiveAdapterCount()
{
    Registry& registry = GetRegistry();
    registry.liveLock.Lock();
    const std::size_t count = registry.live.size();
    registry.liveLock.Unlock();
    return count;
}

// Works like the registry's destructor but can be called earlier: the swap leaves the live list
// empty, and each Detach takes its view out of the map.
void DetachAllAdapters()
{
    Registry& registry = GetRegistry();
    std::vector<CWidgetAdapter*> adapters;
    registry.liveLock.Lock();
    adapters.swap(registry.live);
    registry.liveLock.Unlock();
    for (CWidgetAdapter* adapter : adapters)
    {
        adapter->Detach();
        delete adapter;
    }
}

CWidgetBase* GetOrCreateWidget(NSObject* handle)
{
    NSView* view = OSXGUIUtils::AsView(handle);
    if (view == nullptr)
    {
        return nullptr;
    }
    // Asked first so that a view keeps one widget: a second adapter would stack another class on
    // top of the first one's.
    if (CWidgetBase* widget = CWidgetBase::GetWidgetFromHandle(view))
    {
        return widget;
    }
    return new CWidgetAdapter(view);
}

CWidgetAdapter::CWidgetAdapter(NSView* view)
{
    // The object stays unattached in this case: m_view remains null and neither the map nor the
    // list learns of it.
    if (GetWidgetFromHandle(view) != nullptr)
    {
        return;
    }
    m_view = view;
    // Asked before the class switch, so the answer comes from the view's own class and not through
    // the adapter.
    m_acceptsKeyFocus = objc_send<BOOL>(view, "canBecomeKeyView");
    objc_class* own = object_getClass(view);
    objc_class* cls = FindOrMakeViewClass(own, "GUIWidgetAdapter");
    object_setClass(view, cls);
    BindToCurrentThread();
    StartObservingView();
    Registry& registry = GetRegistry();
    registry.lock.Lock();
    registry.views[view] = this;
    registry.lock.Unlock();
    // m_view is set by now, so these read the live frame of the view and not the stored
    // properties.
    m_lastSize = GetSize();
    m_lastPosition = GetPositionInParent();
    registry.liveLock.Lock();
    registry.live.push_back(this);
    registry.liveLock.Unlock();
}

CWidgetAdapter::~CWidgetAdapter()
{
    // A detached adapter is still listed for unload: deleting it must not leave the list naming it.
    Unlist(this);
    if (m_view != nullptr)
    {
        // A view still bound at this point stays where it is: only its class is restored.
        Detach();
    }
}

void CWidgetAdapter::Detach()
{
    // Done while m_view is still set, as the handle is forgotten at the end. The adapter stays in
    // the live list, so an unload can still delete it.
    StopObservingView();
    if (m_view != nullptr && m_savedClass != nullptr)
    {
        object_setClass(m_view, m_savedClass);
    }
    if (m_view != nullptr)
    {
        Unregister(m_view);
    }
    m_view = nullptr;
}

// Ends the adapter together with its view. The class goes back and the map entry goes away before
// the base handling, so a new view at the same address cannot find this adapter.
void CWidgetAdapter::OnNativeDealloc(Private::COSXNativeEvent& event)
{
    NSView* view = m_view;
    if (view != nullptr && m_savedClass != nullptr)
    {
        object_setClass(view, m_savedClass);
    }
    Unregister(view);
    CWidgetBase::OnNativeDealloc(event);
    // With the handle cleared, the destructor skips Detach and does not touch a view that is being
    // deallocated.
    m_view = nullptr;
    Unlist(this);
    delete this;
}

} // namespace Velto::GUI

namespace Velto::GUI
{

int CWidgetIterator::Count() const
{
    NSView* view = m_widget.GetHandle();
    return view != nullptr ? static_cast<int>(view->subviews().size()) : 0;
}

// An index outside the subviews puts the iterator at its end. With three children, GoToLast
// selects index 2 and GoToNext moves to 3, which gives null; without children GoToLast computes -1
// and is at the end at once.
void CWidgetIterator::Select()
{
    NSView* view = m_widget.GetHandle();
    m_current = nullptr;
    if (view != nullptr && m_index >= 0 && m_index < Count())
    {
        m_current = GetOrCreateWidget(view->subviews()[static_cast<std::size_t>(m_index)]);
    }
}

void CWidgetIterator::GoToFirst()
{
    m_index = 0;
    Select();
}

void CWidgetIterator::GoToNext()
{
    // A new iterator has index -1, so a first GoToNext lands on child 0. The walk goes by index:
    // if child 0 is removed during the walk, the former child 1 takes index 0 and this step passes
    // over it.
    ++m_index;
    Select();
}

void CWidgetIterator::GoToLast()
{
    m_index = Count() - 1;
    Select();
}

void CWidgetIterator::GoToPrevious()
{
    --m_index;
    Select();
}

void WidgetToScreen(const CWidgetBase& widget, Core::C2DPoint& point)
{
    OSXGUIUtils::ViewToScreenPoint(widget.GetHandle(), point);
}

void ScreenToWidget(const CWidgetBase& widget, Core::C2DPoint& point)
{
    OSXGUIUtils::ScreenToViewPoint(widget.GetHandle(), point);
}

void CenterWindowOnScreen(CWindowBase& window)
{
    if (NSWindow* native = window.GetHandle())
    {
        native->center();
    }
}

void CenterWindowOverOwner(CWindowBase& window)
{
    if (NSWindow* native = window.GetHandle())
    {
        native->standInCenterOver(window.GetParentWindow());
    }
}

bool IsInKeyWindow(const CWidgetBase& widget)
{
    return OSXGUIUtils::IsKeyWindow(widget.GetNativeWindow());
}

// Purely a question: unlike GetOrCreateWidget it makes no adapter for a plain view.
bool IsWidgetHandle(NSObject* handle)
{
    return CWidgetBase::GetWidgetFromHandle(handle) != nullptr;
}

} // namespace Velto::GUI
