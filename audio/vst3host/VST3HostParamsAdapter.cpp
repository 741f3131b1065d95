/*
 * Moves parameter values between the framework, the hosted plug-in's controller and the slots read
 * for its component. A plain value from the framework is normalized, stored in its slot, set on
 * the controller and notified. One from the audio thread stops at the slot and a counter until
 * ApplyPending hands it to the controller. An edit made in the plug-in comes back through
 * OnParamEdited. A slot is written before the flag or count that announces it, and Detach has to
 * run before the slots are freed, because the elements point into them.
 */
#include "audio/vst3host/VST3HostParamsAdapter.h"

#include "audio/vst3host/VST3InterfaceHelpers.h"
#include "audio/vst3host/VST3Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Velto::Audio::VST3Host
{

namespace
{

using Steinberg::Vst::IEditController;
using Steinberg::Vst::ParameterInfo;

// A NaN on either side never counts as a change.
// Raises a reentrance count for a scope.
class CReentrance
{
public:
    explicit CReentrance(std::atomic<int>& count) : m_count(count), m_level(count.fetch_add(1) + 1) {}
    ~CReentrance() { m_count.fetch_sub(1); }
    CReentrance(const CReentrance&) = delete;
    CReentrance& operator=(const CReentrance&) = delete;
    bool IsOutermost() const { return m_level == 1; }

private:
    std::atomic<int>& m_count;
    int m_level;
};

// The normalized value a plain value from the host stands for, clamped to 0..1; false for NaN
// (the plug-in keeps its own value).
bool ToNormalized(IEditController& controller, Steinberg::Vst::ParamID id, double value, double& normalized)
{
    if (std::isnan(value))
        return false;
    normalized = controller.plainParamToNormalized(id, value);
    // The controller's own conversion can give NaN as well, and std::clamp would let it pass into
    // the slot.
    if (std::isnan(normalized))
        return false;
    normalized = std::clamp(normalized, 0.0, 1.0);
    return true;
}

} // namespace

// ---- CVST3PositionMapper ------------------------------------------------------------------------

double CVST3PositionMapper::ValueToPosition(double value) const
{
    IEditController* controller = m_owner.GetController();
    return controller != nullptr ? controller->plainParamToNormalized(m_owner.GetID(), value) : 0.0;
}

double CVST3PositionMapper::PositionToValue(double position) const
{
    IEditController* controller = m_owner.GetController();
    return controller != nullptr ? controller->normalizedParamToPlain(m_owner.GetID(), position) : 0.0;
}

// ---- CVST3ParamInfoAdapter ----------------------------------------------------------------------

std::int32_t CVST3ParamInfoAdapter::GetType() const
{
    // stepCount counts the steps between values, not the values: 1 means two states, 4 means five
    // values and is an integer, 0 is continuous.
    const Steinberg::int32 steps = m_owner.GetParameterInfo().stepCount;
    if (steps == 1)
        return DataModel::Objects::kParamTypeBoolean;
    if (steps >= 2)
        return DataModel::Objects::kParamTypeInteger;
    return DataModel::Objects::kParamTypeReal;
}

double CVST3ParamInfoAdapter::GetMin() const
{
    // The range is not stored but asked for on each call. A controller that maps 0..1 to -60..6
    // answers -60 here and 6 in GetMax.
    IEditController* controller = m_owner.GetController();
    return controller != nullptr ? controller->normalizedParamToPlain(m_owner.GetID(), 0.0) : 0.0;
}

double CVST3ParamInfoAdapter::GetDefault() const
{
    IEditController* controller = m_owner.GetController();
    return controller != nullptr ? controller->normalizedParamToPlain(
                                       m_owner.GetID(), m_owner.GetParameterInfo().defaultNormalizedValue)
                                 : 0.0;
}

double CVST3ParamInfoAdapter::GetMax() const
{
    IEditController* controller = m_owner.GetController();
    return controller != nullptr ? controller->normalizedParamToPlain(m_owner.GetID(), 1.0) : 0.0;
}

void CVST3ParamInfoAdapter::ValueToText(double value, char*& text) const
{
    text = nullptr;
    IEditController* controller = m_owner.GetController();
    if (controller == nullptr)
        return;
    Steinberg::Vst::String128 display{};
    const Steinberg::Vst::ParamID id = m_owner.GetID();
    // The controller words normalized values, so the plain one is converted first. A refusal falls
    // through to the plain number, formatted by type.
    if (controller->getParamStringByValue(id, controller->plainParamToNormalized(id, value), display) ==
        Steinberg::kResultOk)
    {
        Core::CCharString utf8 = UTF16ToUTF8(display, kString128Size);
        text = DataModel::Objects::DuplicateText(utf8.GetString(), std::strlen(utf8.GetString()));
        return;
    }
    DataModel::Objects::FormatParamValueText(value, text, GetType());
}

bool CVST3ParamInfoAdapter::TextToValue(const char* text, double& value) const
{
    IEditController* controller = m_owner.GetController();
    if (controller == nullptr || text == nullptr)
        return false;
    Steinberg::Vst::String128 utf16{};
    UTF8ToUTF16(text, utf16, kString128Size);
    Steinberg::Vst::ParamValue normalized = 0.0;
    const Steinberg::Vst::ParamID id = m_owner.GetID();
    if (controller->getParamValueByString(id, utf16, normalized) != Steinberg::kResultOk)
        return false;
    value = controller->normalizedParamToPlain(id, normalized);
    return true;
}

DataModel::Objects::IParamValueToText* CVST3ParamInfoAdapter::Clone() const
{
    // The texts are copied rather than read again from the controller, so a clone can be made
    // after Detach too.
    auto* clone = new CVST3ParamInfoAdapter(m_owner);
    clone->m_name = m_name;
    clone->m_unit = m_unit;
    clone->m_comment = m_comment;
    return clone;
}

void CVST3ParamInfoAdapter::ReadTexts(const ParameterInfo& info)
{
    m_name = UTF16ToUTF8(info.title, kString128Size);
    m_unit = UTF16ToUTF8(info.units, kString128Size);
    m_comment = m_name;
}

// ---- CVST3HostParamAdapter ----------------------------------------------------------------------

void CVST3HostParamAdapter::Attach(IEditController* controller, int index, std::atomic<double>* value,
                                   std::atomic<bool>* changed)
{
    m_index = index;
    m_changed = changed;
    m_parameterInfo = ParameterInfo{};
    if (controller != nullptr && controller->getParameterInfo(index, m_parameterInfo) != Steinberg::kResultOk)
        m_parameterInfo = ParameterInfo{};
    m_info.ReadTexts(m_parameterInfo);
    // The controller is published last: a thread that gets it from GetController also sees the
    // description, the flag pointer and the slot stored before it.
    m_value.store(value, std::memory_order_release);
    m_controller.store(controller, std::memory_order_release);
}

void CVST3HostParamAdapter::Detach()
{
    m_controller.store(nullptr, std::memory_order_release);
    m_value.store(nullptr, std::memory_order_release);
}

double CVST3HostParamAdapter::CurrentNormalized(IEditController& controller) const
{
    // While a host value waits, the controller still holds the older one. With 0.2 in the
    // controller and 0.7 waiting in the slot, the answer is 0.7.
    if (IsHostSetPending())
    {
        if (const std::atomic<double>* slot = m_value.load(std::memory_order_acquire))
            return slot->load(std::memory_order_acquire);
    }
    return controller.getParamNormalized(GetID());
}

double CVST3HostParamAdapter::GetValue() const
{
    IEditController* controller = GetController();
    if (controller == nullptr)
        return 0.0;
    return controller->normalizedParamToPlain(GetID(), CurrentNormalized(*controller));
}

void CVST3HostParamAdapter::Store(double normalized)
{
    if (std::atomic<double>* slot = m_value.load(std::memory_order_acquire))
    {
        // Value first, flag second. In the other order a reader could clear the flag, read the old
        // value and not come back for the new one.
        slot->store(normalized, std::memory_order_release);
        if (m_changed != nullptr)
            m_changed->store(true, std::memory_order_release);
    }
}

bool CVST3HostParamAdapter::IsReadOnly() const
{
    return (m_parameterInfo.flags & ParameterInfo::kIsReadOnly) != 0;
}

void CVST3HostParamAdapter::SetValue(double value)
{
    IEditController* controller = GetController();
    if (controller == nullptr || IsReadOnly())
        return;
    const Steinberg::Vst::ParamID id = GetID();
    double normalized = 0.0;
    if (!ToNormalized(*controller, id, value, normalized))
        return;
    // Compared with a waiting host value rather than the controller's. With 0.7 waiting and 0.2 in
    // the controller, a call for 0.2 is a change; dropping it would let ApplyPending bring 0.7
    // back.
    if (!Differs(normalized, CurrentNormalized(*controller)))
        return;
    Store(normalized);
    {
        // If the controller reports this change back through OnParamEdited, NotifyEdited finds
        // level 2 and stays silent. The scope ends before the notification below, which would
        // otherwise be at level 2 itself.
        const CReentrance inside(m_reentrance);
        controller->setParamNormalized(id, normalized);
    }
    // Kept raised during Notify, so a listener that sets the value again from inside the event
    // causes no nested event.
    const CReentrance notifying(m_reentrance);
    if (notifying.IsOutermost())
        m_valueChanged.Notify();
}

bool CVST3HostParamAdapter::SetValueFromHost(double value)
{
    IEditController* controller = GetController();
    if (controller == nullptr || IsReadOnly())
        return false;
    double normalized = 0.0;
    if (!ToNormalized(*controller, GetID(), value, normalized))
        return false;
    // The slot is filled before the count rises, so whoever sees the count move reads this value
    // or a later one.
    Store(normalized);
    m_hostSets.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

void CVST3HostParamAdapter::ApplyPending()
{
    // The count is read before the slot. Say it is 3 with 2 applied, and a host set makes it 4
    // meanwhile: 3 is recorded, 4 still differs, and the next pass applies again. Read the other
    // way round, that last value could be marked as applied without being set.
    const unsigned sets = m_hostSets.load(std::memory_order_acquire);
    if (sets == m_hostSetsApplied.load(std::memory_order_acquire))
        return;
    IEditController* controller = GetController();
    const std::atomic<double>* slot = m_value.load(std::memory_order_acquire);
    if (controller != nullptr && slot != nullptr)
    {
        // The slot's latest value: a later set from the host, the framework or the editor
        // supersedes the one that raised the count.
        const CReentrance inside(m_reentrance);
        controller->setParamNormalized(GetID(), slot->load(std::memory_order_acquire));
    }
    m_hostSetsApplied.store(sets, std::memory_order_release);
}

void CVST3HostParamAdapter::StartCapture()
{
    // exchange reads the old state and sets the new one in one step, so of two threads that start
    // together one notifies.
    if (!m_capturing.exchange(true, std::memory_order_acq_rel))
        m_captureStarted.Notify();
}

void CVST3HostParamAdapter::StopCapture()
{
    if (m_capturing.exchange(false, std::memory_order_acq_rel))
        m_captureEnded.Notify();
}

void CVST3HostParamAdapter::NotifyEdited()
{
    // From inside SetValue or ApplyPending the level is 2 or more: the first notifies by itself,
    // and a value set by the host is not notified.
    const CReentrance notifying(m_reentrance);
    if (notifying.IsOutermost())
        m_valueChanged.Notify();
}

// ---- CVST3HostParamsAdapter ---------------------------------------------------------------------

CVST3HostParamsAdapter::CVST3HostParamsAdapter(IEditController* controller) : m_controller(controller)
{
    if (m_controller == nullptr)
        return;
    m_controller->addRef();
    m_paramCount = std::clamp<int>(m_controller->getParameterCount(), 0, kMaxVST3Params);
    m_values.reset(new std::atomic<double>[static_cast<std::size_t>(m_paramCount)]);
    m_ids.reset(new Steinberg::Vst::ParamID[static_cast<std::size_t>(m_paramCount)]);
    int lastAutomatable = -1;
    for (int i = 0; i < m_paramCount; ++i)
    {
        // Set before the query, so an index whose description fails keeps kNoParamId and 0.0 and
        // is missing from both maps.
        m_ids[i] = Steinberg::Vst::kNoParamId;
        m_values[i].store(0.0, std::memory_order_relaxed);
        ParameterInfo info{};
        if (m_controller->getParameterInfo(i, info) != Steinberg::kResultOk)
            continue;
        if ((info.flags & ParameterInfo::kCanAutomate) != 0)
        {
            // emplace keeps the first entry: when two automatable parameters share an identifier,
            // the lookup finds the lower index.
            m_automatable.emplace(info.id, i);
            lastAutomatable = i;
        }
        m_all.emplace(info.id, i);
        m_ids[i] = info.id;
        m_values[i].store(m_controller->getParamNormalized(info.id), std::memory_order_relaxed);
    }
    // The list has no gaps, so its indices agree with the VST 3 ones. With 6 parameters, of which
    // 0 and 3 are automatable, it has 4 elements; 4 and 5 have just a slot.
    Reset(lastAutomatable + 1);
    for (int i = 0; i <= lastAutomatable; ++i)
    {
        auto* element = new CVST3HostParamAdapter();
        SetItem(i, element);
        element->Attach(m_controller, i, &m_values[i], &m_changed);
    }
}

CVST3HostParamsAdapter::~CVST3HostParamsAdapter()
{
    // Members are destroyed before the base class, so the elements have to drop their slot
    // pointers now.
    Detach();
}

Steinberg::Vst::ParamID CVST3HostParamsAdapter::GetParamID(int index) const
{
    return index >= 0 && index < m_paramCount ? m_ids[index] : Steinberg::Vst::kNoParamId;
}

int CVST3HostParamsAdapter::FindAutomatableIndex(Steinberg::Vst::ParamID id) const
{
    const auto found = m_automatable.find(id);
    return found != m_automatable.end() && found->second < GetCount() ? found->second : -1;
}

int CVST3HostParamsAdapter::FindParamIndex(Steinberg::Vst::ParamID id) const
{
    const auto found = m_all.find(id);
    return found != m_all.end() ? found->second : -1;
}

void CVST3HostParamsAdapter::SetNormalizedValue(int index, double value)
{
    if (index < 0 || index >= m_paramCount)
        return;
    m_values[index].store(value, std::memory_order_release);
    m_changed.store(true, std::memory_order_release);
}

void CVST3HostParamsAdapter::OnParamEdited(Steinberg::Vst::ParamID id, double normalizedValue)
{
    const int index = FindParamIndex(id);
    if (index < 0)
        return;
    // Stored for parameters outside the list too, since the component needs them; the event is for
    // automatable elements.
    SetNormalizedValue(index, normalizedValue);
    const int element = FindAutomatableIndex(id);
    if (element >= 0)
        GetItem(element)->NotifyEdited();
}

void CVST3HostParamsAdapter::SetValueFromHost(int index, double value)
{
    if (index < 0 || index >= GetCount())
        return;
    // Raised after the element has stored the value and moved its count, so the pass that takes
    // the flag finds both.
    if (CVST3HostParamAdapter* element = GetItem(index);
        element != nullptr && element->SetValueFromHost(value))
        m_anyPending.store(true, std::memory_order_release);
}

void CVST3HostParamsAdapter::ApplyPending()
{
    // Locked before the flag is looked at: a caller that finds it already taken has then waited
    // until the other pass was done.
    const std::lock_guard<std::mutex> applying(m_applying);
    // Cleared before the scan, so a value set while the loop runs raises it again for the next
    // pass.
    if (!m_anyPending.exchange(false, std::memory_order_acq_rel))
        return;
    for (int i = 0; i < GetCount(); ++i)
    {
        if (CVST3HostParamAdapter* element = GetItem(i))
            element->ApplyPending();
    }
}

void CVST3HostParamsAdapter::Detach()
{
    const std::lock_guard<std::mutex> applying(m_applying);
    for (int i = 0; i < GetCount(); ++i)
    {
        if (CVST3HostParamAdapter* element = GetItem(i))
            element->Detach();
    }
    // Released after the elements have dropped their pointers; a second Detach finds null here.
    if (m_controller != nullptr)
        m_controller->release();
    m_controller = nullptr;
}

} // namespace Velto::Audio::VST3Host
