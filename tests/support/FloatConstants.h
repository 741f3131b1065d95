#pragma once

#include <limits>

// Values the tests feed to code that must cope with them; one definition, so that test files can
// be compiled in batches.
namespace TessellarTest
{
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
inline constexpr double kPi = 3.141592653589793;
} // namespace TessellarTest
