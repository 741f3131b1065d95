/*
 * Turns parameter values into display text and parses text back. ValueToText expands the content
 * template, and its value placeholder goes through rounding, SI prefix choice, number formatting
 * and zero trimming, in that order. The two off variants replace values beyond a limit with a
 * fixed text and otherwise use the base class. Texts are handed out as new character arrays, and
 * the setters notify only after storing a changed setting.
 */
#include "datamodel/ParamValueToText.h"

#include "datamodel/ParamPositionMapper.h"
#include "datamodel/ValueFormat.h"

#include <cmath>
#include <cstring>

namespace Velto::DataModel::Objects
{

namespace
{

constexpr char kValuePlaceholder[] = "{value}";
constexpr int kValuePlaceholderLength = sizeof(kValuePlaceholder) - 1;

// SI prefixes by thousands exponent d = trunc(trunc(log10 x) / 3), from -3 to 4.
const char* const kPrefixes[] = {"n", "\xC2\xB5", "m", "", "k", "M", "G", "T"};

double ThousandsScale(int exponent)
{
    // The exponent must be a multiple of 3 from 0 to 12; the caller passes 3 to 12, so 9 picks
    // index 3, 1e9.
    static constexpr double kExact[] = {1e0, 1e3, 1e6, 1e9, 1e12};
    return kExact[exponent / 3];
}

bool SameText(const Core::CCharString& current, const char* text)
{
    // Null counts as the empty text, so setting null over an empty text does not notify.
    return std::strcmp(current.GetString(), text ? text : "") == 0;
}

} // namespace

// Copies exactly length characters and adds the terminator. The array comes from new[], so it must
// be released with delete[]; with length 0 the source is not read.
char* DuplicateText(const char* text, std::size_t length)
{
    char* copy = new char[length + 1];
    if (length > 0)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

const char* GetDefaultValueFormat(std::int32_t type)
{
    return (type == kParamTypeBoolean || type == kParamTypeInteger || type == kParamTypeTrigger) ? "%.0f"
                                                                                                 : "%.2f";
}

void FormatParamValueText(double value, char*& text, std::int32_t type)
{
    char buffer[kValueFormatBufferSize];
    const int length = FormatValue(GetDefaultValueFormat(type), value, buffer);
    // A negative length from FormatValue gives an empty text, so the caller still receives an
    // array.
    text = DuplicateText(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// On failure value stays untouched. For the two-state types a number is tried before the words,
// and it is taken as it is, without snapping to 0 or 1.
bool ParseParamValueText(const char* text, double& value, std::int32_t type)
{
    if (text == nullptr)
        return false;
    if (type == kParamTypeInteger || type == kParamTypeBoolean || type == kParamTypeTrigger)
    {
        std::int32_t integer = 0;
        if (Core::ParseInteger(text, integer, 10) > 0)
        {
            value = integer;
            return true;
        }
        if (type == kParamTypeInteger)
            return false;
        if (Core::CStringEquals(text, "true") || Core::CStringEquals(text, "yes"))
        {
            value = 1.0;
            return true;
        }
        if (Core::CStringEquals(text, "false") || Core::CStringEquals(text, "no"))
        {
            value = 0.0;
            return true;
        }
        return false;
    }
    double real = 0.0;
    if (Core::ParseDouble(text, real) > 0)
    {
        value = real;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

CParamValueToText::CParamValueToText(const char* valueFormat, bool valueSuffix, const char* content)
    : m_content(content), m_valueFormat(IsValidValueFormat(valueFormat) ? valueFormat : "%.2f"),
      m_valueSuffix(valueSuffix)
{
}

CParamValueToText::CParamValueToText(const CParamValueToText& other)
    : m_content(other.m_content), m_valueFormat(other.m_valueFormat), m_valueSuffix(other.m_valueSuffix),
      m_significantDigits(other.m_significantDigits), m_dropTrailingZeros(other.m_dropTrailingZeros),
      m_addSpaceAfterValue(other.m_addSpaceAfterValue)
{
}

IParamValueToText* CParamValueToText::Clone() const
{
    return new CParamValueToText(*this);
}

void CParamValueToText::SetContent(const char* content)
{
    if (SameText(m_content, content))
        return;
    m_content.Assign(content, true);
    NotifyChanged();
}

// True means the format is in force, even if it was already set; a rejected one leaves the old
// format in place. The constructor applies the same check but falls back to "%.2f", so formatting
// can rely on a validated format.
bool CParamValueToText::SetValueFormat(const char* valueFormat)
{
    if (!IsValidValueFormat(valueFormat))
        return false;
    if (!SameText(m_valueFormat, valueFormat))
    {
        m_valueFormat.Assign(valueFormat, true);
        NotifyChanged();
    }
    return true;
}

void CParamValueToText::SetValueSuffix(bool valueSuffix)
{
    if (m_valueSuffix == valueSuffix)
        return;
    m_valueSuffix = valueSuffix;
    NotifyChanged();
}

void CParamValueToText::SetSignificantDigits(std::int32_t digits)
{
    if (m_significantDigits == digits)
        return;
    m_significantDigits = digits;
    NotifyChanged();
}

void CParamValueToText::SetDropTrailingZeros(bool drop)
{
    if (m_dropTrailingZeros == drop)
        return;
    m_dropTrailingZeros = drop;
    NotifyChanged();
}

void CParamValueToText::SetAddSpaceAfterValue(bool addSpace)
{
    if (m_addSpaceAfterValue == addSpace)
        return;
    m_addSpaceAfterValue = addSpace;
    NotifyChanged();
}

void CParamValueToText::AppendFormattedValue(double x, std::string& out) const
{
    // Rounding precedes the prefix choice because it can carry into the next thousand: 999.6 at 3
    // digits becomes 1000 and then shows as 1.00k with "%.2f".
    if (m_significantDigits > 0)
        x = RoundToSignificantDigits(x, m_significantDigits);

    const char* prefix = "";
    // The logarithm needs a positive finite value, so zero, negative and non-finite values are
    // shown without a prefix.
    if (m_valueSuffix && x > 0.0 && std::isfinite(x))
    {
        const int e = static_cast<int>(std::trunc(std::log10(x)));
        // Both steps truncate toward zero. 1500 gives e = 3, d = 1 and shows as 1.5 with "k";
        // 0.0005 gives e = -3, d = -1 and shows as 0.5 with "m"; 0.05 gives d = 0 and stays
        // unscaled. Beyond the prefix table, as at 1e15, the value also stays as it is.
        const int d = e / 3;
        if (d >= -3 && d <= 4 && d != 0)
        {
            prefix = kPrefixes[d + 3];
            // Scaling by an exact power of ten in double precision: 1e9 with "%.8f" shows as
            // 1.00000000G, not as a single-precision 0.99999997G.
            x = d > 0 ? x / ThousandsScale(3 * d) : x * ThousandsScale(-3 * d);
        }
    }

    char buffer[kValueFormatBufferSize];
    int length = FormatValue(m_valueFormat.GetString(), x, buffer);
    if (length < 0)
        length = 0;

    const auto size = static_cast<std::size_t>(length);
    // Without a separator the zeros belong to the integer part: "100" must not shrink to "1".
    if (m_dropTrailingZeros && length > 0 &&
        (std::memchr(buffer, '.', size) != nullptr || std::memchr(buffer, ',', size) != nullptr))
    {
        // Zeros go from the end while more than `keep` characters remain, then a bare separator.
        const int keep = m_significantDigits > 0 ? m_significantDigits + 1 : 1;
        int i = length - 1;
        // The count includes the separator. At 3 significant digits keep is 4, so "1.000" becomes
        // "1.00"; without a digit limit keep is 1, and "2.00" shrinks to "2." and then loses the
        // separator.
        while (i >= 0 && buffer[i] == '0' && i + 1 > keep)
            --i;
        length = i + 1;
        if (i >= 0 && (buffer[i] == '.' || buffer[i] == ','))
            --length;
    }

    out.append(buffer, static_cast<std::size_t>(length));
    // The space goes between number and prefix, and is added even when the prefix is empty.
    if (m_addSpaceAfterValue)
        out.push_back(' ');
    out.append(prefix);
}

void CParamValueToText::ExpandContent(double x, std::string& out) const
{
    const char* content = m_content.GetString();
    int i = 0;
    while (content[i] != '\0')
    {
        if (content[i] != '{')
        {
            out.push_back(content[i++]);
            continue;
        }
        // A doubled brace stands for one literal brace, so "{{value}" prints "{value}" instead of
        // the number.
        if (content[i + 1] == '{')
        {
            out.push_back('{');
            i += 2;
            continue;
        }
        const char* close = std::strchr(content + i + 1, '}');
        // An unclosed brace cannot name a placeholder, so the rest of the content is copied
        // literally.
        if (close == nullptr)
        {
            out.append(content + i);
            break;
        }
        const char* name = content + i;
        // The length counts both braces, to match kValuePlaceholder, which is 7 characters long. A
        // name that nobody recognises is copied unchanged, braces included.
        const int length = static_cast<int>(close - name) + 1;
        if (length == kValuePlaceholderLength &&
            std::memcmp(name, kValuePlaceholder, kValuePlaceholderLength) == 0)
            AppendFormattedValue(x, out);
        else if (!AppendPlaceholder(name, length, x, out))
            out.append(name, static_cast<std::size_t>(length));
        i += length;
    }
}

// Recognises no names; the false result makes ExpandContent print the placeholder itself.
bool CParamValueToText::AppendPlaceholder(const char*, int, double, std::string&) const
{
    return false;
}

void CParamValueToText::ValueToText(double value, char*& text) const
{
    std::string out;
    ExpandContent(value, out);
    // The string dies on return, so its characters are copied into an array the caller can keep.
    text = DuplicateText(out.data(), out.size());
}

bool CParamValueToText::TextToValue(const char* text, double& value) const
{
    // Parsed as a real number whatever the content and format are, so words such as "yes" are not
    // accepted here.
    return ParseParamValueText(text, value, kParamTypeReal);
}

// ---------------------------------------------------------------------------------------------

CParamValueToTextWithOffThreshold::CParamValueToTextWithOffThreshold(double threshold,
                                                                     const char* valueFormat,
                                                                     const char* offText, bool valueSuffix,
                                                                     const char* content)
    : CParamValueToText(valueFormat, valueSuffix, content), m_offText(offText), m_threshold(threshold)
{
}

CParamValueToTextWithOffThreshold::CParamValueToTextWithOffThreshold(
    const CParamValueToTextWithOffThreshold& other)
    : CParamValueToText(other), m_offText(other.m_offText), m_threshold(other.m_threshold)
{
}

void CParamValueToTextWithOffThreshold::ValueToText(double value, char*& text) const
{
    // The threshold itself counts as off. NaN fails the comparison and is formatted as a number.
    if (value <= m_threshold)
        text = m_offText.Duplicate();
    else
        CParamValueToText::ValueToText(value, text);
}

bool CParamValueToTextWithOffThreshold::TextToValue(const char* text, double& value) const
{
    // The off text is tried before number parsing and gives the threshold, so the round trip loses
    // the original: with threshold -60, a value of -80 comes back as -60.
    if (Core::CStringEquals(text, m_offText.GetString()))
    {
        value = m_threshold;
        return true;
    }
    return ParseParamValueText(text, value, kParamTypeReal);
}

IParamValueToText* CParamValueToTextWithOffThreshold::Clone() const
{
    // Overridden so that a clone keeps the off text and threshold; the inherited Clone would
    // create a plain CParamValueToText.
    return new CParamValueToTextWithOffThreshold(*this);
}

// ---------------------------------------------------------------------------------------------

CParamValueToTextWithOffCeiling::CParamValueToTextWithOffCeiling(double ceiling, const char* valueFormat,
                                                                 const char* offText, bool valueSuffix,
                                                                 const char* content)
    : CParamValueToText(valueFormat, valueSuffix, content), m_offText(offText), m_ceiling(ceiling)
{
}

CParamValueToTextWithOffCeiling::CParamValueToTextWithOffCeiling(const CParamValueToTextWithOffCeiling& other)
    : CParamValueToText(other), m_offText(other.m_offText), m_ceiling(other.m_ceiling)
{
}

void CParamValueToTextWithOffCeiling::ValueToText(double value, char*& text) const
{
    // NaN needs its own test because it fails every ordered comparison; here it shows the off
    // text, unlike in the threshold variant.
    if (value >= m_ceiling || std::isnan(value))
        text = m_offText.Duplicate();
    else
        CParamValueToText::ValueToText(value, text);
}

bool CParamValueToTextWithOffCeiling::TextToValue(const char* text, double& value) const
{
    if (Core::CStringEquals(text, m_offText.GetString()))
    {
        // Every value shown as off comes back as the ceiling itself, however far above it was.
        value = m_ceiling;
        return true;
    }
    return ParseParamValueText(text, value, kParamTypeReal);
}

IParamValueToText* CParamValueToTextWithOffCeiling::Clone() const
{
    return new CParamValueToTextWithOffCeiling(*this);
}

} // namespace Velto::DataModel::Objects
