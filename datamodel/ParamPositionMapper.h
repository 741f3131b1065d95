#pragma once

// Position mappers turn a parameter value into a normalised position (0 at the minimum, 1 at the
// maximum) for knobs and sliders, and back. The two value rules they share with the rest of the
// data model live beside them: conforming a value to a type code, and rounding to significant
// digits.
//
// Threads: none of these types locks; the const operations keep no state and may run on several
// threads at once (copies of a parameter description share its mapper); a setter runs while nobody
// else uses the mapper.

#include <cstdint>

namespace Velto::DataModel::Objects
{

// Parameter type codes. Any other code is treated as real.
inline constexpr std::int32_t kParamTypeBoolean = 0;
inline constexpr std::int32_t kParamTypeInteger = 1; // also enumerations
inline constexpr std::int32_t kParamTypeReal = 2;    // the default kind
inline constexpr std::int32_t kParamTypeTrigger = 3; // two states, like boolean

// Types 0 and 3 snap to the nearer of min and max, also when max is below min (the midpoint gives
// min), type 1 rounds to the nearest integer (halves away from zero), every other type leaves the
// value alone. Nothing clamps to [min, max].
double ConformValue(double value, double min, double max, std::int32_t type);

// Rounds to `digits` significant digits; digits <= 0 rounds to an integer. The number of integer
// digits is taken as trunc(log10(x) + 1), so values below 0.1 keep one digit less than a
// scientific count would: 0.01234 at 2 digits is 0.01. Zero and NaN give 0; infinities and
// results that cannot be represented give the value unchanged.
double RoundToSignificantDigits(double value, std::int32_t digits);

class IParamPositionMapper
{
public:
    virtual double ValueToPosition(double value) const = 0;
    virtual double PositionToValue(double position) const = 0;
    // A new mapper of the same class with the same fields; the caller owns it.
    virtual IParamPositionMapper* Clone() const = 0;
    virtual ~IParamPositionMapper() = default;
};

// position = (conformed value - min) / (max - min); an empty or NaN span maps with scale 1.
// Positions are not clamped.
class CLinearPositionMapper : public virtual IParamPositionMapper
{
public:
    CLinearPositionMapper(std::int32_t type = kParamTypeReal, double min = 0.0, double max = 0.0);
    CLinearPositionMapper(const CLinearPositionMapper& other);
    CLinearPositionMapper& operator=(const CLinearPositionMapper& other);

    double ValueToPosition(double value) const override;
    double PositionToValue(double position) const override;
    IParamPositionMapper* Clone() const override;

    void SetType(std::int32_t type) { m_type = type; }
    void SetMin(double min);
    void SetMax(double max);
    std::int32_t GetType() const { return m_type; }
    double GetMin() const { return m_min; }
    double GetMax() const { return m_max; }
    double GetScale() const { return m_scale; }

private:
    void UpdateScale();

    std::int32_t m_type;
    double m_min;
    double m_max;
    double m_scale; // 1 / (max - min), or 1 for an empty span
};

// position = ln(value / min) / ln(max / min), for positive ranges. With min 0 only max itself
// maps to 1 and every position below 1 maps to 0.
class CLogPositionMapper : public virtual IParamPositionMapper
{
public:
    CLogPositionMapper(std::int32_t type = kParamTypeReal, double min = 0.0, double max = 0.0);
    CLogPositionMapper(const CLogPositionMapper& other);
    CLogPositionMapper& operator=(const CLogPositionMapper& other);

    double ValueToPosition(double value) const override;
    double PositionToValue(double position) const override;
    IParamPositionMapper* Clone() const override;

    void SetType(std::int32_t type) { m_type = type; }
    void SetMin(double min);
    void SetMax(double max);
    std::int32_t GetType() const { return m_type; }
    double GetScale() const { return m_scale; }

private:
    void UpdateScale();

    std::int32_t m_type;
    double m_min;
    double m_max;
    double m_scale; // 1 / ln(max / min), or 1 when min is 0 or equals max
};

} // namespace Velto::DataModel::Objects
