/*
 * Checks how a layout description in an item's text is turned into linked tokens, and which texts
 * are refused. LayoutText wraps a text in item bytes and points a LayoutReader at them; after Read
 * succeeds, the tests walk from reader.current along next and into lists with List(). Functions
 * such as getString are replaced during the read by text from the open resource file, so those
 * tests need their resources open first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ViewTestSupport.h"
#include "protools/library/views/LayoutReader.h"

using CarbonStandIn::MakeStringList;
using CarbonStandIn::MakeVersion;
using CarbonStandIn::TestResource;

namespace
{

// reader.item points into the buffer of item, so the bytes must stay in place while the reader is
// in use. After a successful Read, current is the '!' marker, its next the view class and the one
// after that the outer list. For "!Background (('bk01' 5))" FirstArgument enters that list and its
// first inner list and gives 'bk01', whose next is 5.
struct LayoutText
{
    std::vector<std::uint8_t> item;
    LayoutReader reader;

    explicit LayoutText(const std::string& text) : item(ViewTest::Item(8, {0, 0, 10, 10}, text))
    {
        reader.item = item.data();
    }
    bool Read() { return ReadLayoutDescription(reader); }
    // The first element of the first argument list.
    const LayoutToken* FirstArgument() const { return reader.current->next->next->List()->List(); }
};

struct ShapeCase
{
    const char* text;
    bool described;
};

class LayoutShapeTest : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P(LayoutShapeTest, OnlyAMarkerAClassAndListsOfListsDescribeAView)
{
    LayoutText layout(GetParam().text);
    EXPECT_EQ(layout.Read(), GetParam().described) << GetParam().text;
}

// The arguments must be a list of lists, so one bare list or an empty one is refused. Round and
// square brackets are both accepted but must close as they opened, and a comma between lists is
// allowed. A quoted code has four characters or a single one, so 'ab' fails. One stray word after
// the description is tolerated; a word and a number are not.
INSTANTIATE_TEST_SUITE_P(
    Texts, LayoutShapeTest,
    ::testing::Values(
        ShapeCase{"!Background (('bkgd'))", true}, ShapeCase{"!Background ('bkgd')", false},
        ShapeCase{"!Background ()", false}, ShapeCase{"Background (('bkgd'))", false},
        ShapeCase{"!Slider (('sl01' plate), ('gain'))", true},
        ShapeCase{"!Slider [['sl01' plate] ['gain']]", true}, ShapeCase{"!Background (('bk01')]", false},
        ShapeCase{"!Background (('bk01')) extra", true}, ShapeCase{"!Background (('bk01')) extra 1", false},
        ShapeCase{"!Background (('bk01' \"a\\\"b\"))", false},
        ShapeCase{"!Background (('bk01' 'ab'))", false}, ShapeCase{"!Background (('bk01' 1.2.3))", false},
        ShapeCase{"!Background (('bk01' \"open", false}, ShapeCase{"!Unknown (('bk01'))", false},
        ShapeCase{"Plain text of a static item", false}, ShapeCase{"", false},
        ShapeCase{"!Background (('bk01' getList (1 2)))", false}));

struct NumberCase
{
    const char* text;
    SInt16 kind;
    double value;
};

class LayoutNumberTest : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P(LayoutNumberTest, NumbersReadAsIntegersOrReals)
{
    LayoutText layout(std::string("!Background (('bk01' ") + GetParam().text + "))");
    ASSERT_TRUE(layout.Read());
    const LayoutToken* token = layout.FirstArgument()->next;
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->kind, GetParam().kind);
    if (token->kind == kLayoutInteger)
    {
        EXPECT_EQ(token->Integer(), static_cast<std::int32_t>(GetParam().value));
    }
    else
    {
        EXPECT_FLOAT_EQ(token->Real(), static_cast<float>(GetParam().value));
    }
}

// The sign may stand apart from its digits, and a real may start with its point. Hexadecimal
// digits fill 32 bits that are read as signed, so 0xFFFFFFFF is -1; a bare "0x" counts as 0.
INSTANTIATE_TEST_SUITE_P(
    Numbers, LayoutNumberTest,
    ::testing::Values(NumberCase{"-0x10", kLayoutInteger, -16}, NumberCase{"- 5", kLayoutInteger, -5},
                      NumberCase{".5", kLayoutReal, 0.5}, NumberCase{"-2.5", kLayoutReal, -2.5},
                      NumberCase{"0xFFFFFFFF", kLayoutInteger, -1}, NumberCase{"0x", kLayoutInteger, 0},
                      NumberCase{"12", kLayoutInteger, 12}));

TEST(LayoutTokenTest, QuotedTextsGiveStringsCharactersAndCodes)
{
    LayoutText layout("!Background (('Knob' \"a\\tb\" '' 'x' \"it's\" '\"'))");
    ASSERT_TRUE(layout.Read());
    const LayoutToken* t = layout.FirstArgument();
    EXPECT_EQ(t->kind, kLayoutFourCharCode);
    EXPECT_EQ(t->FourCharCode(), FourCC("Knob"));
    t = t->next;
    ASSERT_EQ(t->kind, kLayoutString);
    // Strings are Pascal strings: byte 0 is the length and the text starts at byte 1. The escape
    // in the source text has become one tab, so the length is 3.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t->String() + 1), t->String()[0]), "a\tb");
    t = t->next;
    EXPECT_EQ(t->kind, kLayoutCharacter);
    EXPECT_EQ(t->value, 0);
    t = t->next;
    EXPECT_EQ(t->kind, kLayoutCharacter);
    EXPECT_EQ(t->value, 'x');
    t = t->next;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t->String() + 1), t->String()[0]), "it's");
    t = t->next;
    EXPECT_EQ(t->kind, kLayoutCharacter);
    EXPECT_EQ(t->value, '"');
}

TEST(LayoutTokenTest, KeywordsAndViewClassesComeFromTheTable)
{
    LayoutToken token{};
    ASSERT_TRUE(LookupLayoutKeyword(std::string("inversePlate"), token));
    EXPECT_EQ(token.kind, kLayoutKeyword);
    EXPECT_EQ(token.value, 12);
    ASSERT_TRUE(LookupLayoutKeyword(std::string("shortVersion"), token));
    EXPECT_EQ(token.kind, kLayoutFunction);
    ASSERT_TRUE(LookupLayoutKeyword(std::string("Slider"), token));
    EXPECT_EQ(token.kind, kLayoutViewClass);
    EXPECT_FALSE(LookupLayoutKeyword(std::string("plates"), token));
    EXPECT_FALSE(LookupLayoutKeyword(std::string("Plate"), token)); // names are case-sensitive
}

class LayoutFunctionTest : public ::testing::Test
{
protected:
    ViewTest::ResourceFile m_resources{
        {TestResource{FourCC("STR#"), 128, MakeStringList({"first", "Gain \\t dB", std::string(260, 'x')})},
         TestResource{FourCC("vers"), 1, MakeVersion(1, 0x20, 0x80, 0, 0, "1.2", "1.2, Tessellar")}}};
};

TEST_F(LayoutFunctionTest, GetStringIsReplacedByTheResourceTextAndItsListRemoved)
{
    ASSERT_TRUE(m_resources.IsOpen());
    LayoutText layout("!StaticText (('txt1') (getString (128 2) center))");
    ASSERT_TRUE(layout.Read());
    // Two steps reach the outer list, List() gives ('txt1'), its next is the second argument list,
    // and the last List() enters that one at the function's result.
    const LayoutToken* second = layout.reader.current->next->next->List()->next->List();
    ASSERT_EQ(second->kind, kLayoutString);
    // The result is read as a quoted string: its escapes count.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second->String() + 1), second->String()[0]),
              "Gain \t dB");
    // The keyword follows the text directly: the (128 2) that held the function's arguments is no
    // longer in the chain.
    ASSERT_NE(second->next, nullptr);
    EXPECT_TRUE(second->next->IsKeyword(kLayoutKeywordCenter));
}

TEST_F(LayoutFunctionTest, VersionsComeFromVersOne)
{
    LayoutText layout("!StaticText (('txt1') (shortVersion longVersion))");
    ASSERT_TRUE(layout.Read());
    const LayoutToken* t = layout.reader.current->next->next->List()->next->List();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t->String() + 1), t->String()[0]), "1.2");
    t = t->next;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t->String() + 1), t->String()[0]), "1.2, Tessellar");
}

TEST_F(LayoutFunctionTest, BadFunctionUseIsNoDescription)
{
    // In turn: no index, no argument list at all, a character where the ID belongs, and the index
    // of the 260-character string.
    for (const char* text :
         {"!StaticText (('txt1') (getString (128)))", "!StaticText (('txt1') (getString))",
          "!StaticText (('txt1') (getString ('a' 1)))",
          "!StaticText (('txt1') (getString (128 3)))"}) // 255 characters: too long a result
    {
        LayoutText layout(text);
        EXPECT_FALSE(layout.Read()) << text;
    }
}

TEST(LayoutArenaTest, ResultsBeyondTheArenaMakeNoDescription)
{
    std::string text = "!Background((";
    for (int i = 0; i < 16; ++i)
    {
        text += "getString(1 1)";
    }
    text += "))";
    // An item's text has a one-byte length, so the description must fit in 255. This one has 13 +
    // 16 * 14 + 2 = 239 characters.
    ASSERT_LE(text.size(), 255u);
    {
        ViewTest::ResourceFile small{{TestResource{FourCC("STR#"), 1, MakeStringList({"short"})}}};
        LayoutText layout(text);
        EXPECT_TRUE(layout.Read());
    }
    {
        // Sixteen results of 253 characters do not fit in the reader's 4096 bytes.
        ViewTest::ResourceFile big{
            {TestResource{FourCC("STR#"), 1, MakeStringList({std::string(253, 'y')})}}};
        // The same text as before, so just the length of the results differs. Their characters
        // alone take 16 * 253 = 4048 bytes, which leaves 48 for whatever else is kept there.
        LayoutText layout(text);
        EXPECT_FALSE(layout.Read());
    }
}

} // namespace
