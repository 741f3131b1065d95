/*
 * Checks the set of identifiers a skin refers to: Add records a name or '*' pattern together with
 * its shorter prefixes, and Contains answers from the exact names first recorded this way and from
 * the patterns. CopyTo is tested as a way to move entries from one naming scope to another.
 * Hand-written tables cover the edge cases, a random comparison with fnmatch covers the matching
 * itself, and two larger sets check that lookup still reaches a pattern when many are stored.
 */
#include "appengine/model/SkinModelExposure.h"

#include <gtest/gtest.h>

#include <fnmatch.h>

#include <random>
#include <string>
#include <vector>

using Velto::AppEngine::CSkinModelExposure;
using Velto::AppEngine::MatchWildcard;

namespace
{

// One identifier is added to an empty set, so a hit in contained can come only from that
// identifier, its prefixes or its pattern.
struct SAddCase
{
    const char* added;
    std::vector<const char*> contained;
    std::vector<const char*> absent;
};

class AddTest : public testing::TestWithParam<SAddCase>
{
};

TEST_P(AddTest, RecordsTheIdentifierAndItsPrefixes)
{
    CSkinModelExposure set;
    set.Add(GetParam().added);
    for (const char* id : GetParam().contained)
        EXPECT_TRUE(set.Contains(id)) << id;
    for (const char* id : GetParam().absent)
        EXPECT_FALSE(set.Contains(id)) << id;
}

// Prefixes end just before a '.' or a '[': "a.b[1].c" gives "a", "a.b", "a.b[1]" and the full
// text, but not "a.b[1", which would end inside the brackets. A star also matches nothing, so
// "synth.*" contains "synth.", while "synthx" fails for want of the dot. Comparison is
// case-sensitive, and an empty string is neither recorded nor found.
INSTANTIATE_TEST_SUITE_P(
    Exposure, AddTest,
    testing::Values(
        SAddCase{"a.b[1].c", {"a", "a.b", "a.b[1]", "a.b[1].c"}, {"a.b[1", "b", "a.", "a.b[1].", ""}},
        SAddCase{"list[2][3]", {"list", "list[2]", "list[2][3]"}, {"list[2][", "list[3]"}},
        SAddCase{"synth.*", {"synth", "synth.x", "synth.", "synth.a.b"}, {"synthx", "Synth.x"}},
        SAddCase{"*", {"anything", "a.b", "?"}, {}},
        SAddCase{"synth.x", {"synth.x", "synth"}, {"Synth.X", "synth.X", "synth.xy"}},
        SAddCase{"a..b", {"a", "a.", "a..b"}, {"a.b"}}, SAddCase{"", {}, {"", "a"}}));

TEST(SkinModelExposure, NullIsNeverContainedNorRecorded)
{
    CSkinModelExposure set;
    set.Add(nullptr);
    // The star matches any text, so the null lookup below fails because of the null and not for
    // lack of a pattern. It is stored as a pattern and leaves the exact count at zero.
    set.Add("*");
    EXPECT_FALSE(set.Contains(nullptr));
    EXPECT_EQ(set.GetExactCount(), 0u);
}

TEST(SkinModelExposure, PatternsKeepStringOrderAndAreRecordedOnce)
{
    CSkinModelExposure set;
    set.Add("b.*");
    set.Add("a*z");
    // A repeated pattern adds nothing. The prefix "b" is stored as an exact name, so it does not
    // appear among the patterns either.
    set.Add("b.*");
    ASSERT_EQ(set.GetPatterns().size(), 2u);
    EXPECT_STREQ(set.GetPatterns().begin()->GetString(), "a*z");
    EXPECT_TRUE(set.Contains("az"));
    EXPECT_TRUE(set.Contains("a.b.z"));
    // A pattern has to cover the whole text: "a*z" needs a final 'z', and this text ends in 'y'.
    EXPECT_FALSE(set.Contains("a.b.zz.y"));
}

// A null replacement removes the prefix and its dot; a null or empty prefix leaves the entry
// unrenamed.
struct SCopyCase
{
    const char* prefix;
    const char* replacement;
    const char* entry;
    const char* expected;
};

class CopyToTest : public testing::TestWithParam<SCopyCase>
{
};

TEST_P(CopyToTest, RenamesEntriesUnderThePrefix)
{
    const SCopyCase& c = GetParam();
    CSkinModelExposure source;
    source.Add(c.entry);
    CSkinModelExposure target;
    source.CopyTo(target, c.prefix, c.replacement);
    EXPECT_TRUE(target.Contains(c.expected)) << c.entry << " -> " << c.expected;
    // The recorded prefix of the entry ("outer") does not begin with "outer." and goes over as
    // it is; the entry itself goes over only in its renamed form.
    if (std::string(c.expected) != c.entry && std::string(c.entry).find('*') == std::string::npos)
    {
        EXPECT_FALSE(target.Contains(c.entry)) << c.entry;
    }
}

// The prefix counts only when a dot follows it. With "outer" and no replacement, "outer.gain"
// becomes "gain", but "outerx.gain" is copied as it stands. Patterns are renamed like plain names,
// so "outer.knobs.*" becomes "inner.knobs.*".
INSTANTIATE_TEST_SUITE_P(Exposure, CopyToTest,
                         testing::Values(SCopyCase{"outer", nullptr, "outer.gain", "gain"},
                                         SCopyCase{"outer", nullptr, "outerx.gain", "outerx.gain"},
                                         SCopyCase{"outer", nullptr, "gain", "gain"},
                                         SCopyCase{"outer", "inner", "outer.gain", "inner.gain"},
                                         SCopyCase{"outer", "inner", "outer.knobs.*", "inner.knobs.*"},
                                         SCopyCase{"", "inner", "outer.gain", "outer.gain"},
                                         SCopyCase{nullptr, nullptr, "a.b", "a.b"}));

TEST(SkinModelExposure, CopyToItselfKeepsEveryEntry)
{
    CSkinModelExposure set;
    set.Add("outer.a.b");
    set.Add("outer.*");
    // Source and target are one set, so entries are inserted while the same set is being copied.
    // Without its prefix "outer.*" becomes "*", which is why "anything" is found afterwards.
    set.CopyTo(set, "outer", nullptr);
    EXPECT_TRUE(set.Contains("outer.a.b"));
    EXPECT_TRUE(set.Contains("a.b"));
    EXPECT_TRUE(set.Contains("anything"));
}

// fnmatch agrees with our wildcard where the pattern holds nothing but '*' and plain characters.
TEST(SkinModelExposure, WildcardMatchesAgreeWithFnmatch)
{
    // The fixed seed makes the generator repeat the same sequence, so a failing pair comes back on
    // the next run.
    std::mt19937 random(7);
    const std::string alphabet = "ab.*";
    // The star is last in the alphabet, so drawing from the first three characters gives text
    // without stars. Lengths run from zero to maxLength, which includes the empty string.
    auto make = [&](std::size_t maxLength, bool stars)
    {
        std::string text;
        const std::size_t length = random() % (maxLength + 1);
        for (std::size_t i = 0; i < length; ++i)
            text.push_back(alphabet[random() % (stars ? 4 : 3)]);
        return text;
    };
    for (int i = 0; i < 20000; ++i)
    {
        const std::string pattern = make(7, true);
        const std::string text = make(9, false);
        // fnmatch returns zero for a match. With no flags set, a leading dot is an ordinary
        // character that '*' may cover.
        const bool expected = fnmatch(pattern.c_str(), text.c_str(), 0) == 0;
        ASSERT_EQ(MatchWildcard(text.c_str(), pattern.c_str()), expected) << pattern << " / " << text;

        CSkinModelExposure set;
        if (pattern.find('*') == std::string::npos)
            continue;
        // Recording a pattern records its dotted prefixes too; compare against all of them.
        set.Add(pattern.c_str());
        bool oracle = false;
        for (const auto& recorded : set.GetPatterns())
            oracle = oracle || fnmatch(recorded.GetString(), text.c_str(), 0) == 0;
        // Rebuilds the dotted prefixes one piece at a time: "a.b*" gives "a", then "a.b*". Those
        // without a star are exact names and must equal the text; those with one were already
        // tried above. An empty prefix, as from ".b*", does not count because the set never
        // contains empty text.
        std::string prefix;
        for (std::size_t start = 0;;)
        {
            const std::size_t dot = pattern.find('.', start);
            prefix.append(pattern, start, dot == std::string::npos ? std::string::npos : dot - start);
            if (prefix.find('*') == std::string::npos && prefix == text && !text.empty())
                oracle = true;
            if (dot == std::string::npos)
                break;
            prefix.push_back('.');
            start = dot + 1;
        }
        ASSERT_EQ(set.Contains(text.c_str()), oracle) << pattern << " / " << text;
    }
}

TEST(SkinModelExposure, ManyPatternsWithSharedPrefixesAreAllTried)
{
    CSkinModelExposure set;
    for (int i = 0; i < 300; ++i)
        set.Add(("group" + std::to_string(i) + ".*.value").c_str());
    set.Add("x*.tail");
    EXPECT_TRUE(set.Contains("group17.knob.value"));
    EXPECT_TRUE(set.Contains("group299.a.b.value"));
    // "group30" begins this name too, but its patterns need a dot where the text has another '0'.
    EXPECT_FALSE(set.Contains("group300.knob.value"));
    EXPECT_TRUE(set.Contains("x.knob.tail"));
    EXPECT_FALSE(set.Contains("y.knob.tail"));
    // Dotted prefixes are recorded too: group1 exactly, group1.* as a pattern.
    EXPECT_TRUE(set.Contains("group1"));
    EXPECT_TRUE(set.Contains("group1.knob"));
    EXPECT_FALSE(set.Contains("group1x"));
}

// Many distinct literal prefix lengths: the longest ones are found as well as the short ones.
TEST(SkinModelExposure, PatternsOfManyPrefixLengthsAreAllTried)
{
    // The literal part before the star runs from two characters ("ab") to twenty-five.
    CSkinModelExposure set;
    for (int n = 1; n <= 24; ++n)
        set.Add((std::string(static_cast<std::size_t>(n), 'a') + "b*z").c_str());
    EXPECT_TRUE(set.Contains("abz"));
    EXPECT_TRUE(set.Contains((std::string(24, 'a') + "b-z").c_str()));
    EXPECT_TRUE(set.Contains((std::string(20, 'a') + "bz").c_str()));
    // The text begins with many of the same letters but has no 'b', which each pattern requires.
    EXPECT_FALSE(set.Contains((std::string(25, 'a') + "c").c_str()));
    EXPECT_FALSE(set.Contains(std::string(24, 'a').c_str()));
}

} // namespace
