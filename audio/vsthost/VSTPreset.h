#pragma once

// One program of a hosted VST 2 effect as a preset. Names are not cached: every GetName asks the
// effect, so a program renamed by the effect shows its new name.
//
// Threads: the control thread (presets are applied from the GUI or the host's preset calls).

#include "platform/vst2/VST2.h"
#include "serialization/Preset.h"

namespace Velto::Audio::VSTHost
{

class CVSTHostParamsAdapter;

class CVSTPreset : public virtual Plugin::IPreset
{
public:
    static constexpr int kNameSize = 96;

    // No effect: an empty name, and loading does nothing.
    CVSTPreset() = default;
    // `params` (the effect's, may be null) hear of the values a program change moved.
    CVSTPreset(VstInt32 programIndex, AEffect* effect, CVSTHostParamsAdapter* params = nullptr)
        : m_programIndex(programIndex), m_effect(effect), m_params(params)
    {
    }
    CVSTPreset(const CVSTPreset& other)
        : IPreset(), m_programIndex(other.m_programIndex), m_effect(other.m_effect), m_params(other.m_params)
    {
    }
    CVSTPreset& operator=(const CVSTPreset& other)
    {
        m_programIndex = other.m_programIndex;
        m_effect = other.m_effect;
        m_params = other.m_params;
        return *this;
    }
    ~CVSTPreset() override = default;

    // The program's name as the effect gives it now; valid until the next call.
    const char* GetName() const override;
    // Selects the program; false, with nothing sent, for a program the effect does not have. Effects
    // change their parameters with their program without telling the host: each parameter whose
    // value moved is notified here.
    bool Load() override;

    VstInt32 GetProgramIndex() const { return m_programIndex; }

private:
    VstInt32 m_programIndex = 0;
    AEffect* m_effect = nullptr;
    CVSTHostParamsAdapter* m_params = nullptr;
    mutable char m_name[kNameSize] = {};
};

} // namespace Velto::Audio::VSTHost
