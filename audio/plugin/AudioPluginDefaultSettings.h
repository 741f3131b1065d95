#pragma once

// The per-user global settings shared by every instance of the plug-in in a process: the skin to
// show, the MIDI CC assignments of the input and output parameters, how often output values are
// published, and the MIDI channel whose program changes select presets. They live in one XML file,
// "global.pref" in the user's preferences folder for the plug-in:
//
//   <GlobalSettings version="4" skinFile="…" outputRefreshRate="50" programChangeChannel="-1">
//       <inputCCSettings itemCount="n"> <item0 …/> … </inputCCSettings>
//       <outputCCSettings itemCount="m"> … </outputCCSettings>
//   </GlobalSettings>
//
// The skin path is stored relative to the plug-in's data folder when it lies inside it. That test
// ignores letter case, a convention of the Mac's file systems kept for stored files.
//
// Threads: the skin file and each CC list are guarded by a lock of their own, so the user
// interface and the threads that build plug-in cores may use them at once. The refresh rate, its
// default and the program change channel are atomic: the audio thread reads the channel. Load runs
// once, on the thread that builds the first plug-in core; Save on the thread that commits new
// settings. Events are CMTEventProviders: listeners run on the notifying thread.

#include "audio/midi/MIDICCSetting.h"
#include "core/Collection.h"
#include "core/CriticalSection.h"
#include "core/DataStream.h"
#include "core/DynamicVector.h"
#include "core/MTEventProvider.h"
#include "datamodel/ParamInfo.h"

#include <atomic>
#include <cstdint>

namespace Velto::Core
{
class IMessageLog;
}

namespace Velto::Audio::Plugin
{

class IAudioPluginDataPath;

class IAudioPluginDefaultSettings
{
public:
    // Resets to the defaults, then reads the global settings file over them; false when no file
    // was read. Notifies nothing.
    virtual bool Load() = 0;
    // Writes the global settings file through a temporary file and a rename; a failure is logged
    // and answers false, leaving the old file.
    virtual bool Save() = 0;
    // Copies the text; notifies nothing.
    virtual void SetSkinFile(const char* path) = 0;
    // Copies element by element up to the shorter list, then notifies its changed event.
    virtual void SetInputCCSettings(const Containers::IConstVector<IMIDICCSetting>& settings) = 0;
    virtual void SetOutputCCSettings(const Containers::IConstVector<IMIDICCSetting>& settings) = 0;
    // Notifies its changed event when the rate changes.
    virtual void SetOutputRefreshRate(double rate) = 0;
    // -1 off, 0 any channel, 1 to 16 that channel. Notifies nothing.
    virtual void SetProgramChangeChannel(int channel) = 0;
    // A new array-new copy that the caller frees with delete[].
    virtual void GetSkinFile(char*& out) = 0;
    // Copies into the caller's list, up to the shorter list.
    virtual void GetInputCCSettings(Containers::IVector<IMIDICCSetting>& out) = 0;
    virtual void GetOutputCCSettings(Containers::IVector<IMIDICCSetting>& out) = 0;
    // Any thread, the audio thread included.
    virtual double GetOutputRefreshRate() const = 0;
    virtual int GetProgramChangeChannel() const = 0;
    // A new copy of the data path's default skin file.
    virtual void GetDefaultSkinFile(char*& out) = 0;
    // The default assignments from the parameter descriptions; takes no lock.
    virtual void ResetInputCCSettings(Containers::IVector<IMIDICCSetting>& settings) = 0;
    virtual void ResetOutputCCSettings(Containers::IVector<IMIDICCSetting>& settings) = 0;
    virtual double GetDefaultOutputRefreshRate() const = 0;
    virtual Core::IEventProvider& GetInputCCSettingsChangedEvent() = 0;
    virtual Core::IEventProvider& GetOutputCCSettingsChangedEvent() = 0;
    // Never notified by the settings themselves.
    virtual Core::IEventProvider& GetSettingsChangedEvent() = 0;
    virtual Core::IEventProvider& GetOutputRefreshRateChangedEvent() = 0;
    virtual ~IAudioPluginDefaultSettings() = default;
};

class CAudioPluginDefaultSettings : public virtual Serialization::ISerializable,
                                    public virtual IAudioPluginDefaultSettings
{
public:
    using CCSettingsVector =
        Core::TDynamicVector<CMIDICCSetting, Core::CStepGrowthStrategy, Core::TEqualOperatorCopier>;
    using CCSettings =
        CoreUtilities::TDynamicCollection<CMIDICCSetting, IMIDICCSetting, Containers::IVector<IMIDICCSetting>,
                                          CCSettingsVector>;
    using ParamInfos =
        CoreUtilities::TCollection<DataModel::Objects::CParamInfo, DataModel::Objects::IConstParamInfo>;

    static constexpr std::int32_t kVersion = 4;
    static constexpr double kDefaultRefreshRate = 50.0;

    // Borrows the data path; the skin file starts as its default skin.
    explicit CAudioPluginDefaultSettings(const IAudioPluginDataPath& dataPath);
    ~CAudioPluginDefaultSettings() override;

    CAudioPluginDefaultSettings(const CAudioPluginDefaultSettings&) = delete;
    CAudioPluginDefaultSettings& operator=(const CAudioPluginDefaultSettings&) = delete;

    bool Load() override;
    bool Save() override;
    void SetSkinFile(const char* path) override;
    void SetInputCCSettings(const Containers::IConstVector<IMIDICCSetting>& settings) override;
    void SetOutputCCSettings(const Containers::IConstVector<IMIDICCSetting>& settings) override;
    void SetOutputRefreshRate(double rate) override;
    void SetProgramChangeChannel(int channel) override;
    void GetSkinFile(char*& out) override;
    void GetInputCCSettings(Containers::IVector<IMIDICCSetting>& out) override;
    void GetOutputCCSettings(Containers::IVector<IMIDICCSetting>& out) override;
    double GetOutputRefreshRate() const override
    {
        return m_outputRefreshRate.load(std::memory_order_acquire);
    }
    int GetProgramChangeChannel() const override
    {
        return m_programChangeChannel.load(std::memory_order_acquire);
    }
    void GetDefaultSkinFile(char*& out) override;
    void ResetInputCCSettings(Containers::IVector<IMIDICCSetting>& settings) override;
    void ResetOutputCCSettings(Containers::IVector<IMIDICCSetting>& settings) override;
    double GetDefaultOutputRefreshRate() const override
    {
        return m_defaultOutputRefreshRate.load(std::memory_order_acquire);
    }
    Core::IEventProvider& GetInputCCSettingsChangedEvent() override { return m_inputCCChanged; }
    Core::IEventProvider& GetOutputCCSettingsChangedEvent() override { return m_outputCCChanged; }
    Core::IEventProvider& GetSettingsChangedEvent() override { return m_settingsChanged; }
    Core::IEventProvider& GetOutputRefreshRateChangedEvent() override { return m_outputRefreshRateChanged; }

    // Stores the default rate; notifies nothing.
    void SetDefaultOutputRefreshRate(double rate);
    // Sizes the CC lists to the parameter lists (existing settings keep their values) and gives
    // them their default assignments. Notifies nothing.
    void InitParameters(const Containers::IConstVector<DataModel::Objects::IConstParamInfo>& inputParams,
                        const Containers::IConstVector<DataModel::Objects::IConstParamInfo>& outputParams);

    // True only when every field was written.
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // True when every field was read; otherwise the stream's IsIncremental.
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

    // Where failed saves are reported (borrowed; null: nowhere). Messages go out one at a time.
    void SetMessageLog(Core::IMessageLog* log);
    const char* GetPluginDataFolder() const { return m_pluginDataFolder.GetString(); }

private:
    void ReportError(const char* format, const char* path);

    CCSettings m_inputCCSettings;  // m_inputCCLock
    CCSettings m_outputCCSettings; // m_outputCCLock
    Core::CCharString m_skinFile;  // m_skinLock
    const IAudioPluginDataPath& m_dataPath;
    std::atomic<std::int32_t> m_programChangeChannel{-1};
    System::CMTEventProvider m_inputCCChanged;
    System::CMTEventProvider m_outputCCChanged;
    System::CMTEventProvider m_settingsChanged;
    System::CMTEventProvider m_outputRefreshRateChanged;
    ParamInfos m_inputParamInfos;  // m_inputCCLock
    ParamInfos m_outputParamInfos; // m_outputCCLock
    mutable System::CCriticalSection m_inputCCLock;
    mutable System::CCriticalSection m_outputCCLock;
    mutable System::CCriticalSection m_skinLock;
    Core::CCharString m_pluginDataFolder; // set at construction
    std::atomic<double> m_outputRefreshRate{kDefaultRefreshRate};
    std::atomic<double> m_defaultOutputRefreshRate{kDefaultRefreshRate};
    System::CCriticalSection m_logLock;
    Core::IMessageLog* m_messageLog = nullptr; // m_logLock
};

} // namespace Velto::Audio::Plugin
