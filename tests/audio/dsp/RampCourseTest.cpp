/*
 * Checks that the ramp function fills a block with exactly the floats that repeated addition
 * gives, and returns the same value after the last step. A plain loop serves as the reference, and
 * a helper compares both results by bit pattern. Chosen cases aim at rounding edges, then 20,000
 * random ramps widen the range of starts, steps and lengths.
 */
#include "audio/dsp/RampCourse.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace
{

using Velto::Audio::DSP::StepRamp;

// The loop the course stands for.
float StepPlainly(float value, float step, float* course, int n)
{
    for (int f = 0; f < n; ++f)
    {
        course[f] = value;
        // Each addition rounds, and the error carries into the next frame. Computing value + f *
        // step instead would round differently, so this running sum is the reference.
        value += step;
    }
    return value;
}

// Bit for bit, every value and the one after the last step.
::testing::AssertionResult SameCourse(float value, float step, int n)
{
    // Comparing bits rather than floats also tells 0.0 from -0.0, which == calls equal.
    std::vector<float> expected(static_cast<std::size_t>(n)), actual(static_cast<std::size_t>(n));
    const float expectedEnd = StepPlainly(value, step, expected.data(), n);
    const float actualEnd = StepRamp(value, step, actual.data(), n);
    for (int f = 0; f < n; ++f)
        if (std::bit_cast<std::uint32_t>(expected[static_cast<std::size_t>(f)]) !=
            std::bit_cast<std::uint32_t>(actual[static_cast<std::size_t>(f)]))
            return ::testing::AssertionFailure()
                   << "from " << value << " by " << step << ": frame " << f << " is " << actual[static_cast<std::size_t>(f)]
                   << ", stepping gives " << expected[static_cast<std::size_t>(f)];
    if (std::bit_cast<std::uint32_t>(expectedEnd) != std::bit_cast<std::uint32_t>(actualEnd))
        return ::testing::AssertionFailure() << "from " << value << " by " << step << ": ends on " << actualEnd
                                             << ", stepping gives " << expectedEnd;
    return ::testing::AssertionSuccess();
}

TEST(StepRamp, MatchesStepping)
{
    const float unitOfHalf = std::ldexp(1.0f, -24); // the grid of [0.5, 1)
    // Rounding decides many of these. From 0.75, 0.4 units rounds back to 0.75, so the ramp stands
    // still; 1.5 units is a tie that goes to the even neighbour, 2 units up. Below 0.5 the grid is
    // twice as fine, so 0.3 units down from 0.5 is 0.6 of a finer step and does move.
    const struct
    {
        const char* name;
        float value;
        float step;
        int n;
    } cases[] = {
        {"up across a binade", 0.35f, 0.35f / 512.0f, 512},
        {"down across a binade", 0.7f, -0.35f / 512.0f, 512},
        {"down to zero and past it", 1.0f, -1.0f / 500.0f, 512},
        {"up from zero", 0.0f, 1.0f / 512.0f, 512},
        {"up from below zero", -0.3f, 0.6f / 32.0f, 32},
        {"smaller than half a grid step up", 0.75f, 0.4f * unitOfHalf, 256},
        {"smaller than half a grid step down", 0.75f, -0.4f * unitOfHalf, 256},
        {"down from the bottom of a binade", 0.5f, -0.3f * unitOfHalf, 64},
        {"down onto the bottom, the sum just below it", 0.5f + unitOfHalf, -1.3f * unitOfHalf, 64},
        {"up to the top of a binade", 1.0f - 4.0f * unitOfHalf, unitOfHalf, 64},
        {"halfway between grid points up", 0.75f, 1.5f * unitOfHalf, 512},
        {"halfway between grid points down", 0.75f, -2.5f * unitOfHalf, 512},
        {"a step wider than the value", 0.001f, 0.25f, 16},
        {"no step", 0.6f, 0.0f, 64},
        {"one frame", 0.6f, 0.01f, 1},
        {"a long block", 0.0f, 1.0f / 4096.0f, 4096},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(SameCourse(c.value, c.step, c.n)) << c.name;
}

TEST(StepRamp, MatchesSteppingOverRandomRamps)
{
    std::mt19937 random(20261215);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> length(1, 700);
    for (int i = 0; i < 20000; ++i)
    {
        // The power of two runs from 1 down to 1/128, spreading starts of both signs over several
        // binades.
        const float value = (unit(random) * 2.4f - 1.2f) * std::ldexp(1.0f, -static_cast<int>(unit(random) * 8.0f));
        float step = std::ldexp(unit(random) + 0.5f, -static_cast<int>(unit(random) * 30.0f)) *
                     (unit(random) < 0.5f ? -1.0f : 1.0f);
        // Zero is left out because it has no binade to take a grid from.
        if (i % 5 == 0 && value != 0.0f)
        {
            // An odd number of half grid steps of the value's binade: every sum a tie.
            int exponent = 0;
            std::frexp(value, &exponent);
            // A float has 24 significant bits, so the grid step is 2^(exponent - 24) and half of
            // it 2^(exponent - 25). For 0.75 the exponent is 0 and the half step 2^-25; the odd
            // factor runs from 1 to 79. The sign drawn earlier is kept.
            step = std::ldexp(static_cast<float>(2 * static_cast<int>(unit(random) * 40.0f) + 1), exponent - 25) *
                   (step < 0.0f ? -1.0f : 1.0f);
        }
        ASSERT_TRUE(SameCourse(value, step, length(random))) << "case " << i;
    }
}

} // namespace
