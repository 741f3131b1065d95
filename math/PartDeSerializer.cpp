/*
 * Counts nested part reads per thread and looks up a part's content child.
 */
#include "math/PartDeSerializer.h"

namespace Velto::Math
{

namespace
{
thread_local int t_partDepth = 0;
}

// The test runs before the increment: the 128th nested guard sees 127 and passes, the 129th sees
// 128.
CPartReadDepth::CPartReadDepth() noexcept : m_exceeded(t_partDepth >= kMaxDepth)
{
    ++t_partDepth;
}

CPartReadDepth::~CPartReadDepth()
{
    --t_partDepth;
}

int CPartReadDepth::GetCurrentDepth() noexcept
{
    return t_partDepth;
}

bool ReadPartContent(const Serialization::IReadDataStream& stream, Serialization::IDeSerialize& object,
                     const char* typeId)
{
    std::unique_ptr<char[]> key(Serialization::MakeContentKey(typeId));
    if (key != nullptr && stream.ReadObject(key.get(), object))
        return true;
    return stream.ReadObject("content", object);
}

} // namespace Velto::Math
