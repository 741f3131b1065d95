/*
 * Checks the way from a parameter value to its text and back. The lowest layer validates a
 * printf-like format and writes one number into a fixed buffer; the converter builds on it, adding
 * rounding, unit prefixes, trimming of zeros and a content template, and the off-text variants
 * replace the text at a limit. Parsing is tested apart because it reads just the leading number
 * and does not undo a prefix. Converters hand out heap text that the caller must free, and they
 * notify listeners when a setting really changes. The last test repeats the main paths under a
 * locale with a decimal comma.
 */
#include "datamodel/ParamValueToText.h"
#include "datamodel/ValueFormat.h"

#include "Counter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <memory>
#include <string>
#include "support/TestValues.h"

using namespace Velto::DataModel::Objects;
using Velto::Tests::CCounter;

namespace
{

using TessellarTest::kNaN;
using TessellarTest::kInf;

// Takes ownership of the array the converter allocates, so that it is released with delete[] even
// if building the string throws. A converter that leaves the pointer null shows up as "<null>"
// instead of crashing the test.
std::string ValueTextOf(const IParamValueToText& converter, double value)
{
    char* text = nullptr;
    converter.ValueToText(value, text);
    const std::unique_ptr<char[]> owned(text);
    return text ? std::string(text) : std::string("<null>");
}

// ---------------------------------------------------------------------------------------------

struct SFormatCase
{
    const char* format;
    double value;
    // Compared byte for byte, so padding, sign and the case of the exponent all count.
    const char* expected;
};

class ValueFormatTest : public testing::TestWithParam<SFormatCase>
{
};

TEST_P(ValueFormatTest, WritesAsPrintfInTheCLocale)
{
    const SFormatCase& c = GetParam();
    char buffer[kValueFormatBufferSize];
    // An ASSERT, because with a refused format the text and length checks below would say nothing
    // useful.
    ASSERT_TRUE(IsValidValueFormat(c.format)) << c.format;
    const int length = FormatValue(c.format, c.value, buffer);
    EXPECT_EQ(std::string(buffer), c.expected) << c.format;
    // As with printf, the returned length leaves out the terminating zero.
    EXPECT_EQ(length, static_cast<int>(std::string(c.expected).size()));
}

// Rounding works on the stored binary value: 1.005 lies slightly below its decimal form and gives
// 1.00, while 2.5 is an exact tie and goes to the even 2. A small negative keeps its sign, so
// -0.001 shows as -0.00. The zero flag does not apply to infinity, which is padded with spaces to
// the width of 5.
INSTANTIATE_TEST_SUITE_P(
    Table, ValueFormatTest,
    testing::Values(SFormatCase{"%.2f", 1.005, "1.00"}, SFormatCase{"%.0f", 2.5, "2"},
                    SFormatCase{"%f", 1.5, "1.500000"}, SFormatCase{"%.1f dB", -6.0, "-6.0 dB"},
                    SFormatCase{"%+.1f", 2.0, "+2.0"}, SFormatCase{"%08.2f", -3.5, "-0003.50"},
                    SFormatCase{"%-6.1f|", 2.0, "2.0   |"}, SFormatCase{"% .0f", 3.0, " 3"},
                    SFormatCase{"%#.0f", 3.0, "3."}, SFormatCase{"%.2e", 1234.5, "1.23e+03"},
                    SFormatCase{"%#.0e", 3e5, "3.e+05"}, SFormatCase{"%.3G", 1e-10, "1E-10"},
                    SFormatCase{"%g", 0.0001, "0.0001"}, SFormatCase{"%.1f%%", 50.0, "50.0%"},
                    SFormatCase{"%.2lf", 0.5, "0.50"}, SFormatCase{"%.2f", -0.001, "-0.00"},
                    SFormatCase{"%.2f", kNaN, "nan"}, SFormatCase{"%.2F", -kInf, "-INF"},
                    SFormatCase{"%05.1f", kInf, "  inf"},
                    SFormatCase{"%.0f", 1e20, "100000000000000000000"}));

// A format is acceptable when it holds exactly one floating conversion with bounded width and
// precision. Conversions such as %s, %n or %* would make printf read or write arguments that were
// not passed.
TEST(ValueFormatTest, RefusesWhatIsNotOneBoundedFloatingConversion)
{
    // The four characters of the conversion push this past the limit, although the conversion
    // itself is fine.
    const std::string tooLong = "%.2f" + std::string(kMaxValueFormatLength, 'x');
    const char* const refused[] = {nullptr,     "",      "abc",  "%",      "%s",   "%n",           "%d",
                                   "%600f",     "%.41f", "%65f", "%*f",    "%.*f", "%Lf",          "%#g",
                                   "%.2f %.2f", "%.2f%", "%hf",  "%.2f%s", "% %f", tooLong.c_str()};
    for (const char* format : refused)
    {
        EXPECT_FALSE(IsValidValueFormat(format)) << (format ? format : "(null)");
        // Filled beforehand to prove that a refused format empties the buffer, so a caller that
        // overlooks the -1 does not show old text.
        char buffer[kValueFormatBufferSize] = "stale";
        EXPECT_EQ(FormatValue(format, 1.0, buffer), -1);
        EXPECT_STREQ(buffer, "");
    }
    // Flags may be combined, and both limits are inclusive: width 64 and precision 40 pass here,
    // while 65 and 41 are refused above.
    EXPECT_TRUE(IsValidValueFormat("%-+ #064.40f"));
}

TEST(ValueFormatTest, TheLargestOutputFitsTheBuffer)
{
    char buffer[kValueFormatBufferSize];
    // The prefix leaves room for the six characters of the conversion, so the format is nearly as
    // long as allowed. The lowest double needs a sign, 309 digits, a point and 40 decimals, 351
    // characters, and the x's come on top.
    const std::string format = std::string(kMaxValueFormatLength - 8, 'x') + "%+.40f";
    ASSERT_TRUE(IsValidValueFormat(format.c_str()));
    const int length = FormatValue(format.c_str(), -std::numeric_limits<double>::max(), buffer);
    EXPECT_GT(length, 400);
    // Strictly less, since the terminating zero needs a byte as well. Raising the length, width or
    // precision limit means checking the buffer size again.
    EXPECT_LT(length, static_cast<int>(kValueFormatBufferSize));
}

// ---------------------------------------------------------------------------------------------

struct STextCase
{
    const char* name;
    const char* format;
    bool suffix;
    const char* content;
    // With -1 the value is not rounded to significant digits.
    int digits;
    // Drops trailing zeros after the decimal point, but not so many that fewer than the asked
    // significant digits remain.
    bool drop;
    // The space follows the number even when no prefix is added, as 15 shows with "15.0 Hz".
    bool space;
    double value;
    const char* expected;
};

class ValueToTextTest : public testing::TestWithParam<STextCase>
{
};

TEST_P(ValueToTextTest, ExpandsTheContent)
{
    const STextCase& c = GetParam();
    CParamValueToText converter(c.format, c.suffix, c.content);
    converter.SetSignificantDigits(c.digits);
    converter.SetDropTrailingZeros(c.drop);
    converter.SetAddSpaceAfterValue(c.space);
    EXPECT_EQ(ValueTextOf(converter, c.value), c.expected) << c.name;
    // A clone shows the same.
    const std::unique_ptr<IParamValueToText> clone(converter.Clone());
    // Checking the clone with the same row covers the settings made after construction too, since
    // a setting lost in cloning would change the text in the rows that use it.
    EXPECT_EQ(ValueTextOf(*clone, c.value), c.expected) << c.name;
}

// Rounding comes before formatting and trimming after it: 1234.5 at 3 digits becomes 1230, prints
// as 1230.00 and trims to 1230. Value 1 with %.3f and 3 digits stops at 1.00. The prefix is picked
// from the unrounded value, so 999.999 stays without k and prints 1000.00. Small prefixes start at
// their own unit: 0.001 gives 1.00m, but 0.002 has none and 2e-6 is still milli. Negative values,
// zero and 1e15 are printed unscaled.
INSTANTIATE_TEST_SUITE_P(
    Table, ValueToTextTest,
    testing::Values(
        STextCase{"template", "%.1f", false, "Gain: {value} dB", -1, false, false, 3.14159, "Gain: 3.1 dB"},
        STextCase{"escaped brace", "%.1f", false, "{{value}", -1, false, false, 1, "{value}"},
        STextCase{"case matters", "%.1f", false, "{Value}", -1, false, false, 1, "{Value}"},
        STextCase{"unclosed brace", "%.1f", false, "50{%", -1, false, false, 1, "50{%"},
        STextCase{"no placeholder", "%.1f", false, "fixed", -1, false, false, 1, "fixed"},
        STextCase{"two values", "%.0f", false, "{value}/{value}", -1, false, false, 7, "7/7"},
        STextCase{"other placeholder", "%.0f", false, "{unit}{value}", -1, false, false, 7, "{unit}7"},
        STextCase{"empty content", "%.0f", false, "", -1, false, false, 7, ""},
        STextCase{"significant digits", "%.2f", false, "{value}", 3, false, false, 1234.5, "1230.00"},
        STextCase{"digits and drop", "%.2f", false, "{value}", 3, true, false, 1234.5, "1230"},
        STextCase{"integer zeros stay", "%.0f", false, "{value}", -1, true, false, 100, "100"},
        STextCase{"guard keeps digits", "%.3f", false, "{value}", 3, true, false, 1, "1.00"},
        STextCase{"drop one zero", "%.2f", false, "{value}", 3, true, false, 12.5, "12.5"},
        STextCase{"drop all decimals", "%.2f", false, "{value}", -1, true, false, 3, "3"},
        STextCase{"kilo", "%.2f", true, "{value}", -1, false, false, 1500, "1.50k"},
        STextCase{"kilo spaced", "%.2f", true, "{value}", -1, false, true, 1500, "1.50 k"},
        STextCase{"kilo trimmed", "%.2f", true, "{value}Hz", -1, true, true, 1500, "1.5 kHz"},
        STextCase{"space without prefix", "%.1f", true, "{value}Hz", -1, false, true, 15, "15.0 Hz"},
        STextCase{"small has no prefix", "%.2f", true, "{value}", -1, false, false, 0.002, "0.00"},
        STextCase{"milli", "%.2f", true, "{value}", -1, false, false, 0.0005, "0.50m"},
        STextCase{"milli at 1e-3", "%.2f", true, "{value}", -1, false, false, 0.001, "1.00m"},
        STextCase{"micro is UTF-8", "%.2f", true, "{value}", -1, false, false, 5e-7, "0.50\xC2\xB5"},
        STextCase{"micro at 1e-6", "%.2f", true, "{value}", -1, false, false, 1e-6, "1.00\xC2\xB5"},
        STextCase{"milli down to 1e-6", "%.4f", true, "{value}", -1, false, false, 2e-6, "0.0020m"},
        STextCase{"nano", "%.2f", true, "{value}", -1, false, false, 5e-10, "0.50n"},
        STextCase{"below nano", "%.0e", true, "{value}", -1, false, false, 5e-13, "5e-13"},
        STextCase{"mega", "%.2f", true, "{value}", -1, false, false, 2.5e6, "2.50M"},
        STextCase{"giga exact", "%.8f", true, "{value}", -1, false, false, 1e9, "1.00000000G"},
        STextCase{"tera", "%.2f", true, "{value}", -1, false, false, 1e12, "1.00T"},
        STextCase{"beyond tera", "%.0f", true, "{value}", -1, false, false, 1e15, "1000000000000000"},
        STextCase{"negative has no prefix", "%.2f", true, "{value}", -1, false, false, -1500, "-1500.00"},
        STextCase{"zero has no prefix", "%.2f", true, "{value}", -1, false, false, 0, "0.00"},
        STextCase{"prefix before rounding", "%.2f", true, "{value}", -1, false, false, 999.999, "1000.00"},
        STextCase{"NaN is printed", "%.2f", true, "{value}", -1, false, false, kNaN, "nan"}));

// Setters must notify only on a real change, or listeners would do needless work whenever a
// setting is written again.
TEST(ValueToTextTest, DefaultsAndSetters)
{
    CParamValueToText converter;
    EXPECT_STREQ(converter.GetValueFormat(), "%.2f");
    EXPECT_STREQ(converter.GetContent(), "{value}");
    EXPECT_FALSE(converter.GetValueSuffix());
    EXPECT_EQ(converter.GetSignificantDigits(), -1);

    CCounter changed;
    // The listener is the counter's command, so the count goes up by one for each notification.
    converter.GetEventProvider().AddListener(&changed.command);
    converter.SetContent("{value}");
    converter.SetValueSuffix(false);
    converter.SetSignificantDigits(-1);
    converter.SetDropTrailingZeros(false);
    converter.SetAddSpaceAfterValue(false);
    EXPECT_TRUE(converter.SetValueFormat("%.2f"));
    EXPECT_EQ(changed.count, 0) << "unchanged settings notify nothing";

    converter.SetContent(nullptr);
    // A null content is stored as an empty string, so the getter still returns readable text.
    EXPECT_STREQ(converter.GetContent(), "");
    converter.SetContent("");
    EXPECT_EQ(changed.count, 1) << "null and empty are the same content";
    converter.SetValueSuffix(true);
    converter.SetSignificantDigits(4);
    converter.SetDropTrailingZeros(true);
    converter.SetAddSpaceAfterValue(true);
    EXPECT_TRUE(converter.SetValueFormat("%.3f"));
    // One notification from the content and one from each of the five setters after it.
    EXPECT_EQ(changed.count, 6);

    // A copy has the settings but not the listeners.
    CParamValueToText copy(converter);
    EXPECT_STREQ(copy.GetValueFormat(), "%.3f");
    EXPECT_TRUE(copy.GetValueSuffix());
    EXPECT_EQ(copy.GetSignificantDigits(), 4);
    // Changing the copy must leave the count at 6; had the listener been copied along, it would be
    // 7.
    copy.SetContent("x");
    EXPECT_EQ(changed.count, 6);
    // The counter is declared after the converter and is therefore destroyed first. Detaching here
    // keeps the converter from holding a listener that no longer exists.
    converter.GetEventProvider().DetachListener(&changed.command);
}

// A refused format must leave the former one in place and stay silent, so the converter can go on
// printing with a format that passed validation.
TEST(ValueToTextTest, SkinFormatsAreValidatedBeforeUse)
{
    CParamValueToText converter("%.1f", false, "{value}");
    CCounter changed;
    converter.GetEventProvider().AddListener(&changed.command);
    for (const char* format : {"%s", "%n", "%600f", "%.2f%n", "%p"})
    {
        EXPECT_FALSE(converter.SetValueFormat(format)) << format;
        EXPECT_STREQ(converter.GetValueFormat(), "%.1f");
    }
    EXPECT_EQ(changed.count, 0);
    // The old format still works. 2.25 is an exact tie in binary and rounds to the even digit,
    // 2.2.
    EXPECT_EQ(ValueTextOf(converter, 2.25), "2.2");

    // A bad format given at construction falls back to the real default.
    CParamValueToText fallback("%s%s%s", false, "{value}");
    // A constructor has no former format to keep and no result to return, so it takes "%.2f", the
    // same one a default-constructed converter has.
    EXPECT_STREQ(fallback.GetValueFormat(), "%.2f");
    EXPECT_EQ(ValueTextOf(fallback, 1), "1.00");
    converter.GetEventProvider().DetachListener(&changed.command);
}

// ---------------------------------------------------------------------------------------------

struct SParseCase
{
    const char* text;
    int type;
    // Both the expected return value and the choice of what the output must hold afterwards.
    bool read;
    double expected;
};

class ParseParamValueTextTest : public testing::TestWithParam<SParseCase>
{
};

TEST_P(ParseParamValueTextTest, ReadsTheLeadingNumber)
{
    const SParseCase& c = GetParam();
    // A marker that no row expects. On failure it must still be there, because a caller may pass
    // in its current value and rely on keeping it.
    double value = -777.0;
    EXPECT_EQ(ParseParamValueText(c.text, value, c.type), c.read) << (c.text ? c.text : "(null)");
    EXPECT_EQ(value, c.read ? c.expected : -777.0) << (c.text ? c.text : "(null)");
}

// Type 1 stops at the decimal point, so 12.7 reads as 12 and is not rounded to 13. Types 0 and 3
// also take the words true, yes, no and false, in lower case only; "on" is not among them. Other
// codes read a real number, and text after the number is ignored.
INSTANTIATE_TEST_SUITE_P(Table, ParseParamValueTextTest,
                         testing::Values(SParseCase{"  -12.5abc", 2, true, -12.5},
                                         SParseCase{"abc", 2, false, 0}, SParseCase{"1.5 kHz", 2, true, 1.5},
                                         SParseCase{"+3", 2, true, 3}, SParseCase{"1e3", 2, true, 1000},
                                         SParseCase{"2.5", 7, true, 2.5}, SParseCase{"2.5", -4, true, 2.5},
                                         SParseCase{nullptr, 2, false, 0}, SParseCase{"", 2, false, 0},
                                         SParseCase{"12.7", 1, true, 12}, SParseCase{"x", 1, false, 0},
                                         SParseCase{"true", 1, false, 0}, SParseCase{"1", 0, true, 1},
                                         SParseCase{"true", 0, true, 1}, SParseCase{"yes", 3, true, 1},
                                         SParseCase{"no", 0, true, 0}, SParseCase{"false", 3, true, 0},
                                         SParseCase{"True", 0, false, 0}, SParseCase{"on", 0, false, 0},
                                         SParseCase{nullptr, 0, false, 0}));

// The prefix is not applied when reading: "1.50kHz" gives 1.5 and not 1500. Text written with a
// prefix therefore does not lead back to the value it came from.
TEST(ParseParamValueTextTest, TextToValueIgnoresUnitsAndPrefixes)
{
    const CParamValueToText converter("%.2f", true, "{value}Hz");
    double value = 0.0;
    EXPECT_TRUE(converter.TextToValue("1.50kHz", value));
    EXPECT_EQ(value, 1.5);
    value = 9.0;
    EXPECT_FALSE(converter.TextToValue("kHz", value));
    EXPECT_EQ(value, 9.0);
}

// Types 0, 1 and 3 print without decimals, so 1.5 becomes "2"; other codes, negative ones
// included, print two decimals.
TEST(FormatParamValueTextTest, FormatByType)
{
    const struct
    {
        int type;
        const char* expected;
    } cases[] = {{0, "2"}, {1, "2"}, {3, "2"}, {2, "1.50"}, {4, "1.50"}, {-1, "1.50"}};
    for (const auto& c : cases)
    {
        char* text = nullptr;
        FormatParamValueText(1.5, text, c.type);
        // The function allocates the text and the caller frees it with delete[].
        const std::unique_ptr<char[]> owned(text);
        EXPECT_STREQ(text, c.expected) << c.type;
    }
}

// ---------------------------------------------------------------------------------------------

TEST(OffTextTest, ThresholdAndCeiling)
{
    // The limit itself counts as off, and so does everything below it.
    const CParamValueToTextWithOffThreshold threshold(0.0, "%.1f", "Off");
    EXPECT_EQ(ValueTextOf(threshold, 0.0), "Off");
    EXPECT_EQ(ValueTextOf(threshold, -5.0), "Off");
    EXPECT_EQ(ValueTextOf(threshold, 0.1), "0.1");
    // NaN is not at or below the threshold, so it goes on to the number format.
    EXPECT_EQ(ValueTextOf(threshold, kNaN), "nan");
    double value = 3.0;
    // Reading the off text gives the limit, here 0.0, whichever lower value was shown as "Off".
    EXPECT_TRUE(threshold.TextToValue("Off", value));
    EXPECT_EQ(value, 0.0);
    EXPECT_TRUE(threshold.TextToValue("2.5", value));
    EXPECT_EQ(value, 2.5);
    // The comparison heeds case, and "off" does not start with a number either, so both ways of
    // reading fail.
    EXPECT_FALSE(threshold.TextToValue("off", value));

    const CParamValueToTextWithOffCeiling ceiling(100.0, "%.1f", "Max", false, "{value} %");
    EXPECT_EQ(ValueTextOf(ceiling, 100.0), "Max");
    // The reverse of the threshold variant: NaN shows the limit text here. Only a value that
    // compares less than the ceiling is printed as a number.
    EXPECT_EQ(ValueTextOf(ceiling, kNaN), "Max");
    EXPECT_EQ(ValueTextOf(ceiling, 99.9), "99.9 %");
    EXPECT_TRUE(ceiling.TextToValue("Max", value));
    EXPECT_EQ(value, 100.0);

    // Clones keep the off text and the limit.
    const std::unique_ptr<IParamValueToText> clone(threshold.Clone());
    // Checked with a value beyond the limit, so a clone that fell back to the plain converter
    // would print "-1.0" instead.
    EXPECT_EQ(ValueTextOf(*clone, -1.0), "Off");
    const std::unique_ptr<IParamValueToText> ceilingClone(ceiling.Clone());
    EXPECT_EQ(ValueTextOf(*ceilingClone, 150.0), "Max");
}

// Under a locale whose decimal separator is a comma, texts still use and read a point.
TEST(LocaleTest, NumbersIgnoreTheProcessLocale)
{
    // Copied into a string because later calls of setlocale may overwrite the text behind the
    // returned pointer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // The name of the locale differs between systems, so the second spelling is tried when the
    // first one fails. The test is skipped if neither is installed.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale(LC_ALL, "de_DE.utf8") == nullptr)
        GTEST_SKIP() << "no German locale installed";
    const CParamValueToText converter("%.2f", true, "{value}");
    const std::string shown = ValueTextOf(converter, 1500.0);
    double value = 0.0;
    const bool read = converter.TextToValue("2.75", value);
    char* text = nullptr;
    FormatParamValueText(0.5, text, 2);
    const std::string formatted = text;
    delete[] text;
    // The locale belongs to the whole process, so it is put back before anything is checked. The
    // results above are only collected, which keeps a failed expectation from leaving later tests
    // under the changed locale.
    std::setlocale(LC_ALL, previous.c_str());

    EXPECT_EQ(shown, "1.50k");
    EXPECT_TRUE(read);
    EXPECT_EQ(value, 2.75);
    EXPECT_EQ(formatted, "0.50");
}

} // namespace
