/*
 * Implements byte blocks over a growable array held in the object. Mutable and immutable blocks
 * are the same type, and the create functions ignore their allocator argument.
 */
#include "platform/corefoundation/CFData.h"
#include "platform/corefoundation/CFPropertyListRuntime.h"

namespace
{

const CFAllocatorObject g_nullAllocator{};

} // namespace

extern "C"
{

    const CFAllocatorRef kCFAllocatorNull = &g_nullAllocator;

    CFDataRef CFDataCreate(CFAllocatorRef, const std::uint8_t* bytes, CFIndex length)
    {
        if (length < 0 || (bytes == nullptr && length > 0))
        {
            return nullptr;
        }
        // An empty block is made without touching bytes, which may be null when the length is
        // zero.
        return length == 0 ? new CFDataObject() : new CFDataObject(bytes, static_cast<std::size_t>(length));
    }

    CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex capacity)
    {
        auto* data = new CFDataObject();
        // Zero stands for unbounded, and a negative capacity is treated the same way.
        data->capacity = capacity < 0 ? 0 : capacity;
        return data;
    }

    CFIndex CFDataGetLength(CFDataRef data)
    {
        return static_cast<CFIndex>(data->data.size());
    }

    const std::uint8_t* CFDataGetBytePtr(CFDataRef data)
    {
        return data->data.empty() ? nullptr : data->data.data();
    }

    std::uint8_t* CFDataGetMutableBytePtr(CFMutableDataRef data)
    {
        return data->data.empty() ? nullptr : data->data.data();
    }

    void CFDataAppendBytes(CFMutableDataRef data, const std::uint8_t* bytes, CFIndex length)
    {
        if (length <= 0 || bytes == nullptr)
        {
            return;
        }
        // An append is all or nothing: with a capacity of 10 and 8 bytes held, adding 3 leaves the
        // block at 8.
        if (data->capacity > 0 && static_cast<CFIndex>(data->data.size()) + length > data->capacity)
        {
            return;
        }
        data->data.insert(data->data.end(), bytes, bytes + length);
    }

} // extern "C"
