/*
 * Stores the mapping table as a counted list of child objects and reads it back. The table lends
 * its entries array by reference to a short-lived writer or reader, which works inside the "map"
 * child, and each entry there handles its own two ints. A failed item does not stop the ones after
 * it; the results are joined into one answer. In an incremental stream absent keys are no failure,
 * but a refused count is one in either kind of stream.
 */
#include "audio/pluginhost/ParamsMappingTable.h"

#include "audio/pluginhost/ListKeys.h"
#include "core/ObjectsFactory.h"

#include <cstring>

namespace Velto::Audio::PluginHost
{

namespace
{

using DataModel::Objects::IDynamicPropertyValue;
using Serialization::IReadDataStream;
using Serialization::IWriteDataStream;

constexpr const char* kMapKey = "map";
constexpr const char* kEntryKeyPrefix = "m";

bool IsMappingTableId(const char* id)
{
    return id != nullptr && std::strcmp(id, Runtime::TTypeInfo<CParamsMappingTable>::TypeId) == 0;
}

class CEntriesWriter : public virtual Serialization::ISerialize
{
public:
    explicit CEntriesWriter(const Core::Array<CParamsMappingTable::PluginParamIndex>& entries)
        : m_entries(entries)
    {
    }

    bool SerializeTo(IWriteDataStream& stream) const override
    {
        bool ok = stream.WriteInt(Detail::MakeCountKey(kEntryKeyPrefix).GetString(), m_entries.GetCount());
        // The write stands left of && so that it runs even after an earlier failure; with ok
        // first, one failed entry would skip all the later ones.
        for (int i = 0; i < m_entries.GetCount(); ++i)
            ok = stream.WriteObject(Detail::MakeItemKey(kEntryKeyPrefix, i).GetString(), m_entries[i]) && ok;
        return ok;
    }

private:
    const Core::Array<CParamsMappingTable::PluginParamIndex>& m_entries;
};

class CEntriesReader : public virtual Serialization::IDeSerialize
{
public:
    explicit CEntriesReader(Core::Array<CParamsMappingTable::PluginParamIndex>& entries) : m_entries(entries)
    {
    }

    bool DeSerializeFrom(const IReadDataStream& stream) override
    {
        std::int32_t count = 0;
        const bool hasCount = stream.ReadInt(Detail::MakeCountKey(kEntryKeyPrefix).GetString(), count);
        if (hasCount)
        {
            // Damaged or hostile: nothing is resized to it.
            if (count < 0 || count > CParamsMappingTable::kMaxEntries)
            {
                // The flag outlives this call. Without it the table could not tell a refusal from
                // a missing key, and an incremental read would answer true.
                m_refused = true;
                return false;
            }
            // Resized before the loop, so that with a count of 3 the keys m0 to m2 each have an
            // element to be read into.
            m_entries.SetCount(count);
        }
        else if (!stream.IsIncremental())
        {
            // A full record without a count gives no length to read; the entries stay as they
            // were.
            return false;
        }
        // An incremental stream may change single entries without giving a count. The loop then
        // runs over the entries already held, and the final line makes the answer true.
        bool ok = hasCount;
        for (int i = 0; i < m_entries.GetCount(); ++i)
            ok = stream.ReadObject(Detail::MakeItemKey(kEntryKeyPrefix, i).GetString(), m_entries[i]) && ok;
        return ok || stream.IsIncremental();
    }

    bool IsRefused() const { return m_refused; }

private:
    Core::Array<CParamsMappingTable::PluginParamIndex>& m_entries;
    bool m_refused = false;
};

} // namespace

bool CParamsMappingTable::PluginParamIndex::SerializeTo(IWriteDataStream& stream) const
{
    // Both calls are made before their results are joined; joining the calls themselves with &&
    // would leave out the second key when the first fails.
    const bool slot = stream.WriteInt("pluginPropIndex", pluginPropIndex);
    const bool param = stream.WriteInt("paramIndex", paramIndex);
    return slot && param;
}

bool CParamsMappingTable::PluginParamIndex::DeSerializeFrom(const IReadDataStream& stream)
{
    const bool slot = stream.ReadInt("pluginPropIndex", pluginPropIndex);
    const bool param = stream.ReadInt("paramIndex", paramIndex);
    return (slot && param) || stream.IsIncremental();
}

CParamsMappingTable::CParamsMappingTable(int count)
{
    if (count > 0)
        entries.SetCount(count);
}

CParamsMappingTable::CParamsMappingTable(const CParamsMappingTable& other)
    : IDynamicObject(), ISerialize(), IDeSerialize(), ISerializable(), ITypeSerializable(),
      IDynamicPropertyValue(), entries(other.entries)
{
}

CParamsMappingTable& CParamsMappingTable::operator=(const CParamsMappingTable& other)
{
    entries = other.entries;
    return *this;
}

const void* CParamsMappingTable::GetInterface(const char* id) const
{
    // The address is that of the CParamsMappingTable itself, so a caller must cast the void
    // pointer back to exactly this type, as IsEqual does; a base may lie at another address.
    return IsMappingTableId(id) ? static_cast<const void*>(this) : nullptr;
}

void* CParamsMappingTable::GetInterface(const char* id)
{
    return IsMappingTableId(id) ? static_cast<void*>(this) : nullptr;
}

bool CParamsMappingTable::IsEqual(const IDynamicPropertyValue& other) const
{
    const auto* table = static_cast<const CParamsMappingTable*>(
        other.GetInterface(Runtime::TTypeInfo<CParamsMappingTable>::TypeId));
    if (table == nullptr)
        return false;
    // Equal counts are settled first, because the loop uses one index for both arrays.
    if (table->entries.GetCount() != entries.GetCount())
        return false;
    for (int i = 0; i < entries.GetCount(); ++i)
        if (entries[i] != table->entries[i])
            return false;
    return true;
}

const char* CParamsMappingTable::GetTypeId() const
{
    return Runtime::TTypeInfo<CParamsMappingTable>::TypeId;
}

bool CParamsMappingTable::SerializeTo(IWriteDataStream& stream) const
{
    return stream.WriteObject(kMapKey, CEntriesWriter(entries));
}

bool CParamsMappingTable::DeSerializeFrom(const IReadDataStream& stream)
{
    CEntriesReader reader(entries);
    const bool read = stream.ReadObject(kMapKey, reader);
    if (reader.IsRefused())
        return false;
    return read || stream.IsIncremental();
}

} // namespace Velto::Audio::PluginHost

VELTO_REGISTER_FACTORY(Velto::Audio::PluginHost::CParamsMappingTable,
                       Velto::DataModel::Objects::IDynamicPropertyValue)
