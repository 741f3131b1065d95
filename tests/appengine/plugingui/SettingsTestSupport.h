#pragma once

// What the settings window tests share: named controls, lists of CC settings, a flag that counts
// its changes, and a modal run that lets a test act inside it.

#include "audio/midi/MIDICCMessage.h"
#include "audio/midi/MIDICCSetting.h"
#include "core/VectorInterfaces.h"
#include "datamodel/CaptureParam.h"
#include "gui/mac/Widget.h"
#include "platform/appkit/NSApplication.h"
#include "platform/appkit/NSTextField.h"
#include "platform/foundation/NSAutoreleasePool.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TessellarTest
{

// Controls named "Control 01".. with a range of -24..24 dB.
struct CSettingsParams final : Velto::Containers::IVector<Velto::DataModel::ICaptureParam>
{
    explicit CSettingsParams(int count) : params(static_cast<std::size_t>(count))
    {
        for (int i = 0; i < count; ++i)
        {
            const std::string name = (i < 9 ? "Control 0" : "Control ") + std::to_string(i + 1);
            params[static_cast<std::size_t>(i)].GetParamInfo().Set(Velto::DataModel::Objects::CParamInfo(
                Velto::DataModel::Objects::kParamTypeReal, -24.0, 24.0, 0.0, name.c_str(), "dB"));
        }
    }
    int GetCount() const override { return static_cast<int>(params.size()); }
    const Velto::DataModel::ICaptureParam& GetAt(int i) const override { return params[static_cast<std::size_t>(i)]; }
    Velto::DataModel::ICaptureParam& GetAt(int i) override { return params[static_cast<std::size_t>(i)]; }
    std::vector<Velto::DataModel::Objects::CCaptureParam> params;
};

struct CSettingsList final : Velto::Containers::IVector<Velto::Audio::Plugin::IMIDICCSetting>
{
    explicit CSettingsList(int count)
    {
        for (int i = 0; i < count; ++i)
            items.push_back(std::make_unique<Velto::Audio::Plugin::CMIDICCSetting>());
    }
    int GetCount() const override { return static_cast<int>(items.size()); }
    const Velto::Audio::Plugin::IMIDICCSetting& GetAt(int i) const override
    {
        return *items[static_cast<std::size_t>(i)];
    }
    Velto::Audio::Plugin::IMIDICCSetting& GetAt(int i) override { return *items[static_cast<std::size_t>(i)]; }
    std::vector<std::unique_ptr<Velto::Audio::Plugin::CMIDICCSetting>> items;
};

struct CCountedFlag final : Velto::Core::TIValue<bool>
{
    explicit CCountedFlag(bool value = false) : value(value) {}
    bool GetValue() const override { return value; }
    void SetValue(bool v) override
    {
        if (v == value)
            return;
        value = v;
        ++changes;
        changed.Notify();
    }
    Velto::Core::IEventProvider& GetValueChangedEvent() const override { return changed; }
    bool value;
    int changes = 0;
    mutable Velto::Core::CEventProvider changed;
};

// A CC message arriving from the hardware, as the GUI's copy reports it.
inline void ReceiveCC(Velto::Audio::Plugin::CMIDICCMessage& message, int channel, int number)
{
    message.SetChannel(channel);
    message.SetControllerNumber(number);
    message.NotifyPending();
}

// Runs `inside` once from within the next modal run (when it has nothing else to do); a run that
// is still going afterwards ends as aborted.
class CModalScript
{
public:
    explicit CModalScript(std::function<void()> inside)
    {
        NSApp->standInSetModalIdleHook(
            [this, inside = std::move(inside)]
            {
                if (ran)
                    return false;
                ran = true;
                inside();
                return true;
            });
    }
    ~CModalScript() { NSApp->standInSetModalIdleHook(nullptr); }
    CModalScript(const CModalScript&) = delete;
    CModalScript& operator=(const CModalScript&) = delete;
    bool ran = false;
};

// The text a native text field shows.
inline std::string FieldText(Velto::GUI::CWidgetBase& field)
{
    auto* native = static_cast<NSTextField*>(field.GetHandle());
    return native != nullptr ? native->stringValue() : std::string();
}

} // namespace TessellarTest
