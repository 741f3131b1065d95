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

} // extern "C"
