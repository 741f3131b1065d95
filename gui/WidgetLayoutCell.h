#pragma once

// A group cell that places and sizes a native widget; its own children are laid out inside the
// widget, in the widget's coordinates. The cell takes the widget's size once, at its first update;
// from then on the layout sizes the widget. With fit width or height, the widget's frame around its
// client area is added to the content. A native widget shown over a light-widget tree is placed
// relative to a light widget of that tree (the position reference).

#include "gui/GroupLayoutCell.h"

namespace Velto::GUI
{

class CLightWidget;
class IWidget;

class CWidgetLayoutCell : public Velto::Layout::CGroupLayoutCell
{
public:
    // The widget is borrowed and must outlive the cell.
    CWidgetLayoutCell(IWidget& widget, int hMargin, int vMargin, int spacing, Velto::Layout::ELayoutType type);

    void UpdateSize() override;
    void Place(const Core::C2DPoint& origin, const Core::C2DPoint& position) override;
    void SetPreferredSize(const Core::C2DSize& size) override;

    // The widget shows while this is set and the cell is shown.
    virtual void SetWidgetVisible(bool visible);
    virtual bool IsWidgetVisible() const { return m_widgetVisible; }

    // Null: none. Borrowed; its position in its host is added while the widget has a native view.
    void SetPositionReference(const CLightWidget* reference) { m_positionReference = reference; }

    IWidget& GetWidget() const { return m_widget; }

private:
    IWidget& m_widget;
    const CLightWidget* m_positionReference = nullptr;
    bool m_preferredSizeSet = false;
    bool m_widgetVisible;
};

} // namespace Velto::GUI
