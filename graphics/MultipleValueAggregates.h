#pragma once

// Reductions of a sequence of observable numbers to one: the mux functions of the multiple
// parameter link. Maximum, minimum and mean (0 without values), their sign flips (-0 without
// values), and five order tests over neighbouring pairs that answer 1 or 0 (1 without values or
// for one value). Each moves the iterator it is given from the first element and leaves it where
// it stopped. Stateless; no allocation; any thread.
//
// Values that are not numbers: maximum and minimum skip them, so a NaN neither wins nor erases
// the values before it (the result is NaN only when every value is); the mean and its sign flip
// become NaN. In the order tests a pair with a NaN passes "<", "<=" and "=" and fails ">" and ">=".

#include "core/Iterator.h"

namespace Velto::Core
{
template <class T> class TIConstValue;
}

namespace Velto::Graphics
{

using CValueIterator = Velto::Containers::IConstIterator<Velto::Core::TIConstValue<double>>;
using MultipleValueAggregate = double (*)(CValueIterator& values);

double MaxAggregate(CValueIterator& values);
double MinAggregate(CValueIterator& values);
double MeanAggregate(CValueIterator& values);
double NegatedMaxAggregate(CValueIterator& values);
double NegatedMinAggregate(CValueIterator& values);
double NegatedMeanAggregate(CValueIterator& values);
double IncreasingAggregate(CValueIterator& values);    // "<"
double NonDecreasingAggregate(CValueIterator& values); // "<="
double DecreasingAggregate(CValueIterator& values);    // ">"
double NonIncreasingAggregate(CValueIterator& values); // ">="
double EqualAggregate(CValueIterator& values);         // "="

// The function of a skin's "mux_function" text ("max", "min", "mean", "-max", "-min", "-mean",
// "<", "<=", ">", ">=", "="), compared exactly; null, empty or any other text chooses the mean.
MultipleValueAggregate GetAggregateByName(const char* name);

} // namespace Velto::Graphics
