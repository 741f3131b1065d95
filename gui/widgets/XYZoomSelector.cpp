/*
 * Turns mouse input into a drawn selection and then into writes to the zoom and offset parameters.
 * A left press anchors the drag, movement reshapes the rectangle the graphics draws, and the
 * release computes the new view from it and collapses the rectangle. The mouse control keeps the
 * drag state and reaches the graphics and controls through the selector that owns them. Captures
 * open before a gesture's first write and close after its last.
 */
#include "gui/widgets/XYZoomSelector.h"

#include "graphics/DrawSurface.h"

#include <algorithm>

namespace Velto::DataModel::GUIWidgets
{

namespace
{

// The rectangle from one point to another, both included, whichever way the drag went.
Core::C2DRectangle Span(const Core::C2DPoint& from, const Core::C2DPoint& to)
{
    Core::C2DRectangle r(from.GetX(), from.GetY(), to.GetX() - from.GetX() + 1, to.GetY() - from.GetY() + 1);
    r.Normalize();
    return r;
}

} // namespace

CGUIXYZoomSelectorGraphics::CGUIXYZoomSelectorGraphics()
{
    m_rectangle.GetRedrawEvent().AddListener(m_relay);
}

CGUIXYZoomSelectorGraphics::~CGUIXYZoomSelectorGraphics()
{
    // m_relay is declared after m_rectangle and so destroyed before it; without this the
    // rectangle's event would outlive its listener.
    m_rectangle.GetRedrawEvent().DetachListener(&m_relay);
}

void CGUIXYZoomSelectorGraphics::Draw(Graphics::IDrawSurface& surface,
                                      const Graphics::ISimple2DRegion* region)
{
    surface.SaveState();
    surface.Translate(Core::C2DVector(m_origin));
    m_rectangle.Draw(surface, region);
    surface.RestoreState();
}

Core::C2DRectangle CGUIXYZoomSelectorGraphics::GetSelection() const
{
    return Core::C2DRectangle(m_origin, m_rectangle.GetSize());
}

void CGUIXYZoomSelectorGraphics::SetSelection(const Core::C2DRectangle& selection)
{
    // Taken before either part changes, since GetSelection combines m_origin with the rectangle's
    // size; the old area needs redrawing to erase it.
    const Core::C2DRectangle old = GetSelection();
    bool moved = false;
    if (selection.GetOrigin() != m_origin)
    {
        m_origin = selection.GetOrigin();
        moved = true;
    }
    if (selection.GetSize() != m_rectangle.GetSize())
        m_rectangle.SetSize(selection.GetSize());
    else if (!moved)
        return;
    Invalidate(old);
    Invalidate(selection);
}

CGUIXYZoomSelectorMouseControl::CGUIXYZoomSelectorMouseControl(GUI::IMouseTarget* delegate,
                                                               CGUIXYZoomSelector& selector)
    : CMouseCoordinatesMouseControl(delegate, selector.GetSelectorGraphics(), selector.GetXControl(),
                                    selector.GetYControl()),
      m_selector(selector)
{
}

void CGUIXYZoomSelectorMouseControl::StartCaptures()
{
    m_selector.GetXZoomControl().StartCapture();
    m_selector.GetYZoomControl().StartCapture();
    m_selector.GetXOffsetControl().StartCapture();
    m_selector.GetYOffsetControl().StartCapture();
}

void CGUIXYZoomSelectorMouseControl::StopCaptures()
{
    m_selector.GetXZoomControl().StopCapture();
    m_selector.GetYZoomControl().StopCapture();
    m_selector.GetXOffsetControl().StopCapture();
    m_selector.GetYOffsetControl().StopCapture();
}

void CGUIXYZoomSelectorMouseControl::ResetAll()
{
    m_selector.GetXZoomControl().ResetToDefault();
    m_selector.GetYZoomControl().ResetToDefault();
    m_selector.GetXOffsetControl().ResetToDefault();
    m_selector.GetYOffsetControl().ResetToDefault();
}

void CGUIXYZoomSelectorMouseControl::OnLeftButtonDown(const GUI::IMouseEvent& event)
{
    // A reset opens and closes its captures within the press and starts no drag, so its release
    // has nothing to finish.
    if (event.IsModifierKeyPressed(m_resetModifier))
    {
        StartCaptures();
        ResetAll();
        StopCaptures();
    }
    else
    {
        m_dragging = true;
        m_start = event.GetPosition();
        m_selector.GetSelectorGraphics().SetSelection(Span(m_start, m_start));
        StartCaptures();
    }
    if (GetDelegate() != nullptr)
        GetDelegate()->OnLeftButtonDown(event);
}

void CGUIXYZoomSelectorMouseControl::OnMouseDrag(const GUI::IMouseEvent& event)
{
    if (m_dragging)
        m_selector.GetSelectorGraphics().SetSelection(Span(m_start, event.GetPosition()));
    CMouseCoordinatesMouseControl::OnMouseMove(event);
}

void CGUIXYZoomSelectorMouseControl::Zoom(Core::C2DPoint p)
{
    const Core::C2DSize size = GetSizeSource().GetSize();
    const int w = size.GetWidth();
    const int h = size.GetHeight();
    // The divisions by w - 1 and h - 1 below need at least two pixels a side; otherwise nothing is
    // written.
    if (w < 2 || h < 2)
        return;
    // Copied before any write: these configurations are bound to the parameters written below, and
    // the formulas need the old view throughout.
    const double zx = GetX().GetZoom();
    const double ox = GetX().GetOffset();
    const double zy = GetY().GetZoom();
    const double oy = GetY().GetOffset();
    // A release outside is limited to where the zoomed content lies.
    const double ax = (zx - 1.0) * ox;
    // At zoom 1 the range is 0 to w - 1. With w = 101, zoom 2 and offset 0.5, ax is 0.5 and the
    // range is -49 to 150.
    p.SetX(std::max(p.GetX(), static_cast<int>(0.5 - ax * (w - 1))));
    p.SetX(std::min(p.GetX(), static_cast<int>((zx - ax) * (w - 1) + 0.5)));
    // Pixels count downwards but values upwards, hence 1 - oy here and the leading 1 - in cy.
    const double by = (zy - 1.0) * (1.0 - oy);
    p.SetY(std::max(p.GetY(), static_cast<int>(0.5 - by * (h - 1))));
    p.SetY(std::min(p.GetY(), static_cast<int>((zy - by) * (h - 1) + 0.5)));

    const Core::C2DRectangle s = Span(m_start, p);
    m_selector.GetSelectorGraphics().SetSelection(s);
    const double x0 = s.GetX();
    const double x1 = s.GetX() + s.GetWidth();
    const double y0 = s.GetY();
    const double y1 = s.GetY() + s.GetHeight();
    // A selection 50 wide in a widget 200 wide multiplies the zoom by 4. A single pixel counts as
    // no drag along that axis, so a plain click keeps the zoom.
    const double fx = s.GetWidth() > 1 ? static_cast<double>(w) / s.GetWidth() : 1.0;
    const double fy = s.GetHeight() > 1 ? static_cast<double>(h) / s.GetHeight() : 1.0;

    // The values go to the parameters themselves: the zoom is a factor, not a position.
    ICaptureParam& xZoomParam = m_selector.GetXZoomControl().GetControlledObject();
    ICaptureParam& yZoomParam = m_selector.GetYZoomControl().GetControlledObject();
    xZoomParam.SetValue(fx * zx);
    yZoomParam.SetValue(fy * zy);
    // Read back because the offset must suit the zoom the parameter now reports, which may differ
    // from the value written.
    const double newZx = xZoomParam.GetValue();
    const double newZy = yZoomParam.GetValue();
    // At zoom 1 the offset has no effect and its formula would divide by zero.
    if (newZx != 1.0)
    {
        // The view formula solved for p gives the selection's centre in the graph; the new offset
        // puts it mid-widget. A cx of 0.4 at zoom 2 gives (0.8 - 0.5) / 1 = 0.3, and 0.4 x 2 - 0.3
        // is 0.5.
        const double cx = ((x0 + x1) * 0.5 / (w - 1) + (zx - 1.0) * ox) / zx;
        m_selector.GetXOffsetControl().GetControlledObject().SetValue((cx * newZx - 0.5) / (newZx - 1.0));
    }
    if (newZy != 1.0)
    {
        const double cy = (1.0 - (y0 + y1) * 0.5 / (h - 1) + (zy - 1.0) * oy) / zy;
        m_selector.GetYOffsetControl().GetControlledObject().SetValue((cy * newZy - 0.5) / (newZy - 1.0));
    }
}

void CGUIXYZoomSelectorMouseControl::OnLeftButtonUp(const GUI::IMouseEvent& event)
{
    if (m_dragging)
    {
        m_dragging = false;
        // Runs before StopCaptures so that its writes fall inside the gesture opened at the press.
        Zoom(event.GetPosition());
        StopCaptures();
        m_selector.GetSelectorGraphics().SetSelection(
            Core::C2DRectangle(event.GetPosition(), Core::C2DSize(0, 0)));
    }
    if (GetDelegate() != nullptr)
        GetDelegate()->OnLeftButtonUp(event);
}

void CGUIXYZoomSelectorMouseControl::OnRightButtonDown(const GUI::IMouseEvent&)
{
    StartCaptures();
}

void CGUIXYZoomSelectorMouseControl::OnRightButtonUp(const GUI::IMouseEvent&)
{
    ResetAll();
    StopCaptures();
}

// m_mouse has to be declared after the graphics and the x and y controls, because its constructor
// is handed references to them.
CGUIXYZoomSelector::CGUIXYZoomSelector(ICaptureParam& x, ICaptureParam& y, ICaptureParam& xZoom,
                                       ICaptureParam& xOffset, ICaptureParam& yZoom, ICaptureParam& yOffset)
    : m_xControl(x), m_yControl(y), m_xZoomControl(xZoom), m_yZoomControl(yZoom), m_xOffsetControl(xOffset),
      m_yOffsetControl(yOffset), m_mouse(nullptr, *this)
{
    ConnectGraphics();
}

CGUIXYZoomSelector::~CGUIXYZoomSelector()
{
    DisconnectGraphics();
}

} // namespace Velto::DataModel::GUIWidgets
