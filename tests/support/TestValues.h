#pragma once

#include <cstdint>
#include <limits>

// Values the tests feed to code that must cope with them, and range ends; one definition, so that test files can
// be compiled in batches.
namespace TessellarTest
{
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
inline constexpr double kPi = 3.141592653589793;
// The ends of the host's 32-bit control value range.
inline constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();
} // namespace TessellarTest
