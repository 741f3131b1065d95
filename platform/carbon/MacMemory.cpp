/*
 * Builds handles as pointers to small heap records whose first field is the block pointer, so
 * dereferencing a handle gives the block. Make, the resizing and the disposal all work on that
 * record. Each call but MemError leaves its result in a per-thread error.
 */
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/carbon/MacMemory.h"

namespace
{

// The master pointer lives in front of a small header that keeps the block's size.
struct HandleRecord
{
    // Must stay the first field, since a Handle is the record's own address read as a pointer to
    // this pointer.
    Ptr block;
    Size size;
};

thread_local OSErr t_lastMemoryError = noErr;

HandleRecord* RecordOf(Handle h)
{
    return reinterpret_cast<HandleRecord*>(h);
}

// A negative size is refused with paramErr; on failure nothing stays allocated.
Handle Make(Size byteCount, bool clear)
{
    if (byteCount < 0)
    {
        t_lastMemoryError = paramErr;
        return nullptr;
    }
    auto* record = new (std::nothrow) HandleRecord{nullptr, byteCount};
    if (record == nullptr)
    {
        t_lastMemoryError = memFullErr;
        return nullptr;
    }
    // The extra byte gives a block of size 0 a real address, as malloc(0) may return null, which
    // would look like a lack of memory.
    record->block = static_cast<Ptr>(clear ? std::calloc(static_cast<std::size_t>(byteCount) + 1, 1)
                                           : std::malloc(static_cast<std::size_t>(byteCount) + 1));
    if (record->block == nullptr)
    {
        delete record;
        t_lastMemoryError = memFullErr;
        return nullptr;
    }
    t_lastMemoryError = noErr;
    static_assert(offsetof(HandleRecord, block) == 0);
    return reinterpret_cast<Handle>(record);
}

} // namespace

extern "C"
{

    Handle NewHandle(Size byteCount)
    {
        return Make(byteCount, false);
    }

    Handle NewHandleClear(Size byteCount)
    {
        return Make(byteCount, true);
    }

    void DisposeHandle(Handle h)
    {
        if (h == nullptr)
        {
            t_lastMemoryError = nilHandleErr;
            return;
        }
        // The block goes first, because its address is kept in the record.
        HandleRecord* record = RecordOf(h);
        std::free(record->block);
        delete record;
        t_lastMemoryError = noErr;
    }

    Size GetHandleSize(Handle h)
    {
        if (h == nullptr)
        {
            t_lastMemoryError = nilHandleErr;
            return 0;
        }
        t_lastMemoryError = noErr;
        return RecordOf(h)->size;
    }

    void SetHandleSize(Handle h, Size newSize)
    {
        if (h == nullptr || newSize < 0)
        {
            t_lastMemoryError = h == nullptr ? nilHandleErr : paramErr;
            return;
        }
        HandleRecord* record = RecordOf(h);
        // A failed realloc leaves the old block alone, so the handle keeps its old contents and
        // size. After success the block may lie elsewhere, and pointers taken from the handle
        // earlier are stale.
        auto* block = static_cast<Ptr>(std::realloc(record->block, static_cast<std::size_t>(newSize) + 1));
        if (block == nullptr)
        {
            t_lastMemoryError = memFullErr;
            return;
        }
        record->block = block;
        record->size = newSize;
        t_lastMemoryError = noErr;
    }

    void HLock(Handle h)
    {
        t_lastMemoryError = h == nullptr ? nilHandleErr : noErr;
    }

    void HUnlock(Handle h)
    {
        t_lastMemoryError = h == nullptr ? nilHandleErr : noErr;
    }

    void MoveHHi(Handle h)
    {
        t_lastMemoryError = h == nullptr ? nilHandleErr : noErr;
    }

    OSErr MemError(void)
    {
        return t_lastMemoryError;
    }

} // extern "C"
