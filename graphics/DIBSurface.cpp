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

enum : int
{
    kBelow = 1, // y > bottom
    kAbove = 2, // y < top
    kRight = 4,
    kLeft = 8
};

template <class T> int OutCode(T x, T y, T left, T right, T top, T bottom)
{
    int code = 0;
    if (y > bottom)
        code |= kBelow;
    else if (y < top)
        code |= kAbove;
    if (x > right)
        code |= kRight;
    else if (x < left)
        code |= kLeft;
    return code;
}

// The point on the segment at `at` along the other axis; integer products can reach 2^64, so
// they are taken in 128 bits (division truncates).
template <class T> T Intercept(T from, T span, T at, T start, T length)
{
    if constexpr (std::is_integral_v<T>)
        return static_cast<T>(from + static_cast<__int128>(span) * (at - start) / length);
    else
        return from + span * (at - start) / length;
}

// Cohen-Sutherland against inclusive bounds; false when the segment lies wholly outside. T is
// std::int64_t for integer lines or float.
template <class T> bool Clip(T& x0, T& y0, T& x1, T& y1, T left, T right, T top, T bottom)
{
    int code0 = OutCode(x0, y0, left, right, top, bottom);
    int code1 = OutCode(x1, y1, left, right, top, bottom);
    for (;;)
    {
        if ((code0 | code1) == 0)
            return true;
        if ((code0 & code1) != 0)
            return false;
        const int code = code0 != 0 ? code0 : code1;
        T x = 0, y = 0;
        if (code & kBelow)
            y = bottom, x = Intercept(x0, x1 - x0, bottom, y0, y1 - y0);
        else if (code & kAbove)
            y = top, x = Intercept(x0, x1 - x0, top, y0, y1 - y0);
        else if (code & kRight)
            x = right, y = Intercept(y0, y1 - y0, right, x0, x1 - x0);
        else
            x = left, y = Intercept(y0, y1 - y0, left, x0, x1 - x0);
        if (code == code0)
            x0 = x, y0 = y, code0 = OutCode(x0, y0, left, right, top, bottom);
        else
            x1 = x, y1 = y, code1 = OutCode(x1, y1, left, right, top, bottom);
    }
}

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
    if (m_right < m_left || m_bottom < m_top ||
        !Clip<std::int64_t>(x0, y0, x1, y1, m_left, m_right, m_top, m_bottom))
    {
        return;
    }
    const bool steep = std::llabs(y1 - y0) > std::llabs(x1 - x0);
    if (steep)
        std::swap(x0, y0), std::swap(x1, y1);
    if (x0 > x1)
        std::swap(x0, x1), std::swap(y0, y1);
    // After clipping every coordinate lies in the bitmap, so plain ints and pointer steps suffice.
    const int dx = static_cast<int>(x1 - x0);
    const int dy = static_cast<int>(std::llabs(y1 - y0));
    const std::ptrdiff_t pixel = Iterator::kUnitsPerPixel;
    const std::ptrdiff_t row = m_rowLength;
    const std::ptrdiff_t majorStep = steep ? row : pixel;
    const std::ptrdiff_t minorStep = (steep ? pixel : row) * (y0 < y1 ? 1 : -1);
    Unit* p = steep ? Iterator::Address(m_pixels, m_rowLength, static_cast<int>(y0), static_cast<int>(x0))
                    : Iterator::Address(m_pixels, m_rowLength, static_cast<int>(x0), static_cast<int>(y0));
    int error = dx / 2;
    for (int n = 0; n <= dx; ++n, p += majorStep)
    {
        Iterator::Write(p, value);
        error -= dy;
        // Branch-free minor step: the sign of the error decides, and random slopes defeat prediction.
        const int carry = error >> 31;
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
    if (m_right < m_left || m_bottom < m_top ||
        !Clip<float>(x0, y0, x1, y1, static_cast<float>(m_left), static_cast<float>(m_right), static_cast<float>(m_top),
                     static_cast<float>(m_bottom)))
    {
        return;
    }
    const bool steep = std::fabs(y1 - y0) > std::fabs(x1 - x0);
    // M is the major coordinate, m the minor one.
    float M0 = steep ? y0 : x0, m0 = steep ? x0 : y0, M1 = steep ? y1 : x1, m1 = steep ? x1 : y1;
    if (M1 < M0)
        std::swap(M0, M1), std::swap(m0, m1);
    const float dM = M1 - M0, dm = m1 - m0;
    const float gradient = dM == 0.0f ? 0.0f : dm / dM;
    const int farMinor = steep ? m_right : m_bottom;
    auto plot = [&](int M, int m, int weight) {
        if (steep)
            Plot(m, M, value, weight);
        else
            Plot(M, m, value, weight);
    };
    auto end = [&](int Me, float me, float gap) {
        const int i = FloorToInt(me);
        const float f = me - static_cast<float>(i);
        plot(Me, i, static_cast<int>(255.0f * (1.0f - f) * gap));
        if (i + 1 <= farMinor)
            plot(Me, i + 1, static_cast<int>(255.0f * gap * f));
    };

    const int first = static_cast<int>(M0 + 0.5f);
    end(first, (static_cast<float>(first) - M0) * gradient + m0, 1.0f - ((M0 + 0.5f) - static_cast<float>(first)));
    const int last = static_cast<int>(M1 + 0.5f);
    end(last, (static_cast<float>(last) - M1) * gradient + m1, (M1 + 0.5f) - static_cast<float>(last));

    if (std::fabs(dm) >= kMinorStep)
    {
        float y = (static_cast<float>(first) - M0) * gradient + m0 + gradient;
        if (last - first > 2)
        {
            // Both neighbours of every interior step inside the clip: step through memory unchecked.
            const float yEnd = y + gradient * static_cast<float>(last - first - 2);
            const int low = FloorToInt(std::min(y, yEnd)), high = FloorToInt(std::max(y, yEnd)) + 1;
            const int lowMajor = first + 1, highMajor = last - 1;
            const bool inside = steep ? (low >= m_left && high <= m_right && lowMajor >= m_top && highMajor <= m_bottom)
                                      : (low >= m_top && high <= m_bottom && lowMajor >= m_left && highMajor <= m_right);
            if (inside)
            {
                if (steep)
                    SmoothInterior<true>(y, gradient, first + 1, last, value);
                else
                    SmoothInterior<false>(y, gradient, first + 1, last, value);
                return;
            }
        }
        for (int M = first + 1; M < last; ++M)
        {
            const int i = FloorToInt(y);
            const int w = static_cast<int>(255.0f * (y - static_cast<float>(i))) & 255;
            if (w != 0)
                plot(M, i + 1, w);
            if (w != 255)
                plot(M, i, 255 - w);
            y += gradient;
        }
        return;
    }
    const int centre = static_cast<int>(m0 + 0.5f);
    if (std::fabs(m0 - static_cast<float>(centre)) < kMinorStep)
    {
        for (int M = first + 1; M < last; ++M)
        {
            const int x = steep ? centre : M, y = steep ? M : centre;
            if (x >= m_left && x <= m_right && y >= m_top && y <= m_bottom)
                Iterator::Write(Iterator::Address(m_pixels, m_rowLength, x, y), value);
        }
        return;
    }
    const int i = static_cast<int>(std::floor(m0));
    const int w = static_cast<int>(255.0f * (m0 - static_cast<float>(i))) & 255;
    for (int M = first + 1; M < last; ++M)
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
