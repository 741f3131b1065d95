/*
 * Holds the global settings of a plug-in and moves them to and from an XML file: skin, MIDI
 * controller assignments for inputs and outputs, output refresh rate and program change channel.
 * InitParameters must come before Load, because it sizes the controller vectors and copies the
 * parameter ranges that the reset methods use. Load first restores defaults and then lets
 * DeSerializeFrom overwrite them; Save writes through SerializeTo. The skin and the two controller
 * vectors each have their own lock, while the refresh rate and the channel are atomics. Change
 * notifications come from the setters, not from loading.
 */
#include "audio/plugin/AudioPluginDefaultSettings.h"

#include "audio/plugin/AudioPluginDataPath.h"
#include "audio/plugin/DataFolders.h"
#include "audio/plugin/MIDICCSettingsCopy.h"
#include "audio/plugin/VectorSerializer.h"
#include "core/MessageLog.h"
#include "core/Path.h"
#include "serialization/XmlDataObject.h"

#include <cmath>

namespace Velto::Audio::Plugin
{

namespace
{

using Containers::IConstVector;
using Containers::IVector;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;

// Load and Save both open their document with this name, so a saved file can be read back.
constexpr const char* kRootName = "GlobalSettings";
constexpr const char* kItemName = "item";
constexpr int kMIDIChannels = 16;
constexpr int kControllers = 128;
// Up to this many input parameters every setting listens on any channel.
constexpr int kMaxSingleChannelInputs = 128;

template <class Infos> int CountFor(const IVector<IMIDICCSetting>& settings, const Infos& infos)
{
    // The caller's vector may differ in length from the known parameters. With 10 settings and 8
    // parameters the first 8 are reset and the last 2 are left alone.
    return settings.GetCount() < infos.GetCount() ? settings.GetCount() : infos.GetCount();
}

void Assign(IMIDICCSetting& setting, int channel, bool automation, int number, const IConstParamInfo& info)
{
    setting.SetChannel(channel);
    // A reset leaves MIDI control off for inputs and outputs alike; only the automation flag
    // differs between them.
    setting.SetMIDIEnabled(false);
    setting.SetAutomationEnabled(automation);
    setting.SetNumber(number);
    setting.SetMin(info.GetMin());
    setting.SetMax(info.GetMax());
}

// Numbers run 0 to 127 and then continue on the next channel, 16 wrapping to 1.
void Advance(int& channel, int& number)
{
    // From channel 1, number 127 the next place is channel 2, number 0; from channel 16, number
    // 127 it is channel 1, number 0.
    if (++number == kControllers)
    {
        number = 0;
        if (++channel == kMIDIChannels + 1)
            channel = 1;
    }
}

// Copies each description, so the vectors given to InitParameters need not outlive the call.
void CopyInfos(CAudioPluginDefaultSettings::ParamInfos& target, const IConstVector<IConstParamInfo>& source)
{
    const int count = source.GetCount();
    target.Reset(count);
    for (int i = 0; i < count; ++i)
        target.SetItem(i, new CParamInfo(source.GetAt(i)));
}

// A stored rate is used only when a refresh period can be computed from it.
bool IsUsableRefreshRate(double rate)
{
    // Rejects NaN and infinity as well as zero and negative rates.
    return std::isfinite(rate) && rate > 0.0;
}

} // namespace

// Only a reference to the paths is kept, so they must outlive this object. They may still be empty
// at this point; Load asks for the default skin again.
CAudioPluginDefaultSettings::CAudioPluginDefaultSettings(const IAudioPluginDataPath& dataPath)
    : m_dataPath(dataPath)
{
    char* skin = nullptr;
    GetDefaultSkinFile(skin);
    m_skinFile.Adopt(skin);
    char* folder = nullptr;
    Plugin::GetPluginDataFolder(folder);
    m_pluginDataFolder.Adopt(folder);
}

CAudioPluginDefaultSettings::~CAudioPluginDefaultSettings() = default;

bool CAudioPluginDefaultSettings::Load()
{
    const char* path = m_dataPath.GetGlobalSettingsFilePath();
    // Returns before the resets below, so without a settings path the current values stay as they
    // are.
    if (path == nullptr || path[0] == '\0')
        return false;
    Serialization::CXmlDataObject document(kRootName);
    {
        char* skin = nullptr;
        // Fetched before the lock is taken, which keeps the locked part to the swap of the text.
        GetDefaultSkinFile(skin);
        Core::CAutoLock lock(m_skinLock);
        m_skinFile.Adopt(skin);
    }
    {
        Core::CAutoLock lock(m_inputCCLock);
        ResetInputCCSettings(m_inputCCSettings);
    }
    {
        Core::CAutoLock lock(m_outputCCLock);
        ResetOutputCCSettings(m_outputCCSettings);
    }
    m_outputRefreshRate.store(GetDefaultOutputRefreshRate(), std::memory_order_release);
    // The defaults are already in place, so a file that cannot be loaded leaves usable settings
    // behind.
    if (!document.LoadFile(path))
        return false;
    // The result is not passed on: a file that lacks the skin or the refresh rate keeps the
    // defaults set above and still counts as loaded.
    DeSerializeFrom(document);
    return true;
}

bool CAudioPluginDefaultSettings::Save()
{
    const char* path = m_dataPath.GetGlobalSettingsFilePath();
    if (path == nullptr || path[0] == '\0')
        return false;
    Serialization::CXmlDataObject document(kRootName);
    const bool written = SerializeTo(document);
    // Saving is tried even if an entry failed to serialise; the caller then gets false although a
    // file was written. Only a failed save is logged.
    if (!document.SaveFile(path))
    {
        ReportError("The global settings could not be saved to \"%s\".", path);
        return false;
    }
    return written;
}

void CAudioPluginDefaultSettings::SetSkinFile(const char* path)
{
    Core::CAutoLock lock(m_skinLock);
    m_skinFile = path;
}

void CAudioPluginDefaultSettings::SetInputCCSettings(const IConstVector<IMIDICCSetting>& settings)
{
    Core::CAutoLock lock(m_inputCCLock);
    CopyMIDICCSettings(settings, m_inputCCSettings);
    // Listeners run while the lock is held, so they must not wait for another thread that needs
    // the input settings.
    m_inputCCChanged.Notify();
}

void CAudioPluginDefaultSettings::SetOutputCCSettings(const IConstVector<IMIDICCSetting>& settings)
{
    Core::CAutoLock lock(m_outputCCLock);
    CopyMIDICCSettings(settings, m_outputCCSettings);
    m_outputCCChanged.Notify();
}

void CAudioPluginDefaultSettings::SetOutputRefreshRate(double rate)
{
    // The exchange returns the previous rate in the same atomic step, so when two threads set the
    // same new rate only one of them notifies.
    if (m_outputRefreshRate.exchange(rate, std::memory_order_acq_rel) != rate)
        m_outputRefreshRateChanged.Notify();
}

void CAudioPluginDefaultSettings::SetProgramChangeChannel(int channel)
{
    m_programChangeChannel.store(channel, std::memory_order_release);
}

void CAudioPluginDefaultSettings::GetSkinFile(char*& out)
{
    Core::CAutoLock lock(m_skinLock);
    // The caller receives its own copy and must free or adopt it. Copying under the lock keeps
    // SetSkinFile from replacing the text halfway.
    out = m_skinFile.Duplicate();
}

void CAudioPluginDefaultSettings::GetInputCCSettings(IVector<IMIDICCSetting>& out)
{
    Core::CAutoLock lock(m_inputCCLock);
    CopyMIDICCSettings(m_inputCCSettings, out);
}

void CAudioPluginDefaultSettings::GetOutputCCSettings(IVector<IMIDICCSetting>& out)
{
    Core::CAutoLock lock(m_outputCCLock);
    CopyMIDICCSettings(m_outputCCSettings, out);
}

void CAudioPluginDefaultSettings::GetDefaultSkinFile(char*& out)
{
    // Needs no lock, because the paths are only read once they have been filled.
    out = Core::CCharString(m_dataPath.GetDefaultSkinFilePath()).Duplicate();
}

void CAudioPluginDefaultSettings::ResetInputCCSettings(IVector<IMIDICCSetting>& settings)
{
    const int count = CountFor(settings, m_inputParamInfos);
    // Up to 128 inputs fit on the numbers 0 to 127, so input i gets number i and channel 0.
    if (count <= kMaxSingleChannelInputs)
    {
        for (int i = 0; i < count; ++i)
            Assign(settings.GetAt(i), 0, true, i, m_inputParamInfos.GetAt(i));
        return;
    }
    // With more inputs the channel has to tell them apart: input 127 gets channel 1, number 127
    // and input 128 gets channel 2, number 0. After 2048 inputs the assignments repeat from the
    // start.
    int channel = 1;
    int number = 0;
    for (int i = 0; i < count; ++i)
    {
        Assign(settings.GetAt(i), channel, true, number, m_inputParamInfos.GetAt(i));
        Advance(channel, number);
    }
}

void CAudioPluginDefaultSettings::ResetOutputCCSettings(IVector<IMIDICCSetting>& settings)
{
    const int count = CountFor(settings, m_outputParamInfos);
    int channel = 1;
    // Outputs start at number 1, so output 126 gets channel 1, number 127 and output 127 gets
    // channel 2, number 0. Unlike inputs, they use real channels however few there are.
    int number = 1;
    for (int i = 0; i < count; ++i)
    {
        Assign(settings.GetAt(i), channel, false, number, m_outputParamInfos.GetAt(i));
        Advance(channel, number);
    }
}

void CAudioPluginDefaultSettings::SetDefaultOutputRefreshRate(double rate)
{
    // Changes only the fallback; the current rate follows at the next Load, or when a stored rate
    // is unusable or too old to exist.
    m_defaultOutputRefreshRate.store(rate, std::memory_order_release);
}

void CAudioPluginDefaultSettings::InitParameters(const IConstVector<IConstParamInfo>& inputParams,
                                                 const IConstVector<IConstParamInfo>& outputParams)
{
    {
        Core::CAutoLock lock(m_inputCCLock);
        // The descriptions must be replaced before the reset below, which takes its count and the
        // minimum and maximum values from them.
        CopyInfos(m_inputParamInfos, inputParams);
        CCSettingsVector& settings = m_inputCCSettings.GetVector();
        const int kept = settings.GetCount();
        settings.SetSize(inputParams.GetCount(), true);
        // New input settings take the automation default of inputs, as the cores' own do: a stored
        // record older than the automation flag falls back to it.
        const CMIDICCSetting input(true);
        // Only added elements are set: growing from 5 to 8 touches 5, 6 and 7. When the vector
        // shrinks or keeps its size the loop does nothing.
        for (int i = kept; i < settings.GetCount(); ++i)
            settings[i] = input;
        ResetInputCCSettings(m_inputCCSettings);
    }
    {
        Core::CAutoLock lock(m_outputCCLock);
        CopyInfos(m_outputParamInfos, outputParams);
        m_outputCCSettings.GetVector().SetSize(outputParams.GetCount(), true);
        ResetOutputCCSettings(m_outputCCSettings);
    }
}

bool CAudioPluginDefaultSettings::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    bool ok = stream.WriteInt("version", kVersion);
    {
        Core::CAutoLock lock(m_skinLock);
        System::CPath skin(m_skinFile);
        // Stored relative to the plug-in's data folder, so the entry still fits when that folder
        // is elsewhere at the next load. With "/data" as the folder, "/data/Skins/default.xml" is
        // written as "Skins/default.xml".
        skin.MakeRelative(m_pluginDataFolder.GetString());
        // The write stands before "&& ok" here and below, so a failed entry does not stop the
        // later ones from being written.
        ok = stream.WriteString("skinFile", skin.GetString()) && ok;
    }
    {
        Core::CAutoLock lock(m_inputCCLock);
        ok = stream.WriteObject("inputCCSettings", Serialization::TVectorSerializer<CCSettingsVector>(
                                                       m_inputCCSettings.GetVector(), kItemName)) &&
             ok;
    }
    {
        Core::CAutoLock lock(m_outputCCLock);
        ok = stream.WriteObject("outputCCSettings", Serialization::TVectorSerializer<CCSettingsVector>(
                                                        m_outputCCSettings.GetVector(), kItemName)) &&
             ok;
    }
    ok = stream.WriteDouble("outputRefreshRate", GetOutputRefreshRate()) && ok;
    ok = stream.WriteInt("programChangeChannel", GetProgramChangeChannel()) && ok;
    return ok;
}

bool CAudioPluginDefaultSettings::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    const bool incremental = stream.IsIncremental();
    std::int32_t version = 0;
    bool ok = stream.ReadInt("version", version);
    // A stream without a version is treated as the oldest format, so the version-dependent entries
    // below take their defaults unless the stream is incremental.
    if (!ok)
        version = 0;

    char* text = nullptr;
    if (stream.ReadString("skinFile", text))
    {
        System::CPath skin;
        skin.Adopt(text);
        // Undoes the MakeRelative of SerializeTo, so the member holds a full path again.
        skin.MakeAbsolute(m_pluginDataFolder.GetString());
        Core::CAutoLock lock(m_skinLock);
        m_skinFile = skin.GetString();
    }
    else
    {
        ok = false;
    }

    {
        Core::CAutoLock lock(m_inputCCLock);
        Serialization::TVectorDeSerializer<CCSettingsVector> reader(m_inputCCSettings.GetVector(), kItemName);
        ok = stream.ReadObject("inputCCSettings", reader) && ok;
    }
    {
        Core::CAutoLock lock(m_outputCCLock);
        Serialization::TVectorDeSerializer<CCSettingsVector> reader(m_outputCCSettings.GetVector(),
                                                                    kItemName);
        ok = stream.ReadObject("outputCCSettings", reader) && ok;
    }

    // The rate is expected from version 3 on and the channel from version 4 on. A version 3 file
    // therefore supplies its rate and gets channel -1. An incremental stream is asked for both
    // whatever its version.
    if (version > 2 || incremental)
    {
        double rate = 0.0;
        // A missing rate leaves the current one in place, while an unusable one is replaced by the
        // default; both count as a failure.
        if (!stream.ReadDouble("outputRefreshRate", rate))
            ok = false;
        else if (IsUsableRefreshRate(rate))
            m_outputRefreshRate.store(rate, std::memory_order_release);
        else
        {
            m_outputRefreshRate.store(GetDefaultOutputRefreshRate(), std::memory_order_release);
            ok = false;
        }
    }
    else
    {
        m_outputRefreshRate.store(GetDefaultOutputRefreshRate(), std::memory_order_release);
    }

    if (version > 3 || incremental)
    {
        std::int32_t channel = -1;
        if (!stream.ReadInt("programChangeChannel", channel))
            ok = false;
        else if (channel >= -1 && channel <= kMIDIChannels)
            m_programChangeChannel.store(channel, std::memory_order_release);
        else
        {
            m_programChangeChannel.store(-1, std::memory_order_release);
            ok = false;
        }
    }
    else
    {
        m_programChangeChannel.store(-1, std::memory_order_release);
    }
    // An incremental stream may leave entries out, so their absence is not reported as an error.
    return ok || incremental;
}

void CAudioPluginDefaultSettings::SetMessageLog(Core::IMessageLog* log)
{
    // ReportError logs under the same lock, so once this returns no message is still on its way to
    // the previous log. The log is not owned; null switches reporting off.
    Core::CAutoLock lock(m_logLock);
    m_messageLog = log;
}

void CAudioPluginDefaultSettings::ReportError(const char* format, const char* path)
{
    Core::CAutoLock lock(m_logLock);
    if (m_messageLog == nullptr)
        return;
    Core::CCharString text;
    // The format must contain exactly one placeholder, for a string, because the path is the only
    // argument.
    text.Format(format, path);
    m_messageLog->Log(Core::kSeverityError, text.GetString(), 0);
}

} // namespace Velto::Audio::Plugin
