/*
 * Converts the two end colours to hue, saturation and value once, when they are set, and blends
 * those three numbers linearly for each position asked for. The sextant table in the header turns
 * a blend back into red, green and blue, either truncated to bytes or left as doubles.
 */
#include "gui/widgets/HSVGradient.h"

#include <algorithm>
#include <cmath>

namespace Velto::DataModel::GUIWidgets
{

void CHSVGradient::SetLowColor(const Graphics::CColor& color)
{
    RGBToHSV(color, m_lowHue, m_lowSaturation, m_lowValue);
}

void CHSVGradient::SetHighColor(const Graphics::CColor& color)
{
    RGBToHSV(color, m_highHue, m_highSaturation, m_highValue);
}

void CHSVGradient::GetColorComponents(double x, double& red, double& green, double& blue) const
{
    // Each component the table returns is proportional to value, so scaling value alone by 1/255
    // brings all three into 0..1.
    HSVToRGBComponents(HSVDetail::Blend(m_lowHue, m_highHue, x), HSVDetail::Blend(m_lowSaturation, m_highSaturation, x),
                       HSVDetail::Blend(m_lowValue, m_highValue, x) * 0.00392156862745098, red, green, blue);
}

void CHSVGradient::RGBToHSV(const Graphics::CColor& color, double& hue, double& saturation, double& value)
{
    const double r = color.GetRed();
    const double g = color.GetGreen();
    const double b = color.GetBlue();
    const double maximum = std::max({r, g, b});
    const double minimum = std::min({r, g, b});
    hue = saturation = value = 0.0;
    // Black keeps the three zeros just set; going on would divide by a maximum of 0.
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
    // Only the red branch can go negative, when blue exceeds green: (255, 0, 128) gives -128 / 255
    // = -0.50, which becomes 5.50.
    if (!(hue >= 0.0))
        hue += 6.0;
}

void CHSVGradient::HSVToRGB(double hue, double saturation, double value, Graphics::CColor& color)
{
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    if (!HSVDetail::Sextant(hue, saturation, value, r, g, b))
        return;
    color = Graphics::CColor(HSVDetail::ToByte(r), HSVDetail::ToByte(g), HSVDetail::ToByte(b));
}

void CHSVGradient::HSVToRGBComponents(double hue, double saturation, double value, double& red, double& green,
                                      double& blue)
{
    HSVDetail::Sextant(hue, saturation, value, red, green, blue);
}

} // namespace Velto::DataModel::GUIWidgets
