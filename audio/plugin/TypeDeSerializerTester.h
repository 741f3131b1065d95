#pragma once

// A probe read into a nested entry to learn what it holds before the real read: whether the entry
// exists and, on an incremental stream, whether it carries "isNull" and "type". An incremental
// entry without "type" updates an existing object rather than naming a new one.

#include "core/DataStream.h"

namespace Velto::Serialization
{

class CTypeDeSerializerTester : public virtual IDeSerialize
{
public:
    CTypeDeSerializerTester() = default;
    ~CTypeDeSerializerTester() override = default;

    // Always true.
    bool DeSerializeFrom(const IReadDataStream& stream) override;

    bool IsIncremental() const { return m_incremental; }
    bool IsVisited() const { return m_visited; }
    bool HasIsNull() const { return m_hasIsNull; }
    bool HasType() const { return m_hasType; }

private:
    bool m_incremental = false;
    bool m_visited = false;
    bool m_hasIsNull = false;
    bool m_hasType = false;
};

} // namespace Velto::Serialization
