#pragma once

// The elementary functions of one and two variables that curves, surfaces, mappings and compiled
// formulas are built from. Each plain function is inline so that a `TFunction<F>` or
// `TBinaryFunction<F>` evaluates it without a second call.
//
// Threads: every function here is pure and may be called from any thread.

#include <cmath>
#include <cstdint>
#include <limits>

namespace Velto::Math
{

using UnaryLibraryFunction = double (*)(double);
using BinaryLibraryFunction = double (*)(double, double);

} // namespace Velto::Math

namespace Velto::Math::FunctionsLibrary
{

// ---------------------------------------------------------------------------------------------
// One variable

inline double Identity(double x)
{
    return x;
}
inline double Negate(double x)
{
    return -x;
}
inline double Square(double x)
{
    return x * x;
}
// Below 0 the root is 0, so a finite argument never yields NaN.
inline double SquareRoot(double x)
{
    return x < 0.0 ? 0.0 : std::sqrt(x);
}
inline double Exp(double x)
{
    return std::exp(x);
}
inline double Log(double x)
{
    return std::log(x);
}

// Normalised curve pairs ((1 + c)^x - 1) / c and ln(c x + 1) / ln(1 + c) for c = 1, 10, 100, 1000.
// Both map 0 to 0 and 1 to 1; the constants are the doubles nearest ln(1 + c) and 1 / ln(1 + c).
inline double NormExp(double x)
{
    return std::exp(x * 0.6931471805599453) - 1.0;
}
inline double NormLog(double x)
{
    return std::log(x + 1.0) * 1.4426950408889634;
}
inline double NormExp1(double x)
{
    return (std::exp(x * 2.3978952727983707) - 1.0) * 0.1;
}
inline double NormLog1(double x)
{
    return std::log(x * 10.0 + 1.0) * 0.4170323914242463;
}
inline double NormExp2(double x)
{
    return (std::exp(x * 4.61512051684126) - 1.0) * 0.01;
}
inline double NormLog2(double x)
{
    return std::log(x * 100.0 + 1.0) * 0.21667906533553166;
}
inline double NormExp3(double x)
{
    return (std::exp(x * 6.90875477931522) - 1.0) * 0.001;
}
inline double NormLog3(double x)
{
    return std::log(x * 1000.0 + 1.0) * 0.1447438839476537;
}

inline double TodB(double x)
{
    return std::log10(x) * 20.0;
}
inline double FromdB(double x)
{
    return std::pow(10.0, x * 0.05);
}
inline double Not(double x)
{
    return x == 0.0 ? 1.0 : 0.0;
}
inline double Cos(double x)
{
    return std::cos(x);
}
inline double Sin(double x)
{
    return std::sin(x);
}
inline double Tan(double x)
{
    return std::tan(x);
}
inline double Cosh(double x)
{
    return std::cosh(x);
}
inline double Sinh(double x)
{
    return std::sinh(x);
}
inline double Tanh(double x)
{
    return std::tanh(x);
}
inline double Floor(double x)
{
    return std::floor(x);
}
inline double Ceil(double x)
{
    return std::ceil(x);
}

// Half away from zero, then truncated to a signed 32-bit integer. Results beyond that range
// saturate at its ends instead of converting out of range; NaN stays NaN.
inline double Round(double x)
{
    const double shifted = x > 0.0 ? x + 0.5 : x - 0.5;
    if (std::isnan(shifted))
        return shifted;
    if (shifted >= 2147483648.0)
        return 2147483647.0;
    if (shifted <= -2147483649.0)
        return -2147483648.0;
    return static_cast<double>(static_cast<std::int32_t>(shifted));
}

inline double Abs(double x)
{
    return std::fabs(x);
}

// ---------------------------------------------------------------------------------------------
// Two variables

inline double Average(double x, double y)
{
    return (x + y) * 0.5;
}
// The first operand wins unless the second is strictly greater (smaller): ties, signed zeros, NaN.
inline double Max(double x, double y)
{
    return y > x ? y : x;
}
inline double Min(double x, double y)
{
    return y < x ? y : x;
}
inline double Sum(double x, double y)
{
    return x + y;
}
inline double Difference(double x, double y)
{
    return x - y;
}
inline double Product(double x, double y)
{
    return x * y;
}
inline double Power(double x, double y)
{
    return std::pow(x, y);
}
inline double Division(double x, double y)
{
    return x / y;
}
// Euclidean length, from the squares without rescaling (overflows where a square does).
inline double Module(double x, double y)
{
    return std::sqrt(y * y + x * x);
}
inline double Distance(double x, double y)
{
    return std::fabs(x - y);
}
inline double Equality(double x, double y)
{
    return x == y ? 1.0 : 0.0;
}
inline double NotEqual(double x, double y)
{
    return x != y ? 1.0 : 0.0;
}
inline double LowerThan(double x, double y)
{
    return x < y ? 1.0 : 0.0;
}
inline double LowerThanEqual(double x, double y)
{
    return x <= y ? 1.0 : 0.0;
}
inline double GreaterThan(double x, double y)
{
    return x > y ? 1.0 : 0.0;
}
inline double GreaterThanEqual(double x, double y)
{
    return x >= y ? 1.0 : 0.0;
}
inline double And(double x, double y)
{
    return (x != 0.0 && y != 0.0) ? 1.0 : 0.0;
}
inline double Or(double x, double y)
{
    return (x != 0.0 || y != 0.0) ? 1.0 : 0.0;
}

// Remainder of the truncating integer division of trunc(x) by trunc(y), as in C. Formulas reach
// this with any input through "%": a divisor that truncates to 0, NaN, or an operand outside the
// signed 32-bit range answers NaN rather than trapping.
inline double Modulo(double x, double y)
{
    const double a = std::trunc(x);
    const double b = std::trunc(y);
    if (!(a >= -2147483648.0 && a <= 2147483647.0 && b >= -2147483648.0 && b <= 2147483647.0))
        return std::numeric_limits<double>::quiet_NaN();
    if (b == 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    // 64-bit so that INT32_MIN % -1 is 0 instead of an overflow.
    const std::int64_t r = static_cast<std::int64_t>(a) % static_cast<std::int64_t>(b);
    return static_cast<double>(r);
}

inline double X(double x, double /*y*/)
{
    return x;
}
inline double Y(double /*x*/, double y)
{
    return y;
}

} // namespace Velto::Math::FunctionsLibrary
