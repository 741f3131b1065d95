#pragma once

// The saved state of an Audio Unit that could not be opened. The hosting layer keeps it in the
// unit's place so that saving writes the record back unchanged until the unit is installed again.
// Reading copies every key of the record: the unit's ("version", "bypassed", "auId.type",
// "auId.subType", "auId.manufacturer", "chunk") with their types, any other as it was stored;
// writing gives them back in that order, the others after them.
//
// Threads: the control thread.

#include "core/DataStream.h"
#include "serialization/MemDataObject.h"

namespace Velto::Audio::AUHost
{

class CAUStateData : public virtual Serialization::ISerializable
{
public:
    CAUStateData() = default;
    CAUStateData(const CAUStateData& other)
        : ISerialize(), IDeSerialize(), ISerializable(), m_record(other.m_record)
    {
    }
    CAUStateData& operator=(const CAUStateData&) = delete;
    ~CAUStateData() override = default;

    // Every kept entry under its key and type, in record order; true when the stream took them all.
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // True when all six keys were read, otherwise the stream's IsIncremental. A complete record
    // replaces the kept one; an incremental one changes the keys it holds.
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

    const Serialization::CMemDataObject& GetRecord() const { return m_record; }

private:
    Serialization::CMemDataObject m_record;
};

} // namespace Velto::Audio::AUHost
