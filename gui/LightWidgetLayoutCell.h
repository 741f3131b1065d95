#pragma once

// A group cell that places and sizes a light widget; its own children are laid out inside the
// widget, in the widget's coordinates. The cell takes the widget's size once, at its first update;
// from then on the layout sizes the widget and the widget no longer sizes the cell.

#include "gui/GroupLayoutCell.h"

namespace Velto::GUI
{

class CLightWidget;

class CLightWidgetLayoutCell : public Velto::Layout::CGroupLayoutCell
{
public:
    // The widget is borrowed and must outlive the cell.
    CLightWidgetLayoutCell(CLightWidget& widget, int hMargin, int vMargin, int spacing,
                           Velto::Layout::ELayoutType type);

    void UpdateSize() override;
    void Place(const Core::C2DPoint& origin, const Core::C2DPoint& position) override;
    void SetPreferredSize(const Core::C2DSize& size) override;

    // The widget shows while this is set and the cell is shown.
    virtual void SetWidgetVisible(bool visible);
    virtual bool IsWidgetVisible() const { return m_widgetVisible; }

    CLightWidget& GetLightWidget() const { return m_widget; }

private:
    CLightWidget& m_widget;
    bool m_preferredSizeSet = false;
    bool m_widgetVisible;
};

} // namespace Velto::GUI
