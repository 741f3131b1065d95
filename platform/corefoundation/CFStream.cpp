/*
 * Serves byte streams held in memory, with no file or socket behind them. A read stream is a
 * cursor over the caller's bytes: `position` moves from 0 towards `length` and never passes it,
 * which the unsigned subtractions below depend on. A write stream appends to a vector that is
 * copied out on request. Both must be opened before bytes can pass. A closed read stream can be
 * opened again and goes on where it stopped, while a closed write stream stays closed.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/corefoundation/CFPropertyListRuntime.h"
#include "platform/corefoundation/CFStream.h"

struct CFReadStreamObject : CFStandIn::CFRuntimeObject
{
    ~CFReadStreamObject() override
    {
        if (freeBytes)
        {
            std::free(const_cast<std::uint8_t*>(bytes));
        }
    }
    const std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
    std::size_t position = 0;
    bool freeBytes = false;
    bool open = false;
};

struct CFWriteStreamObject : CFStandIn::CFRuntimeObject
{
    std::vector<std::uint8_t> written;
    bool open = false;
    // Tells a finished stream from one not opened yet; `open` is false in both, but just the
    // latter may still be opened.
    bool closed = false;
};

namespace
{

const CFStringObject g_dataWrittenKey("kCFStreamPropertyDataWritten", 28);

} // namespace

extern "C"
{

    const CFStreamPropertyKey kCFStreamPropertyDataWritten = &g_dataWrittenKey;

    CFReadStreamRef CFReadStreamCreateWithBytesNoCopy(CFAllocatorRef, const std::uint8_t* bytes, CFIndex length,
                                                      CFAllocatorRef bytesDeallocator)
    {
        if (length < 0 || (bytes == nullptr && length > 0))
        {
            return nullptr;
        }
        auto* stream = new CFReadStreamObject();
        stream->bytes = bytes;
        stream->length = static_cast<std::size_t>(length);
        // Without the null test, a null deallocator would free the caller's bytes if the default
        // allocator's constant were itself null. An allocator other than the default also leaves
        // the bytes alone.
        stream->freeBytes = bytesDeallocator == kCFAllocatorDefault && bytesDeallocator != nullptr &&
                            bytesDeallocator != kCFAllocatorNull;
        return stream;
    }

    Boolean CFReadStreamOpen(CFReadStreamRef stream)
    {
        if (stream == nullptr || stream->open)
        {
            return false;
        }
        stream->open = true;
        return true;
    }

    CFIndex CFReadStreamRead(CFReadStreamRef stream, std::uint8_t* buffer, CFIndex bufferLength)
    {
        if (stream == nullptr || !stream->open || bufferLength < 0 || (buffer == nullptr && bufferLength > 0))
        {
            return -1;
        }
        // With 10 bytes, position 8 and room for 4, this gives 2; the next call gives 0, which
        // means the end.
        const std::size_t count = std::min(static_cast<std::size_t>(bufferLength), stream->length - stream->position);
        // An empty stream or a zero-length request may come with a null pointer, which memcpy must
        // not be given even for 0 bytes.
        if (count > 0)
        {
            std::memcpy(buffer, stream->bytes + stream->position, count);
        }
        stream->position += count;
        return static_cast<CFIndex>(count);
    }

    void CFReadStreamClose(CFReadStreamRef stream)
    {
        if (stream != nullptr)
        {
            stream->open = false;
        }
    }

    CFWriteStreamRef CFWriteStreamCreateWithAllocatedBuffers(CFAllocatorRef, CFAllocatorRef)
    {
        return new CFWriteStreamObject();
    }

    Boolean CFWriteStreamOpen(CFWriteStreamRef stream)
    {
        if (stream == nullptr || stream->open || stream->closed)
        {
            return false;
        }
        stream->open = true;
        return true;
    }

    CFIndex CFWriteStreamWrite(CFWriteStreamRef stream, const std::uint8_t* buffer, CFIndex bufferLength)
    {
        if (stream == nullptr || !stream->open || bufferLength < 0 || (buffer == nullptr && bufferLength > 0))
        {
            return -1;
        }
        stream->written.insert(stream->written.end(), buffer, buffer + bufferLength);
        return bufferLength;
    }

    void CFWriteStreamClose(CFWriteStreamRef stream)
    {
        if (stream != nullptr && stream->open)
        {
            stream->open = false;
            stream->closed = true;
        }
    }

    CFTypeRef CFWriteStreamCopyProperty(CFWriteStreamRef stream, CFStreamPropertyKey propertyName)
    {
        // The key is compared by its text, so an equal string made elsewhere works too. The
        // stream's state is not checked: before the first write the answer is empty data.
        if (stream == nullptr || propertyName == nullptr || !CFEqual(propertyName, kCFStreamPropertyDataWritten))
        {
            return nullptr;
        }
        return CFDataCreate(nullptr, stream->written.data(), static_cast<CFIndex>(stream->written.size()));
    }

} // extern "C"

namespace CFStandIn
{

// Reads what is left of an open stream, at most `limit` bytes (0: no limit besides `hardLimit`).
// False when the stream is not open or holds more than `hardLimit` bytes.
bool ReadStreamRemaining(CFReadStreamRef stream, std::size_t limit, std::size_t hardLimit,
                         std::vector<std::uint8_t>& out)
{
    if (stream == nullptr || !stream->open)
    {
        return false;
    }
    std::size_t available = stream->length - stream->position;
    if (limit > 0)
    {
        available = std::min(available, limit);
    }
    // Tested after `limit` has been applied: with 100 bytes left and a hard limit of 50, a limit
    // of 10 reads 10 bytes, while a limit of 0 fails and leaves both `out` and the position as
    // they were.
    if (available > hardLimit)
    {
        return false;
    }
    out.assign(stream->bytes + stream->position, stream->bytes + stream->position + available);
    stream->position += available;
    return true;
}

} // namespace CFStandIn
