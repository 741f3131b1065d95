/*
 * Does the integer arithmetic behind points, vectors, rectangles, corner pairs and circles.
 * Coordinates are widened to 64 bits, combined there and narrowed through Saturate, or through
 * NonNegative where a size must not drop below zero. A rectangle's far edge is origin plus size
 * and lies outside it, so two rectangles that share an edge value share no pixel. The objects hold
 * the only state, and the point forms of += convert to a vector and reuse the vector form.
 */
#include "core/Geometry.h"

#include <algorithm>
#include <limits>

namespace Velto::Core
{

namespace
{

// Edges are computed in 64 bits so that rectangles near the ends of the 32-bit range do not overflow.
std::int32_t Saturate(std::int64_t value)
{
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    // The cast loses nothing because the clamp runs first: 2147483647 + 1 comes back as
    // 2147483647.
    return static_cast<std::int32_t>(std::clamp(value, lo, hi));
}

// Turns a negative extent, such as the gap between two disjoint spans, into an empty size of 0.
std::int32_t NonNegative(std::int64_t value)
{
    return Saturate(std::max<std::int64_t>(value, 0));
}

} // namespace

C2DPoint& C2DPoint::operator+=(const C2DVector& v)
{
    m_x = Saturate(std::int64_t{m_x} + v.GetX());
    m_y = Saturate(std::int64_t{m_y} + v.GetY());
    return *this;
}

C2DPoint& C2DPoint::operator+=(const C2DPoint& p)
{
    return *this += C2DVector(p);
}

C2DPoint C2DPoint::operator+(const C2DPoint& p) const
{
    C2DPoint result = *this;
    result += p;
    return result;
}

C2DPoint C2DPoint::operator-(const C2DPoint& p) const
{
    return {Saturate(std::int64_t{m_x} - p.m_x), Saturate(std::int64_t{m_y} - p.m_y)};
}

C2DPoint C2DPoint::operator-() const
{
    // -2147483648 has no 32-bit opposite, so the widened negation saturates to 2147483647.
    return {Saturate(-std::int64_t{m_x}), Saturate(-std::int64_t{m_y})};
}

bool C2DPoint::IsInside(const C2DRectangle& r) const
{
    // The near edges compare directly, but the far edges are sums that may pass the 32-bit range.
    // A zero or negative size contains no point.
    return m_x >= r.GetX() && std::int64_t{m_x} < std::int64_t{r.GetX()} + r.GetWidth() && m_y >= r.GetY() &&
           std::int64_t{m_y} < std::int64_t{r.GetY()} + r.GetHeight();
}

C2DVector::C2DVector(const C2DPoint& from, const C2DPoint& to)
    : m_x(Saturate(std::int64_t{to.GetX()} - from.GetX())), m_y(Saturate(std::int64_t{to.GetY()} - from.GetY()))
{
}

C2DVector& C2DVector::Negate()
{
    m_x = Saturate(-std::int64_t{m_x});
    m_y = Saturate(-std::int64_t{m_y});
    return *this;
}

// The + 1 counts both end pixels: corners at x 3 and x 7 give width 5. The corners are not
// reordered, so a last corner well before the first gives a negative size.
C2DRectangle::C2DRectangle(const C2DPoint& first, const C2DPoint& last)
    : m_x(first.GetX()), m_y(first.GetY()), m_width(Saturate(std::int64_t{last.GetX()} - first.GetX() + 1)),
      m_height(Saturate(std::int64_t{last.GetY()} - first.GetY() + 1))
{
}

C2DRectangle& C2DRectangle::operator+=(const C2DVector& v)
{
    m_x = Saturate(std::int64_t{m_x} + v.GetX());
    m_y = Saturate(std::int64_t{m_y} + v.GetY());
    return *this;
}

C2DRectangle& C2DRectangle::operator+=(const C2DPoint& v)
{
    return *this += C2DVector(v);
}

C2DRectangle& C2DRectangle::Normalize()
{
    if (m_width < 0)
    {
        // The origin must move while the size is still negative: x 10 with width -4 becomes x 6
        // with width 4.
        m_x = Saturate(std::int64_t{m_x} + m_width);
        m_width = Saturate(-std::int64_t{m_width});
    }
    if (m_height < 0)
    {
        m_y = Saturate(std::int64_t{m_y} + m_height);
        m_height = Saturate(-std::int64_t{m_height});
    }
    return *this;
}

C2DRectangle C2DRectangle::GetIntersection(const C2DRectangle& b) const
{
    const std::int64_t x = std::max(m_x, b.m_x);
    const std::int64_t y = std::max(m_y, b.m_y);
    const std::int64_t right = std::min(std::int64_t{m_x} + m_width, std::int64_t{b.m_x} + b.m_width);
    const std::int64_t bottom = std::min(std::int64_t{m_y} + m_height, std::int64_t{b.m_y} + b.m_height);
    // On an axis where the two do not overlap the size is 0 and the origin stays at the larger
    // coordinate. The casts are exact, since x and y are each one of the 32-bit inputs.
    return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), NonNegative(right - x),
            NonNegative(bottom - y)};
}

void C2DRectangle::Unite(const C2DRectangle& b)
{
    const std::int64_t x = std::min(m_x, b.m_x);
    const std::int64_t y = std::min(m_y, b.m_y);
    const std::int64_t right = std::max(std::int64_t{m_x} + m_width, std::int64_t{b.m_x} + b.m_width);
    const std::int64_t bottom = std::max(std::int64_t{m_y} + m_height, std::int64_t{b.m_y} + b.m_height);
    m_x = static_cast<std::int32_t>(x);
    m_y = static_cast<std::int32_t>(y);
    // Edges at opposite ends of the range can lie further apart than a 32-bit size can tell; the
    // size then saturates.
    m_width = NonNegative(right - x);
    m_height = NonNegative(bottom - y);
}

namespace
{

// Cuts the span [start, start + length) by [cutStart, cutEnd) on one axis when the cut
// reaches one of its ends; a cut strictly inside the span leaves it unchanged.
void CutAxis(std::int64_t& start, std::int64_t& length, std::int64_t cutStart, std::int64_t cutEnd)
{
    const std::int64_t end = start + length;
    if (start < cutStart)
    {
        // Cutting [0, 10) by [6, 12) leaves length 6. A cut by [3, 5) stops short of the end and
        // changes nothing.
        if (cutEnd >= end && end - cutStart > 0)
            length = cutStart - start;
    }
    else if (cutEnd - start > 0)
    {
        // Cutting [0, 10) by [-2, 3) gives length 7 and start 3. The length goes first because it
        // needs the old start. A cut beyond the whole span leaves a negative length, which
        // Subtract turns into 0.
        length -= cutEnd - start;
        start = cutEnd;
    }
}

} // namespace

void C2DRectangle::Subtract(const C2DRectangle& b)
{
    std::int64_t x = m_x, y = m_y, width = m_width, height = m_height;
    const std::int64_t bRight = std::int64_t{b.m_x} + b.m_width;
    const std::int64_t bBottom = std::int64_t{b.m_y} + b.m_height;
    const bool coversHorizontally = b.m_x <= x && bRight >= x + width;
    const bool coversVertically = b.m_y <= y && bBottom >= y + height;

    // Cutting one axis is right only if b spans the other one fully, so an overlap at a corner
    // changes nothing. When b covers both axes only the height is cut to 0; the width stays.
    if (coversHorizontally)
        CutAxis(y, height, b.m_y, bBottom);
    else if (coversVertically)
        CutAxis(x, width, b.m_x, bRight);

    m_x = Saturate(x);
    m_y = Saturate(y);
    m_width = NonNegative(width);
    m_height = NonNegative(height);
}

C2DCorners& C2DCorners::operator+=(const C2DVector& v)
{
    // Each corner saturates by itself, so near the ends of the range the distance between them can
    // change.
    m_first += v;
    m_second += v;
    return *this;
}

C2DRectangle C2DCircle::GetBounds() const
{
    const std::int64_t r = m_r;
    // Centre 10 with r 4 gives origin 6 and size 8, so the far edge 14 is already outside.
    return {Saturate(m_centre.GetX() - r), Saturate(m_centre.GetY() - r), Saturate(2 * r), Saturate(2 * r)};
}

} // namespace Velto::Core
