#pragma once

// A graphics that draws nothing but can still catch the mouse over its whole area, for hosts and
// elements that need a drawer with nothing of their own to draw.

#include "graphics/2DGraphicsBase.h"

namespace Velto::Graphics
{

class C2DEmptyGraphics : public C2DGraphicsBase
{
public:
    C2DEmptyGraphics(bool transparent, bool hit) : m_transparent(transparent), m_hit(hit) {}

    void Draw(IDrawSurface&, const ISimple2DRegion*) override {}
    bool HitTest(const Core::C2DPoint& point) override;
    bool UsesAlpha() const override { return m_transparent; }

    void SetHit(bool hit) { m_hit = hit; }
    bool GetHit() const { return m_hit; }

private:
    bool m_transparent;
    bool m_hit;
};

} // namespace Velto::Graphics
