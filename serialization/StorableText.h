#pragma once

// Texts may hold control characters that XML 1.0 cannot carry even as references: names that
// plug-ins report, texts read from memory records or from documents whose parser let them
// through. A document holding one could be read but never written again. Such texts are made
// storable where they are taken in and where they are written, the same way both times, so that
// what restores also saves.

#include "core/CharString.h"

namespace Velto::Serialization
{

// The text with every control character other than tab, line feed and carriage return replaced by
// U+FFFD; null gives "".
Core::CCharString StorableText(const char* text);

} // namespace Velto::Serialization
