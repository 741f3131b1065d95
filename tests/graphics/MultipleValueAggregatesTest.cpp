// The mux functions of the multiple parameter link over sequences of observable values, and the
// choice of function by its skin keyword.

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "datamodel/CaptureObject.h"
#include "graphics/MultipleValueAggregates.h"

using namespace Velto::Graphics;

namespace AggregatesTests
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The smallest observable value: it never changes and never raises its event. The provider is
// mutable because the const getter has to hand out a non-const reference to it.
class CNumber : public Velto::Core::TIConstValue<double>
{
public:
    explicit CNumber(double value) : m_value(value) {}
    Velto::Core::IEventProvider& GetValueChangedEvent() const override { return m_changed; }
    double GetValue() const override { return m_value; }

private:
    double m_value;
    mutable Velto::Core::CEventProvider m_changed;
};

// Iterates the values in order and counts how many were read.
class CNumbers : public CValueIterator
{
public:
    explicit CNumbers(const std::vector<double>& values)
    {
        for (double v : values)
            m_numbers.push_back(std::make_unique<CNumber>(v));
        // The iterator starts at its end, so an aggregate that forgot to call GoToFirst would see
        // no values and fail the table.
        m_index = m_numbers.size();
    }
    bool IsEnd() const override { return m_index >= m_numbers.size(); }
    void GoToEnd() override { m_index = m_numbers.size(); }
    void GoToFirst() override { m_index = 0; }
    void GoToNext() override
    {
        if (m_index < m_numbers.size())
            ++m_index;
    }
    const Velto::Core::TIConstValue<double>& GetValue() const override
    {
        // Counts every access, even a repeated one to the same element. The index is not checked,
        // so callers must test IsEnd first.
        ++reads;
        return *m_numbers[m_index];
    }

    mutable int reads = 0;

private:
    std::vector<std::unique_ptr<CNumber>> m_numbers;
    std::size_t m_index;
};

// Goes through the keyword lookup, so each case tests the choice of function and the function
// itself together.
double Apply(const char* keyword, const std::vector<double>& values)
{
    CNumbers numbers(values);
    return GetAggregateByName(keyword)(numbers);
}

// The order tests also answer with a double, 1.0 for true and 0.0 for false, so one `expected`
// field serves every keyword.
struct CCase
{
    const char* keyword;
    std::vector<double> values;
    double expected;
};

// The order tests compare neighbours only, and a single value passes. Not a number does not act
// alike in all of them: "<" over {1, NaN, 0} and "=" over {5, NaN, 7} pass, as no pair is shown to
// be wrong, while ">" over {2, NaN} fails, so one test cannot be rewritten as the mirror of
// another. The values {1, 2, 6} tell the fallback apart: their mean is 3, their maximum 6, their
// minimum 1 and their median 2.
const CCase kCases[] = {
    {"max", {0.25, 0.75, 0.5}, 0.75},
    {"min", {0.25, 0.75, 0.5}, 0.25},
    {"mean", {0.25, 0.75, 0.5}, 0.5},
    {"-max", {0.25, 0.75, 0.5}, -0.75},
    {"-min", {0.25, 0.75, 0.5}, -0.25},
    {"-mean", {0.25, 0.75, 0.5}, -0.5},
    {"<", {0.25, 0.75, 0.5}, 0.0},
    {"<=", {0.25, 0.75, 0.5}, 0.0},
    {">", {0.25, 0.75, 0.5}, 0.0},
    {">=", {0.25, 0.75, 0.5}, 0.0},
    {"=", {0.25, 0.75, 0.5}, 0.0},
    {"max", {0.3}, 0.3},
    {"min", {0.3}, 0.3},
    {"mean", {0.3}, 0.3},
    {"-mean", {0.3}, -0.3},
    {"<", {0.3}, 1.0},
    {">", {0.3}, 1.0},
    {"=", {0.3}, 1.0},
    {"<", {1, 1, 2}, 0.0},
    {"<=", {1, 1, 2}, 1.0},
    {"=", {1, 1, 2}, 0.0},
    {">=", {1, 1, 2}, 0.0},
    {">", {3, 2, 2}, 0.0},
    {">=", {3, 2, 2}, 1.0},
    {"<=", {3, 2, 2}, 0.0},
    {"=", {5, 5, 5}, 1.0},
    {"<=", {5, 5, 5}, 1.0},
    {">=", {5, 5, 5}, 1.0},
    {"<", {5, 5, 5}, 0.0},
    {">", {5, 5, 5}, 0.0},
    {"<", {1, 2, 3}, 1.0},
    {">", {3, 2, 1}, 1.0},
    // Not a number: max and min skip it wherever it stands.
    {"max", {3, kNaN, 2}, 3.0},
    {"max", {3, 2, kNaN}, 3.0},
    {"max", {kNaN, 2, 4}, 4.0},
    {"min", {kNaN, 4}, 4.0},
    {"min", {4, kNaN, 6}, 4.0},
    {"-max", {3, kNaN, 2}, -3.0},
    {"<", {1, kNaN, 0}, 1.0},
    {">", {2, kNaN}, 0.0},
    {">=", {kNaN}, 1.0},
    {"=", {5, kNaN, 7}, 1.0},
    // Unknown keywords choose the mean.
    {"MAX", {1, 2, 6}, 3.0},
    {"", {1, 2, 6}, 3.0},
    {nullptr, {1, 2, 6}, 3.0},
    {"median", {1, 2, 6}, 3.0},
};

TEST(MultipleValueAggregates, ReduceTheValuesAsTheirKeywordSays)
{
    for (const CCase& c : kCases)
    {
        // A null keyword is a valid case but must not reach the std::string constructor, hence the
        // substitute text.
        SCOPED_TRACE(std::string(c.keyword ? c.keyword : "(none)") + " over " +
                     std::to_string(c.values.size()));
        EXPECT_DOUBLE_EQ(Apply(c.keyword, c.values), c.expected);
    }
}

// Minus zero equals zero in a comparison, so only signbit can show that the negated forms really
// negate the 0.0 of the plain ones. The order tests hold for no values, since there is no pair to
// break them.
TEST(MultipleValueAggregates, WithoutValues)
{
    for (const char* keyword : {"max", "min", "mean"})
    {
        const double r = Apply(keyword, {});
        EXPECT_EQ(r, 0.0);
        EXPECT_FALSE(std::signbit(r)) << keyword;
    }
    for (const char* keyword : {"-max", "-min", "-mean"})
    {
        const double r = Apply(keyword, {});
        EXPECT_EQ(r, 0.0);
        EXPECT_TRUE(std::signbit(r)) << keyword;
    }
    for (const char* keyword : {"<", "<=", ">", ">=", "="})
        EXPECT_EQ(Apply(keyword, {}), 1.0) << keyword;
}

// Unlike max and min, the mean does not skip a NaN: one among the values is enough to make the
// whole result NaN.
TEST(MultipleValueAggregates, NaNOnlyWhenNothingElseIsANumber)
{
    EXPECT_TRUE(std::isnan(Apply("max", {kNaN, kNaN})));
    EXPECT_TRUE(std::isnan(Apply("min", {kNaN})));
    EXPECT_TRUE(std::isnan(Apply("mean", {1, kNaN})));
    EXPECT_TRUE(std::isnan(Apply("-mean", {kNaN})));
}

// The first pair, 1 and 1, is already not increasing, so two reads settle the result. The iterator
// stays where the test stopped, so code that uses it afterwards has to call GoToFirst again.
TEST(MultipleValueAggregates, OrderTestsStopAtTheFirstFailingPair)
{
    CNumbers numbers({1, 1, 2, 3});
    EXPECT_EQ(IncreasingAggregate(numbers), 0.0);
    EXPECT_EQ(numbers.reads, 2); // the 2 and the 3 were never read
    EXPECT_FALSE(numbers.IsEnd());
}

} // namespace AggregatesTests
