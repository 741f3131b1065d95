#pragma once

// One parameter of an instance as the host sees it: an ID, a name (variants by length, longest
// first, separated by line feeds), a value over the whole signed 32-bit range, a default, a step
// count, a text for any value and a test for typed characters. The process keeps its controls in
// a 1-based list and deletes them.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/carbon/MacTypes.h"

class CPluginControl
{
public:
    CPluginControl() = default;
    CPluginControl(const CPluginControl&) = delete;
    CPluginControl& operator=(const CPluginControl&) = delete;
    virtual ~CPluginControl();

    virtual OSType GetID() = 0;
    virtual SInt32 GetDefaultValue() = 0;
    virtual void SetDefaultValue(SInt32 value);
    virtual SInt32 GetNumSteps() = 0;
    // Throws CDAEError when the text cannot be read (continuous kind only).
    virtual SInt32 TextToValue(const char* text) = 0;
    virtual bool IsValidCharacter(char c) = 0;
    // Writes at most maxLength characters and a terminator (out holds maxLength + 1 bytes).
    virtual void GetName(char* out, SInt32 maxLength, OSType controllerCode) = 0;
    virtual SInt32 GetExtraValue() = 0;
    virtual SInt32 GetType() = 0;
    virtual SInt32 GetOrientation() = 0;
    // Writes at most maxLength characters and a terminator (out holds maxLength + 1 bytes).
    virtual void GetValueString(char* out, SInt32 maxLength, SInt32 value) = 0;
    virtual SInt32 GetFlag() = 0;

    SInt32 GetValue() const { return m_value; }
    // No range check and no notification: the process tells whoever must know.
    void SetValue(SInt32 value) { m_value = value; }

private:
    SInt32 m_value = static_cast<SInt32>(0x80000000u);
};

// A unit prefix of the continuous kind ("k" with 1000.0); records are ordered by ascending factor.
struct SUnitPrefix
{
    const char* text;
    double factor;
};

// A real range shown with a precision, a unit and unit prefixes. The real mapping onto control
// values belongs to the derived class.
class CPluginControl_Continuous : public CPluginControl
{
public:
    // firstPrefix and lastPrefix are the first and the last record of the table (inclusive); both
    // null for none.
    CPluginControl_Continuous(OSType id, const char* name, double rangeLow, double rangeHigh,
                              double defaultValue, UInt8 flag, const SUnitPrefix* firstPrefix,
                              const SUnitPrefix* lastPrefix);

    OSType GetID() override { return m_id; }
    SInt32 GetDefaultValue() override;
    void SetDefaultValue(SInt32 value) override;
    SInt32 TextToValue(const char* text) override;
    bool IsValidCharacter(char c) override;
    void GetName(char* out, SInt32 maxLength, OSType controllerCode) override;
    SInt32 GetExtraValue() override { return 0; }
    SInt32 GetType() override { return 0; }
    SInt32 GetOrientation() override { return 1; }
    void GetValueString(char* out, SInt32 maxLength, SInt32 value) override;
    SInt32 GetFlag() override { return m_flag; }

    virtual SInt32 RealToControlValue(double value) = 0;
    virtual double ControlValueToReal(SInt32 value) = 0;

    SInt32 GetPrecision() const { return m_precision; }
    void SetPrecision(SInt32 precision) { m_precision = precision; }
    double GetRangeLow() const { return m_rangeLow; }
    double GetRangeHigh() const { return m_rangeHigh; }
    void SetRange(double low, double high)
    {
        m_rangeLow = low;
        m_rangeHigh = high;
    }
    double GetRealValue() { return ControlValueToReal(GetValue()); }
    void SetUnit(const char* unit) { m_unit = unit == nullptr ? "" : unit; }

private:
    struct SPrefix
    {
        std::string text;
        double factor;
    };

    OSType m_id;
    std::string m_name;
    double m_rangeLow;
    double m_rangeHigh;
    double m_default;
    UInt8 m_flag;
    SInt32 m_precision = 1;
    std::string m_unit;
    std::vector<SPrefix> m_prefixes;
};

class CPluginControl_Discrete : public CPluginControl
{
public:
    CPluginControl_Discrete(OSType id, const char* name, SInt32 low, SInt32 high, SInt32 defaultValue,
                            UInt8 flag);

    OSType GetID() override { return m_id; }
    SInt32 GetDefaultValue() override;
    void SetDefaultValue(SInt32 value) override;
    SInt32 GetNumSteps() override;
    // Never refuses: a text without digits reads as 0, values outside the range are clamped.
    SInt32 TextToValue(const char* text) override;
    bool IsValidCharacter(char c) override;
    void GetName(char* out, SInt32 maxLength, OSType controllerCode) override;
    SInt32 GetExtraValue() override { return 0; }
    SInt32 GetType() override { return 0; }
    SInt32 GetOrientation() override { return 0; }
    void GetValueString(char* out, SInt32 maxLength, SInt32 value) override;
    SInt32 GetFlag() override { return m_flag; }

    SInt32 Low() const { return m_low; }
    SInt32 High() const { return m_high; }

private:
    OSType m_id;
    std::string m_name;
    SInt32 m_low;
    SInt32 m_high;
    SInt32 m_default;
    UInt8 m_flag;
};

// Two states with texts. Texts longer than their room are cut to it.
class CPluginControl_OnOff : public CPluginControl_Discrete
{
public:
    static constexpr std::size_t kMaxOnText = 254;
    static constexpr std::size_t kMaxOffText = 255;

    // Either text null: "On" and "Off".
    CPluginControl_OnOff(OSType id, const char* name, SInt32 defaultValue, UInt8 flag, const char* onText,
                         const char* offText);

    // The on text, letters compared without regard to case, is on; anything else is off.
    SInt32 TextToValue(const char* text) override;
    bool IsValidCharacter(char c) override;
    void GetValueString(char* out, SInt32 maxLength, SInt32 value) override;

private:
    char m_onText[kMaxOnText + 1] = {};
    char m_offText[kMaxOffText + 1] = {};
};
