#pragma once

namespace Velto::Graphics
{

// An opaque RGB colour; CoreGraphics receives each component as c / 255 with alpha 1.
class CColor
{
public:
    constexpr CColor() = default;
    constexpr CColor(unsigned char red, unsigned char green, unsigned char blue) : m_r(red), m_g(green), m_b(blue) {}

    constexpr unsigned char GetRed() const { return m_r; }
    constexpr unsigned char GetGreen() const { return m_g; }
    constexpr unsigned char GetBlue() const { return m_b; }

    constexpr bool operator==(const CColor& other) const = default;

private:
    unsigned char m_r = 0;
    unsigned char m_g = 0;
    unsigned char m_b = 0;
};

} // namespace Velto::Graphics
