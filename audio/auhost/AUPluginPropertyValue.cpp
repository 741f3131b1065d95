#include "audio/auhost/AUPluginPropertyValue.h"

#include "audio/auhost/AUPluginLoader.h"
#include "audio/dsp/FilterProductInfo.h"
#include "core/ObjectsFactory.h"
#include "serialization/StorableText.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <new>

VELTO_REGISTER_FACTORY(Velto::Audio::AUHost::CAUPluginPropertyValue,
                       Velto::DataModel::Objects::IDynamicPropertyValue)
VELTO_REGISTER_FACTORY(Velto::Audio::AUHost::CAUPluginPropertyValue,
                       Velto::Audio::PluginHost::IAudioPluginPropertyValue)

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
constexpr const char* kKeySavedState = "savedState";
constexpr const char* kKeyStateFallback = "plugin";

char* AppendDecimal(char* at, char* end, std::uint32_t value)
{
    return std::to_chars(at, end, value).ptr;
}

} // namespace

CAUPluginPropertyValue::CAUPluginPropertyValue() = default;

CAUPluginPropertyValue::CAUPluginPropertyValue(const CAUPluginPropertyValue& other)
    : IDynamicObject(), ISerialize(), IDeSerialize(), ISerializable(), ITypeSerializable(),
      IDynamicPropertyValue(), IAudioInit(), IPreferencesConnect(), IMetadataConnect(),
      IAudioPluginPropertyValue(), CAudioPluginPropertyValue(other), m_componentType(other.m_componentType),
      m_componentSubType(other.m_componentSubType), m_componentManufacturer(other.m_componentManufacturer),
      m_pluginName(other.m_pluginName)
{
    if (other.m_savedState != nullptr)
        m_savedState.reset(new (std::nothrow) CAUStateData(*other.m_savedState));
}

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

const void* CAUPluginPropertyValue::GetInterface(const char* id) const
{
    return const_cast<CAUPluginPropertyValue*>(this)->GetInterface(id);
}

void* CAUPluginPropertyValue::GetInterface(const char* id)
{
    if (id != nullptr && std::strcmp(id, Runtime::TTypeInfo<CAUPluginPropertyValue>::TypeId) == 0)
        return static_cast<void*>(this);
    return CAudioPluginPropertyValue::GetInterface(id);
}

DataModel::Objects::IDynamicPropertyValue* CAUPluginPropertyValue::Clone() const
{
    return new (std::nothrow) CAUPluginPropertyValue(*this);
}

bool CAUPluginPropertyValue::IsEqual(const DataModel::Objects::IDynamicPropertyValue& other) const
{
    if (!CAudioPluginPropertyValue::IsEqual(other))
        return false;
    const auto* value = static_cast<const CAUPluginPropertyValue*>(
        other.GetInterface(Runtime::TTypeInfo<CAUPluginPropertyValue>::TypeId));
    return value != nullptr && GetIdentifier() == value->GetIdentifier();
}

Core::CCharString CAUPluginPropertyValue::GetPluginName() const
{
    if (GetPlugin() != nullptr)
    {
        const DSP::IConstFilterProductInfo* info = GetPlugin()->Get().GetProductInfo();
        return Core::CCharString(info != nullptr ? info->GetName() : nullptr);
    }
    return m_pluginName;
}

const char* CAUPluginPropertyValue::GetTypeId() const
{
    return Runtime::TTypeInfo<CAUPluginPropertyValue>::TypeId;
}

bool CAUPluginPropertyValue::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    bool ok = stream.WriteObject(kKeyIOMap, GetIOMap());
    ok = stream.WriteString(kKeyKind, kKind) && ok;
    ok = stream.WriteString(kKeyPluginName, Serialization::StorableText(m_pluginName.GetString()).GetString()) && ok;
    ok = stream.WriteInt(kKeyPluginType, static_cast<std::int32_t>(m_componentType)) && ok;
    ok = stream.WriteInt(kKeyPluginSubType, static_cast<std::int32_t>(m_componentSubType)) && ok;
    ok = stream.WriteInt(kKeyPluginManufacturer, static_cast<std::int32_t>(m_componentManufacturer)) && ok;
    const bool hasState = GetPlugin() != nullptr || m_savedState != nullptr;
    stream.WriteBool(kKeySavedState, hasState);
    const Core::CCharString key = MakeStateKey(GetIdentifier());
    if (GetPlugin() != nullptr)
        ok = stream.WriteObject(key.GetString(), GetPlugin()->Get()) && ok;
    else if (m_savedState != nullptr)
        ok = stream.WriteObject(key.GetString(), *m_savedState) && ok;
    return ok;
}

bool CAUPluginPropertyValue::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    const bool incremental = stream.IsIncremental();
    bool whole = true;

    DSP::CProcessorIOMap map(GetIOMap());
    if (!stream.ReadObject(kKeyIOMap, map) && !incremental)
        map = DSP::CProcessorIOMap();
    const bool mapChanged = map != GetIOMap();

    char* text = nullptr;
    if (stream.ReadString(kKeyKind, text))
        delete[] text;
    else
        whole = false;

    text = nullptr;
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
    if (!stream.ReadBool(kKeySavedState, hasState))
    {
        hasState = incremental;
        whole = false;
    }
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
        Serialization::IDeSerialize* target = nullptr;
        if (GetPlugin() != nullptr)
            target = &GetPlugin()->Get();
        else if (m_savedState != nullptr)
            target = m_savedState.get();
        if (target != nullptr)
        {
            if (!stream.ReadObject(stateKey.GetString(), *target) &&
                !stream.ReadObject(kKeyStateFallback, *target))
                whole = false;
        }
    }
    if (!whole && !incremental)
        ReportPartialRecord(m_pluginName.GetString());
    // A record that names a unit is never dropped: read in part, it still holds the unit (running,
    // or kept while missing).
    return whole || incremental || idsRead;
}

CAUPluginPropertyValue* CAUPluginPropertyValue::ReadCopy(const Serialization::IReadDataStream& stream,
                                                         bool& complete) const
{
    complete = false;
    auto* copy = new (std::nothrow) CAUPluginPropertyValue(*this);
    if (copy != nullptr)
        complete = copy->DeSerializeFrom(stream);
    return copy;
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
