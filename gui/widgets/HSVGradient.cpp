#include "gui/widgets/HSVGradient.h"

#include <algorithm>
#include <cmath>

namespace Velto::DataModel::GUIWidgets
{

namespace
{

// Truncation to a byte; the table keeps every component within 0..value, so only rounding
// errors and extrapolated positions can leave 0..255.
unsigned char ToByte(double component)
{
    if (!(component > 0.0))
        return 0;
    if (component >= 255.0)
        return 255;
    return static_cast<unsigned char>(component);
}

// The sextant table; false when the hue lies outside 0..6.
bool Sextant(double hue, double saturation, double value, double& r, double& g, double& b)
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

double Blend(double low, double high, double x)
{
    return low + (high - low) * x;
}

} // namespace

void CHSVGradient::SetLowColor(const Graphics::CColor& color)
{
    RGBToHSV(color, m_lowHue, m_lowSaturation, m_lowValue);
}

void CHSVGradient::SetHighColor(const Graphics::CColor& color)
{
    RGBToHSV(color, m_highHue, m_highSaturation, m_highValue);
}

Graphics::CColor CHSVGradient::GetColor(double x) const
{
    Graphics::CColor color;
    HSVToRGB(Blend(m_lowHue, m_highHue, x), Blend(m_lowSaturation, m_highSaturation, x),
             Blend(m_lowValue, m_highValue, x), color);
    return color;
}

void CHSVGradient::GetColorComponents(double x, double& red, double& green, double& blue) const
{
    HSVToRGBComponents(Blend(m_lowHue, m_highHue, x), Blend(m_lowSaturation, m_highSaturation, x),
                       Blend(m_lowValue, m_highValue, x) * 0.00392156862745098, red, green, blue);
}

void CHSVGradient::RGBToHSV(const Graphics::CColor& color, double& hue, double& saturation, double& value)
{
    const double r = color.GetRed();
    const double g = color.GetGreen();
    const double b = color.GetBlue();
    const double maximum = std::max({r, g, b});
    const double minimum = std::min({r, g, b});
    hue = saturation = value = 0.0;
    if (maximum == 0.0)
        return;
    value = maximum;
    const double d = maximum - minimum;
    saturation = d / maximum;
    if (d == 0.0)
        return; // a grey: its hue is undefined, 0 is as good as any and never divides by zero
    // Red wins a tie with green or blue, green a tie with blue.
    if (r == maximum)
        hue = (g - b) / d;
    else if (g == maximum)
        hue = (b - r) / d + 2.0;
    else
        hue = (r - g) / d + 4.0;
    if (!(hue >= 0.0))
        hue += 6.0;
}

void CHSVGradient::HSVToRGB(double hue, double saturation, double value, Graphics::CColor& color)
{
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    if (!Sextant(hue, saturation, value, r, g, b))
        return;
    color = Graphics::CColor(ToByte(r), ToByte(g), ToByte(b));
}

void CHSVGradient::HSVToRGBComponents(double hue, double saturation, double value, double& red, double& green,
                                      double& blue)
{
    Sextant(hue, saturation, value, red, green, blue);
}

} // namespace Velto::DataModel::GUIWidgets
