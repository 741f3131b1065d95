/*
 * Presents one program of an effect as a preset: the name is read from the effect at every call,
 * and loading switches the program and announces the parameters that moved.
 */
#include "audio/vsthost/VSTPreset.h"

#include "audio/vsthost/VSTEffect.h"
#include "audio/vsthost/VSTHostParamsAdapter.h"

#include <vector>

namespace Velto::Audio::VSTHost
{

const char* CVSTPreset::GetName() const
{
    if (m_effect == nullptr)
    {
        m_name[0] = '\0';
        return m_name;
    }
    ReadEffectText(m_effect, effGetProgramNameIndexed, m_programIndex, m_name, kNameSize);
    return m_name;
}

bool CVSTPreset::Load()
{
    if (m_effect == nullptr || m_programIndex < 0 || m_programIndex >= GetEffectProgramCount(m_effect))
        return false;
    const int count = m_params != nullptr ? m_params->GetCount() : 0;
    std::vector<float> before(static_cast<std::size_t>(count));
    // Read before the switch, which overwrites the values. A parameter at 0.5 in both programs
    // sends no event; one going from 0.5 to 0.7 does.
    for (int i = 0; i < count; ++i)
        before[static_cast<std::size_t>(i)] = GetEffectParameter(m_effect, i);
    Dispatch(m_effect, effSetProgram, 0, m_programIndex);
    // Mapped controls, the editor and the undo history follow the parameters' events.
    for (int i = 0; i < count; ++i)
        if (GetEffectParameter(m_effect, i) != before[static_cast<std::size_t>(i)])
            m_params->GetItem(i)->NotifyValueChanged();
    return true;
}

} // namespace Velto::Audio::VSTHost
