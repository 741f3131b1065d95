#include "gui/LightWidgetLayoutCell.h"

#include "gui/LightWidget.h"

#include <algorithm>

namespace Velto::GUI
{

CLightWidgetLayoutCell::CLightWidgetLayoutCell(CLightWidget& widget, int hMargin, int vMargin, int spacing,
                                               Velto::Layout::ELayoutType type)
    : CGroupLayoutCell(widget.GetSize().GetWidth(), widget.GetSize().GetHeight(), hMargin, vMargin, spacing,
                       type),
      m_widget(widget), m_widgetVisible(widget.IsVisible())
{
    // The widget's size, not its content's, until someone says otherwise.
    SetFitWidth(false);
    SetFitHeight(false);
}

void CLightWidgetLayoutCell::SetPreferredSize(const Core::C2DSize& size)
{
    // Set first: with auto layout on the group updates at once and must not come back here.
    m_preferredSizeSet = true;
    CGroupLayoutCell::SetPreferredSize(size);
}

void CLightWidgetLayoutCell::UpdateSize()
{
    if (!m_preferredSizeSet)
        SetPreferredSize(m_widget.GetSize());
    CGroupLayoutCell::UpdateSize();
}

void CLightWidgetLayoutCell::Place(const Core::C2DPoint& origin, const Core::C2DPoint& position)
{
    StorePlacement(origin, position);
    const bool shown = IsShown();
    m_widget.SetVisible(m_widgetVisible && shown);
    // As for a native widget: a hidden cell's size is not the widget's.
    if (!shown)
    {
        CGroupLayoutCell::Place(Core::C2DPoint(0, 0), position);
        StorePlacement(origin, position);
        return;
    }
    const Core::C2DVector offset = GetOffset();
    m_widget.SetPosition(Core::C2DPoint(origin.GetX() + offset.GetX(), origin.GetY() + offset.GetY()));
    const Core::C2DSize size = GetSize();
    m_widget.SetSize(Core::C2DSize(std::max(0, size.GetWidth()), std::max(0, size.GetHeight())));
    // The children live in the widget's coordinates: the group adds the offset back to this origin.
    CGroupLayoutCell::Place(Core::C2DPoint(-offset.GetX(), -offset.GetY()), position);
    StorePlacement(origin, position);
}

void CLightWidgetLayoutCell::SetWidgetVisible(bool visible)
{
    m_widgetVisible = visible;
    m_widget.SetVisible(visible && IsShown());
}

} // namespace Velto::GUI
