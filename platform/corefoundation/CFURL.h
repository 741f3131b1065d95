#pragma once

// Stand-in for CoreFoundation file URLs.

#include "platform/corefoundation/CFString.h"

extern "C"
{

    typedef const struct CFURLObject* CFURLRef;
    typedef CFIndex CFURLPathStyle;

    enum : CFURLPathStyle
    {
        kCFURLPOSIXPathStyle = 0
    };

    // A new file URL for the path (one reference, owned by the caller). A relative path is taken
    // against the current folder at the time of the call. Null for a null or empty path or another
    // path style.
    CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef filePath,
                                           CFURLPathStyle pathStyle, Boolean isDirectory);
    // Writes the URL's absolute file-system path with its terminator; false when it does not fit.
    Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, std::uint8_t* buffer,
                                             CFIndex maxBufLen);
    Boolean CFURLHasDirectoryPath(CFURLRef url);
    // The URL's path as a URL carries it: percent escapes for bytes outside the unreserved ones and
    // '/', and a trailing '/' for a directory. One reference, owned by the caller; null for null.
    CFStringRef CFURLCopyPath(CFURLRef url);
    // The text with every percent escape decoded, except escapes of the characters in
    // `charactersToLeaveEscaped` (null: decode none). Null for a malformed escape or a result that
    // is not UTF-8.
    CFStringRef CFURLCreateStringByReplacingPercentEscapes(CFAllocatorRef allocator, CFStringRef originalString,
                                                           CFStringRef charactersToLeaveEscaped);

} // extern "C"
