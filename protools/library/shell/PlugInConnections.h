#pragma once

// How an effect instance holds the host's connection objects: one table per direction with one
// entry per port (entry k - 1 for port k, null when the port is not connected), the checked
// operations the processes call when the host connects and disconnects, the standard port format,
// and AS_Conn, a pair of tables behind the abstract connection interface. The shell's render
// callbacks read the same tables.
//
// No operation throws; a failed operation leaves the table unchanged.
//
// Threads: the host's main thread changes the tables while it does not render the instance; the
// render callbacks read them on the audio thread.

#include <cstddef>
#include <cstdint>

#include "platform/protools/FicTypes.h"

// The connection object is the host's record (SPlugInConnection, with the host's records).

// A port format as the host reads and offers it: three 16-bit words at bytes 2, 4 and 6 and the
// sample rate at byte 8; bytes 0 and 1 are the host's.
struct SPortFormatRecord
{
    UInt8 fHostBytes[2];
    SInt16 fWords[3];
    float fSampleRate;
};
static_assert(offsetof(SPortFormatRecord, fWords) == 2 && offsetof(SPortFormatRecord, fSampleRate) == 8 &&
              sizeof(SPortFormatRecord) == 12);

enum : SInt16
{
    kConnInputInUse = -7100,
    kConnOutputInUse = -7101,
    kConnBadFormat = -7104,
    kConnBadPort = -7106,
    kConnNotConnected = -7107,
};

// --- checked operations on one table of n ports (port p, 1-based) ----------------------------------
// The flag is 1 for a port within 1..n whose entry is empty; always 0 returned.
SInt16 ConnIsFree(SInt32 p, UInt8* flag, SPlugInConnection* const* table, SInt32 n);
SInt16 ConnIsSet(SInt32 p, UInt8* flag, SPlugInConnection* const* table, SInt32 n);
SInt16 ConnClear(SInt32 p, SPlugInConnection** table, SInt32 n);
// A null connection empties the entry.
SInt16 ConnSetInput(SInt32 p, SPlugInConnection* connection, SPlugInConnection** table, SInt32 n);
SInt16 ConnSetOutput(SInt32 p, SPlugInConnection* connection, SPlugInConnection** table, SInt32 n);

// --- tables and formats ---------------------------------------------------------------------------
void ClearConnectionTables(SPlugInConnection** inputs, SPlugInConnection** outputs, SInt32 inputCount,
                           SInt32 outputCount);
// Copies the source's stream property words into every connection of the table.
void CopyConnectionFormat(const SPlugInConnection* source, SPlugInConnection** table, SInt32 n);
// Writes 1, 2, 1 and 44100; the ports are not read.
SInt16 FillStandardPortFormat(SInt16 portA, SInt16 portB, void* record);
// 0 for the words 1, 2, 1 and a rate that is not 0, else -7104.
SInt16 ValidatePortFormat(SInt16 portA, SInt16 portB, const void* record);

// --- a pair of tables behind the abstract interface -------------------------------------------------
class PlugInConn
{
public:
    virtual SInt16 IsInputConnected(SInt32 p, UInt8* flag) = 0;
    virtual SInt16 IsOutputConnected(SInt32 p, UInt8* flag) = 0;
    virtual SInt16 IsOutputAvailable(SInt32 p, UInt8* flag) = 0;
    virtual SInt16 ConnectInput(SInt32 p, SPlugInConnection* connection) = 0;
    virtual SInt16 DisconnectInput(SInt32 p) = 0;
    virtual SInt16 ConnectOutput(SInt32 p, SPlugInConnection* connection) = 0;
    virtual SInt16 DisconnectOutput(SInt32 p) = 0;
    virtual SInt16 GetInputPortCount(SInt16* count) = 0;
    virtual SInt16 GetOutputPortCount(SInt16* count) = 0;

protected:
    ~PlugInConn() = default;
};

// The tables belong to the creator; they are emptied here and filled by the operations.
class AS_Conn final : public PlugInConn
{
public:
    AS_Conn(SInt32 inputCount, SInt32 outputCount, SPlugInConnection** inputs, SPlugInConnection** outputs);

    SInt16 IsInputConnected(SInt32 p, UInt8* flag) override;
    SInt16 IsOutputConnected(SInt32 p, UInt8* flag) override;
    SInt16 IsOutputAvailable(SInt32 p, UInt8* flag) override;
    SInt16 ConnectInput(SInt32 p, SPlugInConnection* connection) override;
    SInt16 DisconnectInput(SInt32 p) override;
    SInt16 ConnectOutput(SInt32 p, SPlugInConnection* connection) override;
    SInt16 DisconnectOutput(SInt32 p) override;
    SInt16 GetInputPortCount(SInt16* count) override;
    SInt16 GetOutputPortCount(SInt16* count) override;

    // The first input's stream property words go to every output (nothing without a first input).
    void PropagateFirstInputFormat();
    // The first input's block length (0 without one) is added to the total and to every output's
    // length; every input's length becomes 0.
    void MoveFirstInputLength(SInt32* total);

    SInt32 GetInputCount() const { return m_inputCount; }
    SInt32 GetOutputCount() const { return m_outputCount; }
    SPlugInConnection** GetInputs() const { return m_inputs; }
    SPlugInConnection** GetOutputs() const { return m_outputs; }

private:
    SInt32 m_inputCount;
    SInt32 m_outputCount;
    SPlugInConnection** m_inputs;
    SPlugInConnection** m_outputs;
};

// --- a table whose ports above a lower bound are always free ----------------------------------------
// Ports p with lower < p <= upper answer free, not set, and clear without touching the table.
struct SRangedConnTable
{
    SInt32 lower;
    SPlugInConnection** table;
    SInt32 upper;
};
SInt16 ConnIsFreeRanged(const SRangedConnTable& record, SInt32 p, UInt8* flag);
SInt16 ConnIsSetRanged(const SRangedConnTable& record, SInt32 p, UInt8* flag);
SInt16 ConnClearRanged(SRangedConnTable& record, SInt32 p);

// --- a table that grows with the port numbers it is given -------------------------------------------
// The table is owned by the record (ReleaseGrowingTable frees it).
struct SGrowingConnTable
{
    SInt32 capacity = 0;
    SPlugInConnection** table = nullptr;
    SInt16 status = kConnInputInUse; // answered for a port in use
    SInt32 upper = 0;
};
// Grows the table to 2p entries when p is within 1..upper and beyond the capacity; then as
// ConnSetInput, with the record's status for a port in use. kShellOutOfMemory when it cannot grow.
SInt16 SetGrowingEntry(SGrowingConnTable& record, SInt32 p, SPlugInConnection* connection);
void ReleaseGrowingTable(SGrowingConnTable& record);
