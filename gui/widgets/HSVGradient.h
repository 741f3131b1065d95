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

} // namespace Velto::DataModel::GUIWidgets
