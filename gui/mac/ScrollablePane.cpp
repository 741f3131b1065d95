/*
 * Shows one content view inside a native scroll view and keeps the settings that must survive
 * without one. Creation makes the scroll view, exchanges its clip view for a flipped one, and then
 * applies the stored line scroll steps. The setters find the native object through a checked
 * lookup and do nothing native when it gives null. Line steps live in fields, so they can be set
 * before creation; the scroller flags are held by the native view itself.
 */
#include "gui/mac/ScrollablePane.h"

#include "gui/mac/OSXGUIUtils.h"
#include "platform/appkit/NSScrollView.h"

namespace Velto::GUI::Widgets
{

CScrollablePane::CScrollablePane() = default;

CScrollablePane::~CScrollablePane()
{
    // The ownership object deletes an owned content.
    m_content.Set(nullptr, Core::kBorrowed);
}

// The class is checked at run time before the cast, so a missing handle or a view of another kind
// gives null and callers need a single test.
NSScrollView* CScrollablePane::GetScrollView() const
{
    NSView* view = GetHandle();
    return view != nullptr && view->isKindOfClass(NSScrollView::classObject())
               ? static_cast<NSScrollView*>(view)
               : nullptr;
}

bool CScrollablePane::CreateNative(IWidget& parent)
{
    if (!CreateNativeView(parent.GetNativeHandle(), NSScrollView::classObject(), "CScrollablePane"))
    {
        return false;
    }
    NSScrollView* scrollView = GetScrollView();
    if (scrollView == nullptr)
    {
        return false;
    }
    NSView* document = scrollView->documentView();
    if (document != nullptr)
    {
        // The clip view is what holds the document. This extra reference keeps the document alive
        // while the old clip view is replaced and let go.
        document->retain();
    }
    // A flipped clip view lays documents out from the top edge: a new document shows its top.
    NSClipView* old = scrollView->contentView();
    auto* clip = static_cast<NSClipView*>(
        class_createInstance(OSXGUIUtils::GetFlippedSubclass(NSClipView::classObject()), 0));
    clip->initWithFrame(old != nullptr ? old->frame() : NSMakeRect(0, 0, 0, 0));
    scrollView->setContentView(clip);
    // The scroll view retains its content view, so the reference from class_createInstance is
    // given up here.
    clip->release();
    // Must follow setContentView: a document set earlier would have gone to the old clip view and
    // left with it.
    scrollView->setDocumentView(document);
    if (document != nullptr)
    {
        document->release();
    }
    scrollView->setAutohidesScrollers(true);
    // Steps set before creation take effect here; without any, the fields still hold 1.
    scrollView->setVerticalLineScroll(m_verticalLineScroll);
    scrollView->setHorizontalLineScroll(m_horizontalLineScroll);
    return true;
}

void CScrollablePane::SetContent(CWidgetBase* content, bool owned)
{
    // Set deletes an owned previous content unless it is the new one.
    m_content.Set(content, owned ? Core::kOwned : Core::kBorrowed);
    if (NSScrollView* scrollView = GetScrollView())
    {
        // By now an owned previous content is already deleted, and its destructor took its view
        // out of the scroll view.
        scrollView->setDocumentView(content != nullptr ? content->GetHandle() : nullptr);
    }
}

void CScrollablePane::SetHasVerticalScroller(bool has)
{
    if (NSScrollView* scrollView = GetScrollView())
    {
        scrollView->setHasVerticalScroller(has);
    }
}

bool CScrollablePane::HasVerticalScroller() const
{
    NSScrollView* scrollView = GetScrollView();
    return scrollView != nullptr && scrollView->hasVerticalScroller();
}

void CScrollablePane::SetHasHorizontalScroller(bool has)
{
    if (NSScrollView* scrollView = GetScrollView())
    {
        scrollView->setHasHorizontalScroller(has);
    }
}

bool CScrollablePane::HasHorizontalScroller() const
{
    NSScrollView* scrollView = GetScrollView();
    return scrollView != nullptr && scrollView->hasHorizontalScroller();
}

void CScrollablePane::SetVerticalLineScroll(int pixels)
{
    m_verticalLineScroll = pixels;
    if (NSScrollView* scrollView = GetScrollView())
    {
        scrollView->setVerticalLineScroll(pixels);
    }
}

void CScrollablePane::SetHorizontalLineScroll(int pixels)
{
    m_horizontalLineScroll = pixels;
    if (NSScrollView* scrollView = GetScrollView())
    {
        scrollView->setHorizontalLineScroll(pixels);
    }
}

} // namespace Velto::GUI::Widgets
