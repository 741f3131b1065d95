/*
 * Most conversions here pass through a fraction of the range: a control position is shifted up by
 * 2^31 and divided by the full width, then scaled into the target range, and the reverse direction
 * undoes this. Logarithmic tapers reuse the linear pair on logarithms, and piecewise tapers split
 * the fraction among segments. Results that become 32-bit integers go through ToInt32, which
 * defines the outcome for NaN and out-of-range values.
 */
#include "protools/library/util/ControlValues.h"

#include <cmath>
#include <limits>

#include "protools/library/util/DAEError.h"

namespace
{

constexpr double kRange = 4294967295.0;
constexpr double kOffset = 2147483648.0;
constexpr double kFullScale = 8388608.0;

// The results are 32-bit by definition; values outside (only from ranges of width 0 or inputs out
// of any sensible range) saturate instead of being undefined.
std::int32_t ToInt32(double value)
{
    // Written as a negated comparison so that NaN, which fails every ordering test, enters this
    // branch too and becomes 0.
    if (!(value >= -2147483648.0))
    {
        return value != value ? 0 : std::numeric_limits<std::int32_t>::min();
    }
    return value <= 2147483647.0 ? static_cast<std::int32_t>(value)
                                 : std::numeric_limits<std::int32_t>::max();
}

double Clamp(double value, double a, double b)
{
    const double low = b > a ? a : b;
    const double high = b > a ? b : a;
    return value < low ? low : value > high ? high : value;
}

double LnOrZero(double value)
{
    // Zero is the logarithm of 1, so an argument that is zero or negative acts as if it were 1.
    return value > 0 ? std::log(value) : 0.0;
}

SNumericConstants MakeConstants()
{
    const double pi = 2 * std::asin(1.0);
    return {1e-6, 1e-9, 1e-12, 1e6, 1e9, pi, 2 * pi, pi / 2, pi / 4, 1 / std::sqrt(2.0), 1 / std::sqrt(2.0)};
}

// Computed during static initialization, so initializers in other source files cannot rely on it
// being filled yet.
const SNumericConstants g_constants = MakeConstants();

} // namespace

std::int32_t ControlValueToLong(std::int32_t controlValue, std::int32_t min, std::int32_t max)
{
    const double span = static_cast<double>(max) - static_cast<double>(min);
    // Adding 0.5 before floor rounds to the nearest integer, halves upward, also below zero. For 0
    // to 10, position 0 gives about 5.000000001, hence 5, and the two extreme positions give
    // exactly 0 and 10.
    return ToInt32(std::floor(min + span * ((controlValue + kOffset) / kRange) + 0.5));
}

std::int32_t LongToControlValue(std::int32_t value, std::int32_t min, std::int32_t max)
{
    if (value > max)
    {
        value = max;
    }
    else if (value < min)
    {
        value = min;
    }
    const double span = static_cast<double>(max) - static_cast<double>(min);
    // The cast truncates toward zero: 5 in 0 to 10 comes to -0.5 and is stored as 0. When min
    // equals max the division is 0/0, and ToInt32 turns that NaN into 0.
    return ToInt32((static_cast<double>(value) - min) / span * kRange - kOffset);
}

double ControlValueToDouble(std::int32_t controlValue, double min, double max)
{
    return (max - min) * ((controlValue + kOffset) / kRange) + min;
}

std::int32_t DoubleToControlValue(double value, double a, double b)
{
    const double v = Clamp(value, a, b);
    // Bound a is the bottom position even when it is the larger one: with a = 10 and b = 0, the
    // value 10 maps to -2147483648 and 0 maps to 2147483647.
    return ToInt32(std::floor(kRange * (v - a) / (b - a) - kOffset + 0.5));
}

double LogControlValueToDouble(std::int32_t controlValue, double min, double max)
{
    // Interpolating between logarithms puts the geometric mean in the middle: for 20 to 20000,
    // position 0 gives about 632.5. The clamp afterwards removes rounding error that exp could
    // leave just outside the bounds.
    const double value = std::exp(ControlValueToDouble(controlValue, LnOrZero(min), LnOrZero(max)));
    return std::fmin(max, std::fmax(min, value));
}

std::int32_t LogDoubleToControlValue(double value, double a, double b)
{
    return DoubleToControlValue(LnOrZero(Clamp(value, a, b)), LnOrZero(a), LnOrZero(b));
}

std::int32_t PiecewiseToControlValue(double value, const double* breakpoints, const double* shares,
                                     std::int32_t count)
{
    const double v = Clamp(value, breakpoints[0], breakpoints[count]);
    double acc = 0;
    std::int32_t k = 0;
    for (; k < count; ++k)
    {
        // Segments include their lower breakpoint but not their upper one. With breakpoints 0, 10,
        // 100 and shares 0.5, 0.5, the value 55 collects 0.5 and then 45/90 of 0.5, which makes
        // 0.75.
        if (breakpoints[k] <= v && v < breakpoints[k + 1])
        {
            break;
        }
        acc += shares[k];
    }
    if (k == count)
    {
        // The last breakpoint lies in no half-open segment. Using exactly 1 sends it to the top
        // position whatever rounding the summed shares carry.
        acc = 1;
    }
    else
    {
        acc += (v - breakpoints[k]) / (breakpoints[k + 1] - breakpoints[k]) * shares[k];
    }
    return ToInt32(acc * kRange - kOffset);
}

double ControlValueToPiecewise(std::int32_t controlValue, const double* breakpoints, const double* shares,
                               std::int32_t count)
{
    // Dividing by 2^32 keeps p below 1 even at the top position, so it still falls into the last
    // segment when the shares add up to 1.
    const double p = (controlValue + kOffset) / 4294967296.0;
    double sum = 0;
    for (std::int32_t k = 0; k < count; ++k)
    {
        // A segment with a share of 0 can never match, which also keeps the division below from
        // being by zero.
        if (sum <= p && p < sum + shares[k])
        {
            return breakpoints[k] + (breakpoints[k + 1] - breakpoints[k]) * (p - sum) / shares[k];
        }
        sum += shares[k];
    }
    return 2147483647.0;
}

double GainToDB(double gain)
{
    if (gain == 0)
    {
        return -144.0;
    }
    // fmax ignores a NaN operand, so a negative gain, whose logarithm is NaN, also reads as -144.
    // A gain of 0.5 gives about -6.02.
    return std::fmax(-144.0, 20 * std::log(gain) / std::log(10.0));
}

double GainToDB(const double* gain)
{
    return GainToDB(*gain);
}

double DBToGain(double decibels)
{
    // Never returns zero for a finite level in normal use: -144 dB comes back as about 6.3e-8.
    return std::pow(10.0, decibels / 20);
}

double DBToGain(const double* decibels)
{
    return DBToGain(*decibels);
}

double Fixed24ToDouble(std::int32_t value)
{
    return Fixed24ToDoubleBounded(value, 8388607, -8388608);
}

double Fixed24ToDoubleBounded(std::int32_t value, std::int32_t upper, std::int32_t lower)
{
    if (value > upper)
    {
        // The bounds only decide when to limit; the limited results are the ends of the 24-bit
        // scale, not the bounds themselves.
        return 8388607.0 / kFullScale;
    }
    if (value < lower)
    {
        return -1.0;
    }
    return value / kFullScale;
}

double Fixed24ToDoubleUnclamped(std::int32_t value)
{
    return value / kFullScale;
}

std::int32_t DoubleToFixed24(double value)
{
    // Scaling by 2^23 - 1 lets 1.0 fit without a clamp. The fraction is cut off, so 0.5 becomes
    // 4194303.
    return ToInt32(8388607.0 * value);
}

std::int32_t DoubleToFixed24Clamped(double value, double upper, double lower)
{
    if (value >= upper)
    {
        return 8388607;
    }
    if (value < lower)
    {
        return -8388608;
    }
    // Uses the full 2^23, so 0.5 becomes 4194304. The upper test includes its bound because 1.0
    // would otherwise give 8388608, one more than 24 bits can hold.
    return ToInt32(value * kFullScale);
}

std::int32_t DoubleToFixed24Rounded(double value, double upper, double lower)
{
    if (value >= upper)
    {
        return 8388607;
    }
    if (value < lower)
    {
        return -8388608;
    }
    // nearbyint follows the current rounding mode, by default ties to even.
    return ToInt32(std::nearbyint(value * kFullScale));
}

std::int32_t DoubleToFixed24Wide(double value)
{
    // With bounds this wide, ordinary values pass unclamped and may exceed 24 bits: 1.5 becomes
    // 12582912.
    return DoubleToFixed24Clamped(value, 2147483647.0, -2147483648.0);
}

void QuantizeToRangeStep(double& value, const double* bounds, const double* steps, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i)
    {
        if (bounds[i] <= value && value < bounds[i + 1])
        {
            // Rounds to a multiple of the step of the range that holds the value. With bounds 0,
            // 10, 100 and steps 0.5 and 5, 7.3 becomes 7.5 and 12 becomes 10.
            value = steps[i] * std::trunc(0.5 + value / steps[i]);
            return;
        }
    }
    // A value in no range is left as it is.
}

std::int32_t RoundExtendedToLong(long double value)
{
    return ToInt32(std::floor(0.5 + ExtendedToDouble(value)));
}

double ExtendedToDouble(long double value)
{
    return static_cast<double>(value);
}

const double& MinDouble(const double& a, const double& b)
{
    // Returns a reference to one of the arguments, so a result bound to a temporary must not
    // outlive the full expression. Equal values yield a.
    return b < a ? b : a;
}

const double& MaxDouble(const double& a, const double& b)
{
    return b > a ? b : a;
}

std::int32_t ChannelCountOfFormat(std::int32_t code)
{
    static constexpr std::int32_t kChannels[] = {1, 2, 3, 4, 4, 5, 6, 6, 7, 7, 8};
    if (code < 0 || code > 10)
    {
        throw CDAEError(kDAEErrUnexpected);
    }
    return kChannels[code];
}

bool IsAlternateChannelFormat(std::int32_t code)
{
    return code == 6 || code == 8 || code == 10;
}

const SNumericConstants& NumericConstants()
{
    return g_constants;
}
