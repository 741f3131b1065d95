/*
 * Presents an Audio Unit's global parameters as observable parameters. The list's constructor
 * reads the ids and makes one adapter for each; SetUnit then attaches a listener and reads the
 * description. A write goes to the unit first and is announced afterwards, and the announcement
 * comes back through OnEvent, which fires the framework's events. Writes from the audio thread
 * only raise flags, one per parameter and one for the list, and AnnouncePending turns them into
 * announcements later. Detaching stops the events and the calls to the unit but keeps the adapters
 * and their descriptions.
 */
#include "audio/auhost/AUHostParamsAdapter.h"

#include "audio/auhost/CFStringToCharString.h"
#include "datamodel/ParamValueToText.h"
#include "platform/audiounit/CarbonEventLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace Velto::Audio::AUHost
{

namespace
{

using DataModel::Objects::kParamTypeBoolean;
using DataModel::Objects::kParamTypeInteger;

// Events of a parameter are paced at 50 ms by the platform.
constexpr Float32 kNotificationInterval = 0.05f;
constexpr Float32 kValueGranularity = 0.05f;

// The name may fill its array with no terminator, so this bounds the search for its end.
constexpr std::size_t kNameCharacters = sizeof(AudioUnitParameterInfo::name);

// Used both to register for events and to announce them. The two must name the same unit, id,
// scope and element, or the listener would not hear our own announcements.
AudioUnitEvent MakeEvent(AudioUnitEventType type, AudioUnit unit, AudioUnitParameterID id)
{
    AudioUnitEvent event{};
    event.mEventType = type;
    event.mArgument.mParameter.mAudioUnit = unit;
    event.mArgument.mParameter.mParameterID = id;
    event.mArgument.mParameter.mScope = kAudioUnitScope_Global;
    event.mArgument.mParameter.mElement = 0;
    return event;
}

// A duplicate is needed because the callers convert into a local string that is gone once they
// return.
char* CopyText(const Core::CCharString& text)
{
    return DataModel::Objects::DuplicateText(text.GetString(), static_cast<std::size_t>(text.GetLength()));
}

// The unit text of a parameter unit code; null where the code keeps the present text.
const char* UnitText(std::uint32_t code)
{
    switch (code)
    {
    case kAudioUnitParameterUnit_Percent:
    case kAudioUnitParameterUnit_EqualPowerCrossfade:
        return "%";
    case kAudioUnitParameterUnit_Seconds:
        return "s";
    case kAudioUnitParameterUnit_SampleFrames:
        return "Samps";
    case kAudioUnitParameterUnit_Phase:
    case kAudioUnitParameterUnit_Degrees:
        return "Degr.";
    case kAudioUnitParameterUnit_Hertz:
        return "Hz";
    case kAudioUnitParameterUnit_Cents:
    case kAudioUnitParameterUnit_AbsoluteCents:
        return "Cents";
    case kAudioUnitParameterUnit_RelativeSemiTones:
        return "S-T";
    case kAudioUnitParameterUnit_MIDINoteNumber:
    case kAudioUnitParameterUnit_MIDIController:
        return "MIDI";
    case kAudioUnitParameterUnit_Decibels:
        return "dB";
    case kAudioUnitParameterUnit_LinearGain:
    case kAudioUnitParameterUnit_MixerFaderCurve1:
        return "Gain";
    case kAudioUnitParameterUnit_Pan:
        return "L/R";
    case kAudioUnitParameterUnit_Meters:
        return "Mtrs";
    case kAudioUnitParameterUnit_Octaves:
        return "8ve";
    case kAudioUnitParameterUnit_BPM:
        return "BPM";
    case kAudioUnitParameterUnit_Beats:
        return "Beats";
    case kAudioUnitParameterUnit_Milliseconds:
        return "ms";
    case kAudioUnitParameterUnit_Ratio:
        return "Ratio";
    // Null makes SetUnitText leave m_unit alone. It handles the custom unit itself before it asks
    // here, so in practice this concerns Boolean. A code not listed gets a non-null text, which
    // does replace the old one.
    case kAudioUnitParameterUnit_Boolean:
    case kAudioUnitParameterUnit_CustomUnit:
        return nullptr;
    default:
        return "";
    }
}

} // namespace

// ---- CAUParamInfoAdapter -----------------------------------------------------------------------

CAUHostParamAdapter::CAUParamInfoAdapter::CAUParamInfoAdapter(const CAUHostParamAdapter& owner)
    : m_owner(owner), m_mapper(new DataModel::Objects::CLinearPositionMapper())
{
}

// A copy converts values as the original does; it describes no parameter by name (it starts with
// none), as it serves as a value-to-text.
CAUHostParamAdapter::CAUParamInfoAdapter::CAUParamInfoAdapter(const CAUParamInfoAdapter& other)
    : IConstObjectInfo(), IConstParamInfo(), IParamValueToText(), m_owner(other.m_owner),
      m_unit(other.m_unit), m_min(other.m_min), m_max(other.m_max),
      m_default(other.m_default), m_mapper(other.m_mapper->Clone()), m_type(other.m_type),
      m_valueNames(other.m_valueNames)
{
    // Both objects release the array in their destructors, so the copy needs a reference of its
    // own.
    if (m_valueNames != nullptr)
        CFRetain(m_valueNames);
}

CAUHostParamAdapter::CAUParamInfoAdapter::~CAUParamInfoAdapter()
{
    if (m_valueNames != nullptr)
        CFRelease(m_valueNames);
}

// The clone refers to the parameter, not directly to the unit. Once the parameter is detached, the
// clone's ValueToText gives null and its TextToValue false as well.
DataModel::Objects::IParamValueToText* CAUHostParamAdapter::CAUParamInfoAdapter::Clone() const
{
    return new CAUParamInfoAdapter(*this);
}

// Takes over unitName: it is released here when the flags say that the receiver owns it.
void CAUHostParamAdapter::CAUParamInfoAdapter::SetUnitText(std::uint32_t unitCode, std::uint32_t flags,
                                                           CFStringRef unitName)
{
    if (unitCode == kAudioUnitParameterUnit_Indexed)
    {
        m_unit = Core::CCharString();
        CFArrayRef names = nullptr;
        UInt32 size = sizeof(names);
        // The array comes with a reference that this object keeps. The old names are released only
        // once new ones have arrived, so a failed request leaves them in place.
        if (AudioUnitGetProperty(m_owner.m_audioUnit, kAudioUnitProperty_ParameterValueStrings,
                                 kAudioUnitScope_Global, m_owner.m_parameterID, &names, &size) == noErr &&
            names != nullptr)
        {
            if (m_valueNames != nullptr)
                CFRelease(m_valueNames);
            m_valueNames = names;
        }
    }
    else if (unitCode == kAudioUnitParameterUnit_CustomUnit)
    {
        CFStringToCharString(unitName, m_unit);
    }
    else if (const char* text = UnitText(unitCode))
    {
        m_unit = Core::CCharString(text);
    }
    // Comes last because the custom unit branch still reads the name.
    if (unitName != nullptr && (flags & kAudioUnitParameterFlag_CFNameRelease) != 0)
        CFRelease(unitName);
}

void CAUHostParamAdapter::CAUParamInfoAdapter::Read()
{
    if (m_owner.m_audioUnit == nullptr)
        return;
    // Zeroed, so a field the unit doesn't fill in reads as null or 0.
    AudioUnitParameterInfo info{};
    UInt32 size = sizeof(info);
    if (AudioUnitGetProperty(m_owner.m_audioUnit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global,
                             m_owner.m_parameterID, &info, &size) != noErr)
        return;

    // One flag covers the parameter name and the unit name. Without it both still belong to the
    // unit, and releasing them would take away a reference that isn't ours.
    const bool releaseNames = (info.flags & kAudioUnitParameterFlag_CFNameRelease) != 0;
    // The flag decides which name is valid: the CFString or the plain character array.
    if ((info.flags & kAudioUnitParameterFlag_HasCFNameString) != 0)
        CFStringToCharString(info.cfNameString, m_name);
    else
        m_name = Core::CCharString(std::string(info.name, strnlen(info.name, kNameCharacters)).c_str());
    if (releaseNames && info.cfNameString != nullptr)
        CFRelease(info.cfNameString);

    SetUnitText(info.unit, info.flags, info.unitName);
    // Settles the type before the mappers below are built from it. MIDI notes and controllers
    // count as whole numbers, like indexed values.
    switch (info.unit)
    {
    case kAudioUnitParameterUnit_Indexed:
    case kAudioUnitParameterUnit_MIDINoteNumber:
    case kAudioUnitParameterUnit_MIDIController:
        m_type = kParamTypeInteger;
        break;
    case kAudioUnitParameterUnit_Boolean:
        m_type = kParamTypeBoolean;
        break;
    default:
        break;
    }
    m_min = info.minValue;
    m_max = info.maxValue;
    m_default = info.defaultValue;
    // The mapper copies no later change of type or range by itself, so it is made anew after both
    // are known. This deletes the old one: a reference from an earlier GetPositionMapper is no
    // longer valid.
    if ((info.flags & kAudioUnitParameterFlag_DisplayLogarithmic) != 0)
        m_mapper.reset(new DataModel::Objects::CLogPositionMapper(m_type, m_min, m_max));
    else
        m_mapper.reset(new DataModel::Objects::CLinearPositionMapper(m_type, m_min, m_max));
}

// Tries the value names, then the unit's own formatting, then the framework's number format. Each
// step that yields nothing falls through to the next.
void CAUHostParamAdapter::CAUParamInfoAdapter::ValueToText(double value, char*& text) const
{
    text = nullptr;
    AudioUnit unit = m_owner.m_audioUnit;
    if (unit == nullptr)
        return;
    if (m_valueNames != nullptr)
    {
        // Names are counted from the minimum. With a minimum of 1, the value 3.7 gives trunc(2.7)
        // = 2, the third name. A NaN or a value past the last name fails the test below and goes
        // on to the unit.
        const double index = std::trunc(value - m_min);
        const CFIndex count = CFArrayGetCount(m_valueNames);
        if (index >= 0.0 && index < static_cast<double>(count))
        {
            const CFTypeRef name = CFArrayGetValueAtIndex(m_valueNames, static_cast<CFIndex>(index));
            Core::CCharString converted;
            // The array could hold other object types, so the type is checked before the cast.
            if (name != nullptr && CFGetTypeID(name) == CFStringGetTypeID() &&
                CFStringToCharString(static_cast<CFStringRef>(name), converted))
            {
                text = CopyText(converted);
                return;
            }
        }
    }
    // The request holds a pointer to this variable, so it must live until the call returns.
    const AudioUnitParameterValue single = static_cast<AudioUnitParameterValue>(value);
    AudioUnitParameterStringFromValue request{m_owner.m_parameterID, &single, nullptr};
    UInt32 size = sizeof(request);
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global,
                             m_owner.m_parameterID, &request, &size) == noErr &&
        request.outString != nullptr)
    {
        Core::CCharString converted;
        const bool ok = CFStringToCharString(request.outString, converted);
        // The returned string is ours, so it is released whether or not the conversion worked.
        CFRelease(request.outString);
        if (ok)
        {
            text = CopyText(converted);
            return;
        }
    }
    DataModel::Objects::FormatParamValueText(value, text, m_type);
}

// The result is not held to the parameter's range here. ValueToSet does that when the value is
// written.
bool CAUHostParamAdapter::CAUParamInfoAdapter::TextToValue(const char* text, double& value) const
{
    AudioUnit unit = m_owner.m_audioUnit;
    if (unit == nullptr || text == nullptr)
        return false;
    // Null when the text is not valid UTF-8, for one. The framework's parser then gets the text
    // instead.
    CFStringRef string = CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
    if (string != nullptr)
    {
        AudioUnitParameterValueFromString request{m_owner.m_parameterID, string, 0.0f};
        UInt32 size = sizeof(request);
        const OSStatus result =
            AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterValueFromString, kAudioUnitScope_Global,
                                 m_owner.m_parameterID, &request, &size);
        // Released only after the call, since the request borrows it, and before the result is
        // tested, so that both outcomes free it.
        CFRelease(string);
        if (result == noErr)
        {
            value = request.outValue;
            return true;
        }
    }
    return DataModel::Objects::ParseParamValueText(text, value, m_type);
}

// ---- CAUHostParamAdapter -----------------------------------------------------------------------

CAUHostParamAdapter::CAUHostParamAdapter() : m_info(*this) {}

CAUHostParamAdapter::~CAUHostParamAdapter()
{
    // The listener holds a plain pointer to this object. It goes first, while the event members
    // that OnEvent uses still exist.
    DisposeListener();
}

void CAUHostParamAdapter::DisposeListener()
{
    if (m_listener != nullptr)
        AUListenerDispose(m_listener);
    // Reset so that a second call does nothing: SetUnit and the destructor both come through here.
    m_listener = nullptr;
}

// The old listener goes before the unit and id change, so no event for the old parameter is taken
// for the new one. A null unit stops there and leaves the last description readable.
void CAUHostParamAdapter::SetUnit(AudioUnit unit, AudioUnitParameterID id)
{
    DisposeListener();
    m_audioUnit = unit;
    m_parameterID = id;
    if (unit == nullptr)
        return;

    // The main loop is named explicitly, so events arrive on the main thread whichever thread
    // calls SetUnit.
    CFRunLoopRef loop = GetCFRunLoopFromEventLoop(GetMainEventLoop());
    AUEventListenerRef listener = nullptr;
    // If this fails, values can still be read and written, but no events fire and IsListening is
    // false.
    if (AUEventListenerCreate(&CAUHostParamAdapter::OnEvent, this, loop, kCFRunLoopDefaultMode,
                              kNotificationInterval, kValueGranularity, &listener) == noErr &&
        listener != nullptr)
    {
        m_listener = listener;
        for (AudioUnitEventType type :
             {kAudioUnitEvent_ParameterValueChange, kAudioUnitEvent_BeginParameterChangeGesture,
              kAudioUnitEvent_EndParameterChangeGesture})
        {
            const AudioUnitEvent event = MakeEvent(type, unit, id);
            AUEventListenerAddEventType(m_listener, nullptr, &event);
        }
    }
    // Read takes the unit and id from this object, so both must be set by now.
    m_info.Read();
}

void CAUHostParamAdapter::OnEvent(void* refCon, void*, const AudioUnitEvent* event, UInt64,
                                  AudioUnitParameterValue)
{
    auto* self = static_cast<CAUHostParamAdapter*>(refCon);
    if (self == nullptr || event == nullptr)
        return;
    switch (event->mEventType)
    {
    // The value that comes with the event is not passed on. Listeners call GetValue and get the
    // present one.
    case kAudioUnitEvent_ParameterValueChange:
        self->m_valueChanged.Notify();
        break;
    case kAudioUnitEvent_BeginParameterChangeGesture:
        // The flag changes before listeners are told, so IsCapturing already agrees with the
        // event. For our own StartCapture it is set already, and this repeats it.
        self->m_capturing.store(true, std::memory_order_release);
        self->m_captureStarted.Notify();
        break;
    case kAudioUnitEvent_EndParameterChangeGesture:
        self->m_capturing.store(false, std::memory_order_release);
        self->m_captureEnded.Notify();
        break;
    default:
        break;
    }
}

// With no sending listener or object named, nobody is left out, our own listener included. That is
// how SetValue and the gesture calls get their events fired.
void CAUHostParamAdapter::Announce(AudioUnitEventType type) const
{
    const AudioUnitEvent event = MakeEvent(type, m_audioUnit, m_parameterID);
    AUEventListenerNotify(nullptr, nullptr, &event);
}

double CAUHostParamAdapter::GetValue() const
{
    if (m_audioUnit == nullptr)
        return 0.0;
    // Stays 0 when the unit stores nothing.
    AudioUnitParameterValue value = 0.0f;
    AudioUnitGetParameter(m_audioUnit, m_parameterID, kAudioUnitScope_Global, 0, &value);
    return value;
}

// Returns NaN for "leave the unit alone", which works because a NaN is never a value to set. Both
// setters test for it.
double CAUHostParamAdapter::ValueToSet(double value) const
{
    const double none = std::numeric_limits<double>::quiet_NaN();
    if (m_audioUnit == nullptr || std::isnan(value))
        return none;
    // Out of the unit's range (an infinite value from a damaged record, say) is clamped to it.
    const double low = m_info.GetMin();
    const double high = m_info.GetMax();
    // std::clamp needs low <= high. Reversed or NaN bounds fail this test, and the value goes on
    // unclamped.
    if (low <= high)
        value = std::clamp(value, low, high);
    const double present = GetValue();
    // Compared after clamping: in a range of 0 to 1 with 1 present, a request for 1.5 becomes 1
    // and sets nothing.
    if (std::isnan(present) || value == present)
        return none;
    return value;
}

void CAUHostParamAdapter::SetValue(double value)
{
    value = ValueToSet(value);
    if (std::isnan(value))
        return;
    AudioUnitSetParameter(m_audioUnit, m_parameterID, kAudioUnitScope_Global, 0,
                          static_cast<AudioUnitParameterValue>(value), 0);
    // Announced after the unit has the value, so listeners read the new one.
    Announce(kAudioUnitEvent_ParameterValueChange);
}

bool CAUHostParamAdapter::SetValueFromHost(double value)
{
    value = ValueToSet(value);
    if (std::isnan(value))
        return false;
    AudioUnitSetParameter(m_audioUnit, m_parameterID, kAudioUnitScope_Global, 0,
                          static_cast<AudioUnitParameterValue>(value), 0);
    // A flag and not a count: three changes before the next AnnouncePending give one announcement.
    m_announcePending.store(true, std::memory_order_release);
    return true;
}

void CAUHostParamAdapter::AnnouncePending()
{
    // The flag is taken before announcing, so a change that arrives meanwhile raises it again for
    // the next call. A detached parameter drops its pending change.
    if (m_announcePending.exchange(false, std::memory_order_acq_rel) && m_audioUnit != nullptr)
        Announce(kAudioUnitEvent_ParameterValueChange);
}

void CAUHostParamAdapter::StartCapture()
{
    // The exchange sets the flag and tells whether a gesture was already running, so of two
    // simultaneous starts only one is announced. The capture event itself comes later, through
    // OnEvent.
    if (m_audioUnit == nullptr || m_capturing.exchange(true, std::memory_order_acq_rel))
        return;
    Announce(kAudioUnitEvent_BeginParameterChangeGesture);
}

void CAUHostParamAdapter::StopCapture()
{
    // The reverse of StartCapture: only the call that finds the flag set announces the end.
    if (m_audioUnit == nullptr || !m_capturing.exchange(false, std::memory_order_acq_rel))
        return;
    Announce(kAudioUnitEvent_EndParameterChangeGesture);
}

// ---- CAUHostParamsAdapter ----------------------------------------------------------------------

CAUHostParamsAdapter::CAUHostParamsAdapter(AudioUnit unit)
{
    if (unit == nullptr)
        return;
    UInt32 size = 0;
    if (AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size,
                                 nullptr) != noErr ||
        size == 0)
        return;
    // Bytes to ids, up to the limit: 40 bytes at 4 bytes an id give 10. If the unit then writes
    // only 32 bytes, the list gets 8 entries.
    const std::size_t count =
        std::min<std::size_t>(size / sizeof(AudioUnitParameterID), static_cast<std::size_t>(kMaxParams));
    std::vector<AudioUnitParameterID> ids(count);
    size = static_cast<UInt32>(count * sizeof(AudioUnitParameterID));
    if (count == 0 || AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                                           ids.data(), &size) != noErr)
        return;
    // The unit may have written fewer than it announced.
    const int listed = static_cast<int>(std::min<std::size_t>(count, size / sizeof(AudioUnitParameterID)));
    Reset(listed);
    for (int i = 0; i < listed; ++i)
    {
        // Item i belongs to the i-th id, so the index passed to SetValueFromHost follows the
        // unit's own order.
        auto* param = new CAUHostParamAdapter();
        SetItem(i, param);
        param->SetUnit(unit, ids[static_cast<std::size_t>(i)]);
    }
}

void CAUHostParamsAdapter::SetValueFromHost(int index, double value)
{
    if (index < 0 || index >= GetCount())
        return;
    // The parameter raises its own flag first and the list's flag follows. A scan that sees the
    // list's flag thus finds the parameter's flag too.
    if (CAUHostParamAdapter* param = GetItem(index); param != nullptr && param->SetValueFromHost(value))
        m_anyPending.store(true, std::memory_order_release);
}

void CAUHostParamsAdapter::AnnouncePending()
{
    // Saves walking the whole list when nothing changed. The flag is cleared before the walk, so a
    // change made during it is picked up by this walk or the next.
    if (!m_anyPending.exchange(false, std::memory_order_acq_rel))
        return;
    for (int i = 0; i < GetCount(); ++i)
        if (CAUHostParamAdapter* param = GetItem(i))
            param->AnnouncePending();
}

// The items stay in the list, so counts and indexes still hold. Afterwards each parameter reads as
// 0 and ignores writes.
void CAUHostParamsAdapter::Detach()
{
    for (int i = 0; i < GetCount(); ++i)
    {
        if (CAUHostParamAdapter* param = GetItem(i))
            param->SetUnit(nullptr, param->GetParameterID());
    }
}

} // namespace Velto::Audio::AUHost
