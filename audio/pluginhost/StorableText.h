#pragma once

// Names that plug-ins report (their own, their programs') and names read back from documents may
// hold control characters, which XML 1.0 cannot carry even as references: a document holding one
// could be read but never written again. Such names are made storable when they are taken in and
// when they are written, the same way both times, so that what restores also saves.

#include "core/CharString.h"

namespace Velto::Audio::PluginHost
{

// The text with every control character other than tab, line feed and carriage return replaced by
// U+FFFD; null gives "".
Core::CCharString StorableText(const char* text);

} // namespace Velto::Audio::PluginHost
