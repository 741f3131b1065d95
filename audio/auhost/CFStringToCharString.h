#pragma once

// Texts of the platform's strings as our own strings, and back.

#include "core/CharString.h"
#include "platform/corefoundation/CFString.h"

namespace Velto::Audio::AUHost
{

// The string as UTF-8; false, leaving "", for null or a string that cannot be converted.
bool CFStringToCharString(CFStringRef string, Core::CCharString& text);

} // namespace Velto::Audio::AUHost
