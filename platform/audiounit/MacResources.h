#pragma once

// Stand-in for the Resource Manager, far enough to read a bundle's resources: a bundle's resource
// map is the resource file Contents/Resources/<executable name>.rsrc (the classic resource file
// layout, big-endian). Files are untrusted: every offset and count is checked; a damaged file
// does not open.
//
// Threads: one resource chain for the whole process, guarded by a lock; the handles that
// Get1IndResource answers belong to the caller until ReleaseResource.

#include "platform/audiounit/MacMemory.h"
#include "platform/corefoundation/CFBundle.h"

extern "C"
{

    typedef SInt16 ResFileRefNum;

    // Opens the bundle's resource file and makes it current; -1 when there is none or it is damaged.
    ResFileRefNum CFBundleOpenBundleResourceMap(CFBundleRef bundle);
    void CFBundleCloseBundleResourceMap(CFBundleRef bundle, ResFileRefNum refNum);
    void UseResFile(ResFileRefNum refNum);
    ResFileRefNum CurResFile(void);
    void CloseResFile(ResFileRefNum refNum);
    // Resources of the type in the current resource file (0 when none is current).
    SInt16 Count1Resources(ResType theType);
    // A new handle holding the index-th resource (from 1) of the type in the current file; null
    // when there is none (ResError tells resNotFound).
    Handle Get1IndResource(ResType theType, SInt16 index);
    void ReleaseResource(Handle theResource);
    OSErr ResError(void);

} // extern "C"
