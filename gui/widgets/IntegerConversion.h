#pragma once

// Conversions of doubles to integers that are defined for every double. A plain cast of NaN or of
// a value beyond the int range is undefined behaviour; these clamp first. Callers that have a
// better stand-in for NaN (a parameter's default) test for it before calling.

#include <cmath>
#include <limits>

namespace Velto::DataModel::Controls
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

// The nearest integer, halves away from zero ((int)(v + 0.5) above 0, (int)(v - 0.5) otherwise),
// saturating at the int range; NaN gives 0.
inline double RoundHalfAwayFromZero(double value)
{
    return value > 0.0 ? TruncateToInt(value + 0.5) : TruncateToInt(value - 0.5);
}

} // namespace Velto::DataModel::Controls
