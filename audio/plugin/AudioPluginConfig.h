#pragma once

// The settings every plug-in core of a process shares: its data folders and its global settings.
//
// The plug-in proper uses one process-wide TAudioPluginConfig<CAudioPluginDllFilePaths>
// (GetStaticSettings), built on first use from the first caller's package information. Cores built
// inside a host application hold a TAudioPluginConfig<CAudioPluginDummyFilePaths> through a
// CAudioPluginConfigHolder: one configuration per plug-in name and variant, shared through a
// process-wide table, laid out after the host application and deleted with its last holder.
//
// The first Init loads the global settings file; later calls do nothing. Nothing here saves it.
//
// Threads: Init may be called from several threads at once; later callers wait until the first one
// has finished. Holders may be made and destroyed on any thread: the table is guarded.

#include "audio/plugin/AudioPluginDataPath.h"
#include "audio/plugin/AudioPluginDefaultSettings.h"
#include "core/CharString.h"
#include "core/VectorInterfaces.h"

#include <mutex>

namespace Velto::DataModel::Objects
{
class IConstParamInfo;
}

namespace Velto::Audio::Plugin
{

class IPackageInfo;

// What a plug-in core needs of its static configuration (the core names it IStaticSettings).
class IAudioPluginStaticSettings
{
public:
    // Only the first call: sizes and resets the CC settings, then loads the global settings file.
    virtual void Init(const Containers::IConstVector<DataModel::Objects::IConstParamInfo>& inputParams,
                      const Containers::IConstVector<DataModel::Objects::IConstParamInfo>& outputParams) = 0;
    virtual CAudioPluginDefaultSettings& GetDefaultSettings() = 0;
    virtual IAudioPluginDataPath& GetDataPath() = 0;
    virtual ~IAudioPluginStaticSettings() = default;
};

template <class Paths> class TAudioPluginConfig : public virtual IAudioPluginStaticSettings
{
public:
    // Paths are built from the arguments; the default settings on the paths.
    template <class... Args>
    explicit TAudioPluginConfig(Args&&... args)
        : m_paths(std::forward<Args>(args)...), m_defaultSettings(m_paths)
    {
    }
    // The default settings go first, then the paths; nothing is saved.
    ~TAudioPluginConfig() override = default;

    TAudioPluginConfig(const TAudioPluginConfig&) = delete;
    TAudioPluginConfig& operator=(const TAudioPluginConfig&) = delete;

    void Init(const Containers::IConstVector<DataModel::Objects::IConstParamInfo>& inputParams,
              const Containers::IConstVector<DataModel::Objects::IConstParamInfo>& outputParams) override
    {
        std::lock_guard<std::mutex> guard(m_initLock);
        if (m_initialised)
            return;
        m_defaultSettings.InitParameters(inputParams, outputParams);
        m_defaultSettings.Load();
        m_initialised = true;
    }

    CAudioPluginDefaultSettings& GetDefaultSettings() override { return m_defaultSettings; }
    IAudioPluginDataPath& GetDataPath() override { return m_paths; }
    Paths& GetPaths() { return m_paths; }

    bool IsInitialised() const
    {
        std::lock_guard<std::mutex> guard(m_initLock);
        return m_initialised;
    }

private:
    bool m_initialised = false; // m_initLock
    Paths m_paths;
    CAudioPluginDefaultSettings m_defaultSettings;
    mutable std::mutex m_initLock;
};

using CAudioPluginDllConfig = TAudioPluginConfig<CAudioPluginDllFilePaths>;
using CAudioPluginSharedConfig = TAudioPluginConfig<CAudioPluginDummyFilePaths>;

// The process-wide configuration of the plug-in proper, built by the first call from its package
// information (null allowed); later package information is ignored. Lives until process exit.
CAudioPluginDllConfig& GetStaticSettings(const IPackageInfo* packageInfo);

// A share of the configuration of one plug-in name and variant.
class CAudioPluginConfigHolder
{
public:
    // Acquires the configuration of (name, variant), creating it when nobody holds it.
    CAudioPluginConfigHolder(const char* name, const IPackageInfo* packageInfo);
    // Releases it; the last holder deletes it without saving.
    virtual ~CAudioPluginConfigHolder();

    CAudioPluginConfigHolder(const CAudioPluginConfigHolder&) = delete;
    CAudioPluginConfigHolder& operator=(const CAudioPluginConfigHolder&) = delete;

    // Null after Release.
    IAudioPluginStaticSettings* GetConfig() const;
    const char* GetName() const { return m_name.GetString(); }
    // The name followed by the variant.
    const char* GetKey() const { return m_key.GetString(); }

    // Gives the share back now (idempotent); the destructor does it otherwise.
    void Release();

    // The holders of a key; 0 when it has no configuration.
    static int GetUseCount(const char* key);

private:
    Core::CCharString m_name;
    Core::CCharString m_key;
    CAudioPluginSharedConfig* m_config = nullptr;
};

} // namespace Velto::Audio::Plugin
