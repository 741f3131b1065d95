/*
 * Converts text between fixed-size UTF-16 or char buffers and the host's strings, looking for a
 * terminator only within the given capacity.
 */
#include "audio/vst3host/VST3Text.h"

#include "platform/vst3/String.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Velto::Audio::VST3Host
{

Core::CCharString UTF16ToUTF8(const Steinberg::char16* text, int capacity)
{
    if (text == nullptr || capacity <= 0)
        return Core::CCharString();
    // The conversion reads to a terminator, which the plug-in's buffer may lack: convert a
    // terminated copy of what lies within the buffer.
    const Steinberg::char16* end = std::find(text, text + capacity, Steinberg::char16(0));
    std::u16string bounded(text, end);
    const Steinberg::int32 size = Steinberg::ConstString::wideStringToMultiByte(nullptr, bounded.c_str(), 0);
    // The call without a destination only asks for the room needed. At least one zeroed byte is
    // kept, so a size of 0 or less still yields a terminated empty string.
    std::vector<Steinberg::char8> out(static_cast<std::size_t>(std::max(size, 1)), '\0');
    Steinberg::ConstString::wideStringToMultiByte(out.data(), bounded.c_str(), static_cast<Steinberg::int32>(out.size()));
    return Core::CCharString(out.data());
}

void UTF8ToUTF16(const char* text, Steinberg::char16* buffer, int capacity)
{
    if (buffer == nullptr || capacity <= 0)
        return;
    // Written first so that a null text leaves an empty string, not the buffer's old contents.
    buffer[0] = 0;
    if (text != nullptr)
        Steinberg::ConstString::multiByteToWideString(buffer, text, capacity);
}

Core::CCharString BoundedText(const char* text, int capacity)
{
    if (text == nullptr || capacity <= 0)
        return Core::CCharString();
    const char* end = std::find(text, text + capacity, '\0');
    // The temporary string supplies the terminator: a 4-byte field filled with "abcd" reads as
    // "abcd".
    return Core::CCharString(std::string(text, end).c_str());
}

} // namespace Velto::Audio::VST3Host
