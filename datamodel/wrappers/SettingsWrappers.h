#pragma once

// The wrappers behind the controls of the plug-in's settings pages and of a control's MIDI setup
// dialog. Those pages are built in code, not from a skin, but their controls are ordinary
// parameter controls, so each setting they show (a flag or number held by value, one field of a
// control's MIDI CC setting, the MIDI learner's state, the enabled state of a widget) is wrapped as
// a parameter here, described as the page shows it:
//
//     "Use global skin"            on/off over the page's TValue<bool>
//     "Output data refresh rate"   1..500 Hz, default 20, over its TValue<double>
//     "automationEnabled", "midiEnabled", "channel", "number", "curve", "min", "max", "learn"
//                                  the control setup dialog's names over the control's setting
//
// Whole-number fields are kept within their description's range before they reach the setting
// (a curve index past the curve table, a controller number above 127, a channel above 16 are
// never stored), and the refresh rate within 1..500 Hz so that the period derived from it never
// drops to 0 ms.
//
// The caller owns what the functions return. Threads: the GUI thread.

#include "audio/midi/MIDICCSetting.h"
#include "core/Enable.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/Value.h"
#include "datamodel/wrappers/CaptureValueWrapper.h"
#include "datamodel/wrappers/PropertyPublisher.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace Velto::DataModel
{

using CBoolSettingWrapper =
    TCaptureValueWrapper<Core::TValue<bool>, Objects::IConstParamInfo, Objects::CParamInfo, bool, bool>;
using CDoubleSettingWrapper =
    TCaptureValueWrapper<Core::TValue<double>, Objects::IConstParamInfo, Objects::CParamInfo, double, double>;
using CEnableWrapper = TCaptureValueWrapper<Core::IEnable, Objects::IConstParamInfo, Objects::CParamInfo, bool, bool,
                                            Core::CEventProvider, Core::IConstEnable>;
using CCaptureParamWrapper =
    TCaptureValueWrapper<Objects::CCaptureParam, Objects::IConstParamInfo, Objects::CParamInfo, double, double>;
using CMIDICCSettingBoolWrapper =
    TCaptureValueWrapper<Audio::Plugin::IMIDICCSetting, Objects::IConstParamInfo, Objects::CParamInfo, bool, bool>;
using CMIDICCSettingIntWrapper =
    TCaptureValueWrapper<Audio::Plugin::IMIDICCSetting, Objects::IConstParamInfo, Objects::CParamInfo, int, int>;
using CMIDICCSettingDoubleWrapper =
    TCaptureValueWrapper<Audio::Plugin::IMIDICCSetting, Objects::IConstParamInfo, Objects::CParamInfo, double, double>;

namespace SettingsRows
{
inline const SPropertyDescription kUseGlobalSkin{"useGlobalSkin", "Use global skin", Objects::kParamTypeBoolean, 0, 1,
                                                 nullptr, 0, nullptr, true, 0};
inline const SPropertyDescription kRefreshRate{"refreshRate", "Output data refresh rate", Objects::kParamTypeReal,
                                               1, 500, nullptr, 0, "%.0f", true, 20, true};
inline const SPropertyDescription kAutomationEnabled{"automationEnabled", "automationEnabled",
                                                     Objects::kParamTypeBoolean, 0, 1, nullptr, 0, nullptr, true, 0};
inline const SPropertyDescription kMIDIEnabled{"midiEnabled", "midiEnabled", Objects::kParamTypeBoolean, 0, 1,
                                               nullptr, 0, nullptr, true, 0};
inline const SPropertyDescription kNumber{"number", "number", Objects::kParamTypeInteger, 0, 127, nullptr, 0, "%.0f",
                                          true, 65, true};
inline const SPropertyDescription kCurve{"curve", "curve", Objects::kParamTypeInteger, 0, 12, nullptr, 0, "%.0f",
                                         true, 6, true};
inline const SPropertyDescription kLearn{"learn", "learn", Objects::kParamTypeBoolean, 0, 1, nullptr, 0, nullptr,
                                         true, 0};

// 1..16 (default 1) where the dialog or page offers automation, else 0..16 (0: any channel).
inline SPropertyDescription Channel(bool fromOne)
{
    return SPropertyDescription{"channel", "channel", Objects::kParamTypeInteger, fromOne ? 1.0 : 0.0, 16, nullptr, 0,
                                "%.0f", true, fromOne ? 1.0 : 0.0, true};
}
// Whether a settings widget takes input (the panes grey out what another choice overrides).
inline const SPropertyDescription kEnabled{
    "enabled", "enabled", Objects::kParamTypeBoolean, 0, 1, nullptr, 0, nullptr, true, 0};
} // namespace SettingsRows

namespace SettingsDetail
{
template <class Wrapper> Wrapper* Described(Wrapper* wrapper, const SPropertyDescription& row)
{
    DescribeParam(wrapper->GetDescription(), row, row.name, 0.0);
    wrapper->SetClampToRange(row.clampWrites);
    return wrapper;
}
} // namespace SettingsDetail

// The general page's "Use global skin" check box; it notifies only on its own writes.
inline CBoolSettingWrapper* CreateUseGlobalSkinWrapper(Core::TValue<bool>& value)
{
    return SettingsDetail::Described(
        new CBoolSettingWrapper(&value, &Core::TValue<bool>::GetValue, &Core::TValue<bool>::SetValue),
        SettingsRows::kUseGlobalSkin);
}

// The general page's refresh rate in Hz; every write notifies, also one that changes nothing.
inline CDoubleSettingWrapper* CreateRefreshRateWrapper(Core::TValue<double>& value)
{
    return SettingsDetail::Described(
        new CDoubleSettingWrapper(&value, &Core::TValue<double>::GetValue, &Core::TValue<double>::SetValue),
        SettingsRows::kRefreshRate);
}

// The timer period, in whole milliseconds and never below 1, of a refresh rate in Hz; rates outside
// 1..500 Hz (and NaN) count as the nearest end of that range (NaN as the default 20 Hz).
inline std::int32_t RefreshPeriodFromRate(double hz)
{
    const SPropertyDescription& row = SettingsRows::kRefreshRate;
    hz = WrapperDetail::ClampToRange(hz, row.min, row.max, row.defaultValue);
    const auto period = static_cast<std::int32_t>(std::lround(1000.0 / hz));
    return period < 1 ? 1 : period;
}

// A switch over an enabled state (a widget's, the MIDI learner's, a model object's). With
// `listen`, the wrapper relays the object's own change event. `row` names and ranges it; its
// default is the row's unless `currentAsDefault` (a model object's "enabled" state).
inline CEnableWrapper* CreateEnableWrapper(Core::IEnable& object, const SPropertyDescription& row, bool listen,
                                           bool currentAsDefault = false)
{
    auto* wrapper = new CEnableWrapper(&object, &Core::IConstEnable::IsEnabled, &Core::IEnable::SetEnabled, nullptr,
                                       nullptr, listen ? &object.GetEventProvider() : nullptr);
    DescribeParam(wrapper->GetDescription(), row, row.name, 0.0);
    if (currentAsDefault)
        wrapper->GetDescription().SetDefault(object.IsEnabled() ? 1.0 : 0.0);
    return wrapper;
}

// A parameter the page owns (the curve chooser of the CC table's header), wrapped with its
// gestures: the wrapper's capture follows the parameter's, and every set notifies (the
// parameter's value-set event), changed or not.
inline CCaptureParamWrapper* CreateCaptureParamWrapper(Objects::CCaptureParam& param)
{
    auto* wrapper = new CCaptureParamWrapper(&param, &Objects::CCaptureParam::GetValue,
                                             &Objects::CCaptureParam::SetValue, &Objects::CCaptureParam::StartCapture,
                                             &Objects::CCaptureParam::StopCapture, &param.GetValueSetEvent(),
                                             &param.GetCaptureStartedEvent(), &param.GetCaptureEndedEvent());
    wrapper->GetDescription().Set(param.GetInfo());
    return wrapper;
}

// The wrappers over one control's MIDI CC setting, as the setup dialog publishes them and the CC
// settings page shows them in a row. `automationEnabled` exists only with `fromOne` (the flag of
// the dialog or page: channels 1..16 and an automation column). With `listen` (the dialog) each
// wrapper relays the setting's changed event, which fires for a change of any field, so every
// wrapper notifies once per change of the setting; without (the page) each notifies after its
// own writes only. `control`, when given, describes min and max (a copy of the control's own
// description); else they are plain real values.
struct SMIDICCSettingWrappers
{
    std::unique_ptr<CMIDICCSettingBoolWrapper> automationEnabled;
    std::unique_ptr<CMIDICCSettingBoolWrapper> midiEnabled;
    std::unique_ptr<CMIDICCSettingIntWrapper> channel;
    std::unique_ptr<CMIDICCSettingIntWrapper> number;
    std::unique_ptr<CMIDICCSettingIntWrapper> curve;
    std::unique_ptr<CMIDICCSettingDoubleWrapper> min;
    std::unique_ptr<CMIDICCSettingDoubleWrapper> max;
};

inline SMIDICCSettingWrappers CreateMIDICCSettingWrappers(Audio::Plugin::IMIDICCSetting& setting, bool fromOne,
                                                          bool listen,
                                                          const Objects::IConstParamInfo* control = nullptr)
{
    using Audio::Plugin::IMIDICCSetting;
    Core::IEventProvider* changed = listen ? &setting.GetChangedEvent() : nullptr;
    SMIDICCSettingWrappers out;
    if (fromOne)
        out.automationEnabled.reset(SettingsDetail::Described(
            new CMIDICCSettingBoolWrapper(&setting, &IMIDICCSetting::IsAutomationEnabled,
                                          &IMIDICCSetting::SetAutomationEnabled, nullptr, nullptr, changed),
            SettingsRows::kAutomationEnabled));
    out.midiEnabled.reset(SettingsDetail::Described(
        new CMIDICCSettingBoolWrapper(&setting, &IMIDICCSetting::IsMIDIEnabled, &IMIDICCSetting::SetMIDIEnabled,
                                      nullptr, nullptr, changed),
        SettingsRows::kMIDIEnabled));
    out.channel.reset(SettingsDetail::Described(
        new CMIDICCSettingIntWrapper(&setting, &IMIDICCSetting::GetChannel, &IMIDICCSetting::SetChannel, nullptr,
                                     nullptr, changed),
        SettingsRows::Channel(fromOne)));
    out.number.reset(SettingsDetail::Described(
        new CMIDICCSettingIntWrapper(&setting, &IMIDICCSetting::GetNumber, &IMIDICCSetting::SetNumber, nullptr,
                                     nullptr, changed),
        SettingsRows::kNumber));
    out.curve.reset(SettingsDetail::Described(
        new CMIDICCSettingIntWrapper(&setting, &IMIDICCSetting::GetCurve, &IMIDICCSetting::SetCurve, nullptr, nullptr,
                                     changed),
        SettingsRows::kCurve));
    out.min = std::make_unique<CMIDICCSettingDoubleWrapper>(&setting, &IMIDICCSetting::GetMin, &IMIDICCSetting::SetMin,
                                                            nullptr, nullptr, changed);
    out.max = std::make_unique<CMIDICCSettingDoubleWrapper>(&setting, &IMIDICCSetting::GetMax, &IMIDICCSetting::SetMax,
                                                            nullptr, nullptr, changed);
    if (control != nullptr)
    {
        out.min->GetDescription().Set(*control);
        out.max->GetDescription().Set(*control);
    }
    out.min->GetDescription().SetName("min");
    out.max->GetDescription().SetName("max");
    return out;
}

} // namespace Velto::DataModel
