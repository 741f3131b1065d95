#pragma once

// Stand-in for CoreFoundation bundles over the dynamic loader.
//
// A bundle is a folder Name.ext/Contents/ holding Info.plist and the executable under
// Contents/MacOS/ or Contents/<arch>-linux/ (the executable named by "CFBundleExecutable" in
// Info.plist, else Name, else Name.so). A plain shared object file is a bundle of one executable.
// Bundles are shared per path: creating a bundle for a path that already has one returns it with
// one more reference. The last reference unloads the executable.

#include "platform/corefoundation/CFError.h"
#include "platform/corefoundation/CFURL.h"

extern "C"
{

    typedef struct CFBundleObject* CFBundleRef;

    // The bundle for the URL (one reference, owned by the caller); null when nothing exists there.
    // A folder that holds no executable still makes a bundle, whose loading then fails.
    CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundleURL);
    Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle);
    // Opens the executable (local symbols, every reference bound at once: an executable missing a
    // symbol fails to load here, not at its first call); true when it is loaded afterwards.
    Boolean CFBundleLoadExecutable(CFBundleRef bundle);
    // The same; when it fails and `error` is not null, *error receives a new error (owned by the
    // caller) whose description is the dynamic loader's message, or "not a plug-in bundle" for a
    // bundle without an executable.
    Boolean CFBundleLoadExecutableAndReturnError(CFBundleRef bundle, CFErrorRef* error);
    void CFBundleUnloadExecutable(CFBundleRef bundle);
    // The address of an exported function, loading the executable first when needed; null when missing.
    void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName);
    // A new URL of the executable file (owned by the caller); null when the bundle has none.
    CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle);

} // extern "C"
