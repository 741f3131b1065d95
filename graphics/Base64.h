#pragma once

// Binary values stored as Base64 text in XML data objects (presets, state), turned back into
// bytes. The text is the RFC 4648 alphabet with "=" padding, without line breaks or white space.
// The text comes from files, so it is checked whole before anything is written: a length that is
// not a multiple of 4, a character outside the alphabet (bytes from 128 up included) or padding
// anywhere but at the end of the last group refuses it, as 0 bytes or null.

#include <cstddef>

namespace Velto::Graphics
{

// The bytes the first `length` characters decode to; 0 for a refused or empty text.
std::size_t Base64DecodedSize(const char* text, std::size_t length);
// Decodes the NUL-terminated text into the buffer, which holds Base64DecodedSize bytes; the bytes
// written, 0 for a refused or empty text (nothing is written then).
std::size_t Base64Decode(unsigned char* output, const char* text);
// A new array (the caller frees it with delete[]) of the decoded bytes and their count; null for a
// refused text; an empty array and 0 for the empty text.
unsigned char* Base64DecodeNew(const char* text, std::size_t& size);

} // namespace Velto::Graphics
