#pragma once

// MIDI learn for one CC setting: while learning is on, every change of the watched last-CC message
// copies its controller number and then its channel into the setting. Learning stays on until the
// owner switches it off; nothing else of the setting is touched.
//
// The user interface gives it a timer proxy of the last message (CConstMIDICCMessageTimerProxy),
// so it runs on the user-interface thread. The message and the setting must outlive the learner.
//
// Threads: the thread that notifies the message's changed event, which must also be the one that
// switches learning and destroys the learner. No lock.

#include "core/Command.h"
#include "core/Enable.h"
#include "core/EventProvider.h"

namespace Velto::Audio::Plugin
{

class IConstMIDICCMessage;
class IMIDICCSetting;

class CMIDILearner : public virtual Velto::Core::IEnable
{
public:
    CMIDILearner(const IConstMIDICCMessage& message, IMIDICCSetting& setting, bool enabled);
    // Stops following the message; the enabled event goes without notifying.
    ~CMIDILearner() override;

    CMIDILearner(const CMIDILearner&) = delete;
    CMIDILearner& operator=(const CMIDILearner&) = delete;

    bool IsEnabled() const override { return m_enabled; }
    // Notified when learning is switched on or off.
    Velto::Core::IEventProvider& GetEventProvider() override { return m_enabledEvent; }
    // Notifies only when the state changes.
    void SetEnabled(bool enabled) override;

private:
    void OnMessageChanged();

    const IConstMIDICCMessage& m_message;
    IMIDICCSetting& m_setting;
    Velto::Core::TCommand<CMIDILearner> m_listener{this, &CMIDILearner::OnMessageChanged};
    bool m_enabled;
    Velto::Core::CEventProvider m_enabledEvent;
};

} // namespace Velto::Audio::Plugin
