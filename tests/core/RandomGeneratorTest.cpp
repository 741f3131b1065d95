/*
 * Pins the generator to the 32-bit Mersenne Twister and checks the ranged draws built on it. The
 * raw output is compared with known values and with std::mt19937, output by output. The ranged
 * draws differ at the upper end: the tests let floating-point draws reach it, while integer draws
 * must stay below it.
 */
#include "core/RandomGenerator.h"

#include <gtest/gtest.h>

#include <random>

namespace
{

using Velto::Core::CRandomGenerator;

TEST(CRandomGenerator, MatchesReferenceSequence)
{
    CRandomGenerator generator(CRandomGenerator::kDefaultSeed);
    EXPECT_EQ(generator.GetNext(), 3499211612u);

    // The 10000th output of a default-seeded generator is the reference check value.
    CRandomGenerator fresh(5489u);
    std::uint32_t value = 0;
    for (int i = 0; i < 10000; ++i)
        value = fresh.GetNext();
    EXPECT_EQ(value, 4123659995u);
}

TEST(CRandomGenerator, AgreesWithStandardEngineForSeveralSeeds)
{
    for (std::uint32_t seed : {0u, 1u, 42u, 0xFFFFFFFFu})
    {
        CRandomGenerator ours(seed);
        std::mt19937 reference(seed);
        // The engine's state is 624 words, so 2000 outputs also cover several regenerations of it,
        // not just the seeding.
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(ours.GetNext(), reference()) << "seed " << seed << " output " << i;
    }
}

TEST(CRandomGenerator, ReseedingRestartsTheSequence)
{
    CRandomGenerator generator(7u);
    const std::uint32_t first = generator.GetNext();
    // A second draw moves the state further on, so the match below can only come from reseeding.
    generator.GetNext();
    generator.Seed(7u);
    EXPECT_EQ(generator.GetNext(), first);
}

TEST(CRandomGenerator, DrawsStayInTheirRanges)
{
    CRandomGenerator generator(123u);
    EXPECT_EQ(generator.GetRandom(2.0, 2.0), 2.0);
    for (int i = 0; i < 10000; ++i)
    {
        const double d = generator.GetRandom(0.0, 1.0);
        ASSERT_GE(d, 0.0);
        ASSERT_LE(d, 1.0);
        const float f = generator.GetRandomFloat(-1.0f, 1.0f);
        ASSERT_GE(f, -1.0f);
        ASSERT_LE(f, 1.0f);
        // The upper bound is excluded: from 10 up to but not including 11 leaves only 10.
        ASSERT_EQ(generator.GetRandomInt(10, 11), 10u);
        const std::uint32_t n = generator.GetRandomInt(5, 9);
        ASSERT_GE(n, 5u);
        ASSERT_LT(n, 9u);
    }
}

TEST(CRandomGenerator, IntegerDrawCoversTheRange)
{
    CRandomGenerator generator(99u);
    bool seen[4] = {};
    for (int i = 0; i < 1000; ++i)
        seen[generator.GetRandomInt(0, 4)] = true;
    // The seed is fixed, so this outcome is the same on every run and cannot fail by chance.
    EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]);
}

TEST(CRandomGenerator, EmptyIntegerRangeAnswersMin)
{
    CRandomGenerator generator(1u);
    // With equal bounds the width is 0, which a plain modulo could not take; the answer is the
    // lower bound.
    EXPECT_EQ(generator.GetRandomInt(17, 17), 17u);
    EXPECT_EQ(generator.GetRandomInt(0, 0), 0u);
}

} // namespace
