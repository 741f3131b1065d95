#pragma once

// Value-to-text converters: how a parameter's value is shown to the user and how typed text is read
// back. `CParamValueToText` expands a content template whose "{value}" placeholder receives the
// number printed with a value format ("%.2f"), optionally rounded to significant digits, scaled
// with an SI prefix ("1.50k") and stripped of trailing zeros. Skins configure it through
// "value_format", "content", "value_suffix", "drop_trailing_zeros", "significant_digits" and
// "add_space_after_value".
//
// Numbers are written and read in the "C" locale whatever the process locale is. Texts handed out
// by ValueToText are array-new copies that the caller frees with delete[].
//
// Threads: the const operations keep no state and may run on several threads at once (copies of a
// parameter description share its converter); a setter runs while nobody else uses the converter.

#include "core/CharString.h"
#include "core/EventProvider.h"

#include <cstdint>
#include <string>

namespace Velto::DataModel::Objects
{

class IParamValueToText
{
public:
    // `text` receives a new NUL-terminated text owned by the caller (CCharString::Adopt takes it).
    virtual void ValueToText(double value, char*& text) const = 0;
    // True when a number was read; value is then set, otherwise left untouched.
    virtual bool TextToValue(const char* text, double& value) const = 0;
    // A new converter of the same class and settings, without listeners; the caller owns it.
    virtual IParamValueToText* Clone() const = 0;
    virtual ~IParamValueToText() = default;
};

class CParamValueToText : public virtual IParamValueToText
{
public:
    // An invalid value format (see datamodel/ValueFormat.h) falls back to "%.2f".
    CParamValueToText(const char* valueFormat = "%.2f", bool valueSuffix = false,
                      const char* content = "{value}");
    CParamValueToText(const CParamValueToText& other);
    CParamValueToText& operator=(const CParamValueToText&) = delete;
    ~CParamValueToText() override = default;

    void ValueToText(double value, char*& text) const override;
    // The number at the start of the text; the rest (a unit, an SI prefix) is ignored.
    bool TextToValue(const char* text, double& value) const override;
    IParamValueToText* Clone() const override;

    // Each setter notifies the change event only when the setting changes (texts compared as
    // strings, null counting as empty).
    void SetContent(const char* content);
    // Refuses (false, nothing changes) a format that is not one bounded floating conversion.
    bool SetValueFormat(const char* valueFormat);
    void SetValueSuffix(bool valueSuffix);
    // digits <= 0 switches rounding off.
    void SetSignificantDigits(std::int32_t digits);
    void SetDropTrailingZeros(bool drop);
    void SetAddSpaceAfterValue(bool addSpace);

    const char* GetContent() const { return m_content.GetString(); }
    const char* GetValueFormat() const { return m_valueFormat.GetString(); }
    bool GetValueSuffix() const { return m_valueSuffix; }
    std::int32_t GetSignificantDigits() const { return m_significantDigits; }
    bool GetDropTrailingZeros() const { return m_dropTrailingZeros; }
    bool GetAddSpaceAfterValue() const { return m_addSpaceAfterValue; }
    Core::IEventProvider& GetEventProvider() const { return m_changed; }

protected:
    // Appends x as "{value}" shows it: rounded, scaled, printed, trimmed, spaced and prefixed.
    void AppendFormattedValue(double x, std::string& out) const;
    // Expands the content template into out; placeholders other than "{value}" go to
    // AppendPlaceholder.
    void ExpandContent(double x, std::string& out) const;
    // Appends the replacement of one placeholder (braces included in `name`) and answers true, or
    // answers false to have it copied unchanged.
    virtual bool AppendPlaceholder(const char* name, int length, double x, std::string& out) const;
    void NotifyChanged() const { m_changed.Notify(); }

private:
    Core::CCharString m_content;
    Core::CCharString m_valueFormat;
    bool m_valueSuffix;
    mutable Core::CEventProvider m_changed;
    std::int32_t m_significantDigits = -1;
    bool m_dropTrailingZeros = false;
    bool m_addSpaceAfterValue = false;
};

// Shows a fixed text (such as "Off") for values at or below the threshold; reading that text gives
// the threshold.
class CParamValueToTextWithOffThreshold : public CParamValueToText
{
public:
    CParamValueToTextWithOffThreshold(double threshold, const char* valueFormat, const char* offText,
                                      bool valueSuffix = false, const char* content = "{value}");
    CParamValueToTextWithOffThreshold(const CParamValueToTextWithOffThreshold& other);

    void ValueToText(double value, char*& text) const override;
    bool TextToValue(const char* text, double& value) const override;
    IParamValueToText* Clone() const override;

    const char* GetOffText() const { return m_offText.GetString(); }
    double GetThreshold() const { return m_threshold; }

private:
    Core::CCharString m_offText;
    double m_threshold;
};

// The same for values at or above a ceiling (and NaN); reading the off text gives the ceiling.
class CParamValueToTextWithOffCeiling : public CParamValueToText
{
public:
    CParamValueToTextWithOffCeiling(double ceiling, const char* valueFormat, const char* offText,
                                    bool valueSuffix = false, const char* content = "{value}");
    CParamValueToTextWithOffCeiling(const CParamValueToTextWithOffCeiling& other);

    void ValueToText(double value, char*& text) const override;
    bool TextToValue(const char* text, double& value) const override;
    IParamValueToText* Clone() const override;

    const char* GetOffText() const { return m_offText.GetString(); }
    double GetCeiling() const { return m_ceiling; }

private:
    Core::CCharString m_offText;
    double m_ceiling;
};

// "%.0f" for types 0, 1 and 3, "%.2f" for every other type; a new text owned by the caller.
void FormatParamValueText(double value, char*& text, std::int32_t type);

// Reads the number at the start of the text: an integer for types 1, 0 and 3 (the last two also
// take "true"/"yes" as 1 and "false"/"no" as 0, case-sensitively), a real for every other type.
// False, value untouched, when nothing could be read; a null text always fails.
bool ParseParamValueText(const char* text, double& value, std::int32_t type);

// The value format of a type code's default converter.
const char* GetDefaultValueFormat(std::int32_t type);

// A new array-new copy of `length` characters of text.
char* DuplicateText(const char* text, std::size_t length);

} // namespace Velto::DataModel::Objects
