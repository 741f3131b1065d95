#include "graphics/DIBSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "graphics/DIBIterators.h"
#include "graphics/NativeGraphics.h"

namespace Velto::Graphics
{

namespace
{

constexpr float kFloatLimit = 3.4028235e38f;
constexpr float kMinorStep = 0.003921569f; // 1/255: below it a line counts as axis-parallel

// floor() for the values the Wu line meets (greater than -2^30), without a library call.
inline int FloorToInt(float v)
{
    const int i = static_cast<int>(v);
    return static_cast<float>(i) > v ? i - 1 : i;
}

float Limit(float v)
{
    if (!(v <= kFloatLimit))
        return kFloatLimit;
    if (!(v >= -kFloatLimit))
        return -kFloatLimit;
    return v;
}

} // namespace

template <class Iterator>
__attribute__((always_inline)) inline void TDIBSurface<Iterator>::Plot(int x, int y, Value value, int weight)
{
    weight &= 255;
    if (weight == 0 || x < m_left || x > m_right || y < m_top || y > m_bottom)
        return;
    Iterator::Blend(Iterator::Address(m_pixels, m_rowLength, x, y), value, weight);
}

template <class Iterator>
TDIBSurface<Iterator>::TDIBSurface(CGContextRef bitmapContext, CGContextRef nativeContext)
    : CBitmapSurface(bitmapContext, nativeContext)
{
    m_pixels = static_cast<Unit*>(GetBitmapData(bitmapContext));
    const C2DSize size = GetBitmapContextSize(bitmapContext);
    m_width = size.GetWidth();
    m_height = size.GetHeight();
    m_rowLength = Iterator::RowLength(m_width);
}

template <class Iterator> void TDIBSurface<Iterator>::SetColor(const CColor& color)
{
    CDrawSurface::SetColor(color);
    m_pen = color;
}

template <class Iterator> void TDIBSurface<Iterator>::RestoreState()
{
    CDrawSurface::RestoreState();
    m_pen = GetPenColor();
}

template <class Iterator> CGContextRef TDIBSurface<Iterator>::DetachNativeContext()
{
    m_pixels = nullptr;
    return CDrawSurface::DetachNativeContext();
}

template <class Iterator> bool TDIBSurface<Iterator>::SetUp()
{
    if (m_pixels == nullptr)
        return false;
    m_translation = GetTranslation();
    m_floatTranslation = C2DFloatPoint(static_cast<float>(m_translation.GetX()), static_cast<float>(m_translation.GetY()));
    m_clip = GetClipRect();
    m_clip += m_translation;
    // The context's clip never exceeds the bitmap; the pixels are written directly, so make sure.
    m_clip = m_clip.GetIntersection(C2DRectangle(0, 0, m_width, m_height));
    m_left = m_clip.GetX();
    m_right = m_clip.GetX() + m_clip.GetWidth() - 1;
    m_top = m_clip.GetY();
    m_bottom = m_clip.GetY() + m_clip.GetHeight() - 1;
    return true;
}

template <class Iterator> void TDIBSurface<Iterator>::Line(int ix0, int iy0, int ix1, int iy1, Value value)
{
    std::int64_t x0 = ix0 + std::int64_t{m_translation.GetX()}, y0 = iy0 + std::int64_t{m_translation.GetY()};
    std::int64_t x1 = ix1 + std::int64_t{m_translation.GetX()}, y1 = iy1 + std::int64_t{m_translation.GetY()};
    if (m_right < m_left || m_bottom < m_top)
        return;
    // The pixels are those of the whole line, and only the steps that land inside the clip are
    // taken: a line cut short at the clip's edge and drawn anew from there would light other
    // pixels, and a partial redraw would not show what a full one does.
    const bool steep = std::llabs(y1 - y0) > std::llabs(x1 - x0);
    if (steep)
        std::swap(x0, y0), std::swap(x1, y1);
    if (x0 > x1)
        std::swap(x0, x1), std::swap(y0, y1);
    const std::int64_t majorLow = steep ? m_top : m_left, majorHigh = steep ? m_bottom : m_right;
    const std::int64_t minorLow = steep ? m_left : m_top, minorHigh = steep ? m_right : m_bottom;
    const std::int64_t dx = x1 - x0;
    const std::int64_t dy = std::llabs(y1 - y0);
    const std::int64_t sign = y0 < y1 ? 1 : -1;
    const std::int64_t half = dx / 2;
    // Step n lies at x0 + n, and y0 + sign * k(n) with k(n) = ceil((n dy - half) / dx) minor steps
    // taken before it (the error stays in [0, dx)); k never decreases.
    std::int64_t first = std::max<std::int64_t>(0, majorLow - x0);
    std::int64_t last = std::min(dx, majorHigh - x0);
    // The minor steps that keep the line inside the clip's rows (or columns).
    const std::int64_t kLow = sign > 0 ? minorLow - y0 : y0 - minorHigh;
    const std::int64_t kHigh = sign > 0 ? minorHigh - y0 : y0 - minorLow;
    if (kHigh < 0 || first > last)
        return;
    if (dy == 0)
    {
        if (kLow > 0)
            return;
    }
    else
    {
        // k(n) >= K from n = floor(((K - 1) dx + half) / dy) + 1; k(n) <= K up to floor((K dx + half) / dy).
        if (kLow > 0)
            first = std::max(first, static_cast<std::int64_t>((static_cast<__int128>(kLow - 1) * dx + half) / dy + 1));
        last = std::min(last, static_cast<std::int64_t>((static_cast<__int128>(kHigh) * dx + half) / dy));
    }
    if (first > last)
        return;
    std::int64_t steps = 0, error = half;
    if (first > 0)
    {
        const __int128 numerator = static_cast<__int128>(first) * dy - half;
        steps = static_cast<std::int64_t>(numerator <= 0 ? 0 : (numerator + dx - 1) / dx);
        error = static_cast<std::int64_t>(half - static_cast<__int128>(first) * dy + static_cast<__int128>(steps) * dx);
    }
    // Every step from here to the last lies in the bitmap: plain ints and pointer steps suffice.
    const int major = static_cast<int>(x0 + first);
    const int minor = static_cast<int>(y0 + sign * steps);
    const std::ptrdiff_t pixel = Iterator::kUnitsPerPixel;
    const std::ptrdiff_t row = m_rowLength;
    const std::ptrdiff_t majorStep = steep ? row : pixel;
    const std::ptrdiff_t minorStep = (steep ? pixel : row) * sign;
    Unit* p = steep ? Iterator::Address(m_pixels, m_rowLength, minor, major)
                    : Iterator::Address(m_pixels, m_rowLength, major, minor);
    for (std::int64_t n = first; n <= last; ++n, p += majorStep)
    {
        Iterator::Write(p, value);
        error -= dy;
        // Branch-free minor step: the sign of the error decides, and random slopes defeat prediction.
        const std::int64_t carry = error >> 63;
        p += minorStep & carry;
        error += dx & carry;
    }
}

template <class Iterator>
template <bool Steep>
void TDIBSurface<Iterator>::SmoothInterior(float y, float gradient, int from, int to, Value value)
{
    const std::ptrdiff_t next = Steep ? Iterator::kUnitsPerPixel : m_rowLength; // one step along the minor axis
    for (int M = from; M < to; ++M)
    {
        const int i = FloorToInt(y);
        const int w = static_cast<int>(255.0f * (y - static_cast<float>(i))) & 255;
        Unit* p = Steep ? Iterator::Address(m_pixels, m_rowLength, i, M) : Iterator::Address(m_pixels, m_rowLength, M, i);
        if (w != 0)
            Iterator::Blend(p + next, value, w);
        if (w != 255)
            Iterator::Blend(p, value, 255 - w);
        y += gradient;
    }
}

template <class Iterator> void TDIBSurface<Iterator>::SmoothLine(float x0, float y0, float x1, float y1, Value value)
{
    x0 = Limit(x0 + m_floatTranslation.GetX()), y0 = Limit(y0 + m_floatTranslation.GetY());
    x1 = Limit(x1 + m_floatTranslation.GetX()), y1 = Limit(y1 + m_floatTranslation.GetY());
    if (m_right < m_left || m_bottom < m_top)
        return;
    // The pixels are those of the whole line, and only those inside the clip are blended: a line
    // cut at the clip's edge would end there, with the weights of an end, and a partial redraw
    // would not show what a full one does. So the line is walked from its own first end (or, when
    // that lies outside the bitmap, from the bitmap's edge) whatever the clip, and each step's
    // place is summed up the same way in every redraw.
    const bool steep = std::fabs(y1 - y0) > std::fabs(x1 - x0);
    // M is the major coordinate, m the minor one.
    float M0 = steep ? y0 : x0, m0 = steep ? x0 : y0, M1 = steep ? y1 : x1, m1 = steep ? x1 : y1;
    if (M1 < M0)
        std::swap(M0, M1), std::swap(m0, m1);
    const int majorLow = steep ? m_top : m_left, majorHigh = steep ? m_bottom : m_right;
    const int minorLow = steep ? m_left : m_top, minorHigh = steep ? m_right : m_bottom;
    const int majorEnd = (steep ? m_height : m_width) - 1;
    // Nothing of a line that passes wholly beside the clip (its pixels lie within a pixel of it).
    if (!(M1 + 0.5f >= static_cast<float>(majorLow) - 2.0f) || !(M0 + 0.5f <= static_cast<float>(majorHigh) + 2.0f) ||
        !(std::max(m0, m1) >= static_cast<float>(minorLow) - 2.0f) ||
        !(std::min(m0, m1) <= static_cast<float>(minorHigh) + 2.0f))
        return;
    const float dM = M1 - M0, dm = m1 - m0;
    const float gradient = dM == 0.0f ? 0.0f : dm / dM;
    auto plot = [&](int M, int m, int weight) {
        if (steep)
            Plot(m, M, value, weight);
        else
            Plot(M, m, value, weight);
    };
    // Minor places this far from the clip have no pixel in it (and may lie beyond an int).
    const float nearLow = static_cast<float>(minorLow) - 2.0f, nearHigh = static_cast<float>(minorHigh) + 2.0f;
    auto end = [&](int Me, float me, float gap) {
        if (!(me >= nearLow && me <= nearHigh))
            return;
        const int i = FloorToInt(me);
        const float f = me - static_cast<float>(i);
        plot(Me, i, static_cast<int>(255.0f * (1.0f - f) * gap));
        if (i + 1 <= minorHigh)
            plot(Me, i + 1, static_cast<int>(255.0f * gap * f));
    };

    // An end outside the bitmap stands just outside it: it has no pixels of its own there.
    const bool firstInside = M0 + 0.5f >= -2.0f;
    const bool lastInside = M1 + 0.5f <= static_cast<float>(majorEnd) + 2.0f;
    const int first = firstInside ? FloorToInt(M0 + 0.5f) : -2;
    const int last = lastInside ? FloorToInt(M1 + 0.5f) : majorEnd + 2;
    if (firstInside)
        end(first, (static_cast<float>(first) - M0) * gradient + m0, 1.0f - ((M0 + 0.5f) - static_cast<float>(first)));
    if (lastInside)
        end(last, (static_cast<float>(last) - M1) * gradient + m1, (M1 + 0.5f) - static_cast<float>(last));
    // The steps between the ends that reach the clip.
    const int from = std::max(first + 1, majorLow);
    const int to = std::min(last, majorHigh + 1);
    if (from >= to)
        return;

    if (std::fabs(dm) >= kMinorStep)
    {
        float y = (static_cast<float>(first) - M0) * gradient + m0 + gradient;
        for (int M = first + 1; M < from; ++M)
            y += gradient;
        // Both neighbours of every step inside the clip, with a pixel to spare for the rounding of
        // the sum: step through memory unchecked.
        const float yEnd = y + gradient * static_cast<float>(to - 1 - from);
        if (std::min(y, yEnd) >= static_cast<float>(minorLow) + 1.0f &&
            std::max(y, yEnd) < static_cast<float>(minorHigh) - 2.0f)
        {
            if (steep)
                SmoothInterior<true>(y, gradient, from, to, value);
            else
                SmoothInterior<false>(y, gradient, from, to, value);
            return;
        }
        for (int M = from; M < to; ++M, y += gradient)
        {
            if (!(y >= nearLow && y <= nearHigh))
                continue;
            const int i = FloorToInt(y);
            const int w = static_cast<int>(255.0f * (y - static_cast<float>(i))) & 255;
            if (w != 0)
                plot(M, i + 1, w);
            if (w != 255)
                plot(M, i, 255 - w);
        }
        return;
    }
    const int centre = static_cast<int>(m0 + 0.5f);
    if (std::fabs(m0 - static_cast<float>(centre)) < kMinorStep)
    {
        for (int M = from; M < to; ++M)
        {
            const int x = steep ? centre : M, y = steep ? M : centre;
            if (x >= m_left && x <= m_right && y >= m_top && y <= m_bottom)
                Iterator::Write(Iterator::Address(m_pixels, m_rowLength, x, y), value);
        }
        return;
    }
    const int i = static_cast<int>(std::floor(m0));
    const int w = static_cast<int>(255.0f * (m0 - static_cast<float>(i))) & 255;
    for (int M = from; M < to; ++M)
    {
        if (w != 0)
            plot(M, i + 1, w);
        if (w != 255)
            plot(M, i, 255 - w);
    }
}

// Bilinear weights: the pixel at the point's whole position gets (1 - fx)(1 - fy), so (2.0, 3.0)
// lights pixel (2, 3) alone; pixels on the clip's edges are drawn like any other.
template <class Iterator> void TDIBSurface<Iterator>::SmoothPoint(float px, float py, Value value)
{
    px = Limit(px + m_floatTranslation.GetX());
    py = Limit(py + m_floatTranslation.GetY());
    const float fx0 = std::floor(px), fy0 = std::floor(py);
    if (!(fx0 >= static_cast<float>(m_left) - 1.0f && fx0 <= static_cast<float>(m_right) &&
          fy0 >= static_cast<float>(m_top) - 1.0f && fy0 <= static_cast<float>(m_bottom)))
    {
        return;
    }
    const int ix = static_cast<int>(fx0), iy = static_cast<int>(fy0);
    const float fx = px - fx0, fy = py - fy0;
    Plot(ix, iy, value, static_cast<int>(255.0f * (1.0f - fx) * (1.0f - fy)));
    Plot(ix + 1, iy, value, static_cast<int>(255.0f * fx * (1.0f - fy)));
    Plot(ix, iy + 1, value, static_cast<int>(255.0f * (1.0f - fx) * fy));
    Plot(ix + 1, iy + 1, value, static_cast<int>(255.0f * fx * fy));
}

template <class Iterator> void TDIBSurface<Iterator>::DrawLine(const C2DPoint& from, const C2DPoint& to)
{
    if (SetUp())
        Line(from.GetX(), from.GetY(), to.GetX(), to.GetY(), Iterator::PenValue(m_pen));
}

template <class Iterator> void TDIBSurface<Iterator>::DrawPolyline(const C2DPoint* points, int count)
{
    if (points == nullptr || count < 2 || !SetUp())
        return;
    const Value value = Iterator::PenValue(m_pen);
    for (int i = 0; i + 1 < count; ++i)
        Line(points[i].GetX(), points[i].GetY(), points[i + 1].GetX(), points[i + 1].GetY(), value);
}

template <class Iterator> void TDIBSurface<Iterator>::DrawPoint(const C2DPoint& point)
{
    DrawPoints(&point, 1);
}

template <class Iterator> void TDIBSurface<Iterator>::DrawPoints(const C2DPoint* points, int count)
{
    if (points == nullptr || count <= 0 || !SetUp())
        return;
    const Value value = Iterator::PenValue(m_pen);
    for (int i = 0; i < count; ++i)
    {
        const std::int64_t x = points[i].GetX() + std::int64_t{m_translation.GetX()};
        const std::int64_t y = points[i].GetY() + std::int64_t{m_translation.GetY()};
        if (x >= m_left && x <= m_right && y >= m_top && y <= m_bottom)
            Iterator::Write(Iterator::Address(m_pixels, m_rowLength, static_cast<int>(x), static_cast<int>(y)), value);
    }
}

template <class Iterator> void TDIBSurface<Iterator>::DrawLine(const C2DFloatPoint& from, const C2DFloatPoint& to)
{
    if (SetUp())
        SmoothLine(from.GetX(), from.GetY(), to.GetX(), to.GetY(), Iterator::PenValue(m_pen));
}

template <class Iterator> void TDIBSurface<Iterator>::DrawPolyline(const C2DFloatPoint* points, int count)
{
    if (points == nullptr || count < 2 || !SetUp())
        return;
    const Value value = Iterator::PenValue(m_pen);
    for (int i = 0; i + 1 < count; ++i)
        SmoothLine(points[i].GetX(), points[i].GetY(), points[i + 1].GetX(), points[i + 1].GetY(), value);
}

template <class Iterator> void TDIBSurface<Iterator>::DrawPoint(const C2DFloatPoint& point)
{
    DrawPoints(&point, 1);
}

template <class Iterator> void TDIBSurface<Iterator>::DrawPoints(const C2DFloatPoint* points, int count)
{
    if (points == nullptr || count <= 0 || !SetUp())
        return;
    const Value value = Iterator::PenValue(m_pen);
    for (int i = 0; i < count; ++i)
        SmoothPoint(points[i].GetX(), points[i].GetY(), value);
}

template class TDIBSurface<CDIB8MonoIterator>;
template class TDIBSurface<CDIB16BGRIterator>;
template class TDIBSurface<CDIB24BGRIterator>;
template class TDIBSurface<CDIB32BGRIterator>;

IAdaptedDrawSurface* CreateBitmapDrawSurface(CGContextRef context)
{
    if (GetBitmapData(context) == nullptr)
        return nullptr;
    switch (GetBitmapContextBitsPerPixel(context))
    {
    case 8: return new TDIBSurface<CDIB8MonoIterator>(context, context);
    case 16: return new TDIBSurface<CDIB16BGRIterator>(context, context);
    case 24: return new TDIBSurface<CDIB24BGRIterator>(context, context);
    case 32: return new TDIBSurface<CDIB32BGRIterator>(context, context);
    default: return new CBitmapSurface(context, context);
    }
}

} // namespace Velto::Graphics
