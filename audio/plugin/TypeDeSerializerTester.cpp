/*
 * Records which keys a nested entry carries and discards their values; an entry that is not
 * incremental is only marked as visited, with its keys unread.
 */
#include "audio/plugin/TypeDeSerializerTester.h"

namespace Velto::Serialization
{

bool CTypeDeSerializerTester::DeSerializeFrom(const IReadDataStream& stream)
{
    m_incremental = stream.IsIncremental();
    m_visited = true;
    if (m_incremental)
    {
        bool isNull = false;
        m_hasIsNull = stream.ReadBool("isNull", isNull);
        char* type = nullptr;
        m_hasType = stream.ReadString("type", type);
        delete[] type;
    }
    return true;
}

} // namespace Velto::Serialization
