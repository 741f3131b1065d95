#include "audio/auhost/AUPluginPropertyValue.h"

#include "audio/auhost/AUPluginAdapter.h"
#include "audio/auhost/AUPluginLoader.h"
#include "serialization/StorableText.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <new>

VELTO_REGISTER_PLUGIN_PROPERTY_VALUE(Velto::Audio::AUHost::CAUPluginPropertyValue)

namespace Velto::Audio::AUHost
{

namespace
{

constexpr const char* kKeyIOMap = "ioMap";
constexpr const char* kKeyKind = "type";
constexpr const char* kKind = "au";
constexpr const char* kKeyPluginName = "pluginName";
constexpr const char* kKeyPluginType = "pluginID.type";
constexpr const char* kKeyPluginSubType = "pluginID.subType";
constexpr const char* kKeyPluginManufacturer = "pluginID.manufacturer";

char* AppendDecimal(char* at, char* end, std::uint32_t value)
{
    return std::to_chars(at, end, value).ptr;
}

} // namespace

CAUPluginPropertyValue::CAUPluginPropertyValue() = default;

CAUPluginPropertyValue::~CAUPluginPropertyValue() = default;

Core::CCharString CAUPluginPropertyValue::MakeStateKey(const CAUIdentifier& id)
{
    char key[64] = "plugin";
    char* const end = key + sizeof(key) - 1;
    char* at = AppendDecimal(key + 6, end, id.type);
    *at++ = '_';
    at = AppendDecimal(at, end, id.manufacturer);
    *at++ = '_';
    at = AppendDecimal(at, end, id.subType);
    *at = '\0';
    return Core::CCharString(key);
}

Core::CCharString CAUPluginPropertyValue::GetPluginName() const
{
    return GetPlugin() != nullptr ? GetProductName(GetPlugin()->Get()) : m_pluginName;
}

bool CAUPluginPropertyValue::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    bool ok = stream.WriteObject(kKeyIOMap, MapRecord());
    ok = stream.WriteString(kKeyKind, kKind) && ok;
    ok = stream.WriteString(kKeyPluginName, Serialization::StorableText(m_pluginName.GetString()).GetString()) && ok;
    ok = stream.WriteInt(kKeyPluginType, static_cast<std::int32_t>(m_componentType)) && ok;
    ok = stream.WriteInt(kKeyPluginSubType, static_cast<std::int32_t>(m_componentSubType)) && ok;
    ok = stream.WriteInt(kKeyPluginManufacturer, static_cast<std::int32_t>(m_componentManufacturer)) && ok;
    // Whether a state follows does not count: a reader that misses it still reads the state.
    bool flagTaken = false;
    ok = WriteState(stream, MakeStateKey(GetIdentifier()).GetString(), m_savedState.get(), flagTaken) && ok;
    return WriteOtherEntries(stream) && ok;
}

bool CAUPluginPropertyValue::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    const bool incremental = stream.IsIncremental();
    DSP::CProcessorIOMap map;
    bool whole = ReadRecordHead(stream, map);
    const bool mapChanged = map != GetIOMap();

    char* text = nullptr;
    if (stream.ReadString(kKeyPluginName, text))
    {
        const std::unique_ptr<char[]> owned(text);
        m_pluginName = Serialization::StorableText(owned.get());
    }
    else
    {
        whole = false;
        // An incremental snapshot without the name has not changed it.
        if (!incremental)
            m_pluginName = Core::CCharString();
    }

    CAUIdentifier id = GetIdentifier();
    std::int32_t code = 0;
    bool idsRead = true;
    if (stream.ReadInt(kKeyPluginType, code))
        id.type = static_cast<std::uint32_t>(code);
    else
        idsRead = false;
    if (stream.ReadInt(kKeyPluginSubType, code))
        id.subType = static_cast<std::uint32_t>(code);
    else
        idsRead = false;
    if (stream.ReadInt(kKeyPluginManufacturer, code))
        id.manufacturer = static_cast<std::uint32_t>(code);
    else
        idsRead = false;
    whole = idsRead && whole;

    if (id != GetIdentifier())
        OpenComponent(id, m_pluginName.GetString());
    // Set after any opening, so that a newly installed unit is set up for the record's map.
    if (mapChanged)
        SetIOMap(map);

    bool hasState = incremental;
    whole = ReadStateFlag(stream, hasState) && whole;
    const Core::CCharString stateKey = MakeStateKey(GetIdentifier());
    // A state the unit cannot take at all is kept for it, as for a missing unit, so that it is
    // written back as it came.
    if (hasState && GetPlugin() != nullptr && !incremental && HasDamagedChunk(stream, stateKey.GetString()))
    {
        InstallPlugin(nullptr);
        m_savedState.reset(new (std::nothrow) CAUStateData());
        SetMissing(m_pluginName.GetString(), "its saved state does not decode");
    }
    if (hasState)
    {
        const bool stateRead = ReadStateChild(stream, stateKey.GetString(), m_savedState.get());
        // A unit that refused its state runs with its own values and keeps the record it refused.
        const auto* adapter = GetPlugin() != nullptr ? dynamic_cast<const CAUPluginAdapter*>(&GetPlugin()->Get()) : nullptr;
        if (!incremental && adapter != nullptr && !adapter->GetStateRefusal().empty())
            ReportRefusedState(adapter->GetStateRefusal().c_str());
        else
            whole = stateRead && whole;
    }
    if (!whole && !incremental)
        ReportPartialRecord(m_pluginName.GetString());
    // What another version wrote beside the codes goes back with them while the unit is missing.
    KeepOtherEntries(stream);
    // A record that names a unit is never dropped: read in part, it still holds the unit (running,
    // or kept while missing).
    return whole || incremental || idsRead;
}

bool CAUPluginPropertyValue::OpenComponent(std::uint32_t type, std::uint32_t subType,
                                           std::uint32_t manufacturer, const char* name)
{
    // The previous unit goes first; its settings are not carried over.
    InstallPlugin(nullptr);
    m_savedState.reset();
    // The name may be our own stored text: copy it before assigning.
    m_pluginName = Core::CCharString(name);
    m_componentType = type;
    m_componentSubType = subType;
    m_componentManufacturer = manufacturer;

    Plugin::IAudioPlugin* plugin = OpenAudioUnit(GetIdentifier());
    if (plugin != nullptr)
        InstallPlugin(plugin);
    else
    {
        m_savedState.reset(new (std::nothrow) CAUStateData());
        SetMissing(m_pluginName.GetString(), "failed to load");
    }
    return GetPlugin() != nullptr;
}

} // namespace Velto::Audio::AUHost
