#pragma once

// Names the shell hands to the host (type, group, maker and control names): a list of name
// records, of which the host's name buffer receives the first that fits.

#include <cstdint>

#include "protools/library/shell/Set.h"

struct SNameRecord
{
    static constexpr std::int32_t kMaxLength = 63;

    std::int32_t maxLength = kMaxLength;
    char* text = nullptr; // points at buffer
    char buffer[kMaxLength + 1] = {};
};

// The argument through which the host asks for a name: room for maxLength characters and a
// terminator.
struct SNameBuffer
{
    std::int32_t maxLength;
    char* text;
};

class CNameList : public CSet<SNameRecord*>
{
public:
    CNameList() = default;
    ~CNameList();
};

// Copies at most 63 characters; nothing is added when the record cannot be allocated.
void AddName(CNameList& list, const char* text);
// The buffer receives the first name shorter than its room, else the last name cut to the room
// (the empty text for an empty list). Answers the length left in the buffer.
std::int32_t ChooseName(const CNameList& list, const SNameBuffer& buffer);
// The buffer receives the text cut to its room.
void CopyToNameBuffer(const SNameBuffer& buffer, const char* text);
