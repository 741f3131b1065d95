#pragma once

// Graphics objects that draw without images. GUI thread only.

#include "graphics/2DGraphicsBase.h"
#include "graphics/Color.h"

namespace Velto::Graphics
{

// Fills its area with one colour: plain panels and skin backgrounds.
class CColorDrawer : public C2DGraphicsBase
{
public:
    // The hit answer holds for every point, inside the size or not.
    CColorDrawer(const CColor& color, bool hit) : m_color(color), m_hit(hit) {}

    void SetColor(const CColor& color);
    const CColor& GetColor() const { return m_color; }

    void Draw(IDrawSurface& surface, const ISimple2DRegion* region) override;
    bool HitTest(const C2DPoint&) override { return m_hit; }
    bool UsesAlpha() const override { return false; }

private:
    CColor m_color;
    bool m_hit;
};

// The one-pixel outline of its whole size in one colour (a selection frame). Never takes the mouse.
class C2DRectangleGraphics : public C2DGraphicsBase
{
public:
    C2DRectangleGraphics() = default;

    void SetColor(const CColor& color);
    const CColor& GetColor() const { return m_color; }
    // Handed to the surface as it is; surfaces draw every line solid.
    void SetPenStyle(int style);
    int GetPenStyle() const { return m_penStyle; }

    void Draw(IDrawSurface& surface, const ISimple2DRegion* region) override;
    bool HitTest(const C2DPoint&) override { return false; }
    bool UsesAlpha() const override { return true; }

private:
    CColor m_color{255, 255, 255};
    int m_penStyle = 0;
};

} // namespace Velto::Graphics
