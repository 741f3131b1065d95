#pragma once

// Conversion of doubles to integers that is defined for every double. A plain cast of NaN or of a
// value beyond the int range is undefined behaviour; this clamps first. Callers that have a better
// stand-in for NaN (a parameter's default) test for it before calling. Rounding to the nearest
// whole number, saturating the same way, is Math::FunctionsLibrary::Round.

#include <cmath>
#include <limits>

namespace Velto::DataModel
{

// Truncation toward zero, saturating at the int range; NaN gives 0.
inline int TruncateToInt(double value)
{
    constexpr double kLowest = std::numeric_limits<int>::min();
    constexpr double kHighest = std::numeric_limits<int>::max();
    if (std::isnan(value))
        return 0;
    if (value <= kLowest)
        return std::numeric_limits<int>::min();
    if (value >= kHighest)
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

} // namespace Velto::DataModel
