/*
 * Copies and compares 16-byte identifiers and converts them to and from hexadecimal text. The work
 * is done on the bytes in stored order, so the result does not depend on the machine's own byte
 * order.
 */
#include "platform/vst3/FUID.h"

#include <cstring>

namespace Steinberg
{

void FUID::fromTUID(const TUID uid)
{
    if (uid != nullptr)
        std::memcpy(data, uid, sizeof(TUID));
}

void FUID::toTUID(TUID result) const
{
    if (result != nullptr)
        std::memcpy(result, data, sizeof(TUID));
}

bool FUID::isValid() const
{
    for (int8 byte : data)
    {
        if (byte != 0)
            return true;
    }
    return false;
}

void FUID::toString(char8* string) const
{
    if (string == nullptr)
        return;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i)
    {
        // The unsigned cast keeps a negative byte from giving a negative index: the stored -61
        // becomes 0xC3, which picks digits 12 and 3 and writes "C3".
        const auto byte = static_cast<uint8>(data[i]);
        string[i * 2] = kDigits[byte >> 4];
        string[i * 2 + 1] = kDigits[byte & 0x0F];
    }
    string[32] = '\0';
}

namespace
{

int HexValue(char8 c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

bool FUID::fromString(const char8* string)
{
    if (string == nullptr)
        return false;
    // Parsing goes into a local array, so a bad digit halfway leaves data as it was.
    TUID parsed{};
    for (int i = 0; i < 16; ++i)
    {
        // A terminator inside the 32 digits fails here, before anything past it is read.
        const int high = HexValue(string[i * 2]);
        if (high < 0)
            return false;
        const int low = HexValue(string[i * 2 + 1]);
        if (low < 0)
            return false;
        // For "C3" this is 12 * 16 + 3 = 195, stored as the int8 -61.
        parsed[i] = static_cast<int8>(static_cast<uint8>(high * 16 + low));
    }
    // This index can be read because 32 digits came before it; longer text is refused here.
    if (string[32] != '\0')
        return false;
    std::memcpy(data, parsed, sizeof(TUID));
    return true;
}

bool FUID::operator==(const FUID& other) const
{
    return std::memcmp(data, other.data, sizeof(TUID)) == 0;
}

bool FUID::operator<(const FUID& other) const
{
    // memcmp compares bytes as unsigned, so 0x80 sorts after 0x7F although its int8 is negative.
    return std::memcmp(data, other.data, sizeof(TUID)) < 0;
}

bool FUID::operator==(const TUID other) const
{
    return other != nullptr && std::memcmp(data, other, sizeof(TUID)) == 0;
}

} // namespace Steinberg
