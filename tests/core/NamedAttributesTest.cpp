/*
 * Tests a set of named text values and the free functions that read them as numbers, colours and
 * paths or replace delimited names in text. Each test fills a set with SetValue and reads it back
 * through the functions under test. Number and colour reading has two modes: by default a reader
 * takes what a value starts with, and while a scope object is alive it is stricter and reports to
 * an observer. The innermost living scope decides, so the blocks around scope objects set where
 * the strict rules begin and end.
 */
#include "core/NamedAttributes.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace Velto::Containers;
using Velto::Core::CCharString;

// Walks the names and values with two separate iterators and relies on both giving the same order.
// The result is a sorted map, so sets can be compared whatever order they iterate in. The
// iterators belong to the caller, hence the unique_ptr.
std::map<std::string, std::string> Pairs(const IConstNamedAttributes& set)
{
    std::map<std::string, std::string> pairs;
    std::unique_ptr<IConstValueIterator<const char*>> names(set.GetNames());
    std::unique_ptr<IConstValueIterator<const char*>> values(set.GetValues());
    EXPECT_TRUE(names->IsEnd()) << "a new iterator stands at its end";
    for (names->GoToFirst(), values->GoToFirst(); !names->IsEnd(); names->GoToNext(), values->GoToNext())
    {
        EXPECT_FALSE(values->IsEnd());
        pairs[names->GetValue()] = values->GetValue();
    }
    EXPECT_TRUE(values->IsEnd());
    return pairs;
}

TEST(NamedAttributes, SetGetRemove)
{
    CNamedAttributes set;
    // A null value is stored as an empty string and counts as an entry, while an empty or null
    // name is ignored.
    set.SetValue("x", nullptr);
    EXPECT_STREQ(set.GetValue("x"), "");
    EXPECT_EQ(set.GetCount(), 1);
    set.SetValue("", "v");
    set.SetValue(nullptr, "v");
    EXPECT_EQ(set.GetCount(), 1);
    set.SetValue("x", "1");
    set.SetValue("x", "2");
    EXPECT_EQ(set.GetCount(), 1);
    EXPECT_STREQ(set.GetValue("x"), "2");
    EXPECT_EQ(set.GetValue("X"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(set.GetValue(nullptr), nullptr);
    set.RemoveValue("missing");
    set.RemoveValue(nullptr);
    set.RemoveValue("x");
    EXPECT_EQ(set.GetCount(), 0);
    EXPECT_EQ(set.GetValue("x"), nullptr);
}

TEST(NamedAttributes, IteratorsWalkInStepAndCopiesAreIndependent)
{
    CNamedAttributes set;
    for (int i = 0; i < 40; ++i)
        set.SetValue(("name" + std::to_string(i)).c_str(), ("value" + std::to_string(i)).c_str());
    const auto pairs = Pairs(set);
    ASSERT_EQ(pairs.size(), 40u);
    // Cutting off the four letters of name and the five of value leaves the number: name17 and
    // value17 both give 17.
    for (const auto& [name, value] : pairs)
        EXPECT_EQ(name.substr(4), value.substr(5));

    CNamedAttributes copy(set);
    copy.SetValue("name0", "changed");
    EXPECT_STREQ(set.GetValue("name0"), "value0");
    // Going through the interface type selects construction from any such set instead of the copy
    // constructor.
    const IConstNamedAttributes& view = set;
    CNamedAttributes fromInterface(view);
    EXPECT_EQ(Pairs(fromInterface), pairs);
    copy = set;
    EXPECT_EQ(Pairs(copy), pairs);
    // Assigning a set to itself must not clear the entries before they are read.
    copy = copy;
    EXPECT_EQ(Pairs(copy), pairs);
    set.Clear();
    EXPECT_EQ(set.GetCount(), 0);
    EXPECT_EQ(copy.GetCount(), 40);
}

struct TypedCase
{
    const char* value;
    double asDouble;
    std::int32_t asInt;
};

TEST(NamedAttributes, TypedGetters)
{
    // The integer reader stops at the first character that is no digit, so 1e2 gives 1 where the
    // double reader gives 100. Leading blanks are skipped, and values without a number give the
    // default of -1.
    const TypedCase cases[] = {
        {"12abc", 12, 12}, {"abc", -1, -1}, {"-0.5", -0.5, 0}, {"", -1, -1}, {" 7", 7, 7}, {"1e2", 100, 1},
    };
    for (const auto& c : cases)
    {
        CNamedAttributes set;
        set.SetValue("v", c.value);
        EXPECT_EQ(GetDoubleAttribute(set, "v", -1), c.asDouble) << c.value;
        EXPECT_EQ(GetIntAttribute(set, "v", -1), c.asInt) << c.value;
        EXPECT_EQ(GetFloatAttribute(set, "v", -1.0f), static_cast<float>(c.asDouble)) << c.value;
    }
    CNamedAttributes empty;
    EXPECT_EQ(GetDoubleAttribute(empty, "v", 3.5), 3.5);
    EXPECT_EQ(GetIntAttribute(empty, "v", 9), 9);
    EXPECT_TRUE(AttributeEquals(CNamedAttributes(), "v", "x") == false);
}

// What the readers were told inside a scope, "name=value kind" each, trailing text as
// "name=value kind+".
class CToldNumbers final : public INumberAttributeObserver
{
public:
    explicit CToldNumbers(bool takeDefault = true) : m_takeDefault(takeDefault) {}
    bool OnNotANumber(const char* name, const char* value, ENumberKind kind) override
    {
        told.push_back(std::string(name) + "=" + value + " " + Kind(kind));
        // True makes the reader return its default, and false lets it take the number the value
        // starts with.
        return m_takeDefault;
    }
    void OnTrailingText(const char* name, const char* value, ENumberKind kind) override
    {
        told.push_back(std::string(name) + "=" + value + " " + Kind(kind) + "+");
    }
    std::vector<std::string> told;

private:
    static const char* Kind(ENumberKind kind)
    {
        // Indexed by the numeric value of the enumerator, so the order must match that of
        // ENumberKind.
        const char* kinds[] = {"integer", "real", "colour"};
        return kinds[static_cast<int>(kind)];
    }
    bool m_takeDefault;
};

// Inside a scope a value gives the number it starts with when that is the number it writes, and
// the observer hears of the text after it ("12px", "12.5" as an integer); a value read otherwise
// than it writes ("1e9" or "0x10" as an integer, "1,5") or with no number at its start is refused,
// the observer told; blank values give the default without a word. Outside, the readers go on
// reading what a value starts with (the cases above).
TEST(NamedAttributes, InsideAScopeNumbersCountAsTheyAreWritten)
{
    struct Case
    {
        const char* value;
        std::int32_t asInt;  // default -1
        double asDouble;     // default -1
        const char* intTold; // "" when nothing is told
        const char* doubleTold;
    };
    // Each row is read both ways. For 12E+2px the integer reader refuses, since 12 is not the
    // number written, while the double reader gives 1200 and reports the px. A number too large
    // for an integer is cut to 2147483647 without a report, and 0x10 is 16 as a double but refused
    // as an integer.
    const Case cases[] = {
        {"1e9", -1, 1e9, "v=1e9 integer", ""},
        {"1.5e3", -1, 1.5e3, "v=1.5e3 integer", ""},
        {"12E+2px", -1, 1200, "v=12E+2px integer", "v=12E+2px real+"},
        {"12abc", 12, 12, "v=12abc integer+", "v=12abc real+"},
        {"12px", 12, 12, "v=12px integer+", "v=12px real+"},
        {"12em", 12, 12, "v=12em integer+", "v=12em real+"},
        {"12.5", 12, 12.5, "v=12.5 integer+", ""},
        {"12.5px", 12, 12.5, "v=12.5px integer+", "v=12.5px real+"},
        {"-0.5", 0, -0.5, "v=-0.5 integer+", ""},
        {" 7 ", 7, 7, "", ""},
        {"+5", 5, 5, "", ""},
        {"99999999999", 2147483647, 99999999999.0, "", ""},
        {"0x10", -1, 16, "v=0x10 integer", ""},
        {"0b101", -1, 0, "v=0b101 integer", "v=0b101 real+"},
        {"0xyz", 0, 0, "v=0xyz integer+", "v=0xyz real+"},
        {"1,000", -1, -1, "v=1,000 integer", "v=1,000 real"},
        {"1,5", -1, -1, "v=1,5 integer", "v=1,5 real"},
        {"nan", -1, -1, "v=nan integer", "v=nan real"},
        {"- 5", -1, -1, "v=- 5 integer", "v=- 5 real"},
        {".5", -1, 0.5, "v=.5 integer", ""},
        {"", -1, -1, "", ""},
        {"  ", -1, -1, "", ""},
    };
    for (const Case& c : cases)
    {
        CNamedAttributes set;
        set.SetValue("v", c.value);
        CToldNumbers observer;
        {
            const CWholeNumberScope scope(observer);
            EXPECT_EQ(GetIntAttribute(set, "v", -1), c.asInt) << c.value;
            EXPECT_EQ(GetDoubleAttribute(set, "v", -1), c.asDouble) << c.value;
            // A missing attribute gives the default without a report, so it adds nothing to the
            // expected list.
            EXPECT_EQ(GetIntAttribute(set, "absent", 9), 9);
        }
        std::vector<std::string> expected;
        // The integer reader is called first above, so its report has to come first here.
        for (const char* told : {c.intTold, c.doubleTold})
            if (*told != '\0')
                expected.emplace_back(told);
        EXPECT_EQ(observer.told, expected) << c.value;
    }
    // The scope is gone: nothing is told, and the leading number counts again.
    CNamedAttributes set;
    set.SetValue("v", "1e9");
    EXPECT_EQ(GetIntAttribute(set, "v", -1), 1);
    EXPECT_EQ(GetNumberAttributeObserver(), nullptr);
}

// Scopes nest; an inner observer may let a reader take what a value starts with (a form its
// element knows), and what it answers holds only while it is in force.
TEST(NamedAttributes, TheInnermostScopeDecidesAndTheOuterComesBack)
{
    CNamedAttributes set;
    set.SetValue("width", "1e2%");
    CToldNumbers outer;
    // This observer answers false, so the inner read of 1e2% gives 1, while the outer one refuses
    // the same value and gives -1.
    CToldNumbers inner(false);
    {
        const CWholeNumberScope outerScope(outer);
        {
            const CWholeNumberScope innerScope(inner);
            EXPECT_EQ(GetNumberAttributeObserver(), &inner);
            EXPECT_EQ(GetIntAttribute(set, "width", -1), 1);
        }
        EXPECT_EQ(GetNumberAttributeObserver(), &outer);
        EXPECT_EQ(GetIntAttribute(set, "width", -1), -1);
    }
    EXPECT_EQ(inner.told, std::vector<std::string>{"width=1e2% integer"});
    EXPECT_EQ(outer.told, std::vector<std::string>{"width=1e2% integer"});
}

TEST(NamedAttributes, DoublesIgnoreTheThreadLocale)
{
    // Yields null when the locale is not installed, and the test is then skipped.
    locale_t comma = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
    if (comma == nullptr)
        GTEST_SKIP() << "no comma-decimal locale is installed";
    // uselocale changes the calling thread only. The old locale must be back in force before the
    // new one is freed, and the check in between does not end the test on failure, so that always
    // happens.
    const locale_t previous = uselocale(comma);
    CNamedAttributes set;
    set.SetValue("v", "2.5");
    EXPECT_EQ(GetDoubleAttribute(set, "v", 0), 2.5);
    uselocale(previous);
    freelocale(comma);
}

// A colour type of the test's own: the reader returns the type it is given as fallback.
struct Rgb
{
    unsigned char r, g, b;
};

TEST(NamedAttributes, Colors)
{
    CNamedAttributes set;
    set.SetValue("c", "#FF8000");
    set.SetValue("bare", "FF8000");
    set.SetValue("white", "#ffffff");
    const Rgb fallback{1, 2, 3};
    // FF, 80 and 00 give 255, 128 and 0. Without the leading hash the value is not taken as a
    // colour, and the fallback comes back.
    const Rgb c = GetColorAttribute(set, "c", fallback);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 128);
    EXPECT_EQ(c.b, 0);
    EXPECT_EQ(GetColorAttribute(set, "bare", fallback).r, 1);
    EXPECT_EQ(GetColorAttribute(set, "missing", fallback).b, 3);
    EXPECT_EQ(GetColorAttribute(set, "white", fallback).g, 255);
}

// A value with more digits than #RRGGBB (a colour written with its alpha in front) is still read
// as one unsigned number whose low 24 bits are the colour.
TEST(NamedAttributes, ColorsOfMoreThanSixDigitsKeepTheirLowBits)
{
    struct Case
    {
        const char* value;
        unsigned char r, g, b;
    };
    // In the last row the nine digits form a number wider than 32 bits, and its low 24 bits are
    // 456789.
    const Case cases[] = {
        {"#80FF0000", 0xFF, 0x00, 0x00},
        {"#FF123456", 0x12, 0x34, 0x56},
        {"#7F00FF00", 0x00, 0xFF, 0x00},
        {"#123456789", 0x45, 0x67, 0x89},
    };
    for (const Case& c : cases)
    {
        CNamedAttributes set;
        set.SetValue("c", c.value);
        const Rgb color = GetColorAttribute(set, "c", Rgb{1, 2, 3});
        EXPECT_EQ(color.r, c.r) << c.value;
        EXPECT_EQ(color.g, c.g) << c.value;
        EXPECT_EQ(color.b, c.b) << c.value;
    }
}

TEST(NamedAttributes, InsideAScopeColoursAreAHashAndHexadecimalDigits)
{
    const std::pair<const char*, bool> cases[] = {
        {"#FF8000", true}, {" #ff8000 ", true}, {"#80FF0000", true}, {"#GG0000", false},
        {"FF8000", false}, {"red", false},      {"#", false},        {"#FF8000;", false},
    };
    for (const auto& [value, whole] : cases)
    {
        CNamedAttributes set;
        set.SetValue("c", value);
        CToldNumbers observer;
        Rgb color{1, 2, 3};
        {
            const CWholeNumberScope scope(observer);
            color = GetColorAttribute(set, "c", color);
        }
        // The fallback's green is 2 and no valid row has that green, so any other value shows that
        // the colour was read. A refused value is reported exactly once.
        EXPECT_EQ(color.g != 2, whole) << value;
        EXPECT_EQ(observer.told.size(), whole ? 0u : 1u) << value;
    }
}

TEST(NamedAttributes, Paths)
{
    CNamedAttributes set;
    set.SetValue("rel", "img/knob.png");
    set.SetValue("abs", "/abs/k.png");
    set.SetValue("back", "img\\k.png");
    auto path = [&](const char* name, const char* base) {
        // The function returns an array the caller must delete, or null when the attribute is
        // missing.
        std::unique_ptr<char[]> text(GetPathAttribute(set, name, base));
        return text ? std::string(text.get()) : std::string("<null>");
    };
    // The base is joined with exactly one slash whether or not it ends in one. An absolute path
    // ignores the base, and backslashes become slashes.
    EXPECT_EQ(path("rel", "/skins/"), "/skins/img/knob.png");
    EXPECT_EQ(path("rel", "/skins"), "/skins/img/knob.png");
    EXPECT_EQ(path("abs", "/skins/"), "/abs/k.png");
    EXPECT_EQ(path("back", "/skins/"), "/skins/img/k.png");
    EXPECT_EQ(path("missing", "/skins/"), "<null>");
}

struct DelimitedReplaceCase
{
    const char* text;
    bool changed;
    const char* result;
};

TEST(NamedAttributes, ReplaceDelimitedNames)
{
    CNamedAttributes set;
    set.SetValue("A", "/a");
    set.SetValue("B", "b");
    // A delimiter that closes an unknown name can open the next one: in %Z%A% the name Z is
    // unknown, so its second % starts A and the result is %Z/a. After a replacement the closing
    // delimiter is used up, so %A%B% gives /aB%.
    const DelimitedReplaceCase cases[] = {
        {"%A%/x.xml", true, "/a/x.xml"},
        {"no delimiter", false, "no delimiter"},
        {"%Z%/x", false, "%Z%/x"},
        {"%Z%A%", true, "%Z/a"},
        {"%A%%B%", true, "/ab"},
        {"%A%B%", true, "/aB%"},
        {"x%A%y%B", true, "x/ay%B"},
        {"%%", false, "%%"},
        {"%A", false, "%A"},
    };
    for (const auto& c : cases)
    {
        CCharString text(c.text);
        EXPECT_EQ(ReplaceDelimitedNames(set, text, '%'), c.changed) << c.text;
        EXPECT_STREQ(text.GetString(), c.result) << c.text;
    }

    CNamedAttributes target;
    target.SetValue("file", "$A$/k.png");
    target.SetValue("plain", "plain");
    CNamedAttributes vars;
    vars.SetValue("A", "/skins");
    EXPECT_TRUE(ReplaceDelimitedNamesInValues(vars, target, '$'));
    EXPECT_STREQ(target.GetValue("file"), "/skins/k.png");
    EXPECT_STREQ(target.GetValue("plain"), "plain");
    // The first call left no delimiters in the values, so a second one changes nothing and reports
    // false.
    EXPECT_FALSE(ReplaceDelimitedNamesInValues(vars, target, '$'));
}

} // namespace
