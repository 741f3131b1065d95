#pragma once

// Mapping types: the curves along which a normalised position (knob travel, controller range,
// 0..1) becomes a normalised value (0..1 across a parameter's range), and back. Type k and type
// 12 - k are mirrors: the curve of one is the inverse of the other. Types 3, 6 and 9, and every
// value outside 0..12, are linear.
//
// Threads: all pure; any thread.

#include "math/FunctionInterfaces.h"

#include <cstdint>

namespace Velto::Math
{

inline constexpr int kMappingTypesCount = 13;
inline constexpr std::int32_t kLinearMappingType = 6;

// Type names as settings store them ("Log3" ... "Exp3") and response names as menus offer them
// ("Fast 5" ... "Slow 5"), indexed by type.
extern const char* const MappingTypeNames[kMappingTypesCount];
extern const char* const MappingResponseNames[kMappingTypesCount];

// Writes the shared curve (position to value) and its inverse (value to position) of a type; both
// are shared library instances that the caller neither owns nor deletes.
void GetMappingFunctionPair(std::int32_t type, const IFunction*& curve, const IFunction*& inverse);

// The position of value in [min, max], unclamped; value - min for an empty range.
inline double NormalizeValue(double value, double min, double max)
{
    if (max == min)
        return value - min;
    return (value - min) / (max - min);
}

// The value at a position of [min, max], unclamped.
inline double DenormalizeValue(double position, double min, double max)
{
    return (max - min) * position + min;
}

} // namespace Velto::Math
