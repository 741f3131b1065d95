/*
 * Checks the 32-bit FNV-1a hash against known text and value pairs, and the string comparison for
 * case sensitivity and null handling.
 */
#include "core/StringHash.h"

#include <gtest/gtest.h>

namespace
{

using Velto::CoreUtilities::CCharEquals;
using Velto::CoreUtilities::Fnv1a32;

struct HashVector
{
    const char* text;
    std::uint32_t hash;
};

// GoogleTest finds this function by argument lookup and prints the text of a failing case instead
// of the struct's raw bytes.
void PrintTo(const HashVector& v, std::ostream* os)
{
    *os << '"' << v.text << '"';
}

class Fnv1aVectors : public testing::TestWithParam<HashVector>
{
};

TEST_P(Fnv1aVectors, MatchPublishedValues)
{
    EXPECT_EQ(Fnv1a32(GetParam().text), GetParam().hash);
}

INSTANTIATE_TEST_SUITE_P(Published, Fnv1aVectors,
                         testing::Values(HashVector{"", 0x811c9dc5u}, HashVector{"a", 0xe40c292cu},
                                         HashVector{"foobar", 0xbf9cf968u}),
                         [](const testing::TestParamInfo<HashVector>& info) { return "v" + std::to_string(info.index); });

TEST(CCharEquals, ComparesBytesAndTreatsNullAsEmpty)
{
    CCharEquals eq;
    EXPECT_TRUE(eq("abc", "abc"));
    EXPECT_FALSE(eq("abc", "ABC"));
    // Null equals the empty string but not "a", so a null key is a valid operand.
    EXPECT_TRUE(eq(nullptr, ""));
    EXPECT_FALSE(eq(nullptr, "a"));
}

} // namespace
