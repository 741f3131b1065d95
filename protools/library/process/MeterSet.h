#pragma once

// The level meters an instance shows the host. The owner fills two buffers, one value and one
// clip byte per meter; the set refreshes its stored values from them at most once every two
// ticks and keeps, per meter, which reader ('e' the host's meter queries, 'i' a read of the whole
// set) took the value last, so that each reader sees the highest value since the other one's
// refresh.
//
// Threads: no lock; the buffers and the source's has-rendered flag are shared with whoever fills
// them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/carbon/MacTypes.h"

class CProcess;

struct CMeter
{
    std::string name;
    UInt8 kind = 0;
    UInt8 attribute = 0;
    SInt32 value = 0;
    UInt8 readerTag = 0;
    UInt8 clip = 0;
};

class CMeterSet
{
public:
    static constexpr SInt32 kAllMeters = -1;
    // The type kind whose meters refresh only after the source has rendered.
    static constexpr SInt32 kRealTimeKind = 3;

    void Bind(CProcess* process);
    // Takes the meter; throws CDAEError -7053 for null.
    void AddMeter(CMeter* meter);
    SInt32 GetCount() const { return static_cast<SInt32>(m_meters.size()); }
    bool IsValidIndex(SInt32 index) const { return index >= 1 && index <= GetCount(); }
    // The meter at a 1-based index; null outside 1..count.
    CMeter* GetMeter(SInt32 index) const;
    SInt32 CountOfKind(UInt8 kind) const;
    // The 1-based index of the n-th meter of that kind, 0 when there are fewer.
    SInt32 FindNthOfKind(UInt8 kind, SInt32 n) const;
    // See the class comment; `values` and `clips` hold one element per meter. An index outside
    // 1..count (other than kAllMeters) is refused with -7300 and reads nothing.
    SInt32 Read(UInt8 tag, SInt32* values, UInt8* clips, SInt32 index, SInt32* out, bool reset);

    UInt32 GetLastRefresh() const { return m_lastRefresh; }

private:
    UInt32 m_lastRefresh = 0;
    CProcess* m_source = nullptr;
    SInt32 m_typeKind = 0;
    std::vector<std::unique_ptr<CMeter>> m_meters;
};
