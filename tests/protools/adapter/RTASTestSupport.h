/*
 * Builds the parameter lists and mappings an adapter is filled from, and records what the adapter
 * tells its host. The Make functions return raw pointers to new objects; TOwnedVector::Add takes
 * them over and serves them through a read-only interface. CRecordingHost turns each host call
 * into a line of text, so a test can compare a whole exchange, order included.
 */
#pragma once

// Parameter descriptions, mapping settings and a recording host for the adapter's tests.

#include "audio/midi/MIDICCSetting.h"
#include "core/VectorInterfaces.h"
#include "datamodel/ParamInfo.h"
#include "protools/adapter/RTASParamAdapter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace RTASTests
{

template <class Item, class IItem> class TOwnedVector : public Velto::Containers::IConstVector<IItem>
{
public:
    int GetCount() const override { return static_cast<int>(items.size()); }
    // No range check: the index must lie between 0 and GetCount() - 1.
    const IItem& GetAt(int index) const override { return *items[static_cast<std::size_t>(index)]; }
    // Takes ownership of a heap object. The reference returned stays good while the vector grows,
    // because only the unique_ptr moves, not the object.
    Item& Add(Item* item)
    {
        items.emplace_back(item);
        return *item;
    }

    std::vector<std::unique_ptr<Item>> items;
};

using CParamInfos = TOwnedVector<Velto::DataModel::Objects::CParamInfo, Velto::DataModel::Objects::IConstParamInfo>;
using CMappings = TOwnedVector<Velto::Audio::Plugin::CMIDICCSetting, Velto::Audio::Plugin::IMIDICCSetting>;

inline Velto::DataModel::Objects::CParamInfo* MakeParam(const char* name, std::int32_t type, double min, double max,
                                                       double defaultValue, const char* unit = "")
{
    auto* info = new Velto::DataModel::Objects::CParamInfo(type, min, max);
    info->SetName(name);
    info->SetDefault(defaultValue);
    info->SetUnit(unit);
    return info;
}

// A mapping over the whole range of the parameter, linear.
inline Velto::Audio::Plugin::CMIDICCSetting* MakeMapping(double min, double max, bool automation = true)
{
    auto* mapping = new Velto::Audio::Plugin::CMIDICCSetting(automation);
    mapping->SetMin(min);
    mapping->SetMax(max);
    return mapping;
}

// Every call an adapter makes of its host, as text.
class CRecordingHost : public VeltoExt::RTASPlugin::IRTASControlHost
{
public:
    std::int32_t RequestHostControlValue(std::int32_t index, std::int32_t value) override
    {
        // The verb, then index and value in decimal: index 2 with value 5 is logged as "request 2
        // 5".
        calls.push_back("request " + std::to_string(index) + " " + std::to_string(value));
        return 0;
    }
    std::int32_t SetHostControlValue(std::int32_t index, std::int32_t value) override
    {
        calls.push_back("set " + std::to_string(index) + " " + std::to_string(value));
        return 0;
    }
    void TouchHostControl(std::int32_t index) override { calls.push_back("touch " + std::to_string(index)); }
    void ReleaseHostControl(std::int32_t index) override { calls.push_back("release " + std::to_string(index)); }

    // In call order and not cleared between steps, so expected lists are cumulative.
    std::vector<std::string> calls;
};

} // namespace RTASTests
