/*
 * Fits a text into the width a host asks for by handing it to the graphics layer, and packs the
 * tail of a number's decimal text into a four-character code.
 */
#include "protools/adapter/AbbreviateText.h"

#include "graphics/AbbreviateName.h"

#include <charconv>
#include <cstring>

namespace VeltoExt::RTASPlugin
{

Velto::Core::CCharString AbbreviateText(const Velto::Core::CCharString& text, std::int32_t maxLength,
                                        bool dropPunctuation)
{
    return Velto::Graphics::AbbreviateName(text.GetString(), maxLength, nullptr, dropPunctuation);
}

std::uint32_t NumberToFourCharCode(std::int32_t number)
{
    char digits[16];
    // The longest text, -2147483648, has 11 characters, so the conversion always fits.
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    const std::size_t length = error == std::errc() ? static_cast<std::size_t>(end - digits) : 0;
    char code[4] = {'0', '0', '0', '0'};
    // For 12345, four of the five digits are taken, from digits + 1.
    const std::size_t taken = length < 4 ? length : 4;
    std::memcpy(code + (4 - taken), digits + (length - taken), taken);
    std::uint32_t packed = 0;
    for (char c : code)
        packed = (packed << 8) | static_cast<unsigned char>(c);
    return packed;
}

} // namespace VeltoExt::RTASPlugin
