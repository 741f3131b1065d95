#pragma once

// Reductions of a sequence of observable numbers to one: the mux functions of the multiple
// parameter link, and of the skin's PARAM_MULTI_LINK through it. Maximum, minimum and mean (0
// without values), their sign flips (-0 without values), and five order tests over neighbouring
// pairs that answer 1 or 0 (1 without values or for one value). Each moves the iterator it is
// given from the first element and leaves it where it stopped. Stateless; no allocation; any
// thread.
//
// Values that are not numbers: maximum and minimum skip them, so a NaN neither wins nor erases
// the values before it (the result is NaN only when every value is); the mean and its sign flip
// become NaN. In the order tests a pair with a NaN passes "<", "<=" and "=" and fails ">" and ">=".
//
// Defined here, inline, because the data model's link uses them too and sits below this library.

#include "core/Iterator.h"
#include "datamodel/CaptureObject.h"

#include <cmath>
#include <cstring>

namespace Velto::Graphics
{

using CValueIterator = Velto::Containers::IConstIterator<Velto::Core::TIConstValue<double>>;
using MultipleValueAggregate = double (*)(CValueIterator& values);

namespace AggregateSteps
{

inline double Read(const CValueIterator& values)
{
    return values.GetValue().GetValue();
}

// The running extreme over the values that are numbers; NaN when there is none.
template <bool (*Replaces)(double candidate, double current)> double Extreme(CValueIterator& values)
{
    values.GoToFirst();
    if (values.IsEnd())
        return 0.0;
    double result = Read(values);
    for (; !values.IsEnd(); values.GoToNext())
    {
        const double v = Read(values);
        if (!std::isnan(v) && (std::isnan(result) || Replaces(v, result)))
            result = v;
    }
    return result;
}

inline double Mean(CValueIterator& values)
{
    values.GoToFirst();
    if (values.IsEnd())
        return 0.0;
    double sum = 0.0;
    double count = 0.0;
    for (; !values.IsEnd(); values.GoToNext())
    {
        sum += Read(values);
        count += 1.0;
    }
    return sum / count;
}

// Stops at the first pair that fails: the values after it are never read.
template <bool (*Passes)(double previous, double current)> double Ordered(CValueIterator& values)
{
    values.GoToFirst();
    if (values.IsEnd())
        return 1.0;
    double previous = Read(values);
    values.GoToNext();
    while (!values.IsEnd())
    {
        const double current = Read(values);
        values.GoToNext();
        if (!Passes(previous, current))
            return 0.0;
        previous = current;
    }
    return 1.0;
}

inline bool Greater(double a, double b)
{
    return a > b;
}
inline bool Less(double a, double b)
{
    return a < b;
}
inline bool IncreasingPair(double p, double c)
{
    return !(p >= c);
}
inline bool NonDecreasingPair(double p, double c)
{
    return !(p > c);
}
inline bool DecreasingPair(double p, double c)
{
    return p > c;
}
inline bool NonIncreasingPair(double p, double c)
{
    return p >= c;
}
inline bool EqualPair(double p, double c)
{
    return !(p < c) && !(p > c);
}

} // namespace AggregateSteps

inline double MaxAggregate(CValueIterator& values)
{
    return AggregateSteps::Extreme<&AggregateSteps::Greater>(values);
}
inline double MinAggregate(CValueIterator& values)
{
    return AggregateSteps::Extreme<&AggregateSteps::Less>(values);
}
inline double MeanAggregate(CValueIterator& values)
{
    return AggregateSteps::Mean(values);
}
// Sign flips, not subtractions from zero: no values give -0.
inline double NegatedMaxAggregate(CValueIterator& values)
{
    return -MaxAggregate(values);
}
inline double NegatedMinAggregate(CValueIterator& values)
{
    return -MinAggregate(values);
}
inline double NegatedMeanAggregate(CValueIterator& values)
{
    return -MeanAggregate(values);
}
// "<"
inline double IncreasingAggregate(CValueIterator& values)
{
    return AggregateSteps::Ordered<&AggregateSteps::IncreasingPair>(values);
}
// "<="
inline double NonDecreasingAggregate(CValueIterator& values)
{
    return AggregateSteps::Ordered<&AggregateSteps::NonDecreasingPair>(values);
}
// ">"
inline double DecreasingAggregate(CValueIterator& values)
{
    return AggregateSteps::Ordered<&AggregateSteps::DecreasingPair>(values);
}
// ">="
inline double NonIncreasingAggregate(CValueIterator& values)
{
    return AggregateSteps::Ordered<&AggregateSteps::NonIncreasingPair>(values);
}
// "="
inline double EqualAggregate(CValueIterator& values)
{
    return AggregateSteps::Ordered<&AggregateSteps::EqualPair>(values);
}

// The function of a skin's "mux_function" text ("max", "min", "mean", "-max", "-min", "-mean",
// "<", "<=", ">", ">=", "="), compared exactly; null, empty or any other text chooses the mean.
inline MultipleValueAggregate GetAggregateByName(const char* name)
{
    struct CNamedAggregate
    {
        const char* name;
        MultipleValueAggregate function;
    };
    static constexpr CNamedAggregate kAggregates[] = {
        {"max", &MaxAggregate},          {"min", &MinAggregate},          {"mean", &MeanAggregate},
        {"-max", &NegatedMaxAggregate},  {"-min", &NegatedMinAggregate},  {"-mean", &NegatedMeanAggregate},
        {"<", &IncreasingAggregate},     {"<=", &NonDecreasingAggregate}, {">", &DecreasingAggregate},
        {">=", &NonIncreasingAggregate}, {"=", &EqualAggregate},
    };
    if (name != nullptr)
    {
        for (const CNamedAggregate& entry : kAggregates)
        {
            if (std::strcmp(entry.name, name) == 0)
                return entry.function;
        }
    }
    return &MeanAggregate;
}

} // namespace Velto::Graphics
