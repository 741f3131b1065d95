/*
 * Implements a byte stream with one cursor shared by reading, writing and seeking, over an owned
 * heap buffer or a caller's fixed block. m_size counts the bytes that hold data and m_capacity the
 * room available. reserve raises only the capacity; write and setSize then zero any gap and raise
 * the size. The cursor may lie past m_size after a seek, so read and write both check for that.
 */
#include "platform/vst3/MemoryStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Steinberg
{

MemoryStream::MemoryStream() = default;

MemoryStream::MemoryStream(void* memory, TSize memorySize)
    : m_memory(static_cast<char8*>(memory)), m_ownMemory(false)
{
    // A null block or a size of 0 or less gives an empty stream that refuses to grow.
    m_size = memory != nullptr && memorySize > 0 ? memorySize : 0;
    m_capacity = m_size;
}

MemoryStream::~MemoryStream()
{
    // The owned buffer comes from realloc in reserve, so it must go back through free.
    if (m_ownMemory)
        std::free(m_memory);
}

tresult PLUGIN_API MemoryStream::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (QueryInterfaceAs<IBStream>(iid, obj, this) || QueryInterfaceAs<FUnknown>(iid, obj, this))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API MemoryStream::addRef()
{
    return m_refCount.increment();
}

uint32 PLUGIN_API MemoryStream::release()
{
    const uint32 count = m_refCount.decrement();
    if (count == 0)
        delete this;
    return count;
}

tresult PLUGIN_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (numBytesRead != nullptr)
        *numBytesRead = 0;
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
        return kInvalidArgument;
    if (numBytes == 0 || m_cursor >= m_size)
        return kResultOk;
    // With 10 bytes held and the cursor at 8, a request for 4 gives 2. The count never exceeds
    // numBytes, so it fits int32 below.
    const TSize count = std::min<TSize>(numBytes, m_size - m_cursor);
    std::memcpy(buffer, m_memory + m_cursor, static_cast<std::size_t>(count));
    m_cursor += count;
    if (numBytesRead != nullptr)
        *numBytesRead = static_cast<int32>(count);
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytesWritten != nullptr)
        *numBytesWritten = 0;
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
        return kInvalidArgument;
    if (numBytes == 0)
        return kResultOk;
    // Compared by subtraction so that the sum below cannot overflow when a seek has put the cursor
    // far out.
    if (m_cursor > kMaxSize - numBytes)
        return kResultFalse;
    const TSize end = m_cursor + numBytes;
    if (end > m_size)
    {
        if (!m_ownMemory)
            return kResultFalse;
        // Growth comes before any change to size or cursor, so a failure leaves the stream as it
        // was.
        if (!reserve(end))
            return kOutOfMemory;
        // A gap left by a seek past the end reads as zeros.
        if (m_cursor > m_size)
            std::memset(m_memory + m_size, 0, static_cast<std::size_t>(m_cursor - m_size));
        m_size = end;
    }
    std::memcpy(m_memory + m_cursor, buffer, static_cast<std::size_t>(numBytes));
    m_cursor = end;
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek(int64 pos, int32 mode, int64* result)
{
    int64 base = 0;
    switch (mode)
    {
    case kIBSeekSet:
        base = 0;
        break;
    case kIBSeekCur:
        base = m_cursor;
        break;
    case kIBSeekEnd:
        base = m_size;
        break;
    default:
        return kInvalidArgument;
    }
    // base is within [0, kMaxSize]-ish; refuse sums that overflow or go below 0.
    if ((pos > 0 && base > INT64_MAX - pos) || base + pos < 0)
        return kInvalidArgument;
    m_cursor = base + pos;
    if (result != nullptr)
        *result = m_cursor;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell(int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;
    *pos = m_cursor;
    return kResultOk;
}

bool MemoryStream::setSize(TSize size)
{
    if (!m_ownMemory || size < 0 || size > kMaxSize)
        return false;
    if (size > m_size)
    {
        if (!reserve(size))
            return false;
        // These bytes may be fresh from realloc or left over from before a shrink, so they are
        // cleared either way.
        std::memset(m_memory + m_size, 0, static_cast<std::size_t>(size - m_size));
    }
    m_size = size;
    m_cursor = std::min(m_cursor, m_size);
    return true;
}

bool MemoryStream::reserve(TSize size)
{
    if (size <= m_capacity)
        return true;
    TSize capacity = std::max<TSize>(m_capacity, 4096);
    // Doubles from 4096, so a size of 10000 gives 16384. Above half of kMaxSize it goes straight
    // to kMaxSize; a larger size would loop forever, which is why both callers check that limit
    // first.
    while (capacity < size)
        capacity = capacity > kMaxSize / 2 ? kMaxSize : capacity * 2;
    auto* memory = static_cast<char8*>(std::realloc(m_memory, static_cast<std::size_t>(capacity)));
    // A failed realloc keeps the old block alive, so m_memory is replaced only after this check.
    if (memory == nullptr)
        return false;
    m_memory = memory;
    m_capacity = capacity;
    return true;
}

} // namespace Steinberg
