#pragma once

// Texts to and from a hosted VST 3 plug-in. Plug-ins fill fixed UTF-16 buffers (String128) and
// fixed char buffers (class and factory records) that nothing obliges them to terminate: every
// read here stops at the buffer's size as well as at the terminator, and invalid UTF-16 becomes
// U+FFFD instead of being passed on.
//
// Threads: any; no state.

#include "core/CharString.h"
#include "platform/vst3/VSTTypes.h"

namespace Velto::Audio::VST3Host
{

// Characters of a String128, terminator included.
inline constexpr int kString128Size = 128;

// UTF-8 of at most `capacity` UTF-16 units (fewer when a terminator comes first).
Core::CCharString UTF16ToUTF8(const Steinberg::char16* text, int capacity = kString128Size);
// UTF-16 of a UTF-8 text into `capacity` units, always terminated (cut at a whole character when
// too long). Invalid UTF-8 bytes become U+FFFD. Null reads as "".
void UTF8ToUTF16(const char* text, Steinberg::char16* buffer, int capacity = kString128Size);
// A char record field of `capacity` bytes, which may lack its terminator.
Core::CCharString BoundedText(const char* text, int capacity);

} // namespace Velto::Audio::VST3Host
