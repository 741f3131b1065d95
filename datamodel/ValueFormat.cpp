/*
 * Turns a number into text by a printf-like format, and checks such formats without writing
 * anything. Both public functions go through Walk, which copies the literal text and passes the
 * conversion to ParseConversion and then to WriteNumber. With a null output the walk only
 * validates; FormatValue makes that pass first and then walks again into the caller's buffer. No
 * state is kept between calls.
 */
#include "datamodel/ValueFormat.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace Velto::DataModel::Objects
{

namespace
{

struct SConversion
{
    bool leftAlign = false;
    bool plusSign = false;
    bool spaceSign = false;
    bool alternate = false;
    bool zeroPad = false;
    int width = 0;
    int precision = -1; // -1: not given (6)
    char conversion = 'f';
};

// Reads the conversion that follows a '%' at format[i]; on success i indexes the conversion
// character.
bool ParseConversion(const char* format, int& i, SConversion& conv)
{
    // Flags may repeat and come in any order. A leading zero counts as a flag, so in "%08.3f" the
    // 0 sets zeroPad and the 8 starts the width.
    for (;; ++i)
    {
        const char c = format[i];
        if (c == '-')
            conv.leftAlign = true;
        else if (c == '+')
            conv.plusSign = true;
        else if (c == ' ')
            conv.spaceSign = true;
        else if (c == '#')
            conv.alternate = true;
        else if (c == '0')
            conv.zeroPad = true;
        else
            break;
    }
    while (format[i] >= '0' && format[i] <= '9')
    {
        conv.width = conv.width * 10 + (format[i] - '0');
        // Tested after each digit, so a long run of digits is refused before the int can overflow.
        if (conv.width > kMaxValueFormatWidth)
            return false;
        ++i;
    }
    if (format[i] == '.')
    {
        ++i;
        // A dot without digits means precision 0, not the default 6: "%.f" of 2.7 gives "3".
        conv.precision = 0;
        while (format[i] >= '0' && format[i] <= '9')
        {
            conv.precision = conv.precision * 10 + (format[i] - '0');
            if (conv.precision > kMaxValueFormatPrecision)
                return false;
            ++i;
        }
    }
    if (format[i] == 'l')
        ++i;
    // At the end of the format this is the terminator, which matches no conversion, so "%5" is
    // refused and Walk never steps past the end.
    const char c = format[i];
    if (c == 'f' || c == 'F' || c == 'e' || c == 'E')
    {
        conv.conversion = c;
        return true;
    }
    if (c == 'g' || c == 'G')
    {
        // '#' would keep the trailing zeros of %g, which the number writer does not do.
        conv.conversion = c;
        return !conv.alternate;
    }
    return false;
}

// Writes the number at out without a terminator and returns its length, or -1 when the digits
// cannot be produced. Sign and digits are kept apart so that zeros can go between them: "%08.3f"
// of -1.5 has the digits "1.500", one sign and a padding of 2, which gives "-001.500".
int WriteNumber(const SConversion& conv, double value, char* out)
{
    char digits[kValueFormatBufferSize];
    int length = 0;
    // Unlike a comparison with 0, the sign bit also catches negative zero, which "%.1f" prints as
    // "-0.0".
    const bool negative = std::signbit(value);
    const char lower = static_cast<char>(conv.conversion | 0x20);
    if (std::isnan(value) || std::isinf(value))
    {
        const char* text = std::isnan(value) ? "nan" : "inf";
        std::memcpy(digits, text, 3);
        length = 3;
    }
    else
    {
        const double magnitude = std::fabs(value);
        const int precision = conv.precision < 0 ? 6 : conv.precision;
        const std::chars_format format = lower == 'f'   ? std::chars_format::fixed
                                         : lower == 'e' ? std::chars_format::scientific
                                                        : std::chars_format::general;
        // Fixed notation needs the most room: the largest double has 309 integer digits, so with a
        // point and 40 decimals it takes 350 characters. The bytes held back at the end leave
        // space for the point that '#' may insert.
        const auto result = std::to_chars(digits, digits + sizeof(digits) - 2, magnitude, format, precision);
        if (result.ec != std::errc())
            return -1;
        length = static_cast<int>(result.ptr - digits);
        if (conv.alternate && precision == 0)
        {
            // '#' keeps the decimal point of a number printed without decimals.
            const int at = lower == 'e' ? 1 : length;
            // The ranges overlap, hence memmove. "%#.0e" of 3 turns "3e+00" into "3.e+00"; in
            // fixed notation the point simply goes at the end.
            std::memmove(digits + at + 1, digits + at, static_cast<std::size_t>(length - at));
            digits[at] = '.';
            ++length;
        }
    }
    // The text so far is in lower case; a capital conversion raises the exponent letter as well as
    // "nan" and "inf".
    if (conv.conversion != lower)
    {
        for (int i = 0; i < length; ++i)
        {
            if (digits[i] >= 'a' && digits[i] <= 'z')
                digits[i] = static_cast<char>(digits[i] - 'a' + 'A');
        }
    }

    const char sign = negative ? '-' : conv.plusSign ? '+' : conv.spaceSign ? ' ' : 0;
    const int signLength = sign ? 1 : 0;
    const int padding = conv.width > signLength + length ? conv.width - signLength - length : 0;
    // Left alignment overrides the zero flag, and nan and inf are padded with spaces, since zeros
    // before them would not read as a number.
    const bool zeroPad = conv.zeroPad && !conv.leftAlign && std::isfinite(value);

    int n = 0;
    if (!conv.leftAlign && !zeroPad)
    {
        std::memset(out + n, ' ', static_cast<std::size_t>(padding));
        n += padding;
    }
    if (sign)
        out[n++] = sign;
    if (zeroPad)
    {
        std::memset(out + n, '0', static_cast<std::size_t>(padding));
        n += padding;
    }
    std::memcpy(out + n, digits, static_cast<std::size_t>(length));
    n += length;
    if (conv.leftAlign)
    {
        std::memset(out + n, ' ', static_cast<std::size_t>(padding));
        n += padding;
    }
    return n;
}

// Walks the format; with out set, also writes the formatted text. Returns the length, or -1.
int Walk(const char* format, double value, char* out)
{
    if (!format)
        return -1;
    int conversions = 0;
    int n = 0;
    for (int i = 0; format[i]; ++i)
    {
        if (i >= kMaxValueFormatLength)
            return -1;
        if (format[i] != '%')
        {
            if (out)
                out[n] = format[i];
            ++n;
            continue;
        }
        ++i;
        if (format[i] == '%')
        {
            if (out)
                out[n] = '%';
            ++n;
            continue;
        }
        SConversion conv;
        if (++conversions > 1 || !ParseConversion(format, i, conv))
            return -1;
        // The validating pass skips the number, so its result counts literal characters only and
        // serves just to tell valid from invalid.
        if (out)
        {
            const int written = WriteNumber(conv, value, out + n);
            if (written < 0)
                return -1;
            n += written;
        }
    }
    if (conversions != 1)
        return -1;
    if (out)
        out[n] = '\0';
    return n;
}

} // namespace

bool IsValidValueFormat(const char* format)
{
    // The value is arbitrary, as nothing is formatted without an output.
    return Walk(format, 0.0, nullptr) >= 0;
}

int FormatValue(const char* format, double value, char* buffer)
{
    // Validate first so that nothing is written for a format that would be refused halfway.
    if (Walk(format, value, nullptr) < 0)
    {
        buffer[0] = '\0';
        return -1;
    }
    return Walk(format, value, buffer);
}

} // namespace Velto::DataModel::Objects
