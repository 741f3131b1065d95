#pragma once

// Conversions between the host's control positions (the whole signed 32-bit range) and real or
// integer ranges, decibels, 24-bit fixed point, and the channel-format table.

#include <cstdint>

std::int32_t ControlValueToLong(std::int32_t controlValue, std::int32_t min, std::int32_t max);
std::int32_t LongToControlValue(std::int32_t value, std::int32_t min, std::int32_t max);
double ControlValueToDouble(std::int32_t controlValue, double min, double max);
// The bounds may come in either order.
std::int32_t DoubleToControlValue(double value, double a, double b);
double LogControlValueToDouble(std::int32_t controlValue, double min, double max);
std::int32_t LogDoubleToControlValue(double value, double a, double b);
// A taper of `count` segments between count + 1 breakpoints, segment k taking shares[k] of the range.
std::int32_t PiecewiseToControlValue(double value, const double* breakpoints, const double* shares,
                                     std::int32_t count);
double ControlValueToPiecewise(std::int32_t controlValue, const double* breakpoints, const double* shares,
                               std::int32_t count);

// Silence and anything below it read as -144 dB.
double GainToDB(double gain);
double GainToDB(const double* gain);
double DBToGain(double decibels);
double DBToGain(const double* decibels);

// 24-bit fixed point, full scale 2^23.
double Fixed24ToDouble(std::int32_t value);
double Fixed24ToDoubleBounded(std::int32_t value, std::int32_t upper, std::int32_t lower);
double Fixed24ToDoubleUnclamped(std::int32_t value);
std::int32_t DoubleToFixed24(double value);
std::int32_t DoubleToFixed24Clamped(double value, double upper, double lower);
std::int32_t DoubleToFixed24Rounded(double value, double upper, double lower);
std::int32_t DoubleToFixed24Wide(double value);

void QuantizeToRangeStep(double& value, const double* bounds, const double* steps, std::int32_t count);
std::int32_t RoundExtendedToLong(long double value);
double ExtendedToDouble(long double value);
const double& MinDouble(const double& a, const double& b);
const double& MaxDouble(const double& a, const double& b);

// Channels of the channel-format codes 0 to 10; any other code throws -7401.
std::int32_t ChannelCountOfFormat(std::int32_t code);
// True for the codes 6, 8 and 10.
bool IsAlternateChannelFormat(std::int32_t code);

// Constants filled when the library starts.
struct SNumericConstants
{
    double micro, nano, pico, mega, giga;
    double pi, twoPi, halfPi, quarterPi;
    double invSqrt2, invSqrt2Again;
};
const SNumericConstants& NumericConstants();
