#pragma once

// Stand-in for CoreFoundation strings: immutable UTF-8 texts.

#include "platform/corefoundation/CFBase.h"

extern "C"
{

    typedef const struct CFStringObject* CFStringRef;
    typedef std::uint32_t CFStringEncoding;

    enum : CFStringEncoding
    {
        kCFStringEncodingUTF8 = 0x08000100
    };

    // A new string (one reference, owned by the caller); null for a null text, another encoding or
    // bytes that are not valid UTF-8.
    CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* text,
                                          CFStringEncoding encoding);
    // Length in UTF-16 units, as on the Mac.
    CFIndex CFStringGetLength(CFStringRef string);
    // Upper bound of the bytes needed for `length` UTF-16 units in the encoding (terminator not counted).
    CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
    // Copies the text and its terminator into the buffer; false when it does not fit.
    Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize,
                               CFStringEncoding encoding);
    // The text held inside the string, valid while the string lives; null for another encoding.
    const char* CFStringGetCStringPtr(CFStringRef string, CFStringEncoding encoding);

} // extern "C"
