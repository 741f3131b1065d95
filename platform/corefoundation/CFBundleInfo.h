#pragma once

// Stand-in for the info dictionary of a bundle: the top-level dictionary of the bundle's
// Contents/Info.plist (XML or binary), read once per bundle folder.
//
// The bundle's folder is found from its executable (Contents/<MacOS or arch>/Name or
// Folder/Name.so), so a bundle without an executable has no info dictionary here.

#include "platform/corefoundation/CFBundle.h"
#include "platform/corefoundation/CFDictionary.h"

#include <string>

extern "C"
{

    // Not retained; valid as long as the process. Null when the bundle has no readable Info.plist.
    CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle);
    // The value of the key in the info dictionary, not retained; null when absent.
    CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);
    // A new file URL (owned by the caller) for the bytes of a file-system path: `length` bytes
    // (no terminator needed). Null for an empty path or bytes that are not UTF-8.
    CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const std::uint8_t* buffer,
                                                     CFIndex bufLen, Boolean isDirectory);

} // extern "C"

namespace CFStandIn
{

// The bundle's folder (absolute), "" when it cannot be told.
std::string BundleFolderPath(CFBundleRef bundle);

} // namespace CFStandIn
