#pragma once

// Stand-in for the Resource Manager, far enough to read a bundle's resources: a bundle's resource
// map is the resource file Contents/Resources/<executable name>.rsrc (the classic resource file
// layout, big-endian, names included). Files are untrusted: every offset and count is checked,
// and no two reference lists, names or data blocks may share a byte; a damaged file does not open.
// The reference number of a closed file is handed out again later.
//
// A resource is read into a handle once and that handle is answered again until it is released
// (ReleaseResource) or detached (DetachResource, after which it is the caller's to dispose of).
// Closing the file disposes of the handles still attached to it.
//
// Threads: one resource chain for the whole process, guarded by a lock.

#include "platform/carbon/MacMemory.h"
#include "platform/corefoundation/CFBundle.h"

extern "C"
{

    typedef SInt16 ResFileRefNum;
    typedef SInt16 ResID;

    // Opens the bundle's resource file and makes it current; -1 when there is none or it is damaged.
    ResFileRefNum CFBundleOpenBundleResourceMap(CFBundleRef bundle);
    void CFBundleCloseBundleResourceMap(CFBundleRef bundle, ResFileRefNum refNum);
    void UseResFile(ResFileRefNum refNum);
    ResFileRefNum CurResFile(void);
    void CloseResFile(ResFileRefNum refNum);
    // Resources of the type in the current resource file (0 when none is current).
    SInt16 Count1Resources(ResType theType);
    // The index-th resource (from 1) of the type in the current file; null when there is none
    // (ResError tells resNotFound).
    Handle Get1IndResource(ResType theType, SInt16 index);
    // By ID or name in the current file only.
    Handle Get1Resource(ResType theType, ResID theID);
    Handle Get1NamedResource(ResType theType, ConstStr255Param name);
    // By ID through the chain: the current file, then the files opened before it, newest first.
    Handle GetResource(ResType theType, ResID theID);
    // Resources here are always loaded; only checks the handle.
    void LoadResource(Handle theResource);
    // ID, type and name (a Pascal string of at most 255 characters) of a resource handle; null
    // out-arguments are skipped. ResError is resNotFound for a handle that is no resource.
    void GetResInfo(Handle theResource, ResID* theID, ResType* theType, Str255 name);
    // The handle leaves its file and becomes the caller's.
    void DetachResource(Handle theResource);
    // Disposes of a resource handle; a detached or foreign handle is left alone.
    void ReleaseResource(Handle theResource);
    OSErr ResError(void);
    // Entry `index` (from 1) of the 'STR#' resource `strListID` through the chain; the empty
    // string when either is missing.
    void GetIndString(Str255 theString, SInt16 strListID, SInt16 index);

} // extern "C"
