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
#include <map>
#include <new>
#include <optional>
#include <string>
#include <variant>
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

// The effect's unique id; `fallback` for a plug-in that is not a VST 2 adapter.
std::int32_t UniqueId(Plugin::IAudioPlugin* plugin, std::int32_t fallback)
{
    const auto* adapter = dynamic_cast<CVSTPluginAdapter*>(plugin);
    return adapter != nullptr ? adapter->GetUniqueID() : fallback;
}

// The saved state written in the order the effect itself writes it, so that a record kept for a
// missing plug-in goes back into the document unchanged (the holder's own order is unspecified).
class COrderedState final : public Serialization::ISerialize, private Serialization::IWriteDataStream
{
public:
    explicit COrderedState(const CVSTStateData& state) : m_state(state) {}

    bool SerializeTo(Serialization::IWriteDataStream& stream) const override
    {
        m_entries.clear();
        m_collected = true;
        auto* self = const_cast<COrderedState*>(this);
        bool ok =
            m_state.GetRecord().CopyTo(*static_cast<Serialization::IWriteDataStream*>(self)) && m_collected;
        static const char* const kHead[] = {"version", "bypassed", "uniqueID", "chunk"};
        for (const char* key : kHead)
            ok = WriteOne(stream, key) && ok;
        for (int i = 0;; ++i)
        {
            const std::string key = "p" + std::to_string(i);
            if (m_entries.find(key) == m_entries.end())
                break;
            ok = WriteOne(stream, key) && ok;
        }
        ok = WriteOne(stream, "programNumber") && ok;
        ok = WriteOne(stream, "programName") && ok;
        while (!m_entries.empty())
            ok = WriteOne(stream, m_entries.begin()->first) && ok;
        return ok;
    }

private:
    using Bytes = std::vector<unsigned char>;
    using Entry = std::variant<bool, std::int32_t, std::int64_t, float, double, std::string, Bytes>;

    bool WriteOne(Serialization::IWriteDataStream& stream, const std::string& key) const
    {
        const auto found = m_entries.find(key);
        if (found == m_entries.end())
            return true;
        const Entry entry = std::move(found->second);
        m_entries.erase(found);
        const char* name = key.c_str();
        switch (entry.index())
        {
        case 0:
            return stream.WriteBool(name, std::get<0>(entry));
        case 1:
            return stream.WriteInt(name, std::get<1>(entry));
        case 2:
            return stream.WriteInt64(name, std::get<2>(entry));
        case 3:
            return stream.WriteFloat(name, std::get<3>(entry));
        case 4:
            return stream.WriteDouble(name, std::get<4>(entry));
        case 5:
            return stream.WriteString(name, std::get<5>(entry).c_str());
        default:
        {
            const Bytes& bytes = std::get<6>(entry);
            return stream.WriteData(name, bytes.data(), static_cast<std::int32_t>(bytes.size()));
        }
        }
    }

    bool Keep(const char* key, Entry entry)
    {
        m_entries[key] = std::move(entry);
        return true;
    }
    bool WriteBool(const char* key, bool value) override { return Keep(key, value); }
    bool WriteInt(const char* key, std::int32_t value) override { return Keep(key, value); }
    bool WriteInt64(const char* key, std::int64_t value) override { return Keep(key, value); }
    bool WriteFloat(const char* key, float value) override { return Keep(key, value); }
    bool WriteDouble(const char* key, double value) override { return Keep(key, value); }
    bool WriteString(const char* key, const char* text) override
    {
        return Keep(key, std::string(text != nullptr ? text : ""));
    }
    bool WriteData(const char* key, const void* data, std::int32_t length) override
    {
        if (length < 0 || (data == nullptr && length > 0))
            return m_collected = false;
        const auto* bytes = static_cast<const unsigned char*>(data);
        return Keep(key, Bytes(bytes, bytes + length));
    }
    // A state record holds no nested objects.
    bool WriteObject(const char*, const Serialization::ISerialize&) override { return m_collected = false; }
    const Serialization::IConstNamedAttributes* GetContext() const override { return nullptr; }

    const CVSTStateData& m_state;
    mutable std::map<std::string, Entry> m_entries;
    mutable bool m_collected = true;
};

} // namespace

CVSTPluginPropertyValue::CVSTPluginPropertyValue() = default;

CVSTPluginPropertyValue::CVSTPluginPropertyValue(const CVSTPluginPropertyValue& other)
    : IDynamicObject(), ISerialize(), IDeSerialize(), ISerializable(), ITypeSerializable(),
      IDynamicPropertyValue(), IAudioInit(), IPreferencesConnect(), IMetadataConnect(),
      IAudioPluginPropertyValue(), TPathPluginPropertyValue(other), m_vstFolderPreference(other.m_vstFolderPreference)
{
    if (m_vstFolderPreference != nullptr)
        m_vstFolderPreference->AddRef();
}

CVSTPluginPropertyValue::~CVSTPluginPropertyValue()
{
    DisconnectPreferences();
}

void CVSTPluginPropertyValue::ConnectPreferences(Runtime::INamedObjectsFactory& preferences)
{
    if (m_vstFolderPreference != nullptr)
        return;
    const char* type = Runtime::TTypeInfo<DataModel::ICaptureString>::TypeId;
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
    System::FindMappedSystemFolder(folder.GetString(), mapped);
    if (mapped != nullptr)
        folder.Adopt(mapped);
    folder.Normalize();
    return Core::CCharString(folder.GetString());
}

Core::CCharString CVSTPluginPropertyValue::ToPortablePath(const char* path, const char* folder)
{
    System::CPath portable(path);
    portable.Normalize();
    portable.MakeRelative(folder);
    return PluginHost::MakeStoredPluginPath(portable);
}

Core::CCharString CVSTPluginPropertyValue::ToPortablePath(const char* path, const std::vector<std::string>& folders)
{
    System::CPath normalized(path);
    normalized.Normalize();
    for (const std::string& folder : folders)
    {
        System::CPath relative(normalized.GetString());
        if (relative.MakeRelative(folder.c_str()))
            return ToPortablePath(path, folder.c_str());
    }
    return ToPortablePath(path, "");
}

Core::CCharString CVSTPluginPropertyValue::FromPortablePath(const char* text, const std::vector<std::string>& folders,
                                                            const char* fallback)
{
    if (text == nullptr || text[0] == '\0')
        return Core::CCharString();
    System::CPath path(text);
    path.Normalize();
    if (path.GetString()[0] != '/')
    {
        for (const std::string& folder : folders)
        {
            Core::CCharString candidate = FromPortablePath(text, folder.c_str());
            if (IsAcceptablePluginPath(candidate.GetString()))
                return candidate;
        }
    }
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
    bool ok = stream.WriteObject("ioMap", GetIOMap());
    ok = stream.WriteString("type", GetVSTPluginExtension()) && ok;
    ok = stream.WriteString("path", ToPortablePath(m_path.GetString(), GetPluginsFolders()).GetString()) && ok;
    ok = stream.WriteInt("pluginID", m_id) && ok;
    std::optional<COrderedState> kept;
    if (m_savedState != nullptr)
        kept.emplace(*m_savedState);
    return WriteStateAndName(stream, GetStateKey().c_str(), kept ? &*kept : nullptr) && ok;
}

bool CVSTPluginPropertyValue::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    const bool incremental = stream.IsIncremental();
    DSP::CProcessorIOMap map;
    ReadRecordHead(stream, map);

    std::int32_t pluginId = incremental ? m_id : 0;
    char* text = nullptr;
    const bool pathRead = stream.ReadString("path", text);
    const Core::CCharString stored(text, true);
    const bool idRead = stream.ReadInt("pluginID", pluginId);
    if (pathRead || idRead)
    {
        const Core::CCharString fullPath =
            pathRead ? FromPortablePath(stored.GetString(), GetPluginsFolders(), GetPluginsFolder().GetString())
                     : m_path;
        if (std::strcmp(fullPath.GetString(), m_path.GetString()) != 0 || pluginId != m_id)
            LoadPlugin(fullPath.GetString(), pluginId);
    }
    const bool whole = ReadRecordState(stream, map, pathRead);
    // A record that names a plug-in is never dropped: read in part, it still holds the plug-in
    // (running, or kept while missing).
    return whole || incremental || pathRead || idRead;
}

Plugin::IAudioPlugin* CVSTPluginPropertyValue::LoadFrom(const char* path, std::int32_t pluginId,
                                                        Core::CCharString& why) const
{
    const CEffectAudioSettingsScope settings(GetInitInfo().sampleRate, GetInitInfo().maxBlockSize);
    return LoadVSTPlugin(path, pluginId, why);
}

std::int32_t CVSTPluginPropertyValue::GetLoadedId(Plugin::IAudioPlugin& plugin, std::int32_t requested) const
{
    return UniqueId(&plugin, requested);
}

bool CVSTPluginPropertyValue::IsNamedPlugin(Plugin::IAudioPlugin& plugin) const
{
    const auto* adapter = dynamic_cast<CVSTPluginAdapter*>(&plugin);
    return adapter != nullptr && adapter->GetUniqueID() == m_id;
}

std::string CVSTPluginPropertyValue::GetStateKey() const
{
    char key[32] = "plugin";
    const auto result = std::to_chars(key + 6, key + sizeof(key) - 1, static_cast<std::uint32_t>(m_id));
    *result.ptr = '\0';
    return key;
}

} // namespace Velto::Audio::VSTHost
