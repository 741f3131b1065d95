/*
 * Connects a command to the message's changed event for the learner's whole life; switching
 * learning off leaves it connected, and OnMessageChanged returns early instead.
 */
#include "audio/midi/MIDILearner.h"

#include "audio/midi/MIDICCMessage.h"
#include "audio/midi/MIDICCSetting.h"

namespace Velto::Audio::Plugin
{

// Copies nothing from the message here, even when enabled: the setting waits for the next change.
CMIDILearner::CMIDILearner(const IConstMIDICCMessage& message, IMIDICCSetting& setting, bool enabled)
    : m_message(message), m_setting(setting), m_enabled(enabled)
{
    m_message.GetChangedEvent().AddListener(m_listener);
}

CMIDILearner::~CMIDILearner()
{
    m_message.GetChangedEvent().DetachListener(&m_listener);
}

void CMIDILearner::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    // Stored before notifying, so listeners that ask IsEnabled see the new state.
    m_enabled = enabled;
    m_enabledEvent.Notify();
}

void CMIDILearner::OnMessageChanged()
{
    if (!m_enabled)
        return;
    // Number first, then channel: each fires the setting's event only when it changes.
    m_setting.SetNumber(m_message.GetControllerNumber());
    m_setting.SetChannel(m_message.GetChannel());
}

} // namespace Velto::Audio::Plugin
