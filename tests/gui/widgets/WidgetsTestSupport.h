#pragma once

// Description types, parameters and event recorders shared by the widget binding tests.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/ParamPositionMapper.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace WidgetsTest
{

using Velto::DataModel::Objects::CCaptureParam;

// The description types, by the model's own codes.
inline constexpr std::int32_t kBoolean = Velto::DataModel::Objects::kParamTypeBoolean;
inline constexpr std::int32_t kInteger = Velto::DataModel::Objects::kParamTypeInteger;
inline constexpr std::int32_t kReal = Velto::DataModel::Objects::kParamTypeReal;
inline constexpr std::int32_t kTrigger = Velto::DataModel::Objects::kParamTypeTrigger;

// A parameter of the type and range, holding `value` (the default unless given).
inline std::unique_ptr<CCaptureParam> MakeParam(std::int32_t type, double min, double max,
                                                double defaultValue, const char* unit = "")
{
    auto param = std::make_unique<CCaptureParam>();
    auto& info = param->GetParamInfo();
    info.SetType(type);
    info.SetMin(min);
    info.SetMax(max);
    info.SetDefault(defaultValue);
    info.SetUnit(unit);
    param->SetValue(defaultValue);
    return param;
}

// Records, in order, the names of the events it listens to; detaches itself when destroyed.
class CEventLog
{
public:
    CEventLog() = default;
    CEventLog(const CEventLog&) = delete;
    CEventLog& operator=(const CEventLog&) = delete;
    ~CEventLog()
    {
        for (auto& entry : m_entries)
            entry->provider->DetachListener(&entry->command);
    }

    void Listen(Velto::Core::IEventProvider& provider, std::string name)
    {
        m_entries.push_back(std::make_unique<CEntry>(this, &provider, std::move(name)));
        provider.AddListener(m_entries.back()->command);
    }

    int Count(const std::string& name) const
    {
        int count = 0;
        for (const auto& event : events)
            count += event == name ? 1 : 0;
        return count;
    }

    std::vector<std::string> events;

private:
    struct CEntry
    {
        CEntry(CEventLog* log, Velto::Core::IEventProvider* p, std::string n)
            : owner(log), provider(p), name(std::move(n))
        {
        }
        void Hit() { owner->events.push_back(name); }

        CEventLog* owner;
        Velto::Core::IEventProvider* provider;
        std::string name;
        Velto::Core::TCommand<CEntry> command{this, &CEntry::Hit};
    };
    std::vector<std::unique_ptr<CEntry>> m_entries;
};

} // namespace WidgetsTest
