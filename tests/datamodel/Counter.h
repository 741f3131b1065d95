#pragma once

// A listener that counts its runs and can run a hook, for the data model tests.

#include "core/Command.h"
#include "core/EventProvider.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Velto::Tests
{

class CCounter
{
public:
    void Hit()
    {
        ++count;
        if (hook)
            hook();
    }

    int count = 0;
    std::function<void()> hook;
    Core::TCommand<CCounter> command{this, &CCounter::Hit};
};

// Records the order in which several events fire.
class CEventLog
{
public:
    class CEntry
    {
    public:
        CEntry(CEventLog* log, std::string name) : m_log(log), m_name(std::move(name)) {}
        void Hit() { m_log->events.push_back(m_name); }
        Core::TCommand<CEntry> command{this, &CEntry::Hit};

    private:
        CEventLog* m_log;
        std::string m_name;
    };

    // The entry must stay alive while it is registered; keep the log alive as long.
    void Watch(Core::IEventProvider& provider, const std::string& name)
    {
        m_entries.push_back(std::make_unique<CEntry>(this, name));
        provider.AddListener(&m_entries.back()->command);
    }

    std::vector<std::string> events;

private:
    std::vector<std::unique_ptr<CEntry>> m_entries;
};

} // namespace Velto::Tests
