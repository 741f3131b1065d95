#pragma once

// The MIDI CC settings of the plug-in's controls and its last received control change, seen by
// skins and by the settings dialogs as parameters: "midi.input0.enabled", ".channel", ".cc",
// ".min" and ".max" for every control input (and "midi.output%d" for outputs), and
// "midi.last_message.channel" and ".cc".
//
// The setting is changed from the GUI thread but read by the audio thread, so the skin never holds
// the wrapper itself: each wrapper sits behind a parameter timer proxy that republishes it on the
// GUI's timer, and the model owns the wrapper through a destroy adapter. A controller number is
// kept within 0..127 and a channel within the description's range (0..16, or 1..16 where "any
// channel" is not offered) before it reaches the setting, which stores what it gets.
//
// Threads: made, written and destroyed on the GUI thread; the setting's event (a CMTEventProvider)
// may fire on whichever thread changed the setting.

#include "audio/midi/MIDICCMessage.h"
#include "audio/midi/MIDICCSetting.h"
#include "core/MTEventProvider.h"
#include "datamodel/CaptureParamTimerProxy.h"
#include "datamodel/wrappers/CaptureValueWrapper.h"
#include "datamodel/wrappers/DestroyAdapter.h"
#include "datamodel/wrappers/PropertyPublisher.h"

#include <memory>
#include <string>
#include <vector>

namespace Velto::DataModel
{

using CMIDICCBoolWrapper = TCaptureValueWrapper<Audio::Plugin::IMIDICCSetting, Objects::IConstParamInfo,
                                                Objects::CParamInfo, bool, bool, System::CMTEventProvider>;
using CMIDICCIntWrapper = TCaptureValueWrapper<Audio::Plugin::IMIDICCSetting, Objects::IConstParamInfo,
                                               Objects::CParamInfo, int, int, System::CMTEventProvider>;
using CMIDICCDoubleWrapper = TCaptureValueWrapper<Audio::Plugin::IMIDICCSetting, Objects::IConstParamInfo,
                                                  Objects::CParamInfo, double, double>;
using CMIDICCMessageWrapper = TConstCaptureValueWrapper<Audio::Plugin::IConstMIDICCMessage,
                                                        Objects::IConstParamInfo, Objects::CParamInfo, int>;
using CMIDICCWrapperDestroyAdapter =
    CoreUtilities::TDestroyAdapter<TICaptureObjectWrapper<double, Objects::IConstParamInfo>>;

namespace MIDICCRows
{
// The channel's range depends on whether "any channel" (0) is offered: see ChannelRow.
inline const SPropertyDescription kNumber{"cc", nullptr, Objects::kParamTypeInteger, 0, 127, nullptr, 0, "%.0f",
                                          true, 65, true};
inline const SPropertyDescription kEnabled{"enabled", nullptr, Objects::kParamTypeBoolean, 0, 1, "Off;On"};
inline const SPropertyDescription kLastChannel{"channel", "Channel", Objects::kParamTypeInteger, 1, 16, nullptr,
                                               0, "%.0f", true, 1};
inline const SPropertyDescription kLastNumber{"cc", "CC", Objects::kParamTypeInteger, 0, 127, nullptr, 0, "%.0f",
                                              true, 0};

// 1..16 (default 1) where every control has its own channel, else 0..16 with 0 for any channel.
inline SPropertyDescription ChannelRow(bool fromOne)
{
    return SPropertyDescription{"channel", nullptr, Objects::kParamTypeInteger, fromOne ? 1.0 : 0.0, 16, nullptr,
                                0, "%.0f", true, fromOne ? 1.0 : 0.0, true};
}
} // namespace MIDICCRows

// One published setting property: the wrapper (owned by `adapter`) and the timer proxy over it that
// the skin model publishes under `name`. The proxy goes before the wrapper it reads.
struct SMIDICCPublication
{
    std::string name;
    TICaptureObjectWrapper<double, Objects::IConstParamInfo>* wrapper = nullptr; // owned by adapter
    std::unique_ptr<CMIDICCWrapperDestroyAdapter> adapter;
    std::unique_ptr<Objects::CCaptureParamTimerProxy> proxy;
};

namespace MIDICCDetail
{
template <class Wrapper>
void AddPublication(std::vector<SMIDICCPublication>& out, const std::string& prefix, const char* property,
                    Wrapper* wrapper, const Objects::IConstParamInfo& description, System::ITimerProvider& timers)
{
    wrapper->GetDescription().Set(description);
    SMIDICCPublication publication;
    publication.name = prefix + "." + property;
    publication.wrapper = wrapper;
    publication.adapter = std::make_unique<CMIDICCWrapperDestroyAdapter>(wrapper);
    publication.proxy = std::make_unique<Objects::CCaptureParamTimerProxy>(*wrapper, timers);
    out.push_back(std::move(publication));
}

inline Objects::CParamInfo Described(const SPropertyDescription& row, const std::string& name, double current)
{
    Objects::CParamInfo info;
    DescribeParam(info, row, name.c_str(), current);
    return info;
}
} // namespace MIDICCDetail

// The five published properties of one control's setting, under `prefix` ("midi.input0"), in the
// order enabled, channel, cc, min, max. `control` describes the control's own parameter: its name
// names the descriptions ("<name> Channel", ...) and its range is that of min and max. Every
// wrapper relays the setting's changed event, so it notifies once per real change of the setting,
// whoever made it; the proxies republish on `timers`. The publication names are the prefix, "."
// and the property ("enabled", "channel", "cc", "min", "max").
inline std::vector<SMIDICCPublication> CreateMIDICCSettingPublications(const char* prefix,
                                                                       Audio::Plugin::IMIDICCSetting& setting,
                                                                       const Objects::IConstParamInfo& control,
                                                                       bool channelFromOne,
                                                                       System::ITimerProvider& timers)
{
    using Audio::Plugin::IMIDICCSetting;
    const std::string base = prefix != nullptr ? prefix : "";
    const std::string controlName = control.GetName();
    Core::IEventProvider* changed = &setting.GetChangedEvent();
    std::vector<SMIDICCPublication> out;

    auto* enabled = new CMIDICCBoolWrapper(&setting, &IMIDICCSetting::IsMIDIEnabled, &IMIDICCSetting::SetMIDIEnabled,
                                           nullptr, nullptr, changed);
    MIDICCDetail::AddPublication(
        out, base, "enabled", enabled,
        MIDICCDetail::Described(MIDICCRows::kEnabled, controlName + " Enabled", setting.IsMIDIEnabled() ? 1.0 : 0.0),
        timers);

    auto* channel = new CMIDICCIntWrapper(&setting, &IMIDICCSetting::GetChannel, &IMIDICCSetting::SetChannel, nullptr,
                                          nullptr, changed);
    channel->SetClampToRange(true);
    MIDICCDetail::AddPublication(
        out, base, "channel", channel,
        MIDICCDetail::Described(MIDICCRows::ChannelRow(channelFromOne), controlName + " Channel", 0.0), timers);

    auto* number = new CMIDICCIntWrapper(&setting, &IMIDICCSetting::GetNumber, &IMIDICCSetting::SetNumber, nullptr,
                                         nullptr, changed);
    number->SetClampToRange(true);
    MIDICCDetail::AddPublication(out, base, "cc", number,
                                 MIDICCDetail::Described(MIDICCRows::kNumber, controlName + " CC", 0.0), timers);

    Objects::CParamInfo range(control);
    auto* min = new CMIDICCDoubleWrapper(&setting, &IMIDICCSetting::GetMin, &IMIDICCSetting::SetMin, nullptr, nullptr,
                                         changed);
    range.SetName((controlName + " min").c_str());
    MIDICCDetail::AddPublication(out, base, "min", min, range, timers);

    auto* max = new CMIDICCDoubleWrapper(&setting, &IMIDICCSetting::GetMax, &IMIDICCSetting::SetMax, nullptr, nullptr,
                                         changed);
    range.SetName((controlName + " max").c_str());
    MIDICCDetail::AddPublication(out, base, "max", max, range, timers);
    return out;
}

// The last received control change's channel and controller number (never its value), read-only,
// relaying the message's changed event. The caller publishes them as "midi.last_message.channel"
// and "midi.last_message.cc" and owns them.
struct SLastMessageWrappers
{
    std::unique_ptr<CMIDICCMessageWrapper> channel;
    std::unique_ptr<CMIDICCMessageWrapper> number;
};

inline SLastMessageWrappers CreateLastMessageWrappers(const Audio::Plugin::IConstMIDICCMessage& message)
{
    using Audio::Plugin::IConstMIDICCMessage;
    auto* owner = const_cast<IConstMIDICCMessage*>(&message);
    SLastMessageWrappers out;
    out.channel = std::make_unique<CMIDICCMessageWrapper>(owner, &IConstMIDICCMessage::GetChannel,
                                                          &message.GetChangedEvent());
    DescribeParam(out.channel->GetDescription(), MIDICCRows::kLastChannel, "channel", 1.0);
    out.number = std::make_unique<CMIDICCMessageWrapper>(owner, &IConstMIDICCMessage::GetControllerNumber,
                                                         &message.GetChangedEvent());
    DescribeParam(out.number->GetDescription(), MIDICCRows::kLastNumber, "cc", 0.0);
    return out;
}

} // namespace Velto::DataModel
