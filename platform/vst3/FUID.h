#pragma once

// A 16-byte class or interface identifier held by value, copied and compared byte for byte.
// Text form: 32 uppercase hexadecimal digits of the bytes in stored order (which, with each word
// stored most significant byte first, reads as the four words in order).

#include "platform/vst3/VST3Types.h"

namespace Steinberg
{

class FUID
{
public:
    // 32 hex digits and a terminator.
    static constexpr int kStringSize = 33;

    constexpr FUID() : data{} {}
    constexpr FUID(uint32 l1, uint32 l2, uint32 l3, uint32 l4) : data{} { from4Int(l1, l2, l3, l4); }
    explicit FUID(const TUID uid) : data{} { fromTUID(uid); }

    constexpr void from4Int(uint32 l1, uint32 l2, uint32 l3, uint32 l4)
    {
        const uint32 words[4] = {l1, l2, l3, l4};
        for (int w = 0; w < 4; ++w)
        {
            for (int b = 0; b < 4; ++b)
                data[w * 4 + b] = static_cast<int8>(static_cast<uint8>((words[w] >> (24 - 8 * b)) & 0xFF));
        }
    }
    // Null copies nothing.
    void fromTUID(const TUID uid);
    void toTUID(TUID result) const;

    constexpr uint32 getLong1() const { return word(0); }
    constexpr uint32 getLong2() const { return word(1); }
    constexpr uint32 getLong3() const { return word(2); }
    constexpr uint32 getLong4() const { return word(3); }

    // True unless all 16 bytes are zero.
    bool isValid() const;

    // Writes kStringSize characters (the last a terminator); nothing for null.
    void toString(char8* string) const;
    // Reads exactly 32 hex digits (either case); anything else is refused and leaves the value
    // unchanged.
    bool fromString(const char8* string);

    bool operator==(const FUID& other) const;
    bool operator!=(const FUID& other) const { return !(*this == other); }
    bool operator<(const FUID& other) const;
    bool operator==(const TUID other) const;

    // Passes straight to queryInterface and createInstance.
    constexpr operator const int8*() const { return data; }
    constexpr const TUID& toTUID() const { return data; }

    TUID data;

private:
    constexpr uint32 word(int w) const
    {
        uint32 value = 0;
        for (int b = 0; b < 4; ++b)
            value = (value << 8) | static_cast<uint8>(data[w * 4 + b]);
        return value;
    }
};

static_assert(sizeof(FUID) == 16);

} // namespace Steinberg
