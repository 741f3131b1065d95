#pragma once

// An Audio Unit's identity: its component type, subtype and manufacturer, each a four-character
// code whose first character is the most significant byte.

#include <cstdint>

namespace Velto::Audio::AUHost
{

struct CAUIdentifier
{
    std::uint32_t type = 0;
    std::uint32_t subType = 0;
    std::uint32_t manufacturer = 0;

    bool IsNull() const { return type == 0 && subType == 0 && manufacturer == 0; }
    bool operator==(const CAUIdentifier& other) const
    {
        return type == other.type && subType == other.subType && manufacturer == other.manufacturer;
    }
    bool operator!=(const CAUIdentifier& other) const { return !(*this == other); }
};

// The code of up to four characters of `text` (null or "" gives 0); a shorter text leaves the low
// bytes 0.
std::uint32_t FourCharCodeFromText(const char* text);

} // namespace Velto::Audio::AUHost
