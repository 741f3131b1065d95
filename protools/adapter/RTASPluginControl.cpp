#include "protools/adapter/RTASPluginControl.h"

#include "protools/adapter/AbbreviateText.h"
#include "protools/adapter/RTASParamAdapter.h"
#include "protools/library/util/DAEError.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace VeltoExt::RTASPlugin
{

namespace
{

// The whole text and its terminator when it fits maxLength characters, else its first
// maxLength - 1 characters; the empty text for a length of 0, which still leaves the terminator's
// byte (out holds maxLength + 1 bytes), so that the host never reads what its buffer held before.
void CopyName(char* out, SInt32 maxLength, const Velto::Core::CCharString& text)
{
    if (out == nullptr || maxLength < 0)
        return;
    if (maxLength == 0)
    {
        out[0] = '\0';
        return;
    }
    const std::size_t length = static_cast<std::size_t>(text.GetLength());
    const std::size_t limit = static_cast<std::size_t>(maxLength);
    const std::size_t count = length <= limit ? length : limit - 1;
    std::memcpy(out, text.GetString(), count);
    out[count] = '\0';
}

} // namespace

CRTASPluginControl::CRTASPluginControl(CRTASParamAdapter& adapter, bool output)
    : m_adapter(adapter), m_output(output)
{
    SetValue(GetDefaultValue());
}

OSType CRTASPluginControl::GetID()
{
    return static_cast<OSType>(m_adapter.GetControlIndex());
}

SInt32 CRTASPluginControl::GetDefaultValue()
{
    return m_adapter.ValueToControl(m_adapter.GetInfo().GetDefault());
}

SInt32 CRTASPluginControl::GetNumSteps()
{
    const auto& info = m_adapter.GetInfo();
    switch (info.GetType())
    {
    case 0:
    case 3:
        return 2;
    case 1:
    {
        const double span = std::fabs(info.GetMax() - info.GetMin()) + 1.0;
        // A range beyond the 32-bit steps is as fine as the host can go.
        return span < 2147483647.0 ? static_cast<SInt32>(span) : 2147483647;
    }
    default:
        return 1024;
    }
}

SInt32 CRTASPluginControl::TextToValue(const char* text)
{
    double value = 0.0;
    if (text == nullptr || !m_adapter.GetInfo().GetValueToText().TextToValue(text, value))
        throw CDAEError(kDAEErrUnexpected);
    return m_adapter.ValueToControl(value);
}

void CRTASPluginControl::GetName(char* out, SInt32 maxLength, OSType)
{
    Velto::Core::CCharString name;
    if (m_output && maxLength >= 13)
        name.Append("OUT:");
    name.Append(m_adapter.GetInfo().GetName());
    CopyName(out, maxLength, AbbreviateText(name, maxLength, false));
}

SInt32 CRTASPluginControl::GetOrientation()
{
    const std::int32_t type = m_adapter.GetInfo().GetType();
    return type == 0 || type == 1 || type == 3 ? 0 : 1;
}

void CRTASPluginControl::GetValueString(char* out, SInt32 maxLength, SInt32 value)
{
    if (out == nullptr)
        return;
    const auto& info = m_adapter.GetInfo();
    char* converted = nullptr;
    info.GetValueToText().ValueToText(m_adapter.ControlToValue(value), converted);
    Velto::Core::CCharString text;
    text.Adopt(converted);
    const char* unit = info.GetUnit();
    if (unit != nullptr && unit[0] != '\0')
    {
        text.Append(" ");
        text.Append(unit);
    }
    CopyName(out, maxLength, AbbreviateText(text, maxLength, false));
}

void CRTASPluginControl::SetFromParameterValue(double value)
{
    SetValue(m_adapter.ValueToControl(value));
}

} // namespace VeltoExt::RTASPlugin
