/*
 * Turns control values into text and typed text back into control values for three kinds of
 * parameter: a real range with unit prefixes, a whole-number range and an on/off pair. The
 * continuous kind leaves the mapping between real and control values to its derived class, while
 * the discrete kind maps through its low and high ends, and on/off is a discrete control with the
 * range 0 to 1. Output goes through fixed-length copies, and a number too long for its room
 * becomes a star.
 */
#include "protools/library/process/PluginControl.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "protools/library/util/ControlValues.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/util/PascalStrings.h"

namespace
{

// Copies at most maxLength characters and terminates (out holds maxLength + 1 bytes).
void CopyCut(char* out, SInt32 maxLength, std::string_view text)
{
    // A negative length counts as 0, so that only the terminator is written.
    const std::size_t limit = maxLength < 0 ? 0 : static_cast<std::size_t>(maxLength);
    const std::size_t count = std::min(limit, text.size());
    std::memcpy(out, text.data(), count);
    out[count] = 0;
}

// Fixed notation with `decimals` digits after the point, independent of the locale.
std::string Fixed(double value, SInt32 decimals)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                      std::max<SInt32>(decimals, 0));
    // to_chars writes no terminator, so the string ends at result.ptr. The largest double has 309
    // digits before the point; a precision that then overruns the 400 characters gives the star.
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("*");
}

bool IsBlank(char c)
{
    // isspace is undefined for negative arguments, which a plain char above 127 can be; hence the
    // cast.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Leading blanks, an optional sign and decimal digits, saturated to the 32-bit range; 0 without
// digits.
SInt32 LeadingInteger(const char* text)
{
    if (text == nullptr)
    {
        return 0;
    }
    while (IsBlank(*text))
    {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-')
    {
        negative = *text == '-';
        ++text;
    }
    std::int64_t n = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        // Capping at 2 to the power 32 keeps a long run of digits from overflowing 64 bits, yet
        // stays outside the 32-bit range, so the clamp below still sees an excess: "-9999999999"
        // ends as -2147483648.
        n = std::min<std::int64_t>(n * 10 + (*text - '0'), std::int64_t(1) << 32);
    }
    n = negative ? -n : n;
    return static_cast<SInt32>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

} // namespace

CPluginControl::~CPluginControl() = default;

// Ignores the new default unless a derived kind overrides this.
void CPluginControl::SetDefaultValue(SInt32) {}

// --- Continuous ---------------------------------------------------------------------------------

CPluginControl_Continuous::CPluginControl_Continuous(OSType id, const char* name, double rangeLow,
                                                     double rangeHigh, double defaultValue, UInt8 flag,
                                                     const SUnitPrefix* firstPrefix,
                                                     const SUnitPrefix* lastPrefix)
    : m_id(id), m_name(name == nullptr ? "" : name), m_rangeLow(rangeLow), m_rangeHigh(rangeHigh),
      m_default(defaultValue), m_flag(flag)
{
    // The table is copied, so it need not outlive the constructor. The control value is not set
    // from the default here, because the mapping is a pure virtual of the derived class and cannot
    // be called yet; it stays at the lowest value until SetValue.
    if (firstPrefix != nullptr && lastPrefix != nullptr && lastPrefix >= firstPrefix)
    {
        for (const SUnitPrefix* p = firstPrefix; p <= lastPrefix; ++p)
        {
            m_prefixes.push_back({p->text == nullptr ? "" : p->text, p->factor});
        }
    }
}

SInt32 CPluginControl_Continuous::GetDefaultValue()
{
    // The default is kept as a real number and mapped on each call, so it follows a change of the
    // mapping.
    return RealToControlValue(m_default);
}

void CPluginControl_Continuous::SetDefaultValue(SInt32 value)
{
    m_default = ControlValueToReal(value);
}

void CPluginControl_Continuous::GetName(char* out, SInt32 maxLength, OSType)
{
    ChooseNameVariant(out, m_name.c_str(), maxLength);
}

void CPluginControl_Continuous::GetValueString(char* out, SInt32 maxLength, SInt32 value)
{
    double x = ControlValueToReal(value);
    SInt32 precision = m_precision;
    const std::size_t limit = maxLength < 0 ? 0 : static_cast<std::size_t>(maxLength);

    std::string prefix;
    double divisor = 1.0;
    if (x != 0.0 && !m_prefixes.empty())
    {
        prefix = m_prefixes.front().text;
        divisor = m_prefixes.front().factor;
        // Picks the last record whose factor is below the magnitude, which needs ascending
        // factors. With "" at 1 and "k" at 1000, 1500 is shown as 1.5 k, but exactly 1000 stays
        // 1000.0. A magnitude below all factors uses the first record.
        for (const SPrefix& record : m_prefixes)
        {
            if (record.factor >= std::fabs(x))
            {
                break;
            }
            prefix = record.text;
            divisor = record.factor;
        }
    }
    // A small negative value would read "-0.0".
    if (x < 0.0 && x > -std::pow(10.0, -precision))
    {
        x = 0.0;
    }
    std::string number = Fixed(x / divisor, precision);
    // Decimals go first, one at a time and rounded anew, until number and prefix fit: without a
    // prefix, 1234.56 in four characters goes from 1234.56 over 1234.6 to 1235. The unit is not
    // counted, since it may be dropped below.
    while (number.size() + prefix.size() > limit && precision > 0)
    {
        --precision;
        number = Fixed(x / divisor, precision);
    }

    const auto fits = [limit](const std::string& text) { return text.size() <= limit; };
    std::string text;
    // The fullest form that fits wins. For 1.5, "k" and "Hz", seven characters give "1.5 kHz", six
    // "1.5kHz", four or five "1.5k"; with three the loop above has already rounded to "2k". The
    // prefix outlasts the unit because the number is wrong without it.
    if (!m_unit.empty() && fits(number + " " + prefix + m_unit))
    {
        text = number + " " + prefix + m_unit;
    }
    else if (fits(number + prefix + m_unit))
    {
        text = number + prefix + m_unit;
    }
    else if (fits(number + prefix))
    {
        text = number + prefix;
    }
    else if (fits("* " + prefix + m_unit))
    {
        text = "* " + prefix + m_unit;
    }
    else if (fits("*" + prefix + m_unit))
    {
        text = "*" + prefix + m_unit;
    }
    else if (fits("*" + prefix))
    {
        text = "*" + prefix;
    }
    else
    {
        text = "*";
    }
    CopyCut(out, maxLength, text);
}

SInt32 CPluginControl_Continuous::TextToValue(const char* text)
{
    if (text == nullptr)
    {
        throw CDAEError(kDAEErrUnexpected);
    }
    const char* p = text;
    const char* end = text + std::strlen(text);
    while (p < end && IsBlank(*p))
    {
        ++p;
    }
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
    {
        negative = *p == '-';
        ++p;
    }
    double number = 0.0;
    // from_chars takes no plus sign, so the sign is read by hand above. It does take a minus, so
    // the test below refuses a second sign as in "--5".
    const auto parsed = std::from_chars(p, end, number, std::chars_format::general);
    if (parsed.ec != std::errc() || (p < end && *p == '-'))
    {
        throw CDAEError(kDAEErrUnexpected);
    }
    number = negative ? -number : number;
    p = parsed.ptr;
    while (p < end && IsBlank(*p))
    {
        ++p;
    }
    const char* suffixStart = p;
    while (p < end && !IsBlank(*p))
    {
        ++p;
    }
    std::string suffix(suffixStart, p);
    while (p < end && IsBlank(*p))
    {
        ++p;
    }
    if (p != end)
    {
        throw CDAEError(kDAEErrUnexpected); // a further word after the suffix
    }

    // Only the unit at the end is removed, with case respected, and the rest must be a prefix:
    // "1.5 kHz" leaves "k" and gives 1500. A suffix equal to the unit is taken as the unit even if
    // a prefix has the same text.
    if (!m_unit.empty() && suffix.size() >= m_unit.size() &&
        suffix.compare(suffix.size() - m_unit.size(), m_unit.size(), m_unit) == 0)
    {
        suffix.resize(suffix.size() - m_unit.size());
    }
    double factor = 1.0;
    if (!suffix.empty())
    {
        const auto match = std::find_if(m_prefixes.begin(), m_prefixes.end(),
                                        [&](const SPrefix& r) { return r.text == suffix; });
        if (match == m_prefixes.end())
        {
            throw CDAEError(kDAEErrUnexpected);
        }
        factor = match->factor;
    }
    // The product goes to the derived mapping without a check against the range here.
    return RealToControlValue(number * factor);
}

bool CPluginControl_Continuous::IsValidCharacter(char c)
{
    // Judges one character without its place in the text, so a text made of accepted characters
    // can still be refused by TextToValue.
    if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 28 || c == 29 || c == 8)
    {
        return true;
    }
    if (c != 0 && m_unit.find(c) != std::string::npos)
    {
        return true;
    }
    return c != 0 && std::any_of(m_prefixes.begin(), m_prefixes.end(),
                                 [c](const SPrefix& r) { return r.text.find(c) != std::string::npos; });
}

// --- Discrete -----------------------------------------------------------------------------------

CPluginControl_Discrete::CPluginControl_Discrete(OSType id, const char* name, SInt32 low, SInt32 high,
                                                 SInt32 defaultValue, UInt8 flag)
    : m_id(id), m_name(name == nullptr ? "" : name), m_low(low), m_high(high), m_default(defaultValue),
      m_flag(flag)
{
    // Unlike the continuous kind, the value can start at the default here, as the mapping needs
    // only the two ends.
    SetValue(LongToControlValue(defaultValue, low, high));
}

SInt32 CPluginControl_Discrete::GetDefaultValue()
{
    return LongToControlValue(m_default, m_low, m_high);
}

void CPluginControl_Discrete::SetDefaultValue(SInt32 value)
{
    // Stored as a whole number, so GetDefaultValue can return another control value than the one
    // given.
    m_default = ControlValueToLong(value, m_low, m_high);
}

SInt32 CPluginControl_Discrete::GetNumSteps()
{
    // Both ends count, so 0 to 1 has two steps. The difference is taken in 64 bits because the
    // ends may lie more than a 32-bit range apart.
    return static_cast<SInt32>(static_cast<std::int64_t>(m_high) - m_low + 1);
}

SInt32 CPluginControl_Discrete::TextToValue(const char* text)
{
    // Reading stops at the first character that is not a digit: "12 dB" gives 12 and "3.7" gives
    // 3.
    return LongToControlValue(LeadingInteger(text), m_low, m_high);
}

bool CPluginControl_Discrete::IsValidCharacter(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == 28 || c == 29 || c == '-' || c == '+' || c == ':' ||
           c == '|' || c == 8;
}

void CPluginControl_Discrete::GetName(char* out, SInt32 maxLength, OSType)
{
    ChooseNameVariant(out, m_name.c_str(), maxLength);
}

void CPluginControl_Discrete::GetValueString(char* out, SInt32 maxLength, SInt32 value)
{
    std::string text = std::to_string(ControlValueToLong(value, m_low, m_high));
    // A cut number would read as a different one, 1234 as 123, so the star replaces it.
    if (maxLength < 0 || text.size() > static_cast<std::size_t>(maxLength))
    {
        text = "*";
    }
    CopyCut(out, maxLength, text);
}

// --- On/off -------------------------------------------------------------------------------------

CPluginControl_OnOff::CPluginControl_OnOff(OSType id, const char* name, SInt32 defaultValue, UInt8 flag,
                                           const char* onText, const char* offText)
    : CPluginControl_Discrete(id, name, 0, 1, defaultValue, flag)
{
    if (onText == nullptr || offText == nullptr)
    {
        onText = "On";
        offText = "Off";
    }
    // The rooms are fixed: a longer text is cut rather than written past them.
    CopyCut(m_onText, kMaxOnText, std::string_view(onText, strnlen(onText, kMaxOnText)));
    // strnlen stops at the room's size, so a longer text is not read to its end.
    CopyCut(m_offText, kMaxOffText, std::string_view(offText, strnlen(offText, kMaxOffText)));
}

SInt32 CPluginControl_OnOff::TextToValue(const char* text)
{
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    const std::string_view on(m_onText);
    // The lengths are compared first, because the comparison of letters reads as many characters
    // from the text as the on text has. A trailing blank therefore makes the text mean off.
    const bool isOn =
        text != nullptr && std::strlen(text) == on.size() &&
        std::equal(on.begin(), on.end(), text, [&](char a, char b) { return lower(a) == lower(b); });
    return LongToControlValue(isOn ? 1 : 0, 0, 1);
}

bool CPluginControl_OnOff::IsValidCharacter(char c)
{
    return c == 'n' || c == 'o' || c == 'O' || CPluginControl_Discrete::IsValidCharacter(c);
}

void CPluginControl_OnOff::GetValueString(char* out, SInt32 maxLength, SInt32 value)
{
    const bool on = ControlValueToLong(value, 0, 1) == 1;
    // With room for one character a cut "On" and "Off" would both read "O", so digits are used
    // instead.
    if (maxLength < 2)
    {
        CopyCut(out, maxLength, on ? "1" : "0");
        return;
    }
    CopyCut(out, maxLength, on ? m_onText : m_offText);
}
