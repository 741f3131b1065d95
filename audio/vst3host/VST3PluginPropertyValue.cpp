#include "audio/vst3host/VST3PluginPropertyValue.h"

#include "audio/pluginhost/PluginPath.h"
#include "audio/vst3host/VST3PluginAdapter.h"
#include "audio/vst3host/VST3PluginLoader.h"
#include "core/Path.h"
#include "core/SystemFolders.h"
#include "serialization/StorableText.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

VELTO_REGISTER_PLUGIN_PROPERTY_VALUE(Velto::Audio::VST3Host::CVST3PluginPropertyValue)

namespace Velto::Audio::VST3Host
{

namespace
{

// The class id as 32 uppercase hexadecimal digits.
std::string ClassIdText(const Steinberg::FUID& classId)
{
    char text[Steinberg::FUID::kStringSize] = {};
    classId.toString(text);
    return text;
}

// The folders that stand for the VST 3 folder here, normalised.
std::vector<std::string> MappedFolders()
{
    return PluginHost::MapPluginFolders(GetSystemVST3Folder());
}

// Why a relative reference found in none of the folders is missing: the folders it was looked for
// in, since the path it is kept under names only the first.
std::string DescribeFoldersSearched(const std::vector<std::string>& folders)
{
    std::string text = "in none of the VST 3 folders: ";
    for (std::size_t i = 0; i < folders.size(); ++i)
        text += (i == 0 ? "" : ", ") + folders[i];
    return text;
}

} // namespace

CVST3PluginPropertyValue::CVST3PluginPropertyValue() = default;

CVST3PluginPropertyValue::~CVST3PluginPropertyValue() = default;

bool CVST3PluginPropertyValue::IsAcceptablePluginPath(const char* path)
{
    return PluginHost::IsAcceptablePluginPath(path, ".vst3");
}

Core::CCharString CVST3PluginPropertyValue::ToPortablePath(const char* path)
{
    System::CPath portable(path);
    portable.Normalize();
    if (!portable.MakeRelative(GetSystemVST3Folder()))
    {
        for (const std::string& folder : MappedFolders())
        {
            if (portable.MakeRelative(folder.c_str()))
                break;
        }
    }
    return PluginHost::MakeStoredPluginPath(portable);
}

Core::CCharString CVST3PluginPropertyValue::FromPortablePath(const char* text)
{
    std::string notFound;
    return FromPortablePath(text, notFound);
}

Core::CCharString CVST3PluginPropertyValue::FromPortablePath(const char* text, std::string& notFound)
{
    notFound.clear();
    // A value that never named a plug-in writes an empty path: it stays empty.
    if (text == nullptr || text[0] == '\0')
        return Core::CCharString();
    System::CPath path(text);
    path.Normalize();
    auto withExtension = [](const System::CPath& base, const char* extension)
    {
        Core::CCharString full(base.GetString());
        full.Append(extension);
        return full;
    };
    const std::vector<std::string> folders = MappedFolders();
    const std::string found = PluginHost::FindPluginFile(text, folders, ".vst3");
    if (!found.empty())
        return Core::CCharString(found.c_str());
    if (path.GetString()[0] == '/')
        return withExtension(path, ".vst3");
    // Kept in the first folder, from which the stored form comes back unchanged; not in the Mac's
    // folder, which nothing here looks in.
    if (folders.empty())
    {
        path.MakeAbsolute(GetSystemVST3Folder());
        return withExtension(path, ".vst3");
    }
    notFound = DescribeFoldersSearched(folders);
    path.MakeAbsolute(folders.front().c_str());
    return withExtension(path, ".vst3");
}

std::string CVST3PluginPropertyValue::IdText() const
{
    if (GetPlugin() == nullptr && m_idUnreadable)
        return m_unreadableId.GetString() != nullptr ? m_unreadableId.GetString() : "";
    return ClassIdText(m_id);
}

bool CVST3PluginPropertyValue::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    bool ok = stream.WriteObject("ioMap", MapRecord());
    ok = stream.WriteString("type", GetVST3BundleExtension()) && ok;
    ok = stream.WriteString("path", PathText(ToPortablePath(m_path.GetString())).GetString()) && ok;
    ok = stream.WriteString("pluginID", IdText().c_str()) && ok;
    ok = WriteStateAndName(stream, GetStateKey().c_str(), m_savedState.get()) && ok;
    return WriteOtherEntries(stream) && ok;
}

bool CVST3PluginPropertyValue::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    const bool incremental = stream.IsIncremental();
    DSP::CProcessorIOMap map;
    ReadRecordHead(stream, map);

    Steinberg::FUID classId = incremental ? m_id : Steinberg::FUID();
    char* text = nullptr;
    const bool pathRead = stream.ReadString("path", text);
    const Core::CCharString stored(text, true);
    text = nullptr;
    bool idRead = stream.ReadString("pluginID", text);
    const Core::CCharString idText(text, true);
    // A text that is not 32 hexadecimal digits names no class: the record is kept as it came, for
    // a plug-in that is missing.
    bool idUnreadable = false;
    if (idRead)
    {
        Steinberg::FUID parsed;
        idRead = parsed.fromString(idText.GetString());
        if (idRead)
            classId = parsed;
        idUnreadable = !idRead && !incremental;
    }
    std::string notFound;
    if (idUnreadable)
    {
        const Core::CCharString fullPath = pathRead ? FromPortablePath(stored.GetString(), notFound) : m_path;
        InstallPlugin(nullptr, fullPath.GetString(), Steinberg::FUID());
        m_savedState.reset(new (std::nothrow) CVST3StateData());
        m_idUnreadable = true;
        m_unreadableId = idText;
        SetMissing(fullPath.GetString(), "its class id is not 32 hexadecimal digits");
    }
    else if (pathRead || idRead)
    {
        const Core::CCharString fullPath = pathRead ? FromPortablePath(stored.GetString(), notFound) : m_path;
        if (std::strcmp(fullPath.GetString(), m_path.GetString()) != 0 || classId != m_id || m_idUnreadable)
        {
            m_idUnreadable = false;
            m_unreadableId = Core::CCharString();
            LoadPlugin(fullPath.GetString(), classId, notFound.empty() ? nullptr : notFound.c_str());
        }
    }
    if (pathRead)
        KeepReadPath(stored);
    const bool whole = ReadRecordState(stream, map, pathRead && idRead);
    // What another version wrote beside the reference goes back with it while the plug-in is missing.
    KeepOtherEntries(stream);
    // A record that names a plug-in is never dropped: read in part, it still holds the plug-in
    // (running, or kept while missing).
    return whole || incremental || pathRead || idRead || idUnreadable;
}

Plugin::IAudioPlugin* CVST3PluginPropertyValue::LoadFrom(const char* path, const Steinberg::FUID& classId,
                                                         Core::CCharString& why) const
{
    return LoadVST3Plugin(path, classId, why);
}

std::string CVST3PluginPropertyValue::GetStateRefusal() const
{
    const auto* adapter =
        GetPlugin() != nullptr ? dynamic_cast<const CVST3PluginAdapter*>(&GetPlugin()->Get()) : nullptr;
    return adapter != nullptr ? adapter->GetStateRefusal() : std::string();
}

} // namespace Velto::Audio::VST3Host
