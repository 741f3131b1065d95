#pragma once

// The saved state of a VST 2 effect that could not be loaded. The hosting layer keeps it in the
// plug-in's place so that saving writes the record back unchanged until the effect is found again.
// Reading copies the record's known keys ("version", "bypassed", "uniqueID", "chunk",
// "programNumber", "programName", "p0", "p1", ...) with their types; writing gives them back.
//
// Threads: the control thread.

#include "core/DataStream.h"
#include "serialization/MemDataObject.h"

namespace Velto::Audio::VSTHost
{

class CVSTStateData : public virtual Serialization::ISerializable
{
public:
    CVSTStateData() = default;
    CVSTStateData(const CVSTStateData& other)
        : ISerialize(), IDeSerialize(), ISerializable(), m_record(other.m_record)
    {
    }
    CVSTStateData& operator=(const CVSTStateData&) = delete;
    ~CVSTStateData() override = default;

    // Every kept entry under its key and type; true when the stream took them all.
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // True when "version", "bypassed" and "uniqueID" were read, and for version 2 or more also
    // "programNumber" and "programName"; otherwise the stream's IsIncremental. A key the stream
    // lacks is dropped, unless the stream is incremental (then the kept value stays).
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

    const Serialization::CMemDataObject& GetRecord() const { return m_record; }

private:
    Serialization::CMemDataObject m_record;
};

} // namespace Velto::Audio::VSTHost
