#pragma once

// Helpers shared by the MIDI tests: events built in one call, a hand-driven timer provider and a
// listener that records what notified it.

#include "audio/midi/MIDICCMessage.h"
#include "audio/midi/MIDIEvent.h"
#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/TimerProvider.h"
#include "core/VectorInterfaces.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace TessellarTest
{

inline Velto::Audio::MIDI::CMIDIEvent MakeEvent(std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                                                double time = 0.0, int size = 3)
{
    Velto::Audio::MIDI::CMIDIEvent event;
    std::uint8_t* data = event.GetWritableData();
    data[0] = status;
    data[1] = data1;
    data[2] = data2;
    event.SetSize(size);
    event.SetTime(time);
    return event;
}

// A list of events seen as the vector that targets receive.
class CEventList : public Velto::Containers::IConstVector<Velto::Audio::MIDI::IConstMIDIEvent>
{
public:
    CEventList() = default;
    explicit CEventList(std::vector<Velto::Audio::MIDI::CMIDIEvent> events) : m_events(std::move(events)) {}
    int GetCount() const override { return static_cast<int>(m_events.size()); }
    const Velto::Audio::MIDI::IConstMIDIEvent& GetAt(int index) const override
    {
        return m_events[static_cast<std::size_t>(index)];
    }

    std::vector<Velto::Audio::MIDI::CMIDIEvent> m_events;
};

// Records registrations; Tick runs every registered command once.
class CManualTimerProvider : public Velto::System::ITimerProvider
{
public:
    void AddTimer(std::int32_t milliseconds, Velto::Core::ICommand* command) override
    {
        m_periods[command] = milliseconds;
    }
    void RemoveTimer(Velto::Core::ICommand* command, bool deleteCommand) override
    {
        m_periods.erase(command);
        if (deleteCommand)
            delete command;
    }

    void Tick()
    {
        std::vector<Velto::Core::ICommand*> commands;
        for (auto& entry : m_periods)
            commands.push_back(entry.first);
        for (Velto::Core::ICommand* command : commands)
            if (m_periods.count(command) != 0)
                command->Execute();
    }

    std::size_t GetCount() const { return m_periods.size(); }
    // The period of the only registration, or -1.
    int GetOnlyPeriod() const { return m_periods.size() == 1 ? m_periods.begin()->second : -1; }

private:
    std::map<Velto::Core::ICommand*, int> m_periods;
};

// Appends its name to a shared log on every notification.
class CLoggingListener : public Velto::Core::ICommand
{
public:
    CLoggingListener(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void Execute() override { m_log.push_back(m_name); }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

// A last-CC message that notifies when the test says so, as a listening source.
class CFakeCCMessage : public Velto::Audio::Plugin::IConstMIDICCMessage
{
public:
    int GetChannel() const override { return m_channel; }
    int GetControllerNumber() const override { return m_number; }
    int GetValue() const override { return m_value; }
    Velto::Core::IEventProvider& GetChangedEvent() const override { return m_changed; }
    Velto::Core::IEventProvider& GetReceivedEvent() const override { return m_received; }

    // Stores the values and notifies the changed event, then the received event.
    void Send(int channel, int number, int value = 0)
    {
        m_channel = channel;
        m_number = number;
        m_value = value;
        m_changed.Notify();
        m_received.Notify();
    }

    int m_channel = 0;
    int m_number = 0;
    int m_value = 0;
    mutable Velto::Core::CEventProvider m_changed;
    mutable Velto::Core::CEventProvider m_received;
};

} // namespace TessellarTest
