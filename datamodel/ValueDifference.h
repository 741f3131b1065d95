#pragma once

// Whether a parameter value changed, compared without floating-point equality.

namespace Velto::DataModel::Objects
{

// A comparison involving NaN counts as equal.
inline bool Differs(double a, double b)
{
    return a < b || a > b;
}

} // namespace Velto::DataModel::Objects
