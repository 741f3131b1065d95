/*
 * Adds the fields of a privately held parameter description to the value formatter.
 * AppendPlaceholder turns one braced name into text from that description, and TextToValue reads
 * text back with the description's converter before falling back to plain parsing.
 */
#include "datamodel/ParamDataToText.h"

#include <cstring>
#include <memory>

namespace Velto::DataModel::Objects
{

namespace
{

bool Is(const char* name, int length, const char* placeholder)
{
    // Equal lengths are required first, so memcmp stays inside both strings and a prefix such as
    // "{min" (4 characters against 5) does not match.
    return static_cast<std::size_t>(length) == std::strlen(placeholder) &&
           std::memcmp(name, placeholder, static_cast<std::size_t>(length)) == 0;
}

} // namespace

CParamDataToText::CParamDataToText(const char* valueFormat, bool valueSuffix, const char* content)
    : CParamValueToText(valueFormat, valueSuffix, content)
{
}

CParamDataToText::CParamDataToText(const CParamDataToText& other) : CParamValueToText(other) {}

IParamValueToText* CParamDataToText::Clone() const
{
    // Uses the copy constructor, so a clone's "{unit}" or "{max}" comes from a default description
    // until SetParamInfo is called on it.
    return new CParamDataToText(*this);
}

void CParamDataToText::SetParamInfo(const IConstParamInfo& info)
{
    m_info.Set(info);
    NotifyChanged();
}

bool CParamDataToText::TextToValue(const char* text, double& value) const
{
    if (m_info.GetValueToText().TextToValue(text, value))
        return true;
    return ParseParamValueText(text, value, m_info.GetType());
}

// Returns false with out untouched for a name it does not know.
bool CParamDataToText::AppendPlaceholder(const char* name, int length, double x, std::string& out) const
{
    if (Is(name, length, "{unit}"))
        out.append(m_info.GetUnit());
    else if (Is(name, length, "{min}"))
        AppendFormattedValue(m_info.GetMin(), out);
    else if (Is(name, length, "{max}"))
        AppendFormattedValue(m_info.GetMax(), out);
    else if (Is(name, length, "{default}"))
        AppendFormattedValue(m_info.GetDefault(), out);
    else if (Is(name, length, "{comment}"))
        out.append(m_info.GetComment());
    else if (Is(name, length, "{name}"))
        out.append(m_info.GetName());
    else if (Is(name, length, "{text_value}"))
    {
        char* text = nullptr;
        // The array is owned before append, which can throw, so it is freed either way. A null
        // text adds nothing, yet the placeholder still counts as handled.
        m_info.GetValueToText().ValueToText(x, text);
        const std::unique_ptr<char[]> owned(text);
        if (text)
            out.append(text);
    }
    else
        return false;
    return true;
}

} // namespace Velto::DataModel::Objects
