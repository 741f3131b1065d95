#include "audio/vsthost/VSTPreset.h"

#include "audio/vsthost/VSTEffect.h"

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
    Dispatch(m_effect, effSetProgram, 0, m_programIndex);
    return true;
}

} // namespace Velto::Audio::VSTHost
