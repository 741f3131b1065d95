/*
 * Tests how plug-in controls turn values into text and typed text into values, and which
 * characters they accept, for stepped, on/off and continuous controls. Controls work on 32-bit
 * control values, so most checks convert their numbers with LongToControlValue or
 * RealToControlValue first. Three helpers wrap the calls: two hand over a buffer of exactly the
 * promised room, and one turns a thrown error into its code.
 */
#include <gtest/gtest.h>

#include <string>

#include "protools/library/ProcessTestSupport.h"
#include "protools/library/process/PluginControl.h"
#include "protools/library/util/ControlValues.h"
#include "protools/library/util/DAEError.h"

namespace
{

std::string ControlValueText(CPluginControl& control, SInt32 maxLength, SInt32 value)
{
    // One byte more than maxLength is for the terminator, and a negative maxLength still gets that
    // one byte. The 0xAA filling contains no zero, so the search below finds only a terminator the
    // control wrote; it does not look at the one std::string keeps past its end.
    std::string out(static_cast<std::size_t>(std::max(maxLength, 0)) + 1, '\xAA');
    control.GetValueString(out.data(), maxLength, value);
    // The text and its terminator stay within the maxLength + 1 bytes given.
    EXPECT_NE(out.find('\0'), std::string::npos);
    return std::string(out.c_str());
}

std::string ControlName(CPluginControl& control, SInt32 maxLength)
{
    std::string out(static_cast<std::size_t>(maxLength) + 1, '\xAA');
    control.GetName(out.data(), maxLength, FourChars("PcTL"));
    return std::string(out.c_str());
}

SInt32 ControlParseCode(CPluginControl& control, const char* text)
{
    try
    {
        control.TextToValue(text);
    }
    catch (const CDAEError& error)
    {
        return error.GetCode();
    }
    return 0;
}

TEST(PluginControlTest, DiscreteValuesTextsAndParsing)
{
    CPluginControl_Discrete control(FourChars("Disc"), "Steps\nStp", 0, 10, 3, 1);
    // Both ends count: 0 to 10 makes 11 steps.
    EXPECT_EQ(control.GetNumSteps(), 11);
    EXPECT_EQ(control.GetValue(), LongToControlValue(3, 0, 10));
    EXPECT_EQ(control.GetDefaultValue(), LongToControlValue(3, 0, 10));
    EXPECT_EQ(control.GetFlag(), 1);
    EXPECT_EQ(control.GetOrientation(), 0);

    // Parsing takes the leading number, after blanks and a sign, and holds it to the range: "
    // +4x" is 4, "-3" is 0, "99" is 10, and so is a number too long for 64 bits. Text without a
    // number gives 0.
    const struct
    {
        const char* text;
        SInt32 n;
    } parses[] = {{"7", 7}, {"abc", 0}, {"99", 10}, {"  +4x", 4}, {"-3", 0}, {"99999999999999999999", 10},
                  {"", 0}};
    for (const auto& p : parses)
    {
        EXPECT_EQ(control.TextToValue(p.text), LongToControlValue(p.n, 0, 10)) << p.text;
    }

    CPluginControl_Discrete wide(FourChars("Wide"), "Wide", 0, 1000, 0, 0);
    // A number that does not fit becomes "*" and is not cut, since "10" for 100 would read as
    // another value.
    const struct
    {
        SInt32 n;
        SInt32 maxLength;
        const char* text;
    } texts[] = {{100, 2, "*"}, {100, 3, "100"}, {7, 1, "7"}, {100, 0, ""}};
    for (const auto& t : texts)
    {
        EXPECT_EQ(ControlValueText(wide, t.maxLength, LongToControlValue(t.n, 0, 1000)), t.text)
            << t.n << " " << t.maxLength;
    }

    control.SetDefaultValue(LongToControlValue(8, 0, 10));
    EXPECT_EQ(control.GetDefaultValue(), LongToControlValue(8, 0, 10));

    // The name holds alternatives separated by a newline. A room of 31 takes "Steps", a room of 4
    // only "Stp", and at 2 neither fits, so a cut name comes back.
    EXPECT_EQ(ControlName(control, 31), "Steps");
    EXPECT_EQ(ControlName(control, 4), "Stp");
    EXPECT_EQ(ControlName(control, 2), "St");

    // 0x08, 0x1C and 0x1D are the Mac character codes for backspace, left arrow and right arrow;
    // typed text could not be edited if they were refused.
    for (char c : std::string("0123456789.-+:|\x08\x1C\x1D"))
    {
        EXPECT_TRUE(control.IsValidCharacter(c)) << int(c);
    }
    for (char c : std::string("aO, "))
    {
        EXPECT_FALSE(control.IsValidCharacter(c)) << c;
    }
}

TEST(PluginControlTest, OnOffTexts)
{
    CPluginControl_OnOff bypass(FourChars("bypa"), "Bypass\nByp", 0, 1, nullptr, nullptr);
    const SInt32 on = LongToControlValue(1, 0, 1);
    const SInt32 off = LongToControlValue(0, 0, 1);
    EXPECT_EQ(bypass.GetNumSteps(), 2);
    EXPECT_EQ(bypass.GetValue(), off);

    // A room of one character switches to the digits 1 and 0; the wider rooms here take the words,
    // cut if needed, as "Of" for 2.
    const struct
    {
        SInt32 value;
        SInt32 maxLength;
        const char* text;
    } texts[] = {{on, 1, "1"}, {off, 1, "0"}, {on, 31, "On"}, {off, 31, "Off"}, {off, 2, "Of"}, {on, 0, ""}};
    for (const auto& t : texts)
    {
        EXPECT_EQ(ControlValueText(bypass, t.maxLength, t.value), t.text) << t.maxLength;
    }

    // The whole on text counts as on, in either case. The other texts here are off, including "on
    // " with its blank and the digit "1".
    const struct
    {
        const char* text;
        SInt32 value;
    } parses[] = {{"ON", on}, {"on", on}, {"Off", off}, {"on ", off}, {"", off}, {"1", off}};
    for (const auto& p : parses)
    {
        EXPECT_EQ(bypass.TextToValue(p.text), p.value) << p.text;
    }

    for (char c : std::string("noO5"))
    {
        EXPECT_TRUE(bypass.IsValidCharacter(c)) << c;
    }
    EXPECT_FALSE(bypass.IsValidCharacter('f'));

    // Only one text given: both defaults.
    CPluginControl_OnOff half(FourChars("half"), "Half", 1, 0, "Yes", nullptr);
    EXPECT_EQ(ControlValueText(half, 31, on), "On");
    EXPECT_EQ(half.GetValue(), on);
}

TEST(PluginControlTest, OnOffTextsLongerThanTheirRoomAreCut)
{
    // 400 characters exceed what the control keeps, and the room of 500 exceeds both texts, so the
    // cut seen below is the control's own: 254 characters for the on text, 255 for the off text.
    const std::string longOn(400, 'N');
    const std::string longOff(400, 'F');
    CPluginControl_OnOff control(FourChars("long"), "Long", 0, 0, longOn.c_str(), longOff.c_str());
    EXPECT_EQ(ControlValueText(control, 500, LongToControlValue(1, 0, 1)), std::string(254, 'N'));
    EXPECT_EQ(ControlValueText(control, 500, LongToControlValue(0, 0, 1)), std::string(255, 'F'));
    // The cut text is the on text now.
    EXPECT_EQ(control.TextToValue(std::string(254, 'n').c_str()), LongToControlValue(1, 0, 1));
}

// Ordered by rising factor. Controls get pointers to the first and the last record, the last one
// included, unlike the end pointer of a standard range.
const SUnitPrefix kHertzPrefixes[] = {{"", 1.0}, {"k", 1000.0}, {"M", 1000000.0}};

TEST(PluginControlTest, ContinuousValueTexts)
{
    // CMilliControl stores thousandths, so 123456 is kept as 123456000, which still fits 32 bits.
    // As the room shrinks, the text loses the blank, then the unit, then decimals: "1.6 kHz" needs
    // 7 characters, "1.6kHz" 6, "1.6k" 4, and in 3 the number is rounded to "2k". If even the
    // whole number does not fit, "*" takes its place, and the unit follows where there is room.
    const struct
    {
        double value;
        SInt32 precision;
        const char* unit;
        bool prefixes;
        SInt32 maxLength;
        const char* text;
    } cases[] = {
        {-0.04, 1, "", false, 10, "0.0"}, // a small negative value is no "-0.0"
        {-0.2, 1, "", false, 10, "-0.2"},        {1600, 1, "Hz", true, 20, "1.6 kHz"},
        {1600, 1, "Hz", true, 6, "1.6kHz"},                                        // no room for the blank
        {1600, 1, "Hz", true, 4, "1.6k"},                                          // nor for the unit
        {1600, 1, "Hz", true, 3, "2k"},                                            // fewer decimals
        {-2500, 2, "Hz", true, 20, "-2.50 kHz"}, {0, 1, "Hz", true, 20, "0.0 Hz"}, // zero takes no prefix
        {500, 0, "Hz", true, 20, "500 Hz"},  // below the second factor: the first record
        {123456, 1, "Hz", false, 4, "* Hz"}, // does not fit even without decimals
        {123456, 1, "Hz", false, 3, "*Hz"},      {123456, 1, "Hz", false, 1, "*"},
        {123456, 1, "", false, 2, "* "},  // the blank comes even without a unit
        {1.75, 2, "dB", false, 3, "1.8"}, // decimals dropped until the number fits
    };
    for (const auto& c : cases)
    {
        CMilliControl control(FourChars("Cont"), "Cont", -1e9, 1e9, 0.0, 0,
                              c.prefixes ? &kHertzPrefixes[0] : nullptr,
                              c.prefixes ? &kHertzPrefixes[2] : nullptr);
        control.SetPrecision(c.precision);
        control.SetUnit(c.unit);
        EXPECT_EQ(ControlValueText(control, c.maxLength, control.RealToControlValue(c.value)), c.text)
            << c.value << " in " << c.maxLength;
    }
}

TEST(PluginControlTest, ContinuousTypedValues)
{
    CMilliControl control(FourChars("Freq"), "Frequency\nFreq", 20.0, 20000.0, 440.0, 1, &kHertzPrefixes[0],
                          &kHertzPrefixes[2]);
    control.SetUnit("Hz");
    EXPECT_EQ(control.GetDefaultValue(), 440000);
    EXPECT_EQ(control.GetOrientation(), 1);

    // -7401 is the code thrown for text that is no number with an optional prefix and unit: G is
    // not among the prefixes, "1 k Hz" has a blank between prefix and unit, and "k" has no number.
    const struct
    {
        const char* text;
        SInt32 code;
        double value;
    } cases[] = {
        {"1.5 kHz", 0, 1500}, {"1.5kHz", 0, 1500},  {"250", 0, 250},  {"  2 k", 0, 2000},
        {"2Hz", 0, 2},        {"-3", 0, -3},        {"1e3", 0, 1000}, {"2 GHz", -7401, 0},
        {"abc", -7401, 0},    {"1 k Hz", -7401, 0}, {"", -7401, 0},   {"k", -7401, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ControlParseCode(control, c.text), c.code) << c.text;
        // Parsing a refused text again would throw out of the test.
        if (c.code == 0)
        {
            EXPECT_EQ(control.TextToValue(c.text), control.RealToControlValue(c.value)) << c.text;
        }
    }

    // The letters of the prefixes and of the unit pass along with digits, signs and editing keys,
    // so the answer depends on SetUnit above.
    for (char c : std::string("0123456789.-+kMHz\x08\x1C\x1D"))
    {
        EXPECT_TRUE(control.IsValidCharacter(c)) << int(c);
    }
    for (char c : std::string("xG ,"))
    {
        EXPECT_FALSE(control.IsValidCharacter(c)) << c;
    }

    control.SetDefaultValue(12000);
    EXPECT_EQ(control.GetDefaultValue(), 12000);
    // Raw thousandths: 5000 is 5.0, which SetValue keeps although the range starts at 20.
    control.SetValue(5000);
    EXPECT_DOUBLE_EQ(control.GetRealValue(), 5.0);
}

} // namespace
