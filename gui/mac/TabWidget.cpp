/*
 * Wraps a native tab view and keeps the selected index in step with it. A delegate object, whose
 * class is made at run time, carries a pointer to the widget's selection command; when a tab is
 * selected the delegate executes the command with the item's index, which ends up in m_currentTab.
 * The delegate is made in the constructor, attached when the native view is created, and detached
 * before it is released.
 */
#include "gui/mac/TabWidget.h"

#include "gui/mac/RuntimeClassRegistry.h"
#include "platform/appkit/NSTabView.h"

namespace Velto::GUI::Widgets
{

namespace
{

constexpr const char* kTabCallbackIvar = "m_callbackMember";

void DidSelect(id self, SEL, NSTabView* tabView, NSTabViewItem* item)
{
    void* command = nullptr;
    object_getInstanceVariable(self, kTabCallbackIvar, &command);
    if (command == nullptr || tabView == nullptr)
    {
        return;
    }
    // The cast must name the type the constructor stored, TIArgCommand<int>*: a pointer that went
    // through void* is valid only as that same type.
    static_cast<Core::TIArgCommand<int>*>(command)->Execute(
        static_cast<int>(tabView->indexOfTabViewItem(item)));
}

// The first call registers the class; later calls find it by its name.
objc_class* DelegateClass()
{
    CRuntimeClassRegistry& registry = CRuntimeClassRegistry::Instance();
    const std::string name = registry.GetUniqueClassName("CTabWidget_COSXTabWidgetTarget");
    if (objc_class* existing = objc_getClass(name.c_str()))
    {
        return existing;
    }
    objc_class* cls = objc_allocateClassPair(NSObject::classObject(), name.c_str(), 0);
    class_addMethod(cls, sel_registerName("tabView:didSelectTabViewItem:"), objc_imp(&DidSelect), "v@:@@");
    // The alignment is given as a power of two: 3 means 8 bytes, 2 means 4. Instance variables can
    // be added only before the class is registered.
    class_addIvar(cls, kTabCallbackIvar, sizeof(void*), alignof(void*) == 8 ? 3 : 2,
                  "^{TIArgCommand<int>=^^?}");
    registry.RegisterClass(cls);
    return cls;
}

} // namespace

CTabWidget::CTabWidget() : m_delegate(class_createInstance(DelegateClass(), 0))
{
    if (m_delegate != nullptr)
    {
        object_setInstanceVariable(m_delegate, kTabCallbackIvar,
                                   static_cast<Core::TIArgCommand<int>*>(&m_selectionCommand));
    }
    SetSize(Core::C2DSize(200, 200));
    SetAcceptsKeyFocus(true);
}

CTabWidget::~CTabWidget()
{
    if (NSTabView* tabView = GetTabView())
    {
        // A tab view does not retain its delegate, so it must forget it before the release below.
        tabView->setDelegate(nullptr);
    }
    if (m_delegate != nullptr)
    {
        object_setInstanceVariable(m_delegate, kTabCallbackIvar, nullptr);
        m_delegate->release();
    }
}

NSTabView* CTabWidget::GetTabView() const
{
    NSView* view = GetHandle();
    return view != nullptr && view->isKindOfClass(NSTabView::classObject()) ? static_cast<NSTabView*>(view)
                                                                            : nullptr;
}

bool CTabWidget::CreateNative(IWidget& parent)
{
    const bool created = CreateNativeView(parent.GetNativeHandle(), NSTabView::classObject(), "CTabWidget");
    if (NSTabView* tabView = GetTabView())
    {
        tabView->setDelegate(m_delegate);
        // The range check keeps out the initial -1 and indexes without a tab, for which the native
        // call would raise an exception.
        if (m_currentTab >= 0 && m_currentTab < tabView->numberOfTabViewItems())
        {
            tabView->selectTabViewItemAtIndex(m_currentTab);
        }
    }
    return created;
}

void CTabWidget::AddTab(ICreatableWidget& page, const char* label)
{
    NSTabView* tabView = GetTabView();
    if (tabView == nullptr)
    {
        return;
    }
    NSTabViewItem* item = NSTabViewItem::alloc()->initWithIdentifier(nullptr);
    item->setLabel(label);
    if (!page.IsCreated())
    {
        page.Create(static_cast<IWidget&>(*this));
    }
    if (NSView* view = page.GetNativeHandle())
    {
        // A page created just above is a direct subview of the tab view. It is taken out so that
        // the tab item places it, and the retain covers the moment when no superview holds it.
        view->retain();
        view->removeFromSuperview();
        item->setView(view);
        view->release();
    }
    tabView->addTabViewItem(item);
    if (tabView->numberOfTabViewItems() == 1)
    {
        tabView->selectTabViewItemAtIndex(0);
    }
    page.SetPosition(Core::C2DPoint(0, 0));
    item->release();
}

void CTabWidget::SetCurrentTab(int index)
{
    // Kept even when no such tab exists yet: GetCurrentTab answers with it as long as the native
    // view has no selection.
    m_currentTab = index;
    NSTabView* tabView = GetTabView();
    if (tabView != nullptr && index >= 0 && index < tabView->numberOfTabViewItems())
    {
        tabView->selectTabViewItemAtIndex(index);
    }
}

int CTabWidget::GetCurrentTab()
{
    NSTabView* tabView = GetTabView();
    if (tabView != nullptr && tabView->selectedTabViewItem() != nullptr)
    {
        m_currentTab = static_cast<int>(tabView->indexOfTabViewItem(tabView->selectedTabViewItem()));
    }
    return m_currentTab;
}

void CTabWidget::RemoveAllTabs()
{
    NSTabView* tabView = GetTabView();
    if (tabView == nullptr)
    {
        return;
    }
    // Removing the selected tab makes the native view select another one. With the delegate
    // attached, those selections would overwrite m_currentTab during the loop.
    tabView->setDelegate(nullptr);
    while (tabView->numberOfTabViewItems() > 0)
    {
        tabView->removeTabViewItem(tabView->tabViewItemAtIndex(0));
    }
    tabView->setDelegate(m_delegate);
}

} // namespace Velto::GUI::Widgets
