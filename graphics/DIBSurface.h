#pragma once

// Draw surfaces on bitmaps that draw lines and points in software, straight into the pixels:
// integer lines are exact one-pixel Bresenham lines in the solid pen colour, sub-pixel lines are
// Wu lines and sub-pixel points bilinear splats, blended by coverage. Everything else goes through
// the bitmap context. Only the translation reaches the software drawing (not scale, rotation or
// alpha), and the clip acts through its bounding box, which never reaches outside the bitmap.

#include "graphics/DIBIterators.h"
#include "graphics/DrawSurface.h"

namespace Velto::Graphics
{

template <class Iterator> class TDIBSurface : public CBitmapSurface
{
public:
    TDIBSurface(CGContextRef bitmapContext, CGContextRef nativeContext);

    void SetColor(const CColor& color) override;
    void DrawLine(const C2DPoint& from, const C2DPoint& to) override;
    void DrawPolyline(const C2DPoint* points, int count) override;
    void DrawPoint(const C2DPoint& point) override;
    void DrawPoints(const C2DPoint* points, int count) override;
    void DrawLine(const C2DFloatPoint& from, const C2DFloatPoint& to) override;
    void DrawPolyline(const C2DFloatPoint* points, int count) override;
    void DrawPoint(const C2DFloatPoint& point) override;
    void DrawPoints(const C2DFloatPoint* points, int count) override;
    void RestoreState() override;
    CGContextRef DetachNativeContext() override;

private:
    using Unit = typename Iterator::Unit;
    using Value = typename Iterator::Value;

    bool SetUp();
    void Line(int x0, int y0, int x1, int y1, Value value);
    void SmoothLine(float x0, float y0, float x1, float y1, Value value);
    template <bool Steep> void SmoothInterior(float y, float gradient, int from, int to, Value value);
    void SmoothPoint(float x, float y, Value value);
    void Plot(int x, int y, Value value, int weight);

    Unit* m_pixels = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_rowLength = 0;
    CColor m_pen;
    C2DVector m_translation;
    C2DFloatPoint m_floatTranslation;
    C2DRectangle m_clip;
    int m_left = 0, m_right = -1, m_top = 0, m_bottom = -1;
};

extern template class TDIBSurface<CDIB8MonoIterator>;
extern template class TDIBSurface<CDIB16BGRIterator>;
extern template class TDIBSurface<CDIB24BGRIterator>;
extern template class TDIBSurface<CDIB32BGRIterator>;

} // namespace Velto::Graphics
