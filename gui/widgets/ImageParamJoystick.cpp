/*
 * Draws a thumb at the place two parameters give it and feeds the thumb's travel back to the input
 * controls. ThumbPosition is the single source of the geometry: drawing, hit testing and
 * invalidation all use it. The widget's controls change the parameters, whose position events
 * reach the graphics and repaint the thumb. Size and margin events also reach UpdateRanges, which
 * keeps the pixel ranges equal to the travel ThumbPosition uses.
 */
#include "gui/widgets/ImageParamJoystick.h"

#include "graphics/Simple2DRegion.h"

namespace Velto::DataModel::GUIWidgets
{

using Core::C2DPoint;
using Core::C2DRectangle;
using Core::C2DSize;

namespace
{
constexpr float kHitThreshold = 0.2f;
}

CImageJoystickGraphics::CImageJoystickGraphics(const IState& state, Controls::IParamViewer& x,
                                               Controls::IParamViewer& y)
    : m_state(state), m_x(x), m_y(y)
{
    m_x.GetPositionChangedEvent().AddListener(m_positionCommand);
    m_y.GetPositionChangedEvent().AddListener(m_positionCommand);
    GetSizeChangedEvent().AddListener(m_positionCommand);
    m_state.GetValueChangedEvent().AddListener(m_stateCommand);
    // Records where the thumb starts, so the first move invalidates the right old rectangle.
    m_thumbPosition = ThumbPosition();
}

// The viewers and the state are borrowed and can outlive this object, so each command must be
// detached before it is destroyed.
CImageJoystickGraphics::~CImageJoystickGraphics()
{
    m_x.GetPositionChangedEvent().DetachListener(&m_positionCommand);
    m_y.GetPositionChangedEvent().DetachListener(&m_positionCommand);
    GetSizeChangedEvent().DetachListener(&m_positionCommand);
    m_state.GetValueChangedEvent().DetachListener(&m_stateCommand);
}

C2DSize CImageJoystickGraphics::GetThumbSize() const
{
    return m_catalog.GetImageSize(PushableWidget::kNormal);
}

void CImageJoystickGraphics::SetThumbCenter(const C2DPoint& center)
{
    m_thumbCenter = center;
    OnPositionChanged();
}

// Each coordinate falls back on its own: a centre of (-1, 5) on a thumb 20 wide gives (10, 5).
C2DPoint CImageJoystickGraphics::GetThumbCenter() const
{
    const C2DSize thumb = GetThumbSize();
    return {m_thumbCenter.GetX() == -1 ? thumb.GetWidth() / 2 : m_thumbCenter.GetX(),
            m_thumbCenter.GetY() == -1 ? thumb.GetHeight() / 2 : m_thumbCenter.GetY()};
}

// Places the centre within the margins, then steps back to the top-left corner. With a size of 100
// x 100, margins of 10, centre (8, 8) and both positions 0.25, left is 10 + 20 - 8 = 22 and top is
// 10 + 60 - 8 = 62. Y is flipped because pixel rows grow downwards, and the added 0.5 makes the
// cast round.
C2DPoint CImageJoystickGraphics::ThumbPosition() const
{
    const C2DSize size = GetSize();
    const C2DPoint center = GetThumbCenter();
    const double x = m_x.GetPosition();
    const double y = m_y.GetPosition();
    const int left =
        m_hMargin + static_cast<int>((size.GetWidth() - 2 * m_hMargin) * x + 0.5) - center.GetX();
    const int top =
        m_vMargin + static_cast<int>((size.GetHeight() - 2 * m_vMargin) * (1.0 - y) + 0.5) - center.GetY();
    return {left, top};
}

void CImageJoystickGraphics::OnPositionChanged()
{
    const C2DPoint position = ThumbPosition();
    const C2DSize thumb = GetThumbSize();
    // Both rectangles are needed: the old one erases the thumb, the new one paints it.
    // m_thumbPosition is updated last because it still holds the old place here.
    Invalidate(C2DRectangle(m_thumbPosition, thumb));
    Invalidate(C2DRectangle(position, thumb));
    m_thumbPosition = position;
}

void CImageJoystickGraphics::SetHMargin(int margin)
{
    if (margin == m_hMargin)
        return;
    m_hMargin = margin;
    m_marginsChanged.Notify();
    // The full redraw needs no old rectangle, but the next move does: a stale m_thumbPosition
    // would leave part of the old thumb on screen.
    m_thumbPosition = ThumbPosition();
    Invalidate();
}

void CImageJoystickGraphics::SetVMargin(int margin)
{
    if (margin == m_vMargin)
        return;
    m_vMargin = margin;
    m_marginsChanged.Notify();
    m_thumbPosition = ThumbPosition();
    Invalidate();
}

void CImageJoystickGraphics::SetImage(int state, Graphics::ISharedImage& image, Graphics::ISharedBitmap* mask)
{
    m_catalog.SetImage(state, image, mask);
    // A new normal image can change the thumb's size and so its default centre, which shifts the
    // top-left corner.
    m_thumbPosition = ThumbPosition();
    Invalidate();
}

void CImageJoystickGraphics::SetAlphaImage(int state, Graphics::ISharedImage& image,
                                           Graphics::ISharedBitmap* mask, unsigned char opacity)
{
    m_catalog.SetAlphaImage(state, image, mask, opacity);
    m_thumbPosition = ThumbPosition();
    Invalidate();
}

void CImageJoystickGraphics::Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region)
{
    const C2DPoint position = ThumbPosition();
    C2DRectangle area(position, GetThumbSize());
    if (region != nullptr)
        area = region->GetIntersectionBounds(area);
    if (area.IsEmpty())
        return;
    C2DRectangle part = area;
    // The part is relative to the image: a thumb at (22, 62) clipped to start at (30, 62) is drawn
    // from image column 8, at (30, 62).
    part.SetOrigin(area.GetOrigin() - position);
    m_catalog.DrawPart(m_state.GetValue(), surface, part, area.GetOrigin());
}

bool CImageJoystickGraphics::HitTest(const C2DPoint& point)
{
    // Tests the image of the current state at the thumb's present place, so the rest of the
    // rectangle does not count as a hit.
    return m_catalog.HitTest(m_state.GetValue(), point, kHitThreshold, ThumbPosition());
}

CGUIImageParamJoystick::CGUIImageParamJoystick(ICaptureParam& x, ICaptureParam& y, ICaptureParam& z)
    : m_xControl(x), m_yControl(y), m_zControl(z), m_state(*this),
      m_graphics(m_state, m_xControl, m_yControl),
      m_mouse(nullptr, *this, m_xControl, m_yControl, m_zControl),
      m_keyboard(nullptr, *this, m_xControl, m_yControl, m_zControl)
{
    SetFocusable(true);
    ConnectGraphics();
    m_graphics.GetSizeChangedEvent().AddListener(m_rangesCommand);
    m_graphics.GetMarginsChangedEvent().AddListener(m_rangesCommand);
    // Sets the first ranges, since the listeners react only to later changes.
    UpdateRanges();
}

CGUIImageParamJoystick::~CGUIImageParamJoystick()
{
    DisconnectGraphics();
    // m_rangesCommand is declared after m_graphics and so destroyed before it; the events must not
    // keep a pointer to it.
    m_graphics.GetSizeChangedEvent().DetachListener(&m_rangesCommand);
    m_graphics.GetMarginsChangedEvent().DetachListener(&m_rangesCommand);
}

void CGUIImageParamJoystick::SetFineEditEnabled(bool enabled)
{
    m_mouse.SetFineEditEnabled(enabled);
    m_keyboard.SetFineEditEnabled(enabled);
}

// A width of 100 with margins of 10 gives 80, so an 80-pixel drag spans the thumb's whole X
// travel.
void CGUIImageParamJoystick::UpdateRanges()
{
    const C2DSize size = m_graphics.GetSize();
    const int width = size.GetWidth() - 2 * m_graphics.GetHMargin();
    const int height = size.GetHeight() - 2 * m_graphics.GetVMargin();
    m_mouse.SetXPixelRange(width);
    m_keyboard.SetXStepsCount(width);
    m_mouse.SetYPixelRange(height);
    m_keyboard.SetYStepsCount(height);
}

} // namespace Velto::DataModel::GUIWidgets
