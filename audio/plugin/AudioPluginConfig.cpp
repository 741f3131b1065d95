/*
 * Shares one heap-allocated configuration among the holders whose name and variant form the same
 * key. A holder's constructor looks the key up and either raises the use count or builds and fills
 * a new configuration; Release lowers the count and deletes at zero. Both run wholly under the
 * table lock, so lookup and count change are one step.
 */
#include "audio/plugin/AudioPluginConfig.h"

#include "audio/plugin/PackageInfo.h"
#include "core/CharStringHash.h"
#include "core/CriticalSection.h"
#include "core/EventProvider.h"

#include <boost/unordered_map.hpp>

#include <cstdint>

namespace Velto::Audio::Plugin
{

namespace
{

struct CConfigEntry
{
    Core::CEventProvider provider; // notified on every acquire and release
    CAudioPluginSharedConfig* config = nullptr;
    std::int32_t useCount = 0;
};

using ConfigTable = boost::unordered_map<Core::CCharString, CConfigEntry*, CoreUtilities::CCharStringHash,
                                         CoreUtilities::CCharStringEquals>;

// Guards the table and the use counts. Recursive: a listener of an entry's provider may acquire.
System::CCriticalSection& TableLock()
{
    static System::CCriticalSection lock;
    return lock;
}

// Never destroyed: holders released from other static destructors still find it.
ConfigTable& Table()
{
    static ConfigTable* table = []
    {
        // At load factor 1 the table takes at least 17 keys before it rehashes.
        auto* made = new ConfigTable(17);
        made->max_load_factor(1.0f);
        return made;
    }();
    return *table;
}

} // namespace

CAudioPluginDllConfig& GetStaticSettings(const IPackageInfo* packageInfo)
{
    // The language runs this initialiser once, even when several threads make the first call
    // together.
    static CAudioPluginDllConfig config(packageInfo);
    return config;
}

CAudioPluginConfigHolder::CAudioPluginConfigHolder(const char* name, const IPackageInfo* packageInfo)
    : m_name(name), m_key(name)
{
    // Name "Synth" with variant "LE" gives the key "SynthLE"; without package information the key
    // is the bare name.
    if (packageInfo != nullptr)
        m_key.Append(packageInfo->GetVariantName());

    Core::CAutoLock lock(TableLock());
    ConfigTable& table = Table();
    auto found = table.find(m_key);
    if (found != table.end())
    {
        CConfigEntry* entry = found->second;
        ++entry->useCount;
        entry->provider.Notify();
        m_config = entry->config;
        return;
    }
    auto* config = new CAudioPluginSharedConfig();
    auto* entry = new CConfigEntry();
    entry->config = config;
    entry->useCount = 1;
    // The configuration was constructed with empty paths, so they must be filled before a holder
    // can call Init, which loads from them.
    InitFromHostLayout(config->GetPaths(), m_name.GetString(), packageInfo);
    table.emplace(m_key, entry);
    m_config = config;
}

CAudioPluginConfigHolder::~CAudioPluginConfigHolder()
{
    Release();
}

IAudioPluginStaticSettings* CAudioPluginConfigHolder::GetConfig() const
{
    return m_config;
}

void CAudioPluginConfigHolder::Release()
{
    Core::CAutoLock lock(TableLock());
    if (m_config == nullptr)
        return;
    m_config = nullptr;
    ConfigTable& table = Table();
    auto found = table.find(m_key);
    if (found == table.end())
        return;
    CConfigEntry* entry = found->second;
    // The last share leaves the table before the notification, so a listener that acquires the
    // same key builds a new entry instead of reviving the one deleted below.
    if (entry->useCount == 1)
        table.erase(found);
    --entry->useCount;
    entry->provider.Notify();
    if (entry->useCount == 0)
    {
        delete entry->config;
        delete entry;
    }
}

int CAudioPluginConfigHolder::GetUseCount(const char* key)
{
    Core::CAutoLock lock(TableLock());
    auto found = Table().find(Core::CCharString(key));
    return found != Table().end() ? found->second->useCount : 0;
}

} // namespace Velto::Audio::Plugin
