/*
 * Presents the filter's legacy presets as a list of small objects, each holding a core pointer and
 * an index. Nothing is cached: name and values are looked up through the core at every call, so an
 * index that no longer fits gives an empty name or a failed load. Loading records the preset as
 * current, then writes the host parameters.
 */
#include "audio/plugin/AudioPluginLegacyPresets.h"

#include "audio/dsp/LegacyPresets.h"
#include "audio/plugin/AudioPluginInternals.h"
#include "core/RandomGenerator.h"

namespace Velto::Audio::Plugin
{

namespace
{

const DSP::ILegacyPreset* FindPreset(CAudioPluginInternalsBase* core, int index)
{
    if (core == nullptr || core->GetFilter() == nullptr || index < 0)
        return nullptr;
    const DSP::ILegacyPresets& presets = core->GetFilter()->GetLegacyPresets();
    return index < presets.GetCount() ? presets.GetAt(index) : nullptr;
}

// A value past the stored ones reads as 0.
double ValueAt(const DSP::ILegacyPreset& preset, int index)
{
    const Containers::IConstValueVector<double>& values = preset.GetValues();
    return index >= 0 && index < values.GetCount() ? values.GetValue(index) : 0.0;
}

// Wraps a single change in its own gesture, opened and closed before the next parameter's turn.
void SetAsGesture(DataModel::ICaptureParam& param, double value)
{
    param.StartCapture();
    param.SetValue(value);
    param.StopCapture();
}

} // namespace

const char* CAudioPluginLegacyPreset::GetName() const
{
    const DSP::ILegacyPreset* preset = FindPreset(m_core, m_index);
    const char* name = preset != nullptr ? preset->GetName() : nullptr;
    return name != nullptr ? name : "";
}

bool CAudioPluginLegacyPreset::Load()
{
    const DSP::ILegacyPreset* preset = FindPreset(m_core, m_index);
    if (preset == nullptr)
        return false;
    m_core->SetCurrentPreset(m_index);
    CAudioPluginInternalsBase::CHostInputParams* params = m_core->GetHostInputParams();
    if (params == nullptr || params->GetCount() == 0)
        return true;
    // Parameter 0 is the bypass and has no stored value, so stored value 0 belongs to parameter 1,
    // and so on.
    params->GetAt(0).SetValue(0.0);
    const int count = params->GetCount();
    switch (preset->GetKind())
    {
    case 0:
        for (int i = 1; i < count; ++i)
            SetAsGesture(params->GetAt(i), ValueAt(*preset, i - 1));
        break;
    case 1:
    {
        Core::CRandomGenerator random;
        // Here a stored value is only a mark: 0 leaves the parameter untouched, anything else
        // draws a random value within its range.
        for (int i = 1; i < count; ++i)
        {
            if (ValueAt(*preset, i - 1) == 0.0)
                continue;
            const DataModel::Objects::IConstParamInfo& info = params->GetAt(i).GetInfo();
            SetAsGesture(params->GetAt(i), random.GetRandom(info.GetMin(), info.GetMax()));
        }
        break;
    }
    default:
        break;
    }
    return true;
}

// The entries keep a pointer to the core, which must outlive them. Without a filter the list is
// empty.
CAudioPluginLegacyPresets::CAudioPluginLegacyPresets(CAudioPluginInternalsBase& core)
{
    const int count = core.GetFilter() != nullptr ? core.GetFilter()->GetLegacyPresets().GetCount() : 0;
    GetVector().SetSize(count, true);
    for (int i = 0; i < count; ++i)
        GetVector()[i].Set(&core, i);
}

} // namespace Velto::Audio::Plugin
