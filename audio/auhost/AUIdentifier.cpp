/*
 * Packs the leading characters of a text into one number: "ab" gives 0x61620000.
 */
#include "audio/auhost/AUIdentifier.h"

namespace Velto::Audio::AUHost
{

std::uint32_t FourCharCodeFromText(const char* text)
{
    std::uint32_t code = 0;
    int i = 0;
    if (text != nullptr)
    {
        // The unsigned cast keeps a negative char from setting the bits of the characters before
        // it.
        for (; i < 4 && text[i] != '\0'; ++i)
            code = (code << 8) | static_cast<unsigned char>(text[i]);
    }
    // Missing characters leave the low bytes 0.
    return i == 0 ? 0 : code << (8 * (4 - i));
}

} // namespace Velto::Audio::AUHost
