#include "audio/vst3host/VST3PluginPropertyValue.h"

#include "audio/dsp/FilterProductInfo.h"
#include "audio/pluginhost/PluginPath.h"
#include "audio/vst3host/VST3PluginAdapter.h"
#include "audio/vst3host/VST3PluginLoader.h"
#include "core/ObjectsFactory.h"
#include "core/Path.h"
#include "core/SystemFolders.h"
#include "serialization/StorableText.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

VELTO_REGISTER_FACTORY(Velto::Audio::VST3Host::CVST3PluginPropertyValue,
                       Velto::DataModel::Objects::IDynamicPropertyValue)
VELTO_REGISTER_FACTORY(Velto::Audio::VST3Host::CVST3PluginPropertyValue,
                       Velto::Audio::PluginHost::IAudioPluginPropertyValue)

namespace Velto::Audio::VST3Host
{

namespace
{

constexpr int kMaxMappedFolders = 8;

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
    char* folders[kMaxMappedFolders] = {};
    const int count = System::MapSystemFolder(GetSystemVST3Folder(), folders, kMaxMappedFolders);
    std::vector<std::string> result;
    for (int i = 0; i < count && i < kMaxMappedFolders; ++i)
    {
        System::CPath folder(folders[i]);
        folder.Normalize();
        folder.RemoveTrailingSlashes();
        result.emplace_back(folder.GetString());
        delete[] folders[i];
    }
    return result;
}

} // namespace

CVST3PluginPropertyValue::CVST3PluginPropertyValue() = default;

CVST3PluginPropertyValue::CVST3PluginPropertyValue(const CVST3PluginPropertyValue& other)
    : IDynamicObject(), ISerialize(), IDeSerialize(), ISerializable(), ITypeSerializable(),
      IDynamicPropertyValue(), IAudioInit(), IPreferencesConnect(), IMetadataConnect(),
      IAudioPluginPropertyValue(), CAudioPluginPropertyValue(other), m_path(other.m_path),
      m_pluginName(other.m_pluginName), m_classId(other.m_classId),
      m_idUnreadable(other.m_idUnreadable), m_unreadableId(other.m_unreadableId)
{
    if (other.m_savedState != nullptr)
        m_savedState.reset(new (std::nothrow) CVST3StateData(*other.m_savedState));
}

CVST3PluginPropertyValue::~CVST3PluginPropertyValue() = default;

const void* CVST3PluginPropertyValue::GetInterface(const char* id) const
{
    return const_cast<CVST3PluginPropertyValue*>(this)->GetInterface(id);
}

void* CVST3PluginPropertyValue::GetInterface(const char* id)
{
    if (id != nullptr && std::strcmp(id, Runtime::TTypeInfo<CVST3PluginPropertyValue>::TypeId) == 0)
        return static_cast<void*>(this);
    return CAudioPluginPropertyValue::GetInterface(id);
}

DataModel::Objects::IDynamicPropertyValue* CVST3PluginPropertyValue::Clone() const
{
    return new (std::nothrow) CVST3PluginPropertyValue(*this);
}

bool CVST3PluginPropertyValue::IsEqual(const DataModel::Objects::IDynamicPropertyValue& other) const
{
    if (!CAudioPluginPropertyValue::IsEqual(other))
        return false;
    const auto* value = static_cast<const CVST3PluginPropertyValue*>(
        other.GetInterface(Runtime::TTypeInfo<CVST3PluginPropertyValue>::TypeId));
    return value != nullptr && m_classId == value->m_classId &&
           std::strcmp(m_path.GetString(), value->m_path.GetString()) == 0;
}

Core::CCharString CVST3PluginPropertyValue::GetPluginName() const
{
    if (GetPlugin() != nullptr)
    {
        const DSP::IConstFilterProductInfo* info = GetPlugin()->Get().GetProductInfo();
        return Core::CCharString(info != nullptr ? info->GetName() : nullptr);
    }
    if (!m_pluginName.IsEmpty())
        return m_pluginName;
    return Core::CCharString(System::CPath(m_path).GetFileNameWithoutExtension(), true);
}

const char* CVST3PluginPropertyValue::GetTypeId() const
{
    return Runtime::TTypeInfo<CVST3PluginPropertyValue>::TypeId;
}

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
    Core::CCharString text(portable.GetPathWithoutExtension(), true);
    System::CPath result(text);
    result.ConvertBackslashes();
    return Core::CCharString(result.GetString());
}

Core::CCharString CVST3PluginPropertyValue::FromPortablePath(const char* text)
{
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
    if (path.GetString()[0] == '/')
        return withExtension(path, ".vst3");
    for (const std::string& folder : MappedFolders())
    {
        System::CPath candidate(path.GetString());
        candidate.MakeAbsolute(folder.c_str());
        for (const char* extension : {".vst3", ".so"})
        {
            Core::CCharString full = withExtension(candidate, extension);
            if (IsAcceptablePluginPath(full.GetString()))
                return full;
        }
    }
    path.MakeAbsolute(GetSystemVST3Folder());
    return withExtension(path, ".vst3");
}

std::string CVST3PluginPropertyValue::IdText() const
{
    if (GetPlugin() == nullptr && m_idUnreadable)
        return m_unreadableId.GetString() != nullptr ? m_unreadableId.GetString() : "";
    return ClassIdText(m_classId);
}

bool CVST3PluginPropertyValue::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    const std::string id = IdText();
    const std::string stateKey = "plugin" + id;
    bool ok = stream.WriteObject("ioMap", GetIOMap());
    ok = stream.WriteString("type", GetVST3BundleExtension()) && ok;
    ok = stream.WriteString("path", ToPortablePath(m_path.GetString()).GetString()) && ok;
    ok = stream.WriteString("pluginID", id.c_str()) && ok;
    const bool hasState = GetPlugin() != nullptr || m_savedState != nullptr;
    ok = stream.WriteBool("savedState", hasState) && ok;
    if (GetPlugin() != nullptr)
        ok = stream.WriteObject(stateKey.c_str(), GetPlugin()->Get()) && ok;
    else if (m_savedState != nullptr)
        ok = stream.WriteObject(stateKey.c_str(), *m_savedState) && ok;
    ok = stream.WriteString("pluginName", Serialization::StorableText(GetPluginName().GetString()).GetString()) && ok;
    return ok;
}

bool CVST3PluginPropertyValue::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    const bool incremental = stream.IsIncremental();
    bool whole = true;

    DSP::CProcessorIOMap map(GetIOMap());
    if (!stream.ReadObject("ioMap", map) && !incremental)
        map = DSP::CProcessorIOMap();
    const bool mapChanged = !(map == GetIOMap());

    char* text = nullptr;
    if (stream.ReadString("type", text))
        delete[] text;

    Steinberg::FUID classId = incremental ? m_classId : Steinberg::FUID();
    text = nullptr;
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
    if (!pathRead || !idRead)
        whole = false;
    if (idUnreadable)
    {
        const Core::CCharString fullPath = pathRead ? FromPortablePath(stored.GetString()) : m_path;
        InstallPlugin(nullptr, fullPath.GetString(), Steinberg::FUID());
        m_savedState.reset(new (std::nothrow) CVST3StateData());
        m_idUnreadable = true;
        m_unreadableId = idText;
        SetMissing(fullPath.GetString(), "its class id is not 32 hexadecimal digits");
    }
    else if (pathRead || idRead)
    {
        const Core::CCharString fullPath = pathRead ? FromPortablePath(stored.GetString()) : m_path;
        if (std::strcmp(fullPath.GetString(), m_path.GetString()) != 0 || classId != m_classId || m_idUnreadable)
        {
            m_idUnreadable = false;
            m_unreadableId = Core::CCharString();
            LoadPlugin(fullPath.GetString(), classId);
        }
    }
    // Set after any load, so that a newly installed plug-in is set up for the record's map.
    if (mapChanged)
        SetIOMap(map);

    const std::string key = "plugin" + IdText();
    // A state the plug-in cannot take at all is kept for it, as for a missing plug-in, so that it
    // is written back as it came.
    if (GetPlugin() != nullptr && !incremental && HasDamagedChunk(stream, key.c_str()))
    {
        const Core::CCharString path = m_path;
        InstallPlugin(nullptr, path.GetString(), m_classId);
        SetMissing(path.GetString(), "its saved state does not decode");
    }
    // A state stored for another plug-in is no state of this one: the record cannot be used as it
    // stands, and whoever reads a whole state keeps it (and reports it) instead.
    const std::string foreign = incremental ? std::string() : FindForeignState(stream, key.c_str());
    SetRecordProblem(foreign.empty()
                         ? std::string()
                         : "its state is stored under " + foreign + ", not " + std::string(key.c_str()));
    const bool stateRead = ReadStateAndName(stream, key.c_str(), m_savedState.get(), m_pluginName);
    // The running plug-in was handed a state only when the record says it holds one.
    bool stateHanded = false;
    const std::string refusal = !incremental && stream.ReadBool("savedState", stateHanded) && stateHanded
                                    ? StateRefusal()
                                    : std::string();
    if (!refusal.empty())
        KeepRefusedState(stream, key.c_str(), refusal);
    else
        whole = stateRead && whole;
    if (!whole && !incremental && foreign.empty())
        ReportPartialRecord(m_path.GetString());
    // A record that names a plug-in is never dropped: read in part, it still holds the plug-in
    // (running, or kept while missing).
    return whole || incremental || pathRead || idRead || idUnreadable;
}

CVST3PluginPropertyValue* CVST3PluginPropertyValue::ReadCopy(const Serialization::IReadDataStream& stream,
                                                             bool& complete) const
{
    complete = false;
    auto* copy = new (std::nothrow) CVST3PluginPropertyValue(*this);
    if (copy != nullptr)
        complete = copy->DeSerializeFrom(stream);
    return copy;
}

bool CVST3PluginPropertyValue::LoadPlugin(const char* path, const Steinberg::FUID& classId)
{
    Plugin::IAudioPlugin* plugin = nullptr;
    // Why the plug-in is missing: the path's problem, else the loader's own reason.
    Core::CCharString why;
    const PluginHost::EPluginPathProblem problem = PluginHost::CheckPluginPath(path, ".vst3");
    if (problem != PluginHost::EPluginPathProblem::kNone)
        why = Core::CCharString(PluginHost::DescribePluginPathProblem(problem));
    else
        plugin = LoadVST3Plugin(path, classId, why);
    if (plugin != nullptr && classId != m_classId)
        m_savedState.reset();
    if (classId != m_classId)
        m_pluginName = Core::CCharString();
    InstallPlugin(plugin, path, classId);
    if (plugin == nullptr)
        SetMissing(path, why.GetString());
    return GetPlugin() != nullptr;
}

bool CVST3PluginPropertyValue::ReloadFrom(const char* path)
{
    if (!IsAcceptablePluginPath(path))
        return false;
    Plugin::IAudioPlugin* plugin = LoadVST3Plugin(path, m_classId);
    if (plugin == nullptr)
        return false;
    InstallPlugin(plugin, path, m_classId);
    // A plug-in that refuses the kept state does not stay.
    return GetPlugin() != nullptr;
}

void CVST3PluginPropertyValue::InstallPlugin(Plugin::IAudioPlugin* plugin, const char* path,
                                             const Steinberg::FUID& classId)
{
    if (plugin == nullptr)
    {
        if (m_savedState == nullptr)
            m_savedState.reset(new (std::nothrow) CVST3StateData());
        if (m_savedState != nullptr && GetPlugin() != nullptr && classId == m_classId)
        {
            // Keep the settings of the plug-in that goes away.
            Serialization::CMemDataObject record;
            if (GetPlugin()->Get().SerializeTo(record))
                m_savedState->DeSerializeFrom(record);
        }
    }
    m_path = Core::CCharString(path);
    m_classId = classId;
    if (plugin == nullptr)
    {
        CAudioPluginPropertyValue::InstallPlugin(nullptr);
        return;
    }
    const DSP::IConstFilterProductInfo* info = plugin->GetProductInfo();
    m_pluginName = Core::CCharString(info != nullptr ? info->GetName() : nullptr);
    CAudioPluginPropertyValue::InstallPlugin(plugin);
    if (m_savedState != nullptr)
    {
        Serialization::CMemDataObject record;
        if (m_savedState->SerializeTo(record))
            plugin->DeSerializeFrom(record);
        const std::string refusal = StateRefusal();
        if (!refusal.empty())
        {
            // The kept state stays kept, for this plug-in or the next.
            CAudioPluginPropertyValue::InstallPlugin(nullptr);
            SetMissing(path, refusal.c_str());
            return;
        }
        m_savedState.reset();
    }
}

std::string CVST3PluginPropertyValue::StateRefusal() const
{
    const auto* adapter =
        GetPlugin() != nullptr ? dynamic_cast<const CVST3PluginAdapter*>(&GetPlugin()->Get()) : nullptr;
    return adapter != nullptr ? adapter->GetStateRefusal() : std::string();
}

void CVST3PluginPropertyValue::KeepRefusedState(const Serialization::IReadDataStream& stream, const char* key,
                                                const std::string& reason)
{
    const Core::CCharString path = m_path;
    // Going, the plug-in leaves what it now holds (its own defaults, not the record's) as the
    // kept state; the record's own state replaces it.
    InstallPlugin(nullptr, path.GetString(), m_classId);
    if (m_savedState != nullptr && !stream.ReadObject(key, *m_savedState))
        stream.ReadObject("plugin", *m_savedState);
    SetMissing(path.GetString(), reason.c_str());
}

} // namespace Velto::Audio::VST3Host
