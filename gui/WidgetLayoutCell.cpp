#include "gui/WidgetLayoutCell.h"

#include <algorithm>

#include "gui/LightWidget.h"
#include "gui/WidgetInterfaces.h"

namespace Velto::GUI
{

using Core::C2DPoint;
using Core::C2DRectangle;
using Core::C2DSize;
using Core::C2DVector;

CWidgetLayoutCell::CWidgetLayoutCell(IWidget& widget, int hMargin, int vMargin, int spacing,
                                     Velto::Layout::ELayoutType type)
    : CGroupLayoutCell(widget.GetSize().GetWidth(), widget.GetSize().GetHeight(), hMargin, vMargin, spacing, type),
      m_widget(widget), m_widgetVisible(widget.IsVisible())
{
    // The widget's size, not its content's, until someone says otherwise.
    SetFitWidth(false);
    SetFitHeight(false);
}

void CWidgetLayoutCell::SetPreferredSize(const C2DSize& size)
{
    // Set first: with auto layout on the group updates at once and must not come back here.
    m_preferredSizeSet = true;
    CGroupLayoutCell::SetPreferredSize(size);
}

void CWidgetLayoutCell::UpdateSize()
{
    if (!m_preferredSizeSet)
        SetPreferredSize(m_widget.GetSize());
    CGroupLayoutCell::UpdateSize();
    // The content fills the client area: a fitting axis gets the widget's frame around it.
    const C2DSize cell = GetSize();
    const C2DSize widget = m_widget.GetSize();
    const C2DRectangle client = m_widget.GetClientRect();
    C2DSize size = cell;
    if (IsFitWidth())
        size.SetWidth(widget.GetWidth() + cell.GetWidth() - client.GetWidth() - client.GetX());
    if (IsFitHeight())
        size.SetHeight(widget.GetHeight() + cell.GetHeight() - client.GetHeight() - client.GetY());
    SetSize(size);
}

void CWidgetLayoutCell::Place(const C2DPoint& origin, const C2DPoint& position)
{
    StorePlacement(origin, position);
    const bool shown = IsShown();
    m_widget.SetVisible(m_widgetVisible && shown);
    // A hidden cell's size was never worked out (a hidden row keeps whatever it had): given to the
    // widget it would become the size the widget is laid out with once shown.
    if (!shown)
    {
        CGroupLayoutCell::Place(C2DPoint(0, 0), position);
        StorePlacement(origin, position);
        return;
    }
    C2DPoint p = origin;
    if (m_widget.GetNativeHandle() != nullptr && m_positionReference != nullptr)
        p += m_positionReference->GetPositionInHost();
    if (IWidget* parent = m_widget.GetParent())
    {
        const C2DRectangle client = parent->GetClientRect();
        p = p - C2DPoint(client.GetX(), client.GetY());
    }
    const C2DVector offset = GetOffset();
    p += offset;
    m_widget.SetPosition(p);
    const C2DSize size = GetSize();
    m_widget.SetSize(C2DSize(std::max(0, size.GetWidth()), std::max(0, size.GetHeight())));
    // The children live in the widget's coordinates: the group adds the offset back to this origin.
    CGroupLayoutCell::Place(C2DPoint(-offset.GetX(), -offset.GetY()), position);
    StorePlacement(origin, position);
}

void CWidgetLayoutCell::SetWidgetVisible(bool visible)
{
    m_widgetVisible = visible;
    m_widget.SetVisible(visible && IsShown());
}

} // namespace Velto::GUI
