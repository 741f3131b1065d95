/*
 * Draws a filled area or an outline straight on the surface, without images. The setters store a
 * value and call Invalidate only when it differs from the stored one. Draw hands the stored values
 * to the surface just before they are used.
 */
#include "graphics/SimpleGraphics.h"

#include "graphics/DrawSurface.h"

namespace Velto::Graphics
{

void CColorDrawer::SetColor(const CColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    Invalidate();
}

void CColorDrawer::Draw(IDrawSurface& surface, const ISimple2DRegion* region)
{
    surface.SetFillColor(m_color);
    surface.FillRectangle(GetDrawArea(region));
}

void C2DRectangleGraphics::SetColor(const CColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    Invalidate();
}

void C2DRectangleGraphics::SetPenStyle(int style)
{
    if (style == m_penStyle)
        return;
    m_penStyle = style;
    Invalidate();
}

void C2DRectangleGraphics::Draw(IDrawSurface& surface, const ISimple2DRegion*)
{
    const C2DSize size = GetSize();
    // Only a size that is zero on both axes is skipped: 0 by 5 is still drawn.
    if (size.GetWidth() == 0 && size.GetHeight() == 0)
        return;
    surface.SetTransparentBackground(true);
    surface.SetColor(m_color);
    surface.SetPenStyle(m_penStyle);
    surface.DrawRectangle(GetBoundsRect());
}

} // namespace Velto::Graphics
