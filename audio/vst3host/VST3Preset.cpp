/*
 * Sends one stored parameter value to the controller and the handler, whichever are set.
 */
#include "audio/vst3host/VST3Preset.h"

namespace Velto::Audio::VST3Host
{

bool CVST3Preset::Load()
{
    // Tested before the cast, which would turn -1 into a large id.
    if (m_paramId < 0)
        return false;
    const auto id = static_cast<Steinberg::Vst::ParamID>(m_paramId);
    bool loaded = false;
    if (m_controller != nullptr)
    {
        m_controller->setParamNormalized(id, m_value);
        loaded = true;
    }
    if (m_handler != nullptr)
    {
        m_handler->performEdit(id, m_value);
        loaded = true;
    }
    return loaded;
}

} // namespace Velto::Audio::VST3Host
