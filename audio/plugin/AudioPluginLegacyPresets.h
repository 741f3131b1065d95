#pragma once

// A filter's built-in (legacy) presets offered as ordinary presets: one CAudioPluginLegacyPreset
// per legacy preset of the core's filter, so that the preset menu and the presets manager treat
// them like preset files. Loading one makes it the current preset, clears "Bypass" and applies
// its values to the core's host input parameters, each change inside its own gesture.
//
// Threads: the thread that selects presets (the GUI or the host's control thread).

#include "core/Collection.h"
#include "core/DynamicVector.h"
#include "serialization/Preset.h"

namespace Velto::Audio::Plugin
{

class CAudioPluginInternalsBase;

class CAudioPluginLegacyPreset : public virtual IPreset
{
public:
    // No core, index 0: the name is "" and Load does nothing.
    CAudioPluginLegacyPreset() = default;
    ~CAudioPluginLegacyPreset() override = default;

    void Set(CAudioPluginInternalsBase* core, int index)
    {
        m_core = core;
        m_index = index;
    }

    // The filter's name of the preset; "" without a core, for an index past the list or a preset
    // without a name.
    const char* GetName() const override;
    // False without a core or for an index past the list.
    bool Load() override;

    int GetIndex() const { return m_index; }

private:
    CAudioPluginInternalsBase* m_core = nullptr; // borrowed
    int m_index = 0;
};

class CAudioPluginLegacyPresets
    : public CoreUtilities::TDynamicCollection<
          CAudioPluginLegacyPreset, IPreset, Containers::IVector<IPreset>,
          Core::TNCDynamicVector<CAudioPluginLegacyPreset, Core::CStepGrowthStrategy>>
{
public:
    // One preset per legacy preset of the core's filter.
    explicit CAudioPluginLegacyPresets(CAudioPluginInternalsBase& core);
    ~CAudioPluginLegacyPresets() override = default;
};

} // namespace Velto::Audio::Plugin
