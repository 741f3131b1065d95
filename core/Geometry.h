#pragma once

#include <cstdint>

namespace Velto::Core
{

class C2DRectangle;
class C2DVector;

// Pixel geometry exchanged by value between widgets, layout cells, windows and images.
// A rectangle covers x .. x + width - 1 and y .. y + height - 1: the origin is inside,
// origin + size is outside. Sums that would leave the 32-bit range saturate.

class C2DPoint
{
public:
    constexpr C2DPoint() = default;
    constexpr C2DPoint(std::int32_t x, std::int32_t y) : m_x(x), m_y(y) {}

    constexpr std::int32_t GetX() const { return m_x; }
    constexpr std::int32_t GetY() const { return m_y; }
    constexpr void SetX(std::int32_t x) { m_x = x; }
    constexpr void SetY(std::int32_t y) { m_y = y; }

    constexpr bool operator==(const C2DPoint& other) const = default;

    C2DPoint& operator+=(const C2DVector& v);
    C2DPoint& operator+=(const C2DPoint& p);
    C2DPoint operator+(const C2DPoint& p) const;
    C2DPoint operator-(const C2DPoint& p) const;
    C2DPoint operator-() const;

    bool IsInside(const C2DRectangle& rectangle) const;

private:
    std::int32_t m_x = 0;
    std::int32_t m_y = 0;
};

class C2DVector
{
public:
    constexpr C2DVector() = default;
    constexpr C2DVector(std::int32_t x, std::int32_t y) : m_x(x), m_y(y) {}
    // The displacement that leads from `from` to `to`.
    C2DVector(const C2DPoint& from, const C2DPoint& to);
    explicit C2DVector(const C2DPoint& p) : m_x(p.GetX()), m_y(p.GetY()) {}

    constexpr std::int32_t GetX() const { return m_x; }
    constexpr std::int32_t GetY() const { return m_y; }
    constexpr void SetX(std::int32_t x) { m_x = x; }
    constexpr void SetY(std::int32_t y) { m_y = y; }

    constexpr bool operator==(const C2DVector& other) const = default;

    C2DVector& Negate();

private:
    std::int32_t m_x = 0;
    std::int32_t m_y = 0;
};

class C2DSize
{
public:
    constexpr C2DSize() = default;
    constexpr C2DSize(std::int32_t width, std::int32_t height) : m_width(width), m_height(height) {}

    constexpr std::int32_t GetWidth() const { return m_width; }
    constexpr std::int32_t GetHeight() const { return m_height; }
    constexpr void SetWidth(std::int32_t width) { m_width = width; }
    constexpr void SetHeight(std::int32_t height) { m_height = height; }

    constexpr bool operator==(const C2DSize& other) const = default;

private:
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
};

class C2DRectangle
{
public:
    constexpr C2DRectangle() = default;
    constexpr C2DRectangle(const C2DPoint& origin, const C2DSize& size)
        : m_x(origin.GetX()), m_y(origin.GetY()), m_width(size.GetWidth()), m_height(size.GetHeight())
    {
    }
    constexpr C2DRectangle(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
        : m_x(x), m_y(y), m_width(width), m_height(height)
    {
    }
    // Both corners are inside the rectangle.
    C2DRectangle(const C2DPoint& first, const C2DPoint& last);

    constexpr std::int32_t GetX() const { return m_x; }
    constexpr std::int32_t GetY() const { return m_y; }
    constexpr std::int32_t GetWidth() const { return m_width; }
    constexpr std::int32_t GetHeight() const { return m_height; }
    constexpr C2DPoint GetOrigin() const { return {m_x, m_y}; }
    constexpr C2DSize GetSize() const { return {m_width, m_height}; }
    constexpr void SetX(std::int32_t x) { m_x = x; }
    constexpr void SetY(std::int32_t y) { m_y = y; }
    constexpr void SetWidth(std::int32_t width) { m_width = width; }
    constexpr void SetHeight(std::int32_t height) { m_height = height; }
    constexpr void SetOrigin(const C2DPoint& origin)
    {
        m_x = origin.GetX();
        m_y = origin.GetY();
    }
    constexpr void SetSize(const C2DSize& size)
    {
        m_width = size.GetWidth();
        m_height = size.GetHeight();
    }
    constexpr bool IsEmpty() const { return m_width <= 0 || m_height <= 0; }

    constexpr bool operator==(const C2DRectangle& other) const = default;

    // Moves the origin; the size stays.
    C2DRectangle& operator+=(const C2DVector& v);
    C2DRectangle& operator+=(const C2DPoint& v);

    // Makes negative sizes positive, moving the origin to keep the covered area.
    C2DRectangle& Normalize();
    C2DRectangle GetIntersection(const C2DRectangle& other) const;
    // Grows to the bounding box of both; an empty rectangle's origin still counts.
    void Unite(const C2DRectangle& other);
    // Removes the part covered by other when what remains is still one rectangle.
    void Subtract(const C2DRectangle& other);

private:
    std::int32_t m_x = 0;
    std::int32_t m_y = 0;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
};

// A sub-pixel position (graph points, drawing offsets).
class C2DFloatPoint
{
public:
    constexpr C2DFloatPoint() = default;
    constexpr C2DFloatPoint(float x, float y) : m_x(x), m_y(y) {}

    constexpr float GetX() const { return m_x; }
    constexpr float GetY() const { return m_y; }
    constexpr void SetX(float x) { m_x = x; }
    constexpr void SetY(float y) { m_y = y; }

    constexpr bool operator==(const C2DFloatPoint& other) const = default;

private:
    float m_x = 0.0f;
    float m_y = 0.0f;
};

// Two corner points that a vector moves together.
class C2DCorners
{
public:
    constexpr C2DCorners() = default;
    constexpr C2DCorners(const C2DPoint& first, const C2DPoint& second) : m_first(first), m_second(second) {}

    constexpr const C2DPoint& GetFirst() const { return m_first; }
    constexpr const C2DPoint& GetSecond() const { return m_second; }
    C2DCorners& operator+=(const C2DVector& v);

    constexpr bool operator==(const C2DCorners& other) const = default;

private:
    C2DPoint m_first;
    C2DPoint m_second;
};

// A centre with a half-size r; its bounding rectangle is (x - r, y - r, 2r, 2r).
class C2DCircle
{
public:
    constexpr C2DCircle() = default;
    constexpr C2DCircle(const C2DPoint& centre, std::int32_t r) : m_centre(centre), m_r(r) {}

    constexpr const C2DPoint& GetCentre() const { return m_centre; }
    constexpr std::int32_t GetRadius() const { return m_r; }
    C2DRectangle GetBounds() const;

private:
    C2DPoint m_centre;
    std::int32_t m_r = 0;
};

} // namespace Velto::Core
