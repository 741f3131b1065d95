#pragma once

// Pixel arithmetic shared by the graph drawers. Positions come from viewer configurations and are
// not clipped: a zoomed axis or a curve leaving its range gives positions far outside 0..1, and a
// plain cast of such a product to int is undefined. Coordinates are first held within a band far
// wider than any surface, which the surface then clips as it would the exact value.

#include "datamodel/IntegerConversion.h"

#include <cmath>

namespace Velto::DataModel::GUIWidgets
{

// Far outside any surface, yet exact in a float and safe to add a pixel to.
inline constexpr double kCoordinateBound = 1.0e6;

inline double BoundCoordinate(double value)
{
    if (std::isnan(value))
        return 0.0;
    return value < -kCoordinateBound ? -kCoordinateBound : (value > kCoordinateBound ? kCoordinateBound : value);
}

// (int)(value + 0.5), truncating toward zero as drawing code has always done.
inline int RoundPixel(double value)
{
    return DataModel::TruncateToInt(BoundCoordinate(value) + 0.5);
}

inline float FloatPixel(double value)
{
    return static_cast<float>(BoundCoordinate(value));
}

} // namespace Velto::DataModel::GUIWidgets
