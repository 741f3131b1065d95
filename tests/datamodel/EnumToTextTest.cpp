/*
 * Checks the conversion between parameter values and text: item lists for enumerated parameters, a
 * template filled from a parameter's description, and a builder that installs an item list in a
 * description and follows its minimum. Values are shown through TextOf, which frees the buffer a
 * converter hands out. Much of the checking is about ownership: a connected builder lends its
 * converter to the description, and a builder that disconnects or is destroyed leaves the
 * description a copy of its own. Addresses and IsValueToTextOwned tell the two states apart.
 */
#include "datamodel/EnumToText.h"
#include "datamodel/ParamDataToText.h"
#include "datamodel/ParamTextEnumValueBuilderString.h"

#include "Counter.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

using namespace Velto::DataModel::Objects;
using Velto::Tests::CCounter;

namespace
{

// The converter hands out a new[] buffer through the reference, and owned frees it on return. The
// returned string is built before locals are destroyed, so it still reads a live buffer. The
// converter must set text, because a std::string cannot be built from null.
std::string TextOf(const IParamValueToText& converter, double value)
{
    char* text = nullptr;
    converter.ValueToText(value, text);
    const std::unique_ptr<char[]> owned(text);
    return text;
}

// One row of the table: items separated by semicolons, the value of the first item, the value to
// show and the text it must give.
struct SEnumCase
{
    const char* items;
    int first;
    double value;
    const char* expected;
};

class EnumToTextTest : public testing::TestWithParam<SEnumCase>
{
};

TEST_P(EnumToTextTest, ShowsItems)
{
    const SEnumCase& c = GetParam();
    const CEnumToText enumeration(c.items, c.first);
    EXPECT_EQ(TextOf(enumeration, c.value), c.expected) << c.items << " at " << c.value;
}

// Values round to the nearest integer, halves away from zero, before the first value is
// subtracted. With first value -1, -0.5 becomes -1 and shows "A", while -1.5 becomes -2 and is out
// of bounds. With first value 1, 2.5 becomes 3 and shows "C". Empty items count, so "a;" has two,
// but an empty list has none. NaN and 1e300 fit no int and must still end as out of bounds.
INSTANTIATE_TEST_SUITE_P(
    Table, EnumToTextTest,
    testing::Values(SEnumCase{"Off;On", 0, 0, "Off"}, SEnumCase{"Off;On", 0, 1, "On"},
                    SEnumCase{"Off;On", 0, 0.7, "On"}, SEnumCase{"Off;On", 0, 0.49, "Off"},
                    SEnumCase{"Off;On", 0, 2, "Out Of Bounds"}, SEnumCase{"Off;On", 0, -1, "Out Of Bounds"},
                    SEnumCase{"Off;On", 0, -0.5, "Out Of Bounds"}, SEnumCase{"A;B;C", 1, 1, "A"},
                    SEnumCase{"A;B;C", 1, 3, "C"}, SEnumCase{"A;B;C", 1, 2.5, "C"},
                    SEnumCase{"A;B;C", 1, 0, "Out Of Bounds"}, SEnumCase{"A;B;C", -1, -0.5, "A"},
                    SEnumCase{"A;B;C", -1, -1.5, "Out Of Bounds"}, SEnumCase{"a;b;;c", 0, 2, ""},
                    SEnumCase{"a;", 0, 1, ""}, SEnumCase{"", 0, 0, "Out Of Bounds"},
                    SEnumCase{"Off;On", 0, std::numeric_limits<double>::quiet_NaN(), "Out Of Bounds"},
                    SEnumCase{"Off;On", 0, 1e300, "Out Of Bounds"},
                    SEnumCase{"Off;On", 0, -1e300, "Out Of Bounds"}));

TEST(EnumToTextTest, ReadsItemsThenIntegers)
{
    CEnumToText enumeration("Off;On", 0);
    EXPECT_EQ(enumeration.GetItemCount(), 2);
    double value = -1.0;
    EXPECT_TRUE(enumeration.TextToValue("on", value));
    EXPECT_EQ(value, 1.0);
    // No item is called "7", so the text is read as an integer. Reading does not check it against
    // the two items.
    EXPECT_TRUE(enumeration.TextToValue("7", value));
    EXPECT_EQ(value, 7.0);

    enumeration.SetCaseSensitive(true);
    // Reset so that the failed read below can be seen to leave the variable alone.
    value = -1.0;
    EXPECT_FALSE(enumeration.TextToValue("on", value));
    EXPECT_EQ(value, -1.0);
    EXPECT_TRUE(enumeration.TextToValue("On", value));
    EXPECT_EQ(value, 1.0);

    const CEnumToText abc("A;B;C", 1);
    EXPECT_TRUE(abc.TextToValue("B", value));
    // B has index 1, and the first value 1 is added to it.
    EXPECT_EQ(value, 2.0);

    const CEnumToText empty("", 0);
    EXPECT_EQ(empty.GetItemCount(), 0);
    // Without items, integers can still be read; other text and null are refused.
    EXPECT_TRUE(empty.TextToValue("3", value));
    EXPECT_EQ(value, 3.0);
    EXPECT_FALSE(empty.TextToValue("Off", value));
    EXPECT_FALSE(empty.TextToValue(nullptr, value));

    // A clone keeps items, first value and case sensitivity.
    const std::unique_ptr<IParamValueToText> clone(enumeration.Clone());
    EXPECT_EQ(TextOf(*clone, 0), "Off");
    EXPECT_FALSE(clone->TextToValue("on", value));
}

// ---------------------------------------------------------------------------------------------

TEST(ParamDataToTextTest, PlaceholdersFromTheDescription)
{
    // The number format applies to the limits as well as to the value, so -60 appears as "-60.0".
    CParamDataToText converter("%.1f", false, "{value} {unit} ({min} to {max})");
    converter.SetParamInfo(CParamInfo(2, -60.0, 6.0, -12.0, "Gain", "dB", "output level"));
    EXPECT_EQ(TextOf(converter, 0.0), "0.0 dB (-60.0 to 6.0)");

    converter.SetContent("{name}: {default}, {comment} {other}");
    // A placeholder the converter does not know, here {other}, stays in the text as written.
    EXPECT_EQ(TextOf(converter, 0.0), "Gain: -12.0, output level {other}");

    // A clone has the settings but a default description until its owner sets one.
    const std::unique_ptr<IParamValueToText> clone(converter.Clone());
    // The default description has an empty name and comment and a default of 0, which leaves
    // nothing before the colon and two spaces before {other}.
    EXPECT_EQ(TextOf(*clone, 0.0), ": 0.0,  {other}");
}

TEST(ParamDataToTextTest, TextValueAndReadingGoThroughTheDescriptionsConverter)
{
    CParamInfo mode(1, 0.0, 1.0, 0.0, "Mode");
    mode.SetValueToText(new CEnumToText("Off;On", 0), true);
    CParamDataToText converter("%.1f", false, "{name}: {text_value}");
    CCounter changed;
    converter.GetEventProvider().AddListener(&changed.command);
    converter.SetParamInfo(mode);
    EXPECT_EQ(changed.count, 1);
    // The {text_value} placeholder asks the description's own converter, so 1.0 gives "On" and the
    // "%.1f" format is not used.
    EXPECT_EQ(TextOf(converter, 1.0), "Mode: On");

    double value = -1.0;
    // Reading takes the bare item, without the "Mode: " that the template puts in front when
    // showing.
    EXPECT_TRUE(converter.TextToValue("Off", value));
    EXPECT_EQ(value, 0.0);
    EXPECT_TRUE(converter.TextToValue("1", value));
    EXPECT_EQ(value, 1.0);
    EXPECT_FALSE(converter.TextToValue("Maybe", value));
    converter.GetEventProvider().DetachListener(&changed.command);
}

// ---------------------------------------------------------------------------------------------

TEST(EnumValueBuilderTest, ItemsFollowTheDescriptionsMin)
{
    CParamInfo description(1, 1.0, 3.0, 1.0);
    {
        // The inner scope ends the builder's life before the description is checked again.
        CParamTextEnumValueBuilderString builder(&description);
        builder.SetValue("Low;Mid;High");
        EXPECT_EQ(TextOf(description.GetValueToText(), 1.0), "Low");
        double value = 0.0;
        EXPECT_TRUE(description.GetValueToText().TextToValue("High", value));
        EXPECT_EQ(value, 3.0);

        // The builder takes its first value from the description's minimum. Low, Mid and High move
        // from 1, 2, 3 to 0, 1, 2.
        description.SetMin(0.0);
        EXPECT_EQ(builder.GetEnumeration().GetFirstValue(), 0);
        EXPECT_EQ(TextOf(description.GetValueToText(), 0.0), "Low");

        builder.SetCaseSensitive(true);
        EXPECT_FALSE(description.GetValueToText().TextToValue("high", value));
    }
    // The builder is gone; the description holds its own copy of the enumeration.
    EXPECT_TRUE(description.IsValueToTextOwned());
    // High at 2 shows that the copy was taken after the minimum moved; with the earlier first
    // value, 2 would be Mid.
    EXPECT_EQ(TextOf(description.GetValueToText(), 2.0), "High");
}

TEST(EnumValueBuilderTest, EmptyListReinstallsTheFallback)
{
    CParamInfo description(1, 0.0, 2.0, 0.0);
    // The pointer is kept so that the tests below can tell the fallback itself from a copy of it.
    auto* fallback = new CParamValueToText("%.0f", false, "#{value}");
    CParamTextEnumValueBuilderString builder(&description, fallback);
    EXPECT_EQ(&description.GetValueToText(), fallback);
    // While the builder is connected, the description only refers to the fallback.
    EXPECT_FALSE(description.IsValueToTextOwned());

    builder.SetValue("A;B");
    EXPECT_EQ(TextOf(description.GetValueToText(), 1.0), "B");
    builder.SetValue("");
    EXPECT_EQ(&description.GetValueToText(), fallback);
    EXPECT_EQ(TextOf(description.GetValueToText(), 1.0), "#1");

    // Without a fallback the empty enumeration shows every value out of bounds.
    CParamInfo other(1, 0.0, 2.0, 0.0);
    CParamTextEnumValueBuilderString bare(&other);
    bare.SetValue("X");
    bare.SetValue("");
    EXPECT_EQ(TextOf(other.GetValueToText(), 0.0), "Out Of Bounds");
    bare.Disconnect();
    builder.Disconnect();
    EXPECT_NE(&description.GetValueToText(), fallback) << "disconnecting leaves an owned copy";
    EXPECT_EQ(TextOf(description.GetValueToText(), 1.0), "#1");
}

TEST(EnumValueBuilderTest, DisconnectStopsFollowing)
{
    CParamInfo description(1, 0.0, 2.0, 0.0);
    CParamTextEnumValueBuilderString builder(&description);
    CCounter changed;
    builder.GetValueChangedEvent().AddListener(&changed.command);
    builder.SetValue("a;b");
    EXPECT_EQ(changed.count, 1);
    // The description is left with a copy of "a;b" starting at 0. Neither the new minimum nor
    // "c;d" reaches that copy, so 5.0 lies outside its values 0 and 1.
    builder.Disconnect();
    description.SetMin(5.0);
    EXPECT_EQ(builder.GetEnumeration().GetFirstValue(), 0);
    builder.SetValue("c;d");
    EXPECT_STREQ(builder.GetValue(), "c;d");
    EXPECT_EQ(TextOf(description.GetValueToText(), 5.0), "Out Of Bounds") << "the copy taken at Disconnect";
    builder.Disconnect(); // twice is harmless
    builder.GetValueChangedEvent().DetachListener(&changed.command);
}

} // namespace
