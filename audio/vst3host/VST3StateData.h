#pragma once

// The saved state of a VST 3 plug-in that could not be loaded. The hosting layer keeps it in the
// plug-in's place so that saving writes the record back unchanged until the plug-in is found
// again. It keeps every key of the record: those of the plug-in's state record with their types
// ("version" int, "bypassed" bool, "chunk" and "controllerChunk" data), written back in that
// order, and any other as it was stored, written after them.
//
// Threads: the control thread.

#include "core/DataStream.h"
#include "serialization/MemDataObject.h"

namespace Velto::Audio::VST3Host
{

class CVST3StateData : public virtual Serialization::ISerializable
{
public:
    CVST3StateData() = default;
    CVST3StateData(const CVST3StateData& other)
        : ISerialize(), IDeSerialize(), ISerializable(), m_record(other.m_record)
    {
    }
    CVST3StateData& operator=(const CVST3StateData&) = delete;
    ~CVST3StateData() override = default;

    // The kept keys in record order; true when the stream took them all.
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // True when "version", "bypassed" and "chunk" were read, else the stream's IsIncremental. A
    // complete record replaces the kept one; an incremental one changes the keys it holds.
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

    const Serialization::CMemDataObject& GetRecord() const { return m_record; }

private:
    Serialization::CMemDataObject m_record;
};

} // namespace Velto::Audio::VST3Host
