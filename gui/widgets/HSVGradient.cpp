#include "gui/widgets/HSVGradient.h"

#include <algorithm>
#include <cmath>

namespace Velto::GUI::Widgets
{

CHSVGradient::CHSVGradient()
{
    SetLowColor(0, 0, 0);
    SetHighColor(255, 255, 255);
}

CHSVGradient::CHSV CHSVGradient::ToHSV(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    const double red = r, green = g, blue = b;
    const double max = std::max({red, green, blue});
    const double min = std::min({red, green, blue});
    CHSV hsv;
    hsv.v = max;
    const double delta = max - min;
    if (max <= 0.0 || delta <= 0.0)
        return hsv;
    hsv.s = delta / max;
    if (red == max)
        hsv.h = (green - blue) / delta;
    else if (green == max)
        hsv.h = 2.0 + (blue - red) / delta;
    else
        hsv.h = 4.0 + (red - green) / delta;
    if (hsv.h < 0.0)
        hsv.h += 6.0;
    return hsv;
}

void CHSVGradient::SetLowColor(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    m_low = ToHSV(r, g, b);
}

void CHSVGradient::SetHighColor(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    m_high = ToHSV(r, g, b);
}

std::array<double, 3> CHSVGradient::RGBAt(double t) const
{
    // A surface or curve may hand over a value that is not a number: show the low end for it.
    if (std::isnan(t))
        t = 0.0;
    const double h = m_low.h + (m_high.h - m_low.h) * t;
    const double s = std::clamp(m_low.s + (m_high.s - m_low.s) * t, 0.0, 1.0);
    const double v = std::clamp(m_low.v + (m_high.v - m_low.v) * t, 0.0, 255.0);
    if (s <= 0.0)
        return {v, v, v};
    // A t outside 0..1 may carry the hue past either end: fold it back into one turn.
    double hue = std::fmod(h, 6.0);
    if (hue < 0.0)
        hue += 6.0;
    const int sector = std::min(static_cast<int>(hue), 5);
    const double f = hue - sector;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double u = v * (1.0 - s * (1.0 - f));
    switch (sector)
    {
    case 0: return {v, u, p};
    case 1: return {q, v, p};
    case 2: return {p, v, u};
    case 3: return {p, q, v};
    case 4: return {u, p, v};
    default: return {v, p, q};
    }
}

std::array<std::uint8_t, 3> CHSVGradient::GetColor(double t) const
{
    const std::array<double, 3> rgb = RGBAt(t);
    std::array<std::uint8_t, 3> bytes{};
    for (int i = 0; i < 3; ++i)
        bytes[i] = static_cast<std::uint8_t>(std::lround(rgb[i]));
    return bytes;
}

std::array<double, 3> CHSVGradient::GetUnitColor(double t) const
{
    const std::array<double, 3> rgb = RGBAt(t);
    return {rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0};
}

} // namespace Velto::GUI::Widgets
