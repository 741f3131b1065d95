/*
 * Takes the string's internal UTF-8 buffer when there is one and otherwise converts through a
 * temporary buffer of worst-case size.
 */
#include "audio/auhost/CFStringToCharString.h"

#include <memory>
#include <new>

namespace Velto::Audio::AUHost
{

bool CFStringToCharString(CFStringRef string, Core::CCharString& text)
{
    text = Core::CCharString();
    if (string == nullptr)
        return false;
    if (const char* direct = CFStringGetCStringPtr(string, kCFStringEncodingUTF8))
    {
        text = Core::CCharString(direct);
        return true;
    }
    // One more byte for the terminator. A size too large to express comes back as kCFNotFound
    // (-1), making 0 here, which the next test refuses.
    const CFIndex size =
        CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    if (size <= 0)
        return false;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<std::size_t>(size)]);
    if (buffer == nullptr || !CFStringGetCString(string, buffer.get(), size, kCFStringEncodingUTF8))
        return false;
    text = Core::CCharString(buffer.get());
    return true;
}

} // namespace Velto::Audio::AUHost
