/*
 * Converts parameter values to normalised knob positions and back, linearly or logarithmically.
 * Both mappers pass values through ConformValue, which snaps two-state types and rounds integers,
 * so a position can come back slightly moved. Each mapper caches the reciprocal of its span; the
 * constructors and range setters refresh it through UpdateScale, and the const conversions only
 * read it.
 */
#include "datamodel/ParamPositionMapper.h"

#include <cmath>

namespace Velto::DataModel::Objects
{

namespace
{

// A comparison involving NaN counts as "equal" in the mapper rules.
bool Differ(double a, double b)
{
    return a < b || a > b;
}

// Exact powers of ten up to 1e22; beyond that std::pow.
double PowerOfTen(int exponent)
{
    // Up to 1e22 a power of ten fits a double exactly, because 5^22 needs fewer than 53 bits. The
    // only caller passes exponents of zero or more, so std::pow serves just the larger ones.
    static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (exponent >= 0 && exponent <= 22)
        return kExact[exponent];
    return std::pow(10.0, exponent);
}

} // namespace

double ConformValue(double value, double min, double max, std::int32_t type)
{
    switch (type)
    {
    case kParamTypeBoolean:
    case kParamTypeTrigger:
    {
        // The nearer end wins, whichever way the range runs; the midpoint gives min.
        const double offset = value - min;
        // Offset and half carry the sign of the range, so a reversed range needs the opposite
        // comparison. With min 1 and max 0, half is -0.5; value 0.4 has offset -0.6, which is
        // below it, and gives max, 0. NaN fails both comparisons and gives min.
        const double half = (max - min) * 0.5;
        return (max < min ? offset < half : offset > half) ? max : min;
    }
    case kParamTypeInteger:
        return RoundToSignificantDigits(value, -1);
    default:
        return value;
    }
}

double RoundToSignificantDigits(double value, std::int32_t digits)
{
    // The logarithm below needs a positive argument, so negative values are rounded by magnitude
    // and mirrored: -1250 at 2 digits becomes -1300.
    if (value < 0.0)
        return -RoundToSignificantDigits(-value, digits);
    if (value == 0.0 || std::isnan(value))
        return 0.0;
    if (digits <= 0)
        return std::round(value);
    if (!std::isfinite(value))
        return value;

    const int integerDigits = static_cast<int>(std::trunc(std::log10(value) + 1.0));
    // The shift is the number of decimals to keep. For 1234.5 at 2 digits it is 2 - 4 = -2, so the
    // value is divided by 100, rounded to 12 and multiplied back to 1200.
    const int shift = digits - integerDigits;
    double result;
    if (shift >= 0)
    {
        const double factor = PowerOfTen(shift);
        const double scaled = value * factor;
        if (!std::isfinite(factor) || !std::isfinite(scaled))
            return value;
        result = std::round(scaled) / factor;
    }
    else
    {
        // Dividing by an exact power of ten keeps 1234.5 -> 1200 free of representation noise.
        const double divisor = PowerOfTen(-shift);
        if (!std::isfinite(divisor))
            return value;
        result = std::round(value / divisor) * divisor;
    }
    // Rounding up close to the largest double can overflow to infinity; the unrounded value is
    // returned then.
    return std::isfinite(result) ? result : value;
}

// ---------------------------------------------------------------------------------------------

CLinearPositionMapper::CLinearPositionMapper(std::int32_t type, double min, double max)
    : m_type(type), m_min(min), m_max(max), m_scale(1.0)
{
    UpdateScale();
}

CLinearPositionMapper::CLinearPositionMapper(const CLinearPositionMapper& other)
    : m_type(other.m_type), m_min(other.m_min), m_max(other.m_max), m_scale(other.m_scale)
{
}

CLinearPositionMapper& CLinearPositionMapper::operator=(const CLinearPositionMapper& other)
{
    m_type = other.m_type;
    m_min = other.m_min;
    m_max = other.m_max;
    m_scale = other.m_scale;
    return *this;
}

void CLinearPositionMapper::UpdateScale()
{
    const double span = m_max - m_min;
    // Differ is false for a NaN span, where != would be true, so neither a NaN nor a zero span
    // reaches the division.
    m_scale = Differ(span, 0.0) ? 1.0 / span : 1.0;
}

void CLinearPositionMapper::SetMin(double min)
{
    m_min = min;
    UpdateScale();
}

void CLinearPositionMapper::SetMax(double max)
{
    m_max = max;
    UpdateScale();
}

double CLinearPositionMapper::ValueToPosition(double value) const
{
    // Conforming comes first, so the knob rests on real steps: an integer range 0 to 3 puts 1.4 at
    // 1/3.
    return (ConformValue(value, m_min, m_max, m_type) - m_min) * m_scale;
}

double CLinearPositionMapper::PositionToValue(double position) const
{
    return ConformValue(m_min + (m_max - m_min) * position, m_min, m_max, m_type);
}

IParamPositionMapper* CLinearPositionMapper::Clone() const
{
    return new CLinearPositionMapper(*this);
}

// ---------------------------------------------------------------------------------------------

CLogPositionMapper::CLogPositionMapper(std::int32_t type, double min, double max)
    : m_type(type), m_min(min), m_max(max), m_scale(1.0)
{
    UpdateScale();
}

CLogPositionMapper::CLogPositionMapper(const CLogPositionMapper& other)
    : m_type(other.m_type), m_min(other.m_min), m_max(other.m_max), m_scale(other.m_scale)
{
}

CLogPositionMapper& CLogPositionMapper::operator=(const CLogPositionMapper& other)
{
    m_type = other.m_type;
    m_min = other.m_min;
    m_max = other.m_max;
    m_scale = other.m_scale;
    return *this;
}

void CLogPositionMapper::UpdateScale()
{
    // A zero min would divide by zero, and min equal to max would give 1 / ln(1); both keep scale
    // 1.
    m_scale = (Differ(m_min, 0.0) && Differ(m_min, m_max)) ? 1.0 / std::log(m_max / m_min) : 1.0;
}

void CLogPositionMapper::SetMin(double min)
{
    m_min = min;
    UpdateScale();
}

void CLogPositionMapper::SetMax(double max)
{
    m_max = max;
    UpdateScale();
}

double CLogPositionMapper::ValueToPosition(double value) const
{
    if (!Differ(m_min, 0.0))
        return value == m_max ? 1.0 : 0.0;
    return std::log(ConformValue(value, m_min, m_max, m_type) / m_min) * m_scale;
}

double CLogPositionMapper::PositionToValue(double position) const
{
    // This equals min * (max / min)^position: 20 to 20000 at 0.5 gives about 632.5. With min 0 the
    // second factor is 0 below position 1, and pow(0, 0) = 1 at position 1 yields max.
    const double value = std::pow(m_max, position) * std::pow(m_min, 1.0 - position);
    return ConformValue(value, m_min, m_max, m_type);
}

IParamPositionMapper* CLogPositionMapper::Clone() const
{
    return new CLogPositionMapper(*this);
}

} // namespace Velto::DataModel::Objects
