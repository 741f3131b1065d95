/*
 * Wraps each effect parameter in an object that reads and writes the effect directly but leaves
 * its events to the host callback. SetValue and Restore meet in Send, which writes the value and
 * then calls the callback; the callback finds the same object by index and calls
 * NotifyValueChanged. StartCapture and StopCapture take the same round trip to OnBeginEdit and
 * OnEndEdit. Init must run before a parameter is used, since the description reads the effect and
 * index through its owner.
 */
#include "audio/vsthost/VSTHostParamsAdapter.h"

#include "audio/vsthost/VSTEffect.h"
#include "datamodel/ParamValueToText.h"

#include <algorithm>
#include <cmath>

namespace Velto::Audio::VSTHost
{

namespace
{
constexpr int kParamTextSize = 256;
} // namespace

// ---- CVSTParamInfoAdapter --------------------------------------------------------------------

CVSTParamInfoAdapter::CVSTParamInfoAdapter(const CVSTHostParamAdapter& owner)
    : m_owner(owner), m_mapper(DataModel::Objects::kParamTypeReal, 0.0, 1.0)
{
}

void CVSTParamInfoAdapter::ReadTexts()
{
    AEffect* effect = m_owner.GetEffect();
    if (effect == nullptr)
        return;
    char text[kParamTextSize];
    ReadEffectText(effect, effGetParamName, m_owner.GetIndex(), text, kParamTextSize);
    m_name = text;
    ReadEffectText(effect, effGetParamLabel, m_owner.GetIndex(), text, kParamTextSize);
    m_unit = text;
}

// The comparison is in single precision because that is what the effect stores: 0.1 as a double
// matches an effect holding 0.1f. The display text is duplicated because its buffer lives on the
// stack.
void CVSTParamInfoAdapter::ValueToText(double value, char*& text) const
{
    AEffect* effect = m_owner.GetEffect();
    if (effect == nullptr)
        return;
    // The effect can only describe its current value; any other value is shown as a number.
    if (static_cast<float>(value) == GetEffectParameter(effect, m_owner.GetIndex()))
    {
        char display[kParamTextSize];
        ReadEffectText(effect, effGetParamDisplay, m_owner.GetIndex(), display, kParamTextSize);
        if (display[0] != '\0')
        {
            text = DataModel::Objects::DuplicateText(display, std::strlen(display));
            return;
        }
    }
    DataModel::Objects::FormatParamValueText(value, text, DataModel::Objects::kParamTypeReal);
}

bool CVSTParamInfoAdapter::TextToValue(const char* text, double& value) const
{
    return DataModel::Objects::ParseParamValueText(text, value, DataModel::Objects::kParamTypeReal);
}

DataModel::Objects::IParamValueToText* CVSTParamInfoAdapter::Clone() const
{
    // Name and unit are copied rather than read from the effect again, so the clone matches this
    // description.
    auto* clone = new CVSTParamInfoAdapter(m_owner);
    clone->m_name = m_name;
    clone->m_unit = m_unit;
    return clone;
}

// ---- CVSTHostParamAdapter --------------------------------------------------------------------

CVSTHostParamAdapter::CVSTHostParamAdapter() : m_info(*this) {}

void CVSTHostParamAdapter::Init(AEffect* effect, audioMasterCallback hostCallback, VstInt32 index)
{
    m_effect = effect;
    m_hostCallback = hostCallback;
    m_index = index;
    // Comes last because ReadTexts fetches the effect and index just stored above.
    m_info.ReadTexts();
}

double CVSTHostParamAdapter::GetValue() const
{
    return GetEffectParameter(m_effect, m_index);
}

void CVSTHostParamAdapter::SetValue(double value)
{
    Send(value, false);
}

void CVSTHostParamAdapter::Restore(double value)
{
    Send(value, true);
}

// NaN is rejected first because clamp would let it through. The old value is compared before the
// write, as afterwards the effect would normally report x already. With the effect at 1.0,
// SetValue(1.5) clamps to 1.0 and stops, while Restore(1.5) writes 1.0 again without calling the
// host.
void CVSTHostParamAdapter::Send(double value, bool evenIfReported)
{
    // Effects take 0..1; a NaN (from a damaged record, say) leaves the effect's own value.
    if (m_effect == nullptr || std::isnan(value))
        return;
    const float x = static_cast<float>(std::clamp(value, 0.0, 1.0));
    const bool changed = x != GetEffectParameter(m_effect, m_index);
    if (!changed && !evenIfReported)
        return;
    SetEffectParameter(m_effect, m_index, x);
    if (changed && m_hostCallback != nullptr)
        m_hostCallback(m_effect, audioMasterAutomate, m_index, 0, nullptr, x);
}

void CVSTHostParamAdapter::StartCapture()
{
    // The exchange lets just one of several simultaneous starts through. The event is not fired
    // here but in OnBeginEdit, when the callback comes back.
    if (m_capturing.exchange(true, std::memory_order_acq_rel))
        return;
    if (m_hostCallback != nullptr)
        m_hostCallback(m_effect, audioMasterBeginEdit, m_index, 0, nullptr, 0.0f);
}

void CVSTHostParamAdapter::StopCapture()
{
    if (!m_capturing.exchange(false, std::memory_order_acq_rel))
        return;
    if (m_hostCallback != nullptr)
        m_hostCallback(m_effect, audioMasterEndEdit, m_index, 0, nullptr, 0.0f);
}

void CVSTHostParamAdapter::NotifyValueChanged()
{
    m_valueChanged.Notify();
}

void CVSTHostParamAdapter::OnBeginEdit()
{
    // Stored before the event fires, so a listener that asks IsCapturing already sees true. For a
    // gesture the effect begins itself, this is the only place the flag is set.
    m_capturing.store(true, std::memory_order_release);
    m_captureStarted.Notify();
}

void CVSTHostParamAdapter::OnEndEdit()
{
    m_capturing.store(false, std::memory_order_release);
    m_captureEnded.Notify();
}

// ---- CVSTHostParamsAdapter -------------------------------------------------------------------

CVSTHostParamsAdapter::CVSTHostParamsAdapter(AEffect* effect, audioMasterCallback hostCallback)
{
    // The count is already clamped, so a negative one gives an empty list and one above 65536
    // gives 65536 parameters.
    const VstInt32 count = GetEffectParamCount(effect);
    Reset(count);
    for (VstInt32 i = 0; i < count; ++i)
    {
        auto* param = new CVSTHostParamAdapter();
        SetItem(i, param);
        param->Init(effect, hostCallback, i);
    }
}

} // namespace Velto::Audio::VSTHost
