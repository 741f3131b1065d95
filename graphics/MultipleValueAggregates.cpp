/*
 * Reduces a sequence of doubles to one double through functions of a single signature, which a
 * caller picks by a short text such as "max" or "<=". The extremes share one loop and the order
 * tests another, each template taking its pair comparison as an argument; the mean has its own
 * loop, and the negated forms flip the sign of a finished result. Each reduction rewinds the
 * iterator itself, so its earlier position does not matter.
 */
#include "graphics/MultipleValueAggregates.h"

#include <cmath>
#include <cstring>

#include "datamodel/CaptureObject.h"

namespace Velto::Graphics
{

namespace
{

double Read(const CValueIterator& values)
{
    return values.GetValue().GetValue();
}

// The running extreme over the values that are numbers; NaN when there is none.
template <bool (*Replaces)(double candidate, double current)> double Extreme(CValueIterator& values)
{
    values.GoToFirst();
    if (values.IsEnd())
        return 0.0;
    // Seeding with the first value works even when it is NaN: for NaN, 3, 5 under Greater, the 3
    // replaces the NaN and the 5 replaces the 3.
    double result = Read(values);
    for (; !values.IsEnd(); values.GoToNext())
    {
        const double v = Read(values);
        if (!std::isnan(v) && (std::isnan(result) || Replaces(v, result)))
            result = v;
    }
    return result;
}

bool Greater(double a, double b)
{
    return a > b;
}

bool Less(double a, double b)
{
    return a < b;
}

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
        // The step comes before the test, so a failure leaves the iterator one past the failing
        // value: 1, 3, 2, 5 under "<" stops on the 5.
        values.GoToNext();
        if (!Passes(previous, current))
            return 0.0;
        previous = current;
    }
    return 1.0;
}

// Written as a negation because comparing with NaN gives false: such a pair passes here, while p <
// c would reject it.
bool IncreasingPair(double p, double c)
{
    return !(p >= c);
}

bool NonDecreasingPair(double p, double c)
{
    return !(p > c);
}

bool DecreasingPair(double p, double c)
{
    return p > c;
}

bool NonIncreasingPair(double p, double c)
{
    return p >= c;
}

// Only neighbours are compared, so 1, NaN, 2 counts as equal: both pairs contain the NaN.
bool EqualPair(double p, double c)
{
    return !(p < c) && !(p > c);
}

struct CNamedAggregate
{
    const char* name;
    MultipleValueAggregate function;
};

constexpr CNamedAggregate kAggregates[] = {
    {"max", &MaxAggregate},          {"min", &MinAggregate},          {"mean", &MeanAggregate},
    {"-max", &NegatedMaxAggregate},  {"-min", &NegatedMinAggregate},  {"-mean", &NegatedMeanAggregate},
    {"<", &IncreasingAggregate},     {"<=", &NonDecreasingAggregate}, {">", &DecreasingAggregate},
    {">=", &NonIncreasingAggregate}, {"=", &EqualAggregate},
};

} // namespace

double MaxAggregate(CValueIterator& values)
{
    return Extreme<&Greater>(values);
}

double MinAggregate(CValueIterator& values)
{
    return Extreme<&Less>(values);
}

double MeanAggregate(CValueIterator& values)
{
    values.GoToFirst();
    // Leaves before the division, which would be 0 / 0 and give NaN.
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

// Sign flips, not subtractions from zero: no values give -0.
double NegatedMaxAggregate(CValueIterator& values)
{
    return -MaxAggregate(values);
}

double NegatedMinAggregate(CValueIterator& values)
{
    return -MinAggregate(values);
}

double NegatedMeanAggregate(CValueIterator& values)
{
    return -MeanAggregate(values);
}

double IncreasingAggregate(CValueIterator& values)
{
    return Ordered<&IncreasingPair>(values);
}

double NonDecreasingAggregate(CValueIterator& values)
{
    return Ordered<&NonDecreasingPair>(values);
}

double DecreasingAggregate(CValueIterator& values)
{
    return Ordered<&DecreasingPair>(values);
}

double NonIncreasingAggregate(CValueIterator& values)
{
    return Ordered<&NonIncreasingPair>(values);
}

double EqualAggregate(CValueIterator& values)
{
    return Ordered<&EqualPair>(values);
}

// Whole texts are compared, so "<" cannot pick "<=". The fallback keeps the result from ever being
// null.
MultipleValueAggregate GetAggregateByName(const char* name)
{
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
