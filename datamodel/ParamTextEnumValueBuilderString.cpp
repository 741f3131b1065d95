/*
 * Keeps a parameter description's converter in step with an item list held as text. Storing a text
 * rebuilds the enumeration and installs it, or the fallback, in the description; a change
 * notification from the description rebuilds it again only if the rounded min has moved.
 * Disconnect must run before the converters die, which the destructor ensures.
 */
#include "datamodel/ParamTextEnumValueBuilderString.h"

#include <cmath>
#include <cstdint>

namespace Velto::DataModel::Objects
{

namespace
{

// The min as the enumeration's first value: nearest integer, halves away from zero, kept within
// the 32-bit range (NaN gives 0).
std::int32_t FirstValueOf(const IConstParamInfo& description)
{
    const double min = description.GetMin();
    if (std::isnan(min))
        return 0;
    const double rounded = std::trunc(min < 0.0 ? min - 0.5 : min + 0.5);
    // Both limits are exact as doubles. Testing them first matters because converting an
    // out-of-range double to an integer is undefined; infinities end here too.
    if (rounded <= INT32_MIN)
        return INT32_MIN;
    if (rounded >= INT32_MAX)
        return INT32_MAX;
    return static_cast<std::int32_t>(rounded);
}

} // namespace

CParamTextEnumValueBuilderString::CParamTextEnumValueBuilderString(IParamInfo* description,
                                                                   IParamValueToText* fallback)
    : m_enumeration("", 0), m_fallback(fallback), m_description(description)
{
    if (!m_description)
        return;
    if (m_fallback)
        m_description->SetValueToText(m_fallback, false);
    // Listening starts after the fallback is installed, so that installation does not call back
    // into the builder.
    m_description->GetEventProvider().AddListener(&m_listener);
}

CParamTextEnumValueBuilderString::~CParamTextEnumValueBuilderString()
{
    Disconnect();
    delete m_fallback;
}

void CParamTextEnumValueBuilderString::Disconnect()
{
    if (!m_description)
        return;
    IParamInfo* description = m_description;
    description->GetEventProvider().DetachListener(&m_listener);
    // Cleared before the converter is replaced below, so a nested or repeated Disconnect returns
    // at once.
    m_description = nullptr;
    const IParamValueToText* installed = &description->GetValueToText();
    // A converter installed by somebody else is left in place.
    if (installed == &m_enumeration || installed == m_fallback)
        description->SetValueToText(installed->Clone(), true);
}

void CParamTextEnumValueBuilderString::StoreValue(const char* text)
{
    CCaptureString::StoreValue(text);
    if (!m_description)
        return;
    // The items are set before the installation notifies, so listeners find the new words.
    m_enumeration.SetItems(GetValue(), FirstValueOf(*m_description));
    if (GetValue()[0] == '\0' && m_fallback)
        m_description->SetValueToText(m_fallback, false);
    else
        m_description->SetValueToText(&m_enumeration, false);
}

void CParamTextEnumValueBuilderString::OnDescriptionChanged()
{
    if (!m_description)
        return;
    const std::int32_t first = FirstValueOf(*m_description);
    if (first != m_enumeration.GetFirstValue())
        m_enumeration.SetItems(GetValue(), first);
}

} // namespace Velto::DataModel::Objects
