#pragma once

// Which hosted parameter each of the product's forty controls drives: entry i belongs to control i
// ("Control 01" is entry 0) and names a slot (its index among the slot properties) and a parameter
// of the plug-in loaded there. The table is the value of one custom property of the product: the
// processing reads it, editors change a copy and hand the copy to the property.
//
// Stored as "map" { "mCount", "m0" { "pluginPropIndex", "paramIndex" }, "m1" ... }. A stored count
// below 0 or above the control count is refused: the read answers false and changes nothing.
//
// Threads: no lock. A table that is a property's value is never changed; it is read on the audio
// thread and copied on the user-interface thread.

#include "audio/pluginhost/HostingLimits.h"
#include "core/Array.h"
#include "core/TypeInfo.h"
#include "datamodel/DynamicPropertyValue.h"

#include <cstdint>

namespace Velto::Audio::PluginHost
{

class CParamsMappingTable : public virtual DataModel::Objects::IDynamicPropertyValue
{
public:
    // The most entries a stored table may hold: one per control.
    static constexpr int kMaxEntries = kControlsCount;

    class PluginParamIndex : public virtual Serialization::ISerializable
    {
    public:
        PluginParamIndex() = default;
        PluginParamIndex(std::int32_t slot, std::int32_t param) : pluginPropIndex(slot), paramIndex(param) {}
        PluginParamIndex(const PluginParamIndex& other)
            : ISerialize(), IDeSerialize(), ISerializable(), pluginPropIndex(other.pluginPropIndex),
              paramIndex(other.paramIndex)
        {
        }
        PluginParamIndex& operator=(const PluginParamIndex& other)
        {
            pluginPropIndex = other.pluginPropIndex;
            paramIndex = other.paramIndex;
            return *this;
        }
        ~PluginParamIndex() override = default;

        // "pluginPropIndex" and "paramIndex"; true when both were written.
        bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
        // Both keys are tried and each value found is kept; true when both were found (or the
        // stream is incremental).
        bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

        void Reset()
        {
            pluginPropIndex = -1;
            paramIndex = -1;
        }
        // Only -1 means "none".
        bool IsEmpty() const { return pluginPropIndex == -1 || paramIndex == -1; }
        bool operator==(const PluginParamIndex& other) const
        {
            return pluginPropIndex == other.pluginPropIndex && paramIndex == other.paramIndex;
        }
        bool operator!=(const PluginParamIndex& other) const { return !(*this == other); }

        std::int32_t pluginPropIndex = -1;
        std::int32_t paramIndex = -1;
    };

    // count empty entries (none for 0 or less).
    explicit CParamsMappingTable(int count = 0);
    CParamsMappingTable(const CParamsMappingTable& other);
    CParamsMappingTable& operator=(const CParamsMappingTable& other);
    ~CParamsMappingTable() override = default;

    // The table for its own class id only (so users ask a property value for that id); null for
    // any other id, the IDynamicPropertyValue id included.
    const void* GetInterface(const char* id) const override;
    void* GetInterface(const char* id) override;
    IDynamicPropertyValue* Clone() const override { return new CParamsMappingTable(*this); }
    // Another table with the same count and equal entries in the same order.
    bool IsEqual(const IDynamicPropertyValue& other) const override;
    const char* GetTypeId() const override;
    // True only when every write succeeded.
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // Keeps what it read when it fails part-way; a refused count changes nothing.
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

    // In control order; read and edited directly.
    Core::Array<PluginParamIndex> entries;
};

} // namespace Velto::Audio::PluginHost

VELTO_TYPE_INFO(Velto::Audio::PluginHost::CParamsMappingTable, "CParamsMappingTable",
                "{D0A22DA4-83B1-4dd4-A037-7509D066EE26}")
