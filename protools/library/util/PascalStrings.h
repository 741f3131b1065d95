#pragma once

// Pascal strings (a length byte, then up to 255 characters), numbers written into them, names
// chosen by length, and bit strings.

#include <cstdint>
#include <string>

// Copy the length byte and at most 31 (63) characters; the copied length byte says how many
// characters were copied, so the copy never claims more than its buffer holds.
void CopyPascalString31(const unsigned char* source, unsigned char* destination);
void CopyPascalString63(const unsigned char* source, unsigned char* destination);
void CopyPascalString(const unsigned char* source, unsigned char* destination);
// Appends what keeps the destination within `limit` characters.
void AppendPascalString(std::int32_t limit, const unsigned char* source, unsigned char* destination);
bool EqualPascalStrings(const unsigned char* a, const unsigned char* b);
void GetApplicationName(unsigned char (&name)[32]);
void SetApplicationName(const unsigned char (&name)[32]);

// Number text appended to a Pascal string, each piece kept within the limit.
void AppendPaddedNumber(std::int32_t number, unsigned char* destination, std::int32_t width);
void AppendZeroPaddedNumber(std::int32_t number, unsigned char* destination, std::int32_t width,
                            std::int32_t limit);
void AppendFixed3(double value, unsigned char* destination);
void AppendFixedN(double value, unsigned char* destination, std::int32_t decimals);
void AppendTwoDecimals(double value, unsigned char* destination, std::int32_t limit);
void AppendDecimals(double value, unsigned char* destination, std::int32_t decimals, std::int32_t limit);
void AppendDecimalsOptionalInteger(double value, unsigned char* destination, std::int32_t decimals,
                                   std::int32_t limit, bool keepZeroInteger);
void FormatTwoDecimals(float value, unsigned char* destination);

// `variants` holds alternatives separated by line feeds, longest first; the destination (a C
// string of at least maxLength + 1 bytes) gets the first that fits, else the last cut to fit.
void ChooseNameVariant(char* destination, const char* variants, std::int32_t maxLength);
// The same choice handed over as a Pascal string in a buffer of maxLength + 1 bytes; a maxLength
// past 255 is taken as 255, which is all a length byte can tell.
void ChooseNameVariantPascal(unsigned char* destination, const char* variants, std::int32_t maxLength);
// Cuts the name to 10 characters and appends a blank and the number; the name's buffer must hold
// 23 bytes.
void AppendNumberToName(char* name, std::int32_t number);

// "0" and "1" characters, most significant first; any other character throws -7401.
std::uint32_t ParseBinaryString(const std::string& text);
std::string FormatBinaryString(std::uint32_t value, std::int32_t bits);
