#pragma once

// Colours between two end colours for numbers between 0 and 1, blended in hue, saturation and
// value rather than in R, G and B, so that a scale from red to blue passes through green instead
// of purple. The colour maps, the colour scale and the 3D surface hold one by value.
//
// Hue is kept in sextants, 0 <= hue < 6 (0 red, 2 green, 4 blue); value in 0..255. Hue is blended
// without wrapping around. A grey (no saturation) gets hue 0, so a blend from a grey toward a
// colour runs from the red side of the hue circle.
//
// Threads: a value type; whoever holds it guards it.

#include "graphics/Color.h"

namespace Velto::DataModel::GUIWidgets
{

namespace HSVDetail
{

// Truncation to a byte; the table keeps every component within 0..value, so only rounding
// errors and extrapolated positions can leave 0..255.
inline unsigned char ToByte(double component)
{
    if (!(component > 0.0))
        return 0;
    if (component >= 255.0)
        return 255;
    return static_cast<unsigned char>(component);
}

// The sextant table; false when the hue lies outside 0..6.
inline bool Sextant(double hue, double saturation, double value, double& r, double& g, double& b)
{
    if (saturation == 0.0)
    {
        r = g = b = value;
        return true;
    }
    if (!(hue >= 0.0 && hue < 6.0))
        return false;
    const int k = static_cast<int>(hue);
    const double m = (1.0 - saturation) * value;
    const double d = value - m;
    switch (k)
    {
    case 0: r = value, g = m + d * hue, b = m; break;
    case 1: r = m + d * (2.0 - hue), g = value, b = m; break;
    case 2: r = m, g = value, b = m + d * (hue - 2.0); break;
    case 3: r = m, g = m + d * (4.0 - hue), b = value; break;
    case 4: r = m + d * (hue - 4.0), g = m, b = value; break;
    default: r = value, g = m, b = m + d * (6.0 - hue); break;
    }
    return true;
}

inline double Blend(double low, double high, double x)
{
    return low + (high - low) * x;
}

} // namespace HSVDetail

class CHSVGradient
{
public:
    // Black at 0, white at 1.
    CHSVGradient() = default;

    void SetLowColor(const Graphics::CColor& color);
    void SetHighColor(const Graphics::CColor& color);
    // x is not clamped: callers pass positions already limited to 0..1.
    Graphics::CColor GetColor(double x) const;
    // The same colour as three reals in 0..1 (for OpenGL).
    void GetColorComponents(double x, double& red, double& green, double& blue) const;

    static void RGBToHSV(const Graphics::CColor& color, double& hue, double& saturation, double& value);
    // Leaves `color` as it was when the hue is outside 0..6 (or not a number).
    static void HSVToRGB(double hue, double saturation, double value, Graphics::CColor& color);
    // The same table in doubles, without truncation or scaling.
    static void HSVToRGBComponents(double hue, double saturation, double value, double& red, double& green,
                                   double& blue);

private:
    double m_lowHue = 0.0;
    double m_lowSaturation = 0.0;
    double m_lowValue = 0.0;
    double m_highHue = 0.0;
    double m_highSaturation = 0.0;
    double m_highValue = 255.0;
};

// Inline: a colour map asks once per sample.
inline Graphics::CColor CHSVGradient::GetColor(double x) const
{
    Graphics::CColor color;
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    if (HSVDetail::Sextant(HSVDetail::Blend(m_lowHue, m_highHue, x), HSVDetail::Blend(m_lowSaturation, m_highSaturation, x),
                           HSVDetail::Blend(m_lowValue, m_highValue, x), r, g, b))
        color = Graphics::CColor(HSVDetail::ToByte(r), HSVDetail::ToByte(g), HSVDetail::ToByte(b));
    return color;
}

} // namespace Velto::DataModel::GUIWidgets
