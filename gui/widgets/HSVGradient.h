#pragma once

// A colour ramp between a low and a high colour that runs through hue, saturation and value
// rather than red, green and blue, so that a ramp from blue to red passes through the colours of
// the spectrum instead of a muddy purple. Both ends are kept in HSV form (hue 0 to 6, saturation 0
// to 1, value 0 to 255); the hue does not wrap round, so the ramp takes the long way when the ends
// lie on either side of red. Greys have hue and saturation 0.
//
// Threads: the thread that owns the widget drawing with it.

#include <array>
#include <cstdint>

namespace Velto::GUI::Widgets
{

class CHSVGradient
{
public:
    CHSVGradient();

    void SetLowColor(std::uint8_t r, std::uint8_t g, std::uint8_t b);
    void SetHighColor(std::uint8_t r, std::uint8_t g, std::uint8_t b);

    // The colour at t (0 the low end, 1 the high end; not clamped here) as bytes.
    std::array<std::uint8_t, 3> GetColor(double t) const;
    // The same colour as R, G and B from 0 to 1, for OpenGL.
    std::array<double, 3> GetUnitColor(double t) const;

private:
    struct CHSV
    {
        double h = 0.0;
        double s = 0.0;
        double v = 0.0;
    };
    static CHSV ToHSV(std::uint8_t r, std::uint8_t g, std::uint8_t b);
    std::array<double, 3> RGBAt(double t) const;

    CHSV m_low;
    CHSV m_high;
};

} // namespace Velto::GUI::Widgets
