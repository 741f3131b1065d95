/*
 * Turns a stored path and effect id into a running VST 2 effect, and back into a document record.
 * Reading resolves the path against the plug-in folders, loads when the path or id differs, and
 * only then applies the state; writing makes the path relative to the same folders again. Both
 * directions take the folders from the connected preference, or from the default while there is
 * none, so ConnectPreferences has to come before a read for the user's folder to count. Copies
 * share the preference item through its reference count.
 */
#include "audio/vsthost/VSTPluginPropertyValue.h"

#include "audio/pluginhost/PluginPath.h"
#include "audio/vsthost/VSTHostCallback.h"
#include "audio/vsthost/VSTPluginAdapter.h"
#include "audio/vsthost/VSTPluginLoader.h"
#include "core/Path.h"
#include "core/SystemFolders.h"
#include "datamodel/NamedObjectsFactory.h"
#include "serialization/StorableText.h"

#include <charconv>
#include <cstring>
#include <new>
#include <string>
#include <vector>

VELTO_REGISTER_PLUGIN_PROPERTY_VALUE(Velto::Audio::VSTHost::CVSTPluginPropertyValue)

namespace Velto::Audio::VSTHost
{

namespace
{

using CPreferenceItem =
    Core::MTRefCountItem<const DataModel::ICaptureString&, Core::OwnedPtr<DataModel::ICaptureString>>;

constexpr const char* kPreferenceName = "vst_plugins_path";
constexpr const char* kPreferenceNameX86 = "vst_plugins_path_x86";

// Why a relative reference found in none of the folders is missing: the folders it was looked for
// in, since the path it is kept under names only one of them. Empty without folders.
std::string DescribeFoldersSearched(const std::vector<std::string>& folders)
{
    // The empty answer matters to DeSerializeFrom, which then hands LoadPlugin a null reason.
    // Folders /a and /b give "in none of the VST 2 folders: /a, /b".
    if (folders.empty())
        return std::string();
    std::string text = "in none of the VST 2 folders: ";
    for (std::size_t i = 0; i < folders.size(); ++i)
        text += (i == 0 ? "" : ", ") + folders[i];
    return text;
}

// The effect's unique id; `fallback` for a plug-in that is not a VST 2 adapter.
std::int32_t UniqueId(Plugin::IAudioPlugin* plugin, std::int32_t fallback)
{
    // IAudioPlugin is a virtual base of the adapter, so a static_cast down to it would not
    // compile. A null plug-in also ends in the fallback.
    const auto* adapter = dynamic_cast<CVSTPluginAdapter*>(plugin);
    return adapter != nullptr ? adapter->GetUniqueID() : fallback;
}

} // namespace

CVSTPluginPropertyValue::CVSTPluginPropertyValue() = default;

CVSTPluginPropertyValue::CVSTPluginPropertyValue(const CVSTPluginPropertyValue& other)
    : IDynamicObject(), ISerialize(), IDeSerialize(), ISerializable(), ITypeSerializable(),
      IDynamicPropertyValue(), IAudioInit(), IPreferencesConnect(), IMetadataConnect(),
      IAudioPluginPropertyValue(), TPathPluginPropertyValue(other), m_vstFolderPreference(other.m_vstFolderPreference)
{
    // The pointer was copied raw, so this copy takes a reference of its own; each value's
    // destructor gives one back, and without this the item would be released once too often.
    if (m_vstFolderPreference != nullptr)
        m_vstFolderPreference->AddRef();
}

CVSTPluginPropertyValue::~CVSTPluginPropertyValue()
{
    DisconnectPreferences();
}

void CVSTPluginPropertyValue::ConnectPreferences(Runtime::INamedObjectsFactory& preferences)
{
    // Overwriting a held item would lose its reference. DisconnectPreferences clears the pointer,
    // after which a new connection is possible.
    if (m_vstFolderPreference != nullptr)
        return;
    const char* type = Runtime::TTypeInfo<DataModel::ICaptureString>::TypeId;
    // The x86 name is asked for only when the plain one yields nothing. If neither exists, or the
    // item cannot be allocated, the pointer stays null and GetPreferredFolder answers the default
    // folder.
    void* object = preferences.GetObject(kPreferenceName, type);
    if (object == nullptr)
        object = preferences.GetObject(kPreferenceNameX86, type);
    if (object != nullptr)
        m_vstFolderPreference =
            new (std::nothrow) CPreferenceItem(static_cast<DataModel::ICaptureString*>(object));
}

void CVSTPluginPropertyValue::DisconnectPreferences()
{
    if (m_vstFolderPreference != nullptr)
        m_vstFolderPreference->Release();
    // Cleared so that the destructor, which disconnects again, does not release the same reference
    // twice.
    m_vstFolderPreference = nullptr;
}

System::CPath CVSTPluginPropertyValue::GetPreferredFolder() const
{
    if (m_vstFolderPreference == nullptr)
        return System::CPath(GetDefaultVSTPluginsFolder());
    m_preferenceLock.Lock();
    System::CPath folder(m_vstFolderPreference->Get().GetValue());
    m_preferenceLock.Unlock();
    return folder;
}

std::vector<std::string> CVSTPluginPropertyValue::GetPluginsFolders() const
{
    return PluginHost::MapPluginFolders(GetPreferredFolder().GetString());
}

Core::CCharString CVSTPluginPropertyValue::GetPluginsFolder() const
{
    System::CPath folder = GetPreferredFolder();
    // The preference and the default name the Mac's folder; this system keeps those plug-ins
    // elsewhere.
    char* mapped = nullptr;
    // With no mapping for the folder, `mapped` stays null and the preferred folder itself is used.
    System::FindMappedSystemFolder(folder.GetString(), mapped);
    if (mapped != nullptr)
        folder.Adopt(mapped);
    folder.Normalize();
    return Core::CCharString(folder.GetString());
}

Core::CCharString CVSTPluginPropertyValue::ToPortablePath(const char* path, const char* folder)
{
    // Inside folder /v, the path /v/Sub/Foo.vst is stored as Sub/Foo; FromPortablePath puts the
    // folder and an extension back.
    System::CPath portable(path);
    portable.Normalize();
    portable.MakeRelative(folder);
    return PluginHost::MakeStoredPluginPath(portable);
}

Core::CCharString CVSTPluginPropertyValue::ToPortablePath(const char* path, const std::vector<std::string>& folders)
{
    System::CPath normalized(path);
    normalized.Normalize();
    // The first folder that holds the path wins, so order counts when folders nest: with /a before
    // /a/vst, the path /a/vst/Foo.vst is stored as vst/Foo.
    for (const std::string& folder : folders)
    {
        // MakeRelative changes the path it is called on, so each folder is tried on a fresh copy.
        System::CPath relative(normalized.GetString());
        if (relative.MakeRelative(folder.c_str()))
            return ToPortablePath(path, folder.c_str());
    }
    return ToPortablePath(path, "");
}

Core::CCharString CVSTPluginPropertyValue::FromPortablePath(const char* text, const std::vector<std::string>& folders,
                                                            const char* fallback)
{
    std::string notFound;
    return FromPortablePath(text, folders, fallback, notFound);
}

Core::CCharString CVSTPluginPropertyValue::FromPortablePath(const char* text, const std::vector<std::string>& folders,
                                                            const char* fallback, std::string& notFound)
{
    notFound.clear();
    if (text == nullptr || text[0] == '\0')
        return Core::CCharString();
    const std::string found = PluginHost::FindPluginFile(text, folders, ".vst");
    if (!found.empty())
        return Core::CCharString(found.c_str());
    System::CPath path(text);
    path.Normalize();
    // Only a relative path was looked for folder by folder, so an absolute one that is missing
    // leaves `notFound` empty.
    if (path.GetString()[0] != '/')
        notFound = DescribeFoldersSearched(folders);
    return FromPortablePath(text, fallback);
}

Core::CCharString CVSTPluginPropertyValue::FromPortablePath(const char* text, const char* folder)
{
    // A value that never named a plug-in writes an empty path: it stays empty.
    if (text == nullptr || text[0] == '\0')
        return Core::CCharString();
    System::CPath path(text);
    path.Normalize();
    if (path.GetString()[0] != '/')
        path.MakeAbsolute(folder);
    Core::CCharString base(path.GetString());
    Core::CCharString bundle(base);
    bundle.Append(".");
    bundle.Append(GetVSTPluginExtension());
    // Plug-ins on this system are mostly plain shared objects: take one when no bundle is there.
    Core::CCharString sharedObject(base);
    sharedObject.Append(".so");
    // The bundle wins when both exist, and its name is also the answer when neither does. Sub/Foo
    // in folder /v gives /v/Sub/Foo.so only if that file is acceptable and /v/Sub/Foo.vst is not.
    if (!IsAcceptablePluginPath(bundle.GetString()) && IsAcceptablePluginPath(sharedObject.GetString()))
        return sharedObject;
    return bundle;
}

bool CVSTPluginPropertyValue::IsAcceptablePluginPath(const char* path)
{
    return PluginHost::IsAcceptablePluginPath(path, ".vst");
}

bool CVSTPluginPropertyValue::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    bool ok = stream.WriteObject("ioMap", MapRecord());
    // The write stands left of `&& ok` here and below, so a failed entry does not stop the later
    // ones from being written.
    ok = stream.WriteString("type", GetVSTPluginExtension()) && ok;
    ok = stream.WriteString("path", PathText(ToPortablePath(m_path.GetString(), GetPluginsFolders())).GetString()) &&
         ok;
    ok = stream.WriteInt("pluginID", m_id) && ok;
    ok = WriteStateAndName(stream, GetStateKey().c_str(), m_savedState.get()) && ok;
    return WriteOtherEntries(stream) && ok;
}

bool CVSTPluginPropertyValue::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    const bool incremental = stream.IsIncremental();
    DSP::CProcessorIOMap map;
    ReadRecordHead(stream, map);

    // An incremental record without an id keeps the current one; a full record without an id means
    // 0, the plain plug-in or a shell's default effect.
    std::int32_t pluginId = incremental ? m_id : 0;
    char* text = nullptr;
    const bool pathRead = stream.ReadString("path", text);
    const Core::CCharString stored(text, true);
    const bool idRead = stream.ReadInt("pluginID", pluginId);
    // A record with an id but no path picks another effect from the current file; one with neither
    // leaves the loaded plug-in alone.
    if (pathRead || idRead)
    {
        std::string notFound;
        const Core::CCharString fullPath =
            pathRead ? FromPortablePath(stored.GetString(), GetPluginsFolders(), GetPluginsFolder().GetString(),
                                        notFound)
                     : m_path;
        // Reloading would replace a running plug-in, so it is skipped when both the exact path
        // text and the id are unchanged.
        if (std::strcmp(fullPath.GetString(), m_path.GetString()) != 0 || pluginId != m_id)
            LoadPlugin(fullPath.GetString(), pluginId, notFound.empty() ? nullptr : notFound.c_str());
    }
    if (pathRead)
        KeepReadPath(stored);
    // Comes after the load, so that the state reaches the plug-in this record names and not the
    // previous one.
    const bool whole = ReadRecordState(stream, map, pathRead);
    // What another version wrote beside the reference goes back with it while the plug-in is missing.
    KeepOtherEntries(stream);
    // A record that names a plug-in is never dropped: read in part, it still holds the plug-in
    // (running, or kept while missing).
    return whole || incremental || pathRead || idRead;
}

Plugin::IAudioPlugin* CVSTPluginPropertyValue::LoadFrom(const char* path, std::int32_t pluginId,
                                                        Core::CCharString& why) const
{
    // Has to be a named local: the settings must stay in force until LoadVSTPlugin returns, since
    // the effect is created and opened inside that call.
    const CEffectAudioSettingsScope settings(GetInitInfo().sampleRate, GetInitInfo().maxBlockSize);
    return LoadVSTPlugin(path, pluginId, why);
}

std::int32_t CVSTPluginPropertyValue::GetLoadedId(Plugin::IAudioPlugin& plugin, std::int32_t requested) const
{
    // A request for id 0 that yields an effect with unique id 1234 answers 1234.
    return UniqueId(&plugin, requested);
}

bool CVSTPluginPropertyValue::IsNamedPlugin(Plugin::IAudioPlugin& plugin) const
{
    const auto* adapter = dynamic_cast<CVSTPluginAdapter*>(&plugin);
    // Unlike UniqueId there is no fallback: a plug-in of another kind must not pass as the named
    // one.
    return adapter != nullptr && adapter->GetUniqueID() == m_id;
}

std::string CVSTPluginPropertyValue::GetStateKey() const
{
    char key[32] = "plugin";
    // The 6 is the length of "plugin". An id of -1 gives "plugin4294967295", the longest key at 16
    // characters, so the digits and the closing zero fit.
    const auto result = std::to_chars(key + 6, key + sizeof(key) - 1, static_cast<std::uint32_t>(m_id));
    *result.ptr = '\0';
    return key;
}

} // namespace Velto::Audio::VSTHost
