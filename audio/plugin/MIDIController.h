#pragma once

// The MIDI CC assignments of one plug-in core: one setting per input parameter (index 0 is the
// core's "Bypass"), one per output parameter, and the last controller change received. The lists
// are sized at construction and keep their size, so the audio thread may index them while the
// user interface edits their settings (each field of a setting is atomic).
//
// Threads: built and destroyed by the core's owner thread. The settings are read on the audio
// thread and edited off it; the last CC message is written by one thread at a time.

#include "audio/midi/MIDICCMessage.h"
#include "audio/midi/MIDICCSetting.h"
#include "core/Collection.h"
#include "core/DynamicVector.h"
#include "core/EventProvider.h"

namespace Velto::Audio::Plugin
{

class IMIDIController
{
public:
    virtual Containers::IVector<IMIDICCSetting>& GetInputCCSettings() = 0;
    virtual const Containers::IConstVector<IMIDICCSetting>& GetInputCCSettings() const = 0;
    virtual Containers::IVector<IMIDICCSetting>& GetOutputCCSettings() = 0;
    virtual const Containers::IConstVector<IMIDICCSetting>& GetOutputCCSettings() const = 0;
    virtual IMIDICCMessage& GetLastCCMessage() = 0;
    virtual ~IMIDIController() = default;
};

class CMIDIController : public virtual IMIDIController
{
public:
    using InputCCSettingsVector =
        Core::TDynamicVector<CInputMIDICCSetting, Core::CStepGrowthStrategy, Core::TEqualOperatorCopier>;
    using OutputCCSettingsVector =
        Core::TDynamicVector<CMIDICCSetting, Core::CStepGrowthStrategy, Core::TEqualOperatorCopier>;

    // Input settings start with automation on, output settings with it off.
    CMIDIController(int inputCount, int outputCount);
    ~CMIDIController() override = default;

    CMIDIController(const CMIDIController&) = delete;
    CMIDIController& operator=(const CMIDIController&) = delete;

    Containers::IVector<IMIDICCSetting>& GetInputCCSettings() override { return m_inputCCSettings; }
    const Containers::IConstVector<IMIDICCSetting>& GetInputCCSettings() const override
    {
        return m_inputCCSettings;
    }
    Containers::IVector<IMIDICCSetting>& GetOutputCCSettings() override { return m_outputCCSettings; }
    const Containers::IConstVector<IMIDICCSetting>& GetOutputCCSettings() const override
    {
        return m_outputCCSettings;
    }
    IMIDICCMessage& GetLastCCMessage() override { return m_lastCCMessage; }
    CMIDICCMessage& GetLastMessage() { return m_lastCCMessage; }

    // The vectors themselves, for the state serializers.
    InputCCSettingsVector& GetInputCCSettingsVector() { return m_inputCCSettings.GetVector(); }
    OutputCCSettingsVector& GetOutputCCSettingsVector() { return m_outputCCSettings.GetVector(); }

    // Nobody in the framework notifies it.
    Core::IEventProvider& GetEventProvider() { return m_eventProvider; }

private:
    CoreUtilities::TDynamicCollection<CInputMIDICCSetting, IMIDICCSetting,
                                      Containers::IVector<IMIDICCSetting>, InputCCSettingsVector>
        m_inputCCSettings;
    CoreUtilities::TDynamicCollection<CMIDICCSetting, IMIDICCSetting, Containers::IVector<IMIDICCSetting>,
                                      OutputCCSettingsVector>
        m_outputCCSettings;
    CMIDICCMessage m_lastCCMessage;
    Core::CEventProvider m_eventProvider;
};

} // namespace Velto::Audio::Plugin
