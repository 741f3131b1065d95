/*
 * Pins down how CCharString and the free text functions around it behave: buffer growth and
 * ownership, editing, searching, tokenizing, wildcards, number parsing and formatting. Many tests
 * are tables whose loop sets up a string for a row, applies one operation and compares the
 * outcome; the editing ones then call ExpectWellFormed to check count, capacity and terminator.
 * Tests also read the count and capacity members directly, so a changed growth rule shows up even
 * when the text stays right. The parsing rows for doubles run a second time under a locale with a
 * decimal comma.
 */
#include "core/CharString.h"
#include "core/CharStringHash.h"
#include "core/Command.h"

#include <boost/unordered_map.hpp>
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

namespace
{

using namespace Velto::Core;

// The invariant every operation must keep: a held text has count == length + 1 and no NUL inside.
void ExpectWellFormed(const CCharString& s)
{
    // A count below 1 is let through, since no terminator lies in the counted range then. For
    // "abc" the count is 4 and m_pData[3] must be the NUL. A NUL inside the text would make strlen
    // come out short and fail the first check.
    if (s.m_nCount >= 1)
    {
        EXPECT_EQ(s.m_nCount, static_cast<int>(std::strlen(s.GetString())) + 1)
            << "count does not match the text";
        EXPECT_LE(s.m_nCount, s.m_nCapacity);
        EXPECT_EQ(s.m_pData[s.m_nCount - 1], '\0');
    }
}

// ---------------------------------------------------------------------------------------------
// Construction, ownership and growth

TEST(CharString, EmptyStringsShowEmptyTextNeverNull)
{
    CCharString fromNull(static_cast<const char*>(nullptr));
    EXPECT_STREQ(fromNull.GetString(), "");
    EXPECT_EQ(fromNull.GetLength(), 0);
    EXPECT_EQ(fromNull.GetBuffer(), nullptr);

    CCharString cleared("abc");
    cleared.Clear(false);
    EXPECT_STREQ(cleared.GetString(), "");
    EXPECT_EQ(cleared.GetLength(), 0);
    EXPECT_NE(cleared.GetBuffer(), nullptr) << "Clear without release keeps the buffer";
    cleared.Clear(true);
    EXPECT_EQ(cleared.GetBuffer(), nullptr);

    // Even without a buffer to copy, Duplicate returns a new array holding just the terminator,
    // and the caller has to delete[] it.
    char* dup = fromNull.Duplicate();
    EXPECT_EQ(dup[0], '\0');
    delete[] dup;
}

struct GrowthStep
{
    const char* operation; // "assign", "assign!" (allowShrink), "append", "reserve"
    // For "reserve" this is a decimal number of characters, read with atoi.
    const char* text;
    // The count includes the terminator, so "abc" gives 4.
    int count;
    int capacity;
};

TEST(CharString, CapacityFollowsTheExponentialRule)
{
    const GrowthStep steps[] = {
        {"assign", "abc", 4, 4},
        {"append", "defgh", 9, 12}, // 1.5 x 4 = 6, the need of 9 wins, raised to 12
        {"append", "ijk", 12, 12},
        {"append", "l", 13, 20}, // 1.5 x 12 = 18, raised to 20
        {"reserve", "99", 13, 100},
        {"assign", "a", 2, 100}, // no shrinking unless asked
        {"assign!", "a", 2, 4},
    };
    // One string goes through all the steps, so each row starts from the count and capacity the
    // row before it left, and reordering rows changes the expected numbers. The capacities are
    // multiples of 4: reserving 99 needs 100 with the terminator, which already is one, and the
    // final "a" needs 2, raised to 4.
    CCharString s;
    for (const GrowthStep& step : steps)
    {
        SCOPED_TRACE(testing::Message() << step.operation << " " << step.text);
        const std::string op = step.operation;
        if (op == "assign")
            s.Assign(step.text, false);
        else if (op == "assign!")
            s.Assign(step.text, true);
        else if (op == "append")
            s.Append(step.text);
        else
            s.Reserve(std::atoi(step.text));
        EXPECT_EQ(s.m_nCount, step.count);
        EXPECT_EQ(s.m_nCapacity, step.capacity);
        ExpectWellFormed(s);
    }
}

TEST(CharString, ReserveKeepsTheText)
{
    CCharString empty;
    empty.Reserve(50);
    // Reserving gives the empty string a real terminator, hence a count of 1. The argument counts
    // characters without the terminator, so 50 needs a capacity of at least 51.
    EXPECT_EQ(empty.m_nCount, 1);
    EXPECT_GE(empty.m_nCapacity, 51);
    EXPECT_STREQ(empty.GetString(), "");

    CCharString s("hello");
    s.Reserve(40);
    EXPECT_STREQ(s.GetString(), "hello");
    // Asking for less than the text never cuts it, even when shrinking is allowed.
    s.Reserve(2, true);
    EXPECT_STREQ(s.GetString(), "hello");
    ExpectWellFormed(s);
}

TEST(CharString, DetachAndAdoptMoveBuffersWithoutCopying)
{
    CCharString a("moved text");
    const char* buffer = a.GetString();
    // From here until Adopt the buffer belongs to the test; a detached buffer that is not adopted
    // again would have to be freed by hand.
    char* detached = a.Detach();
    EXPECT_EQ(detached, buffer);
    EXPECT_EQ(a.GetBuffer(), nullptr);
    EXPECT_EQ(a.m_nCapacity, 0);

    CCharString b("old");
    b.Adopt(detached);
    EXPECT_EQ(b.GetString(), buffer);
    // Adopt gets no size and has to measure the text: 10 characters plus the terminator make 11.
    // The capacity is set to the same number and not rounded up to a multiple of 4.
    EXPECT_EQ(b.m_nCount, 11);
    EXPECT_EQ(b.m_nCapacity, 11);

    b.Adopt(nullptr);
    EXPECT_EQ(b.GetBuffer(), nullptr);
    EXPECT_STREQ(b.GetString(), "");

    // With true the string takes the array over, so it comes from new[] and is not deleted here.
    // With false the text is copied, which is why a stack array will do below.
    char* raw = new char[4]{'x', 'y', 'z', '\0'};
    CCharString adopted(raw, true);
    EXPECT_EQ(adopted.GetBuffer(), raw);
    char copySource[] = "copy";
    CCharString copied(copySource, false);
    EXPECT_NE(copied.GetBuffer(), copySource);
    EXPECT_STREQ(copied.GetString(), "copy");
}

TEST(CharString, CopiesAndMovesAreIndependent)
{
    CCharString a("abc");
    CCharString b(a);
    b.Append("d");
    EXPECT_STREQ(a.GetString(), "abc");
    CCharString c;
    c = b;
    EXPECT_STREQ(c.GetString(), "abcd");
    c = c; // self-assignment keeps the text
    EXPECT_STREQ(c.GetString(), "abcd");
    CCharString d(std::move(c));
    EXPECT_STREQ(d.GetString(), "abcd");
    // A moved-from string must stay usable and read as empty text, which is more than std::string
    // promises.
    EXPECT_STREQ(c.GetString(), "");
    d = "xyz";
    EXPECT_STREQ(d.GetString(), "xyz");
    d = static_cast<const char*>(nullptr);
    EXPECT_EQ(d.GetBuffer(), nullptr);
}

// Text arguments that point into the string itself must survive a reallocation.
TEST(CharString, SourcesInsideTheStringSurviveReallocation)
{
    CCharString s("abc");
    s.Append(s.GetString());
    EXPECT_STREQ(s.GetString(), "abcabc");
    s.AppendString(s);
    EXPECT_STREQ(s.GetString(), "abcabcabcabc");
    // The source is the last "abc", at offset 9 of 12, and it goes in at the front. Making room
    // shifts the very bytes being inserted, and growing may replace the buffer under the pointer.
    s.Insert(s.GetString() + 9, 0);
    EXPECT_STREQ(s.GetString(), "abcabcabcabcabc");
    s.Assign(s.GetString() + 12, true); // shrinks: reads the old buffer after reallocating
    EXPECT_STREQ(s.GetString(), "abc");
    s.AssignLeft(s, 2, true);
    EXPECT_STREQ(s.GetString(), "ab");
    // Source and target are the same object here. A last index of -1 means up to the end, so index
    // 1 onwards of "ab" leaves "b".
    s.GetSubString(1, -1, s, true);
    EXPECT_STREQ(s.GetString(), "b");
    ExpectWellFormed(s);
}

// ---------------------------------------------------------------------------------------------
// Editing

struct ReplaceCase
{
    const char* text;
    const char* pattern;
    const char* replacement;
    int replaced;
    const char* result;
};

TEST(CharString, Replace)
{
    // Matches are taken from left to right without overlap: "aaa" holds "aa" once, and the
    // left-over "a" stays, giving "ba". Inserted text is not searched again, so "--" to "-" turns
    // "a--b--" into "a-b-". An empty or null pattern replaces nothing.
    const ReplaceCase cases[] = {
        {"axbxc", "x", "yy", 2, "ayybyyc"}, {"aaaa", "aa", "b", 2, "bb"}, {"aaa", "aa", "b", 1, "ba"},
        {"a--b--", "--", "-", 2, "a-b-"},   {"abc", "z", "y", 0, "abc"},  {"abc", "", "y", 0, "abc"},
        {"abc", nullptr, "y", 0, "abc"},    {"xabcx", "x", "", 2, "abc"}, {"", "x", "y", 0, ""},
    };
    for (const ReplaceCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.text << " / " << (c.pattern ? c.pattern : "(null)"));
        CCharString s(c.text);
        EXPECT_EQ(s.Replace(c.pattern, c.replacement), c.replaced);
        EXPECT_STREQ(s.GetString(), c.result);
        ExpectWellFormed(s);
    }
}

TEST(CharString, ReplaceSizesTheResultExactly)
{
    CCharString s("axbxc");
    s.Replace("x", "yy");
    // Two matches grow by one character each: 5 + 2 = 7, plus the terminator makes 8.
    EXPECT_EQ(s.m_nCount, 8);
    EXPECT_EQ(s.m_nCapacity, 8);

    CCharString gone("abc");
    EXPECT_EQ(gone.Replace("abc", ""), 1);
    EXPECT_STREQ(gone.GetString(), "");
    // When nothing is left, Replace drops the buffer instead of keeping an empty text in it.
    EXPECT_EQ(gone.GetBuffer(), nullptr);
}

TEST(CharString, AppendVariants)
{
    CCharString s;
    s.Append(nullptr);
    s.Append("");
    EXPECT_EQ(s.GetBuffer(), nullptr) << "appending nothing allocates nothing";
    s.AppendChars("abcdef", 2);
    EXPECT_STREQ(s.GetString(), "ab");
    // A negative count appends nothing; it does not mean "up to the end" as -1 does for
    // GetSubString.
    s.AppendChars("xyz", -1);
    EXPECT_STREQ(s.GetString(), "ab");
    // A count running past the source's terminator stops at it.
    s.AppendChars("c", 5);
    // Had the count taken in the terminator of "c", this "d" would land behind a NUL and not show.
    s.Append("d");
    EXPECT_STREQ(s.GetString(), "abcd");
    CCharString other("ef");
    s.AppendString(other);
    s.AppendString(CCharString());
    EXPECT_STREQ(s.GetString(), "abcdef");
    ExpectWellFormed(s);
}

struct InsertCase
{
    const char* text;
    const char* inserted;
    int position;
    const char* result;
};

TEST(CharString, Insert)
{
    // Valid positions run from 0 to the length, where inserting at the length appends. Positions
    // outside that range are not clamped: 4 and -1 leave "abc" as it is.
    const InsertCase cases[] = {
        {"abc", "XY", 0, "XYabc"}, {"abc", "XY", 1, "aXYbc"}, {"abc", "XY", 3, "abcXY"},
        {"abc", "XY", 4, "abc"},   {"abc", "XY", -1, "abc"},  {"abc", nullptr, 0, "abc"},
        {"", "XY", 0, "XY"},       {"abc", "", 1, "abc"},
    };
    for (const InsertCase& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.text << " + " << (c.inserted ? c.inserted : "(null)") << " at " << c.position);
        CCharString s(c.text);
        s.Insert(c.inserted, c.position);
        EXPECT_STREQ(s.GetString(), c.result);
        ExpectWellFormed(s);
    }
}

TEST(CharString, InsertIntoAClearedStringWithStaleBytes)
{
    CCharString s("stale bytes");
    s.Clear(false);
    // The buffer was kept, so old bytes may still lie behind the new text. Without a terminator of
    // its own, "new" would run on into them and read "newle bytes".
    s.Insert("new", 0);
    EXPECT_STREQ(s.GetString(), "new");
    ExpectWellFormed(s);
}

TEST(CharString, Truncate)
{
    // Lengths outside the text are clamped: -2 acts like 0, and 10 leaves all 6 characters.
    const struct
    {
        int length;
        const char* result;
    } cases[] = {{3, "abc"}, {0, ""}, {-2, ""}, {6, "abcdef"}, {10, "abcdef"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.length);
        CCharString s("abcdef");
        s.Truncate(c.length, true);
        EXPECT_STREQ(s.GetString(), c.result);
        ExpectWellFormed(s);
    }
}

TEST(CharString, CaseChangesFoldAsciiOnly)
{
    // In Latin-1 the bytes C4 and E4 are the upper and lower case of one letter, so a fold that
    // went beyond ASCII would change one of them.
    CCharString s("Mixed Case 123 \xC4\xE4");
    s.MakeUpper();
    EXPECT_STREQ(s.GetString(), "MIXED CASE 123 \xC4\xE4");
    s.MakeLower();
    EXPECT_STREQ(s.GetString(), "mixed case 123 \xC4\xE4");
    CCharString empty;
    empty.MakeUpper();
    EXPECT_EQ(empty.GetBuffer(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The extracted text is exactly the characters asked for: an extra terminator would hide whatever
// is appended afterwards.

TEST(CharString, AssignLeftThenAppend)
{
    const CCharString source("abc");
    // The row with 4 is the critical one: copying 4 characters of "abc" would take the terminator
    // along as text, make the count 5 and hide the "!" appended below.
    const struct
    {
        int n;
        const char* left;
    } cases[] = {{2, "ab"}, {3, "abc"}, {4, "abc"}, {100, "abc"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.n);
        CCharString s;
        s.AssignLeft(source, c.n);
        EXPECT_STREQ(s.GetString(), c.left);
        EXPECT_EQ(s.m_nCount, static_cast<int>(std::strlen(c.left)) + 1);
        s.Append("!");
        EXPECT_EQ(std::string(s.GetString()), std::string(c.left) + "!");
    }
    CCharString s("keep");
    // Asking for 0 characters releases the buffer, so the old text goes and the pointer becomes
    // null.
    s.AssignLeft(source, 0);
    EXPECT_EQ(s.GetBuffer(), nullptr);
}

struct SubStringCase
{
    int first;
    int last;
    const char* result;
};

TEST(CharString, GetSubStringThenAppend)
{
    // Both indexes are inclusive, so 1..1 is "b". A last of -1 or past the end means the end, a
    // negative first counts as 0, and a first after last gives empty text.
    const SubStringCase cases[] = {
        {0, -1, "abcdef"}, {2, -1, "cdef"}, {2, 5, "cdef"}, {2, 100, "cdef"}, {1, 1, "b"},
        {0, 2, "abc"},     {3, 2, ""},      {6, -1, ""},    {-4, 1, "ab"},
    };
    const CCharString source("abcdef");
    for (const SubStringCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
        // The old text shows that the result replaces the target's content, also when the result
        // is empty.
        CCharString part("previous");
        source.GetSubString(c.first, c.last, part);
        EXPECT_STREQ(part.GetString(), c.result);
        ExpectWellFormed(part);

        CCharString joined("<");
        joined.AppendString(part);
        joined.Append(">");
        EXPECT_EQ(std::string(joined.GetString()), std::string("<") + c.result + ">");
        ExpectWellFormed(joined);
    }
}

TEST(CharString, GetSubStringReleasesTheTargetOnlyWhereSaid)
{
    const CCharString source("abc");
    CCharString target("xyz");
    source.GetSubString(3, -1, target);
    EXPECT_EQ(target.GetBuffer(), nullptr) << "first past the end releases the buffer";

    target = "xyz";
    // Here first lies inside the text but after last. The target is emptied and keeps its buffer
    // unless the fourth argument allows the release.
    source.GetSubString(2, 1, target);
    EXPECT_NE(target.GetBuffer(), nullptr);
    source.GetSubString(2, 1, target, true);
    EXPECT_EQ(target.GetBuffer(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Searching and comparing

TEST(CharString, SearchesOnAbc)
{
    const CCharString s("abc");
    EXPECT_EQ(s.Find("c", 3), -1);
    EXPECT_EQ(s.Find("c", 2), 2);
    EXPECT_EQ(s.Find("bc", 0), 1);
    EXPECT_EQ(s.Find("bc", 2), -1);
    EXPECT_EQ(s.Find(nullptr, 0), -1);
    EXPECT_EQ(s.Find("a", -1), -1);
    EXPECT_EQ(s.FindChar('c', 3), -1);
    EXPECT_EQ(s.FindChar('c', 2), 2);
    EXPECT_EQ(s.FindChar('c', 4), -1);
    EXPECT_EQ(s.FindChar('a', -1), -1);
    // The index equal to the length is valid and points at the terminator; one further gives null.
    EXPECT_EQ(s.GetCharAt(3), s.GetString() + 3);
    EXPECT_EQ(*s.GetCharAt(3), '\0');
    EXPECT_EQ(s.GetCharAt(4), nullptr);
    EXPECT_EQ(s.GetCharAt(-1), nullptr);
    // The result is a length, not an index: "ab" comes before the first "c", hence 2. Starting at
    // the terminator gives 0, and starting past it gives -1.
    EXPECT_EQ(s.SpanNotIn("c", 0), 2);
    EXPECT_EQ(s.SpanNotIn("c", 3), 0);
    EXPECT_EQ(s.SpanNotIn("c", 4), -1);
}

TEST(CharString, FindLastCharMemberAndFreeFunctionDifferAtZero)
{
    const CCharString s("a;b;c");
    EXPECT_EQ(s.FindLastChar(';', 4), 3);
    EXPECT_EQ(s.FindLastChar(';', 2), 1);
    EXPECT_EQ(s.FindLastChar(';', 0), -1) << "the member scans from index 0 down";
    // A start of -1 or past the end means the last character, so both searches meet the separator
    // at 3 first.
    EXPECT_EQ(s.FindLastChar(';', -1), 3);
    EXPECT_EQ(s.FindLastChar(';', 99), 3);
    EXPECT_EQ(s.FindLastChar('x', -1), -1);
    EXPECT_EQ(FindLastChar("a;b;c", ';', 0), 3) << "the free function starts at the end";
    EXPECT_EQ(FindLastChar("a;b;c", ';', 2), 1);
    EXPECT_EQ(FindLastChar(nullptr, ';', 0), -1);
}

TEST(CharString, CountOccurrencesDoesNotOverlap)
{
    // The search goes on behind each match, so "aaaa" holds "aa" twice and not three times. Empty
    // and null patterns count as 0, not as a match at every position.
    const struct
    {
        const char* text;
        const char* pattern;
        int count;
    } cases[] = {{"aaaa", "aa", 2}, {"aaa", "aa", 1},    {"abcabc", "bc", 2},
                 {"abc", "", 0},    {"abc", nullptr, 0}, {"", "a", 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CCharString(c.text).CountOccurrences(c.pattern), c.count);
    }
}

TEST(CharString, ComparisonsAreBytewise)
{
    const CCharString abc("abc");
    EXPECT_TRUE(abc == "abc");
    EXPECT_TRUE("abc" == abc);
    EXPECT_TRUE(abc != "ABC");
    // The class treats a null pointer as empty text. The free CStringEquals does not: for it, null
    // and "" differ.
    EXPECT_TRUE(CCharString() == static_cast<const char*>(nullptr));
    EXPECT_TRUE(CCharString("") == CCharString());
    EXPECT_FALSE(abc == static_cast<const char*>(nullptr));
    EXPECT_TRUE(CCharString("ABC") < abc);
    EXPECT_TRUE(CCharString("ab") < abc);
    EXPECT_FALSE(abc < abc);
    // Where char is signed, 0x80 is negative and a plain char comparison would sort it before
    // 0x7f.
    EXPECT_TRUE(CCharString("\x7f") < CCharString("\x80")) << "bytes compare unsigned";
}

TEST(CharStringHash, KeysMapsByText)
{
    using namespace Velto::CoreUtilities;
    // The fixed number ties the hash to one exact result, so a change to the algorithm fails here
    // even if maps still work.
    EXPECT_EQ(CCharStringHash()(CCharString("foobar")), 0xbf9cf968u);
    // CCharString() and CCharString("") compare equal, and equal keys must have equal hashes, so a
    // string without a buffer hashes as empty text.
    EXPECT_EQ(CCharStringHash()(CCharString()), Fnv1a32(""));

    boost::unordered_map<CCharString, int, CCharStringHash, CCharStringEquals> map;
    map[CCharString("one")] = 1;
    map[CCharString("two")] = 2;
    // Building the key in two steps gives it a buffer history unlike that of the stored "one", so
    // the lookup has to go by text.
    CCharString key("on");
    key.Append("e");
    ASSERT_EQ(map.count(key), 1u);
    EXPECT_EQ(map[key], 1);
    EXPECT_EQ(map.count(CCharString("One")), 0u);
}

// ---------------------------------------------------------------------------------------------
// Tokenizer and Split

struct WalkCase
{
    const char* source;
    std::vector<std::string> forward;
};

std::vector<std::string> WalkForward(CCharStringTokenizer& t)
{
    std::vector<std::string> tokens;
    // GoToFirst places the cursor, and IsEnd is asked before each read. The limit of 50 turns a
    // walk that never ends into a failed comparison instead of a hang.
    for (t.GoToFirst(); !t.IsEnd() && tokens.size() < 50; t.GoToNext())
        tokens.push_back(t.GetValue().GetString());
    return tokens;
}

std::vector<std::string> WalkBackward(CCharStringTokenizer& t)
{
    std::vector<std::string> tokens;
    for (t.GoToLast(); !t.IsEnd() && tokens.size() < 50; t.GoToPrevious())
        tokens.push_back(t.GetValue().GetString());
    return tokens;
}

TEST(CharStringTokenizer, WalksBothWays)
{
    // A text with n separators has n + 1 tokens, empty ones included, so ";" gives two. The empty
    // text is the exception and has none.
    const WalkCase cases[] = {
        {"a;b;;c", {"a", "b", "", "c"}},
        {";a", {"", "a"}},
        {"a;", {"a", ""}},
        {"abc", {"abc"}},
        {";", {"", ""}},
        {";;", {"", "", ""}},
        {"", {}},
    };
    for (const WalkCase& c : cases)
    {
        SCOPED_TRACE(c.source);
        const CCharString source(c.source);
        // The tokenizer takes a pointer to the string, so source is a named object that outlives
        // it.
        CCharStringTokenizer t(&source, ';');
        EXPECT_EQ(WalkForward(t), c.forward);
        EXPECT_TRUE(t.IsEnd());
        std::vector<std::string> backward(c.forward.rbegin(), c.forward.rend());
        // The same tokenizer has just run off the end, so GoToLast must work from that state too.
        EXPECT_EQ(WalkBackward(t), backward);
        EXPECT_TRUE(t.IsEnd());
        EXPECT_STREQ(t.GetValue().GetString(), "");
    }
}

TEST(CharStringTokenizer, TurningRoundSkipsTheCurrentToken)
{
    const CCharString source("a;b;;c");
    CCharStringTokenizer t(&source, ';');
    t.GoToFirst();
    t.GoToNext();
    ASSERT_STREQ(t.GetValue().GetString(), "b");
    // The cursor stands on "b", so one step back must give "a" and not "b" again, and the step
    // forward after it must give "b".
    t.GoToPrevious();
    EXPECT_STREQ(t.GetValue().GetString(), "a");
    t.GoToNext();
    EXPECT_STREQ(t.GetValue().GetString(), "b");
    t.GoToNext();
    EXPECT_STREQ(t.GetValue().GetString(), "");
    t.GoToNext();
    EXPECT_STREQ(t.GetValue().GetString(), "c");
    t.GoToPrevious();
    EXPECT_STREQ(t.GetValue().GetString(), "");
    t.GoToEnd();
    EXPECT_TRUE(t.IsEnd());
}

class TokenCollector
{
public:
    // Copying the text makes the collected list independent of how long the passed pointer stays
    // valid.
    void Take(const char* token) { tokens.emplace_back(token); }
    std::vector<std::string> tokens;
};

TEST(CharString, SplitSkipsEmptyTokens)
{
    // Unlike the tokenizer, Split passes over empty tokens: "a;b;;c" gives three here and four
    // there, and ";" gives none.
    const struct
    {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {{"a;b;;c", {"a", "b", "c"}}, {";;x;", {"x"}}, {"", {}}, {";", {}}, {"one", {"one"}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        TokenCollector collector;
        // The receiver ties the collector to its Take method, and Split hands it one token at a
        // time, in text order.
        TArgCommand<TokenCollector, const char*> receiver(&collector, &TokenCollector::Take);
        CCharString(c.text).Split(';', receiver);
        EXPECT_EQ(collector.tokens, c.tokens);
    }
}

// ---------------------------------------------------------------------------------------------
// Wildcards

struct WildcardCase
{
    const char* text;
    const char* pattern;
    bool caseSensitive;
    // A character that ends the text and the pattern early, besides the NUL. With '.', "abc.def"
    // matches "abc", and "abc" matches "abc.xyz"; '\0' adds no further end.
    char terminator;
    bool matches;
};

TEST(MatchWildcard, Table)
{
    // Only the star is special; '?' and brackets stand for themselves. A star may have to give way
    // and try again: for "aaab" and "*aab", an empty star matches two letters and then meets "a"
    // instead of "b", so it must take one "a" before the rest fits.
    const WildcardCase cases[] = {
        {"abc.def", "a*", true, '.', true},
        {"ABC", "a*", false, '\0', true},
        {"ABC", "a*", true, '\0', false},
        {"abc", "a*d", true, '\0', false},
        {"abc", "*", true, '\0', true},
        {"", "*", true, '\0', true},
        {"", "", true, '\0', true},
        {"", "a", true, '\0', false},
        {"abc", "", true, '\0', false},
        {"abc", "abc", true, '\0', true},
        {"abc", "ab", true, '\0', false},
        {"ab", "abc", true, '\0', false},
        {"abc", "a**c", true, '\0', true},
        {"aaab", "*aab", true, '\0', true},
        {"abab", "*ab", true, '\0', true},
        {"abac", "*ab", true, '\0', false},
        {"mississippi", "*sip*", true, '\0', true},
        {"mississippi", "m*iss*ppi", true, '\0', true},
        {"mississippi", "m*iss*ppx", true, '\0', false},
        {"abc.def", "*.def", true, '\0', true},
        {"abc.def", "abc", true, '.', true},
        {"abc", "abc.xyz", true, '.', true},
        {"Param.Gain", "param.*", false, '\0', true},
        {"[x]", "[*]", true, '\0', true},
        {"a?c", "a?c", true, '\0', true},
        {"abc", "a?c", true, '\0', false},
    };
    for (const WildcardCase& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << '"' << c.text << "\" ~ \"" << c.pattern << "\" case " << c.caseSensitive
                     << " terminator " << static_cast<int>(c.terminator));
        EXPECT_EQ(MatchWildcard(c.text, c.pattern, c.caseSensitive, c.terminator), c.matches);
    }
    EXPECT_TRUE(HasWildcard("a*"));
    EXPECT_FALSE(HasWildcard("a"));
    EXPECT_FALSE(HasWildcard(nullptr));
}

// ---------------------------------------------------------------------------------------------
// Conversions

struct IntegerCase
{
    const char* text;
    int base;
    bool ok;
    std::int32_t value;
};

TEST(CharString, ToInteger)
{
    // Text after the number is ignored, but at least one digit is needed. Base 0 goes by the
    // prefix, so "0x1A" is 26 and "017" is octal 15. Numbers out of range succeed and are clamped
    // to the 32-bit limits, and base 1 is refused.
    const IntegerCase cases[] = {
        {"12x", 10, true, 12},
        {"x", 10, false, 0},
        {"", 10, false, 0},
        {"  -7", 10, true, -7},
        {"+3", 10, true, 3},
        {"ff", 16, true, 255},
        {"0x1A", 16, true, 26},
        {"0x1A", 0, true, 26},
        {"017", 0, true, 15},
        {"99999999999", 10, true, INT32_MAX},
        {"-99999999999", 10, true, INT32_MIN},
        {"2147483647", 10, true, INT32_MAX},
        {"12", 1, false, 0},
    };
    for (const IntegerCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.text << " base " << c.base);
        std::int32_t value = -12345;
        EXPECT_EQ(CCharString(c.text).ToInteger(value, c.base), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(value, c.value);
        }
    }
}

struct DoubleCase
{
    const char* text;
    // Characters used up, leading blanks included: " 2e3x" gives 4 for the blank, "2", "e" and
    // "3". Zero means no number was found. In "1,5" the comma ends the number after one character.
    int consumed;
    double value;
};

const DoubleCase kDoubleCases[] = {
    {"1.5", 3, 1.5},     {"1,5", 1, 1.0}, {" 2e3x", 4, 2000.0},
    {"-0.25", 5, -0.25}, {"abc", 0, 0.0}, {"", 0, 0.0},
};

void ExpectDoublesParse()
{
    for (const DoubleCase& c : kDoubleCases)
    {
        SCOPED_TRACE(c.text);
        double value = -1.0;
        EXPECT_EQ(CCharString(c.text).ToDouble(value), c.consumed > 0);
        if (c.consumed > 0)
        {
            // Exact comparison is fine because every value in the table has an exact binary form.
            EXPECT_EQ(value, c.value);
        }
        double free = -1.0;
        EXPECT_EQ(ParseDouble(c.text, free), c.consumed);
    }
}

TEST(CharString, ToDouble)
{
    ExpectDoublesParse();
}

TEST(CStringFunctions, Table)
{
    EXPECT_EQ(CStringLength(nullptr), 0);
    EXPECT_EQ(CStringLength("abc"), 3);
    EXPECT_TRUE(CStringEquals(nullptr, nullptr));
    EXPECT_FALSE(CStringEquals(nullptr, ""));
    EXPECT_FALSE(CStringEquals("", nullptr));
    EXPECT_TRUE(CStringEquals("a", "a"));
    EXPECT_FALSE(CStringEquals("a", "A"));

    // This has to be an array and not a pointer to a literal, because the functions below change
    // the text in place.
    char text[] = "hello World";
    CapitalizeFirstChar(text);
    EXPECT_STREQ(text, "Hello World");
    CStringToUpper(text);
    EXPECT_STREQ(text, "HELLO WORLD");
    CStringToLower(text);
    EXPECT_STREQ(text, "hello world");
    CapitalizeFirstChar(nullptr);
    CStringToUpper(nullptr);

    EXPECT_EQ(FindCharFrom(nullptr, 'a', 0), -1);
    EXPECT_EQ(FindCharFrom("abca", 'a', 1), 3);
    EXPECT_EQ(FindCharFrom("abc", 'a', 4), -1);
    // The start of 2 skips the match at 1, and the result counts from the beginning of the text,
    // not from the start position.
    EXPECT_EQ(FindStringFrom("abcabc", "bc", 2), 4);
    EXPECT_EQ(FindStringFrom("abc", "c", 3), -1);
    EXPECT_EQ(FindStringFrom(nullptr, "c", 0), -1);
    // As in the member, this is a length: "bc" is 2, though the separator is at index 3. At the
    // terminator the two differ, since this function gives -1 and the member 0.
    EXPECT_EQ(SpanNotInFrom("abc;d", ";", 1), 2);
    EXPECT_EQ(SpanNotInFrom("abc", ";", 3), -1);

    std::int32_t untouched = 77;
    // The return value is the number of characters used. With 0 the output keeps its old value,
    // which the 77 makes visible.
    EXPECT_EQ(ParseInteger(nullptr, untouched, 10), 0);
    EXPECT_EQ(untouched, 77);
    EXPECT_EQ(ParseInteger("42abc", untouched, 10), 2);
    EXPECT_EQ(untouched, 42);
    double d = 3.0;
    EXPECT_EQ(ParseDouble(nullptr, d), 0);
    EXPECT_EQ(d, 3.0);
}

// ---------------------------------------------------------------------------------------------
// Format

TEST(CharString, FormatGrowsBeyondTheReservedSize)
{
    CCharString s;
    // The result has 16 characters and needs 17 with the terminator, far more than reserved, so
    // Format has to enlarge the buffer and still deliver the whole text.
    s.Reserve(5);
    s.Format("%s-%d", "abcdefghij", 12345);
    EXPECT_STREQ(s.GetString(), "abcdefghij-12345");
    ExpectWellFormed(s);

    CCharString unsized; // no buffer at all
    unsized.Format("%d items", 3);
    EXPECT_STREQ(unsized.GetString(), "3 items");
    ExpectWellFormed(unsized);

    const std::string big(1000, 'q');
    // The 1002 characters do not fit the buffer that "3 items" left, so this grows a string that
    // already holds text.
    unsized.Format("[%s]", big.c_str());
    EXPECT_EQ(std::string(unsized.GetString()), "[" + big + "]");
    ExpectWellFormed(unsized);

    unsized.Format("%s", "");
    EXPECT_STREQ(unsized.GetString(), "");
    ExpectWellFormed(unsized);
}

TEST(CharString, FormatIntoAPresizedStringStaysInPlace)
{
    // The placeholder has 17 characters and the result 11. The text fits, so Format must reuse the
    // buffer, and a pointer taken before stays good.
    CCharString level("Out Level XXXXXXX");
    const char* buffer = level.GetString();
    level.Format("Out Level %d", 3);
    EXPECT_STREQ(level.GetString(), "Out Level 3");
    EXPECT_EQ(level.GetString(), buffer);

    CCharString reserved;
    reserved.Reserve(50);
    const char* reservedBuffer = reserved.GetBuffer();
    reserved.Format("%.3f dB", -6.0206);
    EXPECT_STREQ(reserved.GetString(), "-6.021 dB");
    EXPECT_EQ(reserved.GetBuffer(), reservedBuffer);
    // The count follows the text and not the 50 reserved: "-6.021 dB" is 9 characters plus the
    // terminator.
    EXPECT_EQ(reserved.m_nCount, 10);
}

// ---------------------------------------------------------------------------------------------
// Independence from the process locale: run the number cases with a comma-decimal locale set on
// the thread.

class CommaLocale : public testing::Test
{
protected:
    void SetUp() override
    {
        // Systems differ in which locales are installed and how the names are spelled; newlocale
        // returns null for an unknown one, and the first hit is used.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        {
            m_locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
            if (m_locale != static_cast<locale_t>(nullptr))
                break;
        }
        // Skipping here keeps the test body from running, but TearDown is still called, with
        // m_locale null.
        if (m_locale == static_cast<locale_t>(nullptr))
            GTEST_SKIP() << "no comma-decimal locale installed";
        // This switches only the calling thread and returns the locale to put back later.
        m_previous = uselocale(m_locale);
        // Without this probe, a locale that did not take effect would let the tests pass without
        // testing anything.
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        ASSERT_STREQ(probe, "1,5") << "the locale is active on this thread";
    }

    void TearDown() override
    {
        if (m_locale != static_cast<locale_t>(nullptr))
        {
            // The thread must leave the locale before it is freed, because freeing one that is
            // still in use is undefined.
            uselocale(m_previous);
            freelocale(m_locale);
        }
    }

    locale_t m_locale = static_cast<locale_t>(nullptr);
    locale_t m_previous = static_cast<locale_t>(nullptr);
};

TEST_F(CommaLocale, ParsingUsesThePoint)
{
    ExpectDoublesParse();
    std::int32_t value = 0;
    EXPECT_TRUE(CCharString("1234").ToInteger(value, 10));
    EXPECT_EQ(value, 1234);
}

TEST_F(CommaLocale, FormatUsesThePointAndRestoresTheLocale)
{
    CCharString s;
    // On this thread a plain snprintf would write "1,50|0,25".
    s.Format("%.2f|%g", 1.5, 0.25);
    EXPECT_STREQ(s.GetString(), "1.50|0.25");
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5") << "the thread's own locale is back";
}

} // namespace
