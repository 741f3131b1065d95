#pragma once

// One content widget shown inside a native scroll view whose scroll bars hide themselves while
// the content fits. Mouse and key events keep the scroll view's own behaviour (the widget's
// native targets pass them on) unless a derived pane takes them.
//
// Main thread only.

#include "core/Ownership.h"
#include "gui/mac/Widget.h"

class NSScrollView;

namespace Velto::GUI::Widgets
{

class CScrollablePane : public CWidget
{
public:
    CScrollablePane();
    ~CScrollablePane() override;

    // The content's view as it is now becomes the document (none when null or not created). An
    // owned previous content that is not the new one is deleted.
    void SetContent(CWidgetBase* content, bool owned);
    CWidgetBase* GetContent() const { return m_content.GetObject(); }
    void SetHasVerticalScroller(bool has);
    bool HasVerticalScroller() const;
    void SetHasHorizontalScroller(bool has);
    bool HasHorizontalScroller() const;
    // Pixels scrolled by one step of a scroll arrow (1 until set).
    void SetVerticalLineScroll(int pixels);
    void SetHorizontalLineScroll(int pixels);

protected:
    bool CreateNative(IWidget& parent) override;

private:
    NSScrollView* GetScrollView() const;

    int m_horizontalLineScroll = 1;
    int m_verticalLineScroll = 1;
    Core::TOwnership<CWidgetBase> m_content;
};

} // namespace Velto::GUI::Widgets
