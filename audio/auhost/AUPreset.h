#pragma once

// One factory preset of a hosted Audio Unit, known by the unit's own preset number (which need not
// be its position in the list). Names are not cached beyond the last call: every GetName asks the
// unit again, so a preset renamed by the unit shows its new name.
//
// Threads: the control thread (presets are applied from the GUI or the host's preset calls).

#include "core/CharString.h"
#include "platform/audiounit/AUComponent.h"
#include "serialization/Preset.h"

#include <cstdint>

namespace Velto::Audio::AUHost
{

class CAUPreset : public virtual Plugin::IPreset
{
public:
    // No unit: an empty name, and loading does nothing.
    CAUPreset() = default;
    CAUPreset(std::int32_t presetNumber, AudioUnit unit) : m_presetNumber(presetNumber), m_unit(unit) {}
    CAUPreset(const CAUPreset& other)
        : IPreset(), m_presetNumber(other.m_presetNumber), m_unit(other.m_unit), m_name(other.m_name)
    {
    }
    CAUPreset& operator=(const CAUPreset& other)
    {
        m_presetNumber = other.m_presetNumber;
        m_unit = other.m_unit;
        m_name = other.m_name;
        return *this;
    }
    ~CAUPreset() override = default;

    // The name of the unit's preset of this number; the last name seen when the unit no longer
    // lists it. Valid until the next call.
    const char* GetName() const override;
    // Selects the preset in the unit; false without a unit or when the unit refuses it.
    bool Load() override;

    std::int32_t GetPresetNumber() const { return m_presetNumber; }

private:
    std::int32_t m_presetNumber = 0;
    AudioUnit m_unit = nullptr;
    mutable Core::CCharString m_name;
};

} // namespace Velto::Audio::AUHost
