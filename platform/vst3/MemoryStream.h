#pragma once

// An IBStream over memory. Default-constructed it owns a buffer that grows as the plug-in writes;
// the caller then reads getData() and getSize(). Constructed over a caller's block it reads (and
// writes within) that block without owning it and never grows.
//
// Not thread-safe: one thread at a time, like the plug-in calls that use it.

#include "platform/vst3/FObject.h"
#include "platform/vst3/IBStream.h"

namespace Steinberg
{

class MemoryStream : public IBStream
{
public:
    // The largest size a growing stream reaches; a write past it fails and writes nothing.
    static constexpr TSize kMaxSize = 0x7FFFFFFF;

    MemoryStream();
    // memory may be null only with a size of 0.
    MemoryStream(void* memory, TSize memorySize);
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;
    virtual ~MemoryStream();

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override;
    // Deletes the stream at 0.
    uint32 PLUGIN_API release() override;

    // Reads what is there from the cursor on: fewer bytes near the end, none at or past the end,
    // each answered kResultOk with the count read (plug-ins read to the end and stop at a count of
    // 0; an error there would make them refuse a whole state). A negative count or a null buffer
    // is refused.
    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    // A growing stream grows (a gap after a seek past the end reads as zeros); a stream over a
    // caller's block writes only when the whole write fits.
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    // A position before 0 is refused and leaves the cursor; past the end is allowed.
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override;
    tresult PLUGIN_API tell(int64* pos) override;

    // The bytes and their count (null when empty).
    char8* getData() const { return m_memory; }
    TSize getSize() const { return m_size; }
    // Growing streams only; the cursor is kept within the new size. False when refused.
    bool setSize(TSize size);
    bool ownsMemory() const { return m_ownMemory; }

private:
    bool reserve(TSize size);

    char8* m_memory = nullptr;
    TSize m_size = 0;
    TSize m_capacity = 0;
    TSize m_cursor = 0;
    bool m_ownMemory = true;
    FRefCount m_refCount;
};

} // namespace Steinberg
