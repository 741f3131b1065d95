/*
 * Builds and copies length-prefixed strings, mostly by appending. The appending functions hand
 * their pieces to AppendPascalString, which enforces the limit, so a text that is too long is cut
 * and not reported. Numbers are first written into a local buffer and then appended, and decimal
 * values are split into sign, integer part and zero-padded fraction. The name and binary-text
 * helpers at the end work on C and standard strings.
 */
#include "protools/library/util/PascalStrings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/carbon/MacDebugging.h"
#include "protools/library/util/DAEError.h"

namespace
{

const unsigned char kZero[] = {1, '0'};
const unsigned char kMinus[] = {1, '-'};
const unsigned char kPoint[] = {1, '.'};

// The integer's decimal text as a Pascal string.
void NumToString(std::int64_t number, unsigned char (&text)[32])
{
    // 31 characters are ample, as a 64-bit integer needs at most 20 with its sign.
    const auto [end, error] =
        std::to_chars(reinterpret_cast<char*>(text + 1), reinterpret_cast<char*>(text + 32), number);
    text[0] = error == std::errc() ? static_cast<unsigned char>(end - reinterpret_cast<char*>(text + 1)) : 0;
}

void AppendNumber(std::int64_t number, unsigned char* destination, std::int32_t limit)
{
    unsigned char text[32];
    NumToString(number, text);
    AppendPascalString(limit, text, destination);
}

// Integer parts of huge values are kept within 64 bits instead of overflowing.
std::int64_t Whole(double value)
{
    // The negated test also catches NaN, which becomes 0. Values in range lose their fraction
    // toward zero.
    if (!(value > -9.2e18))
    {
        return value != value ? 0 : std::numeric_limits<std::int64_t>::min();
    }
    return value < 9.2e18 ? static_cast<std::int64_t>(value) : std::numeric_limits<std::int64_t>::max();
}

void AppendPadded(std::int64_t number, unsigned char* destination, std::int32_t width, std::int32_t limit)
{
    unsigned char text[32];
    NumToString(number, text);
    // Zeros go in before the number, starting from its own length: 7 with width 3 gives 007. A
    // number wider than the field is appended whole.
    for (std::int32_t i = text[0]; i < width; ++i)
    {
        AppendPascalString(limit, kZero, destination);
    }
    AppendPascalString(limit, text, destination);
}

} // namespace

void CopyPascalString31(const unsigned char* source, unsigned char* destination)
{
    const std::size_t length = std::min<std::size_t>(source[0], 31);
    // The length was read and capped beforehand, and memmove allows source and destination to
    // overlap.
    std::memmove(destination + 1, source + 1, length);
    destination[0] = static_cast<unsigned char>(length);
}

void CopyPascalString63(const unsigned char* source, unsigned char* destination)
{
    const std::size_t length = std::min<std::size_t>(source[0], 63);
    std::memmove(destination + 1, source + 1, length);
    destination[0] = static_cast<unsigned char>(length);
}

void CopyPascalString(const unsigned char* source, unsigned char* destination)
{
    // Copies the length byte and all the text without a cap, so the destination must have room for
    // as many as 256 bytes.
    std::memmove(destination, source, static_cast<std::size_t>(source[0]) + 1);
}

void AppendPascalString(std::int32_t limit, const unsigned char* source, unsigned char* destination)
{
    const std::int32_t have = destination[0];
    // The limit counts characters without the length byte: with 30 present, a limit of 31 and 5 to
    // add, one is taken. A destination already past the limit is left as it is. The limit must not
    // exceed 255, the most a length byte can hold.
    const std::int32_t add = have + source[0] <= limit ? source[0] : std::max(0, limit - have);
    if (add <= 0)
    {
        return;
    }
    std::memmove(destination + 1 + have, source + 1, static_cast<std::size_t>(add));
    destination[0] = static_cast<unsigned char>(have + add);
}

bool EqualPascalStrings(const unsigned char* a, const unsigned char* b)
{
    if (a == nullptr || b == nullptr)
    {
        // Two null strings are equal; null and an empty string are not.
        return a == b;
    }
    // Comparing lengths first keeps memcmp within both strings.
    return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

void GetApplicationName(unsigned char (&name)[32])
{
    std::memcpy(name, LMGetCurApName(), 32);
}

void SetApplicationName(const unsigned char (&name)[32])
{
    LMSetCurApName(name);
}

void AppendPaddedNumber(std::int32_t number, unsigned char* destination, std::int32_t width)
{
    AppendPadded(number, destination, width, 255);
}

void AppendZeroPaddedNumber(std::int32_t number, unsigned char* destination, std::int32_t width,
                            std::int32_t limit)
{
    AppendPadded(number, destination, width, limit);
}

void AppendFixedN(double value, unsigned char* destination, std::int32_t decimals)
{
    const double magnitude = std::fabs(value);
    // The sign is written separately because the integer part of a value such as -0.25 is 0 and
    // would lose it.
    if (value < 0)
    {
        AppendPascalString(255, kMinus, destination);
    }
    const std::int64_t whole = Whole(magnitude);
    AppendNumber(whole, destination, 255);
    AppendPascalString(255, kPoint, destination);
    double fraction = magnitude - std::floor(magnitude);
    for (std::int32_t i = 0; i < decimals; ++i)
    {
        fraction *= 10;
    }
    // Further digits are cut, not rounded, and the padding keeps leading zeros: 2.0625 with three
    // decimals leaves 62.5 here and ends as 2.062.
    AppendPadded(Whole(fraction), destination, decimals, 255);
}

void AppendFixed3(double value, unsigned char* destination)
{
    AppendFixedN(value, destination, 3);
}

void AppendTwoDecimals(double value, unsigned char* destination, std::int32_t limit)
{
    // Adding half a hundredth before the split lets a carry reach the integer part: 1.999 becomes
    // 2.004 and prints as 2.00.
    const double y = std::fabs(value) + 0.005;
    if (value < 0)
    {
        AppendPascalString(limit, kMinus, destination);
    }
    const double whole = std::floor(y);
    AppendNumber(Whole(whole), destination, limit);
    AppendPascalString(limit, kPoint, destination);
    AppendPadded(Whole(std::floor(100 * (y - whole))), destination, 2, limit);
}

void AppendDecimalsOptionalInteger(double value, unsigned char* destination, std::int32_t decimals,
                                   std::int32_t limit, bool keepZeroInteger)
{
    double scale = 1;
    for (std::int32_t i = 0; i < decimals; ++i)
    {
        scale *= 10;
    }
    // This small extra, a twentieth of the last place, makes values round up from about 0.45 of
    // that place. So 1.005, which is stored slightly low, still prints as 1.01 with two decimals.
    const double y = std::fabs(value) + 0.05 / scale;
    std::int64_t whole = Whole(std::floor(y));
    double f = y - std::floor(y);
    for (std::int32_t i = 0; i < decimals; ++i)
    {
        f *= 10;
    }
    f = std::floor(0.5 + f);
    // Bounded by hand because converting a double outside the 32-bit range would be undefined.
    std::uint32_t fraction = f <= 0 ? 0 : f >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(f);
    // Rounding can fill the fraction: 0.996 with two decimals gives 100, which is carried to make
    // 1.00.
    if (static_cast<double>(fraction) >= scale)
    {
        ++whole;
        fraction = 0;
    }
    // The sign is decided after rounding, so -0.001 with two decimals prints no minus.
    if (value < 0 && (whole != 0 || fraction != 0))
    {
        AppendPascalString(limit, kMinus, destination);
    }
    // Without keepZeroInteger a zero integer part is dropped, and 0.5 with one decimal prints as
    // .5.
    if (whole != 0 || keepZeroInteger)
    {
        AppendNumber(whole, destination, limit);
    }
    if (decimals > 0)
    {
        AppendPascalString(limit, kPoint, destination);
        AppendPadded(fraction, destination, decimals, limit);
    }
}

void AppendDecimals(double value, unsigned char* destination, std::int32_t decimals, std::int32_t limit)
{
    AppendDecimalsOptionalInteger(value, destination, decimals, limit, true);
}

void FormatTwoDecimals(float value, unsigned char* destination)
{
    // Starts a new string, unlike the append functions, which need a valid length byte already in
    // place.
    destination[0] = 0;
    AppendTwoDecimals(value, destination, 255);
}

// The variants are separated by newlines and tried in order; the first that fits wins, so longer
// names belong first. With a limit of 5, Compressor, Comp, Cmp yields Comp. The destination needs
// one byte more than the limit for the terminator.
void ChooseNameVariant(char* destination, const char* variants, std::int32_t maxLength)
{
    const std::size_t limit = maxLength < 0 ? 0 : static_cast<std::size_t>(maxLength);
    if (variants == nullptr)
    {
        std::memset(destination, 0, limit);
        return;
    }
    destination[0] = 0;
    const char* start = variants;
    for (;;)
    {
        const char* end = std::strchr(start, '\n');
        const bool last = end == nullptr;
        const std::size_t length = last ? std::strlen(start) : static_cast<std::size_t>(end - start);
        // The last variant is taken even when it is too long, and is then cut to the limit.
        if (length <= limit || last)
        {
            const std::size_t count = std::min(length, limit);
            std::memcpy(destination, start, count);
            destination[count] = 0;
            return;
        }
        start = end + 1;
    }
}

void ChooseNameVariantPascal(unsigned char* destination, const char* variants, std::int32_t maxLength)
{
    const std::int32_t limit = std::clamp<std::int32_t>(maxLength, 0, 255);
    auto* text = reinterpret_cast<char*>(destination);
    // Null is replaced by an empty text because the null path above writes no terminator when the
    // limit is 0, and strlen below depends on one.
    ChooseNameVariant(text, variants == nullptr ? "" : variants, limit);
    const std::size_t length = std::strlen(text);
    // The C string is built in place and then moved up by one byte to make room for the length, so
    // the regions overlap and memmove is needed.
    std::memmove(destination + 1, destination, length);
    destination[0] = static_cast<unsigned char>(length);
}

void AppendNumberToName(char* name, std::int32_t number)
{
    // Cutting the name to 10 characters bounds the result: with the space, up to 11 characters of
    // number and the terminator, the buffer needs at most 23 bytes.
    if (std::strlen(name) > 10)
    {
        name[10] = 0;
    }
    const std::size_t length = std::strlen(name);
    name[length] = ' ';
    const auto [end, error] = std::to_chars(name + length + 1, name + length + 12, number);
    *end = 0;
    (void)error;
}

std::uint32_t ParseBinaryString(const std::string& text)
{
    std::uint32_t value = 0;
    const std::size_t length = text.size();
    for (std::size_t i = 0; i < length; ++i)
    {
        if (text[i] != '0' && text[i] != '1')
        {
            throw CDAEError(kDAEErrUnexpected);
        }
        const std::size_t bit = length - 1 - i;
        // The rightmost character is bit 0. Digits beyond the lowest 32 are still checked but do
        // not count, and an empty text gives 0.
        if (text[i] == '1' && bit < 32)
        {
            value |= 1u << bit;
        }
    }
    return value;
}

std::string FormatBinaryString(std::uint32_t value, std::int32_t bits)
{
    std::string text;
    for (std::int32_t bit = bits - 1; bit >= 0; --bit)
    {
        // Testing bit < 32 first avoids an undefined shift; higher places print as 0. The value 5
        // with 8 bits gives 00000101.
        text.push_back(bit < 32 && ((value >> bit) & 1u) != 0 ? '1' : '0');
    }
    return text;
}
