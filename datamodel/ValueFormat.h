#pragma once

// Printf-style value formats of the value-to-text converters ("%.2f", "%+08.3f", "%.1f dB").
// Formats come from skins, so they are checked before use: exactly one floating conversion
// (f, F, e, E, g, G, optionally with the harmless length modifier 'l'), flags among "-+ #0", a
// width of at most kMaxValueFormatWidth and a precision of at most kMaxValueFormatPrecision,
// literal text around it ("%%" for a percent sign) and at most kMaxValueFormatLength characters in
// all. The number is written without the C library's printf, so the process locale never changes
// the decimal separator.

#include <cstddef>

namespace Velto::DataModel::Objects
{

inline constexpr int kMaxValueFormatLength = 128;
inline constexpr int kMaxValueFormatWidth = 64;
inline constexpr int kMaxValueFormatPrecision = 40;

// Every valid format of any value prints in fewer characters than this.
inline constexpr std::size_t kValueFormatBufferSize = 512;

bool IsValidValueFormat(const char* format);

// Writes value formatted with format and a terminator into buffer (at least
// kValueFormatBufferSize bytes). Returns the length written, or -1 (buffer emptied) when the
// format is not valid.
int FormatValue(const char* format, double value, char* buffer);

} // namespace Velto::DataModel::Objects
