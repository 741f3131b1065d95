#pragma once

// Short forms of display names that do not fit: the text drawer's abbreviating fit mode, and the
// host's name lengths. Deterministic: spaces go first, then (from the end of the text towards its
// start) punctuation, inner vowels, doubled letters and inner lower-case letters; the text is cut
// only as a last resort, and never inside a UTF-8 character. Bytes from 128 up are never removed
// by the passes.

#include "core/CharString.h"

namespace Velto::Graphics
{

// `substitutions` (may be null) is a list of pattern and replacement pairs closed by a null
// pattern, applied in order to a text that is too long before it is shortened. A text shorter
// than maxLength comes back unchanged; a longer one is shortened to at most maxLength bytes.
// `dropPunctuation` lets the passes remove punctuation other than "(" and ")". A negative
// maxLength gives the empty text.
Velto::Core::CCharString AbbreviateName(const char* text, int maxLength, const char* const* substitutions,
                                        bool dropPunctuation);

} // namespace Velto::Graphics
