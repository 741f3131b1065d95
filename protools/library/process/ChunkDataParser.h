#pragma once

// A keyed list of typed values and the byte format in which settings chunks carry it: after the
// chunk record's header, the marker 01 01 01 01, then entries back to back, each a kind letter
// and an underscore, the key and its zero byte, zeros up to the next multiple of four from the
// start of the data, and the value in big-endian order ("d_" 8 bytes, "l_" and "f_" 4, "s_" an
// int16 and two zero bytes).
//
// A record read here comes from the host or a saved session: every read stays within the size
// the record gives, and a record that does not hold what it announces is refused whole.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/protools/FicTypes.h"

class ChunkDataParser
{
public:
    enum EKind : SInt32
    {
        kFloat = 1,
        kLong = 2,
        kDouble = 3,
        kShort = 4,
    };

    // A chunk record whose size or entries do not hold together.
    static constexpr SInt32 kErrMalformedChunk = -7106;

    ChunkDataParser() = default;
    virtual ~ChunkDataParser() = default;

    void Clear();
    void AddDouble(const std::string& key, double value);
    void AddLong(const std::string& key, SInt32 value);
    void AddFloat(const std::string& key, UInt32 bits);
    void AddShort(const std::string& key, SInt16 value);

    // The index of the key, -1 when absent. The search starts after the last key found and wraps
    // around, so keys read in the order they were written are found without a full search.
    SInt32 Find(const std::string& key);
    bool GetDouble(const std::string& key, double* value);
    bool GetLong(const std::string& key, SInt32* value);
    bool GetFloat(const std::string& key, UInt32* bits);
    bool GetShort(const std::string& key, SInt16* value);
    bool SetDouble(const std::string& key, double value);

    bool IsEmpty() const { return m_values.empty(); }
    SInt32 GetCount() const { return static_cast<SInt32>(m_values.size()); }
    SInt32 GetDataSize() const;
    SInt32 GetRecordSize() const { return GetDataSize() + static_cast<SInt32>(kFicPlugInChunkHeaderSize); }
    SInt32 GetHeaderValue() const { return m_headerValue; }

    // Writes the size field and the data; the record has room for GetRecordSize() bytes.
    void Write(SFicPlugInChunk* record) const;
    // Reads the record whose size field gives its whole length. A record of fewer than 5 data
    // bytes, or without the marker, reads as empty (0). A size field below the header, or an
    // entry that runs past the data, is refused with kErrMalformedChunk and leaves the list
    // empty.
    SInt32 Parse(const SFicPlugInChunk* record);

private:
    union UCell
    {
        double d;
        SInt32 l;
        UInt32 f;
        SInt16 s;
    };
    void Append(const std::string& key, UCell value, EKind kind);
    // The entry's cell when the key is present with that kind (or no kinds are kept).
    const UCell* Lookup(const std::string& key, EKind kind);

    SInt32 m_cursor = -1;
    SInt32 m_headerValue = -1;
    std::vector<std::string> m_keys;
    std::vector<UCell> m_values;
    std::vector<SInt32> m_kinds;
};
