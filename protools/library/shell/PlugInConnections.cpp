/*
 * Turns 1-based port numbers into checked reads and changes of connection tables. The free
 * functions hold the rules and return a status; answers to yes/no questions go through a separate
 * flag byte. AS_Conn passes its own tables and counts on to them. The ranged and growing records
 * wrap the same functions, one by answering some ports before the table is touched, the other by
 * enlarging the table first.
 */
#include "protools/library/shell/PlugInConnections.h"

#include <cstring>
#include <new>

#include "protools/library/shell/ShellErrors.h"

namespace
{

// A count of 0 or less admits no port. With n = 2, ports 1 and 2 pass and become indexes 0 and 1.
bool IsPort(SInt32 p, SInt32 n)
{
    return p >= 1 && p <= n;
}

void PutFlag(UInt8* flag, bool value)
{
    if (flag != nullptr)
    {
        *flag = value ? 1 : 0;
    }
}

// An occupied entry is not overwritten, even by the same pointer: it must be emptied first. A null
// connection gets past that test and also succeeds on an entry that is already empty.
SInt16 SetEntry(SInt32 p, SPlugInConnection* connection, SPlugInConnection** table, SInt32 n, SInt16 inUse)
{
    if (!IsPort(p, n))
    {
        return kConnBadPort;
    }
    if (table[p - 1] != nullptr && connection != nullptr)
    {
        return inUse;
    }
    table[p - 1] = connection;
    return 0;
}

} // namespace

SInt16 ConnIsFree(SInt32 p, UInt8* flag, SPlugInConnection* const* table, SInt32 n)
{
    // The range test must stay first, as it keeps the table from being read for a bad port. Such a
    // port gives flag 0 here, whereas ConnIsSet answers kConnBadPort and leaves the flag alone.
    PutFlag(flag, IsPort(p, n) && table[p - 1] == nullptr);
    return 0;
}

SInt16 ConnIsSet(SInt32 p, UInt8* flag, SPlugInConnection* const* table, SInt32 n)
{
    if (!IsPort(p, n))
    {
        return kConnBadPort;
    }
    PutFlag(flag, table[p - 1] != nullptr);
    return 0;
}

SInt16 ConnClear(SInt32 p, SPlugInConnection** table, SInt32 n)
{
    if (!IsPort(p, n))
    {
        return kConnBadPort;
    }
    // Clearing an empty entry is an error, though setting null on it through ConnSetInput returns
    // 0.
    if (table[p - 1] == nullptr)
    {
        return kConnNotConnected;
    }
    table[p - 1] = nullptr;
    return 0;
}

SInt16 ConnSetInput(SInt32 p, SPlugInConnection* connection, SPlugInConnection** table, SInt32 n)
{
    return SetEntry(p, connection, table, n, kConnInputInUse);
}

SInt16 ConnSetOutput(SInt32 p, SPlugInConnection* connection, SPlugInConnection** table, SInt32 n)
{
    return SetEntry(p, connection, table, n, kConnOutputInUse);
}

void ClearConnectionTables(SPlugInConnection** inputs, SPlugInConnection** outputs, SInt32 inputCount,
                           SInt32 outputCount)
{
    for (SInt32 k = 0; k < inputCount; ++k)
    {
        inputs[k] = nullptr;
    }
    for (SInt32 k = 0; k < outputCount; ++k)
    {
        outputs[k] = nullptr;
    }
}

void CopyConnectionFormat(const SPlugInConnection* source, SPlugInConnection** table, SInt32 n)
{
    if (source == nullptr)
    {
        return;
    }
    for (SInt32 k = 0; k < n; ++k)
    {
        if (table[k] != nullptr)
        {
            table[k]->fStreamWords[0] = source->fStreamWords[0];
            table[k]->fStreamWords[1] = source->fStreamWords[1];
        }
    }
}

SInt16 FillStandardPortFormat(SInt16, SInt16, void* record)
{
    const SInt16 words[3] = {1, 2, 1};
    const float rate = 44100.0f;
    auto* bytes = static_cast<std::uint8_t*>(record);
    // Copying by byte offset puts no alignment demand on the record and leaves its first two bytes
    // as they were.
    std::memcpy(bytes + offsetof(SPortFormatRecord, fWords), words, sizeof words);
    std::memcpy(bytes + offsetof(SPortFormatRecord, fSampleRate), &rate, sizeof rate);
    return 0;
}

SInt16 ValidatePortFormat(SInt16, SInt16, const void* record)
{
    SInt16 words[3];
    float rate;
    const auto* bytes = static_cast<const std::uint8_t*>(record);
    std::memcpy(words, bytes + offsetof(SPortFormatRecord, fWords), sizeof words);
    std::memcpy(&rate, bytes + offsetof(SPortFormatRecord, fSampleRate), sizeof rate);
    // A NaN rate is not 0 and passes.
    const bool standard = words[0] == 1 && words[1] == 2 && words[2] == 1 && !(rate == 0.0f);
    return standard ? 0 : kConnBadFormat;
}

// --- AS_Conn ---------------------------------------------------------------------------------------

AS_Conn::AS_Conn(SInt32 inputCount, SInt32 outputCount, SPlugInConnection** inputs,
                 SPlugInConnection** outputs)
    : m_inputCount(inputCount), m_outputCount(outputCount), m_inputs(inputs), m_outputs(outputs)
{
    // Whatever the arrays held before is lost, so connections are made after construction.
    ClearConnectionTables(inputs, outputs, inputCount, outputCount);
}

SInt16 AS_Conn::IsInputConnected(SInt32 p, UInt8* flag)
{
    return ConnIsSet(p, flag, m_inputs, m_inputCount);
}

SInt16 AS_Conn::IsOutputConnected(SInt32 p, UInt8* flag)
{
    return ConnIsSet(p, flag, m_outputs, m_outputCount);
}

SInt16 AS_Conn::IsOutputAvailable(SInt32 p, UInt8* flag)
{
    return ConnIsFree(p, flag, m_outputs, m_outputCount);
}

SInt16 AS_Conn::ConnectInput(SInt32 p, SPlugInConnection* connection)
{
    return ConnSetInput(p, connection, m_inputs, m_inputCount);
}

SInt16 AS_Conn::DisconnectInput(SInt32 p)
{
    return ConnClear(p, m_inputs, m_inputCount);
}

SInt16 AS_Conn::ConnectOutput(SInt32 p, SPlugInConnection* connection)
{
    return ConnSetOutput(p, connection, m_outputs, m_outputCount);
}

SInt16 AS_Conn::DisconnectOutput(SInt32 p)
{
    return ConnClear(p, m_outputs, m_outputCount);
}

SInt16 AS_Conn::GetInputPortCount(SInt16* count)
{
    *count = static_cast<SInt16>(m_inputCount);
    return 0;
}

SInt16 AS_Conn::GetOutputPortCount(SInt16* count)
{
    *count = static_cast<SInt16>(m_outputCount);
    return 0;
}

void AS_Conn::PropagateFirstInputFormat()
{
    // Without input ports there is no first entry to read.
    if (m_inputCount >= 1)
    {
        CopyConnectionFormat(m_inputs[0], m_outputs, m_outputCount);
    }
}

void AS_Conn::MoveFirstInputLength(SInt32* total)
{
    // Read up front because the last loop zeroes the first input too. With a total of 100, a first
    // length of 64 and outputs at 0 and 10, the total becomes 164 and the outputs 64 and 74.
    const SPlugInConnection* first = m_inputCount >= 1 ? m_inputs[0] : nullptr;
    const SInt32 length = first != nullptr ? first->fLength : 0;
    *total += length;
    for (SInt32 k = 0; k < m_outputCount; ++k)
    {
        if (m_outputs[k] != nullptr)
        {
            m_outputs[k]->fLength += length;
        }
    }
    for (SInt32 k = 0; k < m_inputCount; ++k)
    {
        if (m_inputs[k] != nullptr)
        {
            m_inputs[k]->fLength = 0;
        }
    }
}

// --- ranged and growing tables ----------------------------------------------------------------------

namespace
{

// With lower = 2 and upper = 5, ports 3 to 5 are answered without the table, which then needs
// entries only for ports 1 and 2. Port 6 goes on to the plain functions, which treat it as out of
// range.
bool IsAboveLower(const SRangedConnTable& record, SInt32 p)
{
    return p > record.lower && p <= record.upper;
}

} // namespace

SInt16 ConnIsFreeRanged(const SRangedConnTable& record, SInt32 p, UInt8* flag)
{
    if (IsAboveLower(record, p))
    {
        PutFlag(flag, true);
        return 0;
    }
    return ConnIsFree(p, flag, record.table, record.upper);
}

SInt16 ConnIsSetRanged(const SRangedConnTable& record, SInt32 p, UInt8* flag)
{
    if (IsAboveLower(record, p))
    {
        PutFlag(flag, false);
        return 0;
    }
    return ConnIsSet(p, flag, record.table, record.upper);
}

SInt16 ConnClearRanged(SRangedConnTable& record, SInt32 p)
{
    if (IsAboveLower(record, p))
    {
        return 0;
    }
    return ConnClear(p, record.table, record.upper);
}

SInt16 SetGrowingEntry(SGrowingConnTable& record, SInt32 p, SPlugInConnection* connection)
{
    // A port beyond upper causes no allocation and is rejected by SetEntry. With capacity 4 and
    // upper 32, port 5 grows the table to 10 entries, so ports 6 to 10 need no further growth.
    if (IsPort(p, record.upper) && record.capacity < p)
    {
        const SInt32 capacity = 2 * p;
        // The trailing parentheses null the new entries, so they count as free. On failure the old
        // table is still in place.
        auto* table = new (std::nothrow) SPlugInConnection*[static_cast<std::size_t>(capacity)]();
        if (table == nullptr)
        {
            return kShellOutOfMemory;
        }
        for (SInt32 k = 0; k < record.capacity; ++k)
        {
            table[k] = record.table[k];
        }
        // Pointers to the old table held elsewhere, such as a copy of record.table, become invalid
        // here.
        delete[] record.table;
        record.table = table;
        record.capacity = capacity;
    }
    return SetEntry(p, connection, record.table, record.upper, record.status);
}

void ReleaseGrowingTable(SGrowingConnTable& record)
{
    // Frees the array but not the connections it points to. With capacity back at 0, the next
    // SetGrowingEntry allocates afresh.
    delete[] record.table;
    record.table = nullptr;
    record.capacity = 0;
}
