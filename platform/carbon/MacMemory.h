#pragma once

// Stand-in for the Memory Manager's relocatable blocks (handles). A handle points at a master
// pointer that points at the block; the block may move when it is resized. Blocks never move on
// their own, so locking only records the state.

#include "platform/carbon/MacTypes.h"

extern "C"
{

    // A new block of `byteCount` bytes (contents undefined / zeroed); null when it cannot be made.
    Handle NewHandle(Size byteCount);
    Handle NewHandleClear(Size byteCount);
    // Frees the block and its master pointer; null is allowed.
    void DisposeHandle(Handle h);
    // The block's size; 0 for null.
    Size GetHandleSize(Handle h);
    // Resizes the block, keeping what fits; MemError tells whether it worked.
    void SetHandleSize(Handle h, Size newSize);
    void HLock(Handle h);
    void HUnlock(Handle h);
    // Moving a block to the top of the heap is meaningless here; it only checks the handle.
    void MoveHHi(Handle h);
    // The result of the calling thread's last Memory Manager call.
    OSErr MemError(void);

} // extern "C"
