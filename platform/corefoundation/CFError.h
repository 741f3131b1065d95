#pragma once

// Stand-in for CoreFoundation errors: what a call that fails with an error says about why. Only
// what our code calls is declared, under the names the Mac uses; release an error with CFRelease.

#include "platform/corefoundation/CFString.h"

extern "C"
{

    typedef struct CFErrorObject* CFErrorRef;

    // A new text describing the failure (owned by the caller).
    CFStringRef CFErrorCopyDescription(CFErrorRef error);

} // extern "C"
