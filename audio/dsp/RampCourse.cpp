#include "audio/dsp/RampCourse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Velto::Audio::DSP
{

namespace
{

// Below this the binades are only a few steps wide: plain steps.
constexpr float kSmallest = 1.0f / 1048576.0f;
// Above this many grid points a step leaves any binade at once.
constexpr float kLargestIncrement = 1048576.0f;

// The binade [2^(e-1), 2^e) of a positive value.
int BinadeExponent(float value)
{
    int exponent = 0;
    std::frexp(value, &exponent);
    return exponent;
}

// Steps a positive `value` by `step` along its binade, at most `n` times, writing the course;
// returns how many steps it took. 0: the next step needs the plain addition. -1: the step is a
// tie on this grid, so every step in this binade does.
int RunWithinBinade(float& value, float step, float* course, int n)
{
    // The binade's grid, 2^(e-24) apart, in units of that grid.
    const float unit = std::ldexp(1.0f, BinadeExponent(value) - 24);
    const float units = step / unit;
    if (!(std::fabs(units) < kLargestIncrement))
        return 0;
    const float rounded = std::nearbyint(units);
    if (std::fabs(units - rounded) == 0.5f)
        return -1;
    constexpr std::int64_t kLow = std::int64_t{1} << 23;
    constexpr std::int64_t kHigh = std::int64_t{1} << 24;
    const auto at = static_cast<std::int64_t>(value / unit);
    const auto increment = static_cast<std::int64_t>(rounded);
    // A step stays on this grid while its sum stays below the binade's top, or, going down, while
    // the sum stays at or above its bottom, which holds while the result lies above it.
    std::int64_t steps = n;
    if (increment > 0)
        steps = (kHigh - 1 - at) / increment;
    else if (step < 0.0f)
        steps = increment < 0 ? (at - kLow - 1) / -increment : (at > kLow ? n : 0);
    const int run = static_cast<int>(std::min<std::int64_t>(steps, n));
    const float added = static_cast<float>(increment) * unit;
    const float start = value;
    // Each value is a point of the grid inside the binade: every sum here is exact.
    for (int k = 0; k < run; ++k)
        course[k] = start + static_cast<float>(k) * added;
    value = start + static_cast<float>(run) * added;
    return run;
}

} // namespace

float StepRamp(float value, float step, float* course, int n)
{
    const bool usable = std::isfinite(step);
    int f = 0;
    while (f < n)
    {
        // Rounding to nearest is symmetric: a negative value steps as its mirror image.
        const float sign = value < 0.0f ? -1.0f : 1.0f;
        float magnitude = value * sign;
        int run = 0;
        if (usable && magnitude >= kSmallest && magnitude < 1e30f)
            run = RunWithinBinade(magnitude, step * sign, course + f, n - f);
        if (run > 0)
        {
            if (sign < 0.0f)
                for (int k = f; k < f + run; ++k)
                    course[k] = -course[k];
            value = magnitude * sign;
            f += run;
            continue;
        }
        if (run < 0)
        {
            // Plain steps to the edge of the binade.
            const int exponent = BinadeExponent(magnitude);
            const float low = std::ldexp(1.0f, exponent - 1);
            const float high = std::ldexp(1.0f, exponent);
            while (f < n && std::fabs(value) >= low && std::fabs(value) < high)
            {
                course[f++] = value;
                value += step;
            }
            continue;
        }
        course[f++] = value;
        value += step;
    }
    return value;
}

} // namespace Velto::Audio::DSP
