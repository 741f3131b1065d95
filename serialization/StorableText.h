#pragma once

// Texts may hold what XML 1.0 cannot carry, even as references: control characters other than
// tab, line feed and carriage return, the non-characters U+FFFE and U+FFFF, and bytes that are not
// UTF-8 (a name a plug-in reports in Latin-1, a surrogate a document's reference named). A document
// holding one could be read but never written again, or written so that no XML reader reads it.
// Such texts are made storable where they are taken in and where they are written, the same way
// both times, so that what restores also saves.

#include "core/CharString.h"

#include <cstddef>
#include <string_view>

namespace Velto::Serialization
{

// The length of the UTF-8 sequence of a character XML carries at the start of `text` (1 to 4), or
// 0 where it starts none: a byte that begins no sequence, a sequence cut short, overlong or past
// U+10FFFF, a surrogate, U+FFFE, U+FFFF, or a control character other than tab, LF and CR.
std::size_t XmlCharacterLength(std::string_view text);
// The same, where only the bytes must be UTF-8: every character counts (a control character too).
std::size_t Utf8CharacterLength(std::string_view text);

// The offset of the first byte of `text` that starts no UTF-8 character, or npos when all is UTF-8.
std::size_t FindNonUtf8(std::string_view text);

// Whether the whole text is characters XML carries.
bool IsXmlText(const char* text);

// The text with every byte or sequence that starts no character XML carries replaced by U+FFFD;
// null gives "".
Core::CCharString StorableText(const char* text);

} // namespace Velto::Serialization
