#pragma once

// The saved state of a VST 2 effect that could not be loaded. The hosting layer keeps it in the
// plug-in's place so that saving writes the record back unchanged until the effect is found again.
// Reading copies every key of the record: the effect's own ("version", "bypassed", "uniqueID",
// "chunk", every "p<n>" whatever the gaps between them and whether or not a chunk is there,
// "programNumber", "programName") with their types, and any other as it was stored. Writing
// gives them back in the order the effect writes them (the parameters by number), the others
// after them.
//
// Threads: the control thread.

#include "core/DataStream.h"
#include "serialization/MemDataObject.h"

#include <string>

namespace Velto::Audio::VSTHost
{

// True for the key of a parameter entry: "p" and an index in decimal, without leading zeros.
bool IsParameterKey(const std::string& key);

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

    // Every kept entry under its key and type, in the effect's order; true when the stream took
    // them all.
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // True when "version", "bypassed" and "uniqueID" were read, and for version 2 or more also
    // "programNumber" and "programName"; otherwise the stream's IsIncremental. A complete record
    // replaces the kept one; an incremental one changes the keys it holds.
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

    const Serialization::CMemDataObject& GetRecord() const { return m_record; }

private:
    Serialization::CMemDataObject m_record;
};

} // namespace Velto::Audio::VSTHost
