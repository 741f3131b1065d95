/*
 * Keeps an array as a vector of raw pointers whose callbacks decide ownership: creation and
 * appending both go through Append, which retains each value it stores, and the destructor
 * releases each one, so the two stay balanced.
 */
#include "platform/corefoundation/CFArray.h"
#include "platform/corefoundation/CFPropertyListRuntime.h"

CFArrayObject::~CFArrayObject()
{
    if (callBacks.release != nullptr)
    {
        for (const void* value : values)
        {
            callBacks.release(nullptr, value);
        }
    }
}

void CFArrayObject::Append(const void* value)
{
    // Capacity 0 means no limit. With capacity 2 a third value is dropped before it is retained,
    // so nothing is left to release.
    if (capacity > 0 && static_cast<CFIndex>(values.size()) >= capacity)
    {
        return;
    }
    // The pointer that retain returns is the one stored, and so the one released later.
    values.push_back(callBacks.retain != nullptr ? callBacks.retain(nullptr, value) : value);
}

extern "C"
{

    const CFArrayCallBacks kCFTypeArrayCallBacks = {0, CFStandIn::RetainCFTypeValue,
                                                    CFStandIn::ReleaseCFTypeValue, nullptr, CFEqual};

    CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex count, const CFArrayCallBacks* callBacks)
    {
        // Null values with a count of 0 are accepted and give an empty array.
        if (count < 0 || (values == nullptr && count > 0))
        {
            return nullptr;
        }
        auto* array = new CFArrayObject(callBacks);
        array->values.reserve(static_cast<std::size_t>(count));
        for (CFIndex i = 0; i < count; ++i)
        {
            array->Append(values[i]);
        }
        return array;
    }

    CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex capacity, const CFArrayCallBacks* callBacks)
    {
        auto* array = new CFArrayObject(callBacks);
        // A negative capacity becomes 0, which Append takes as unbounded.
        array->capacity = capacity < 0 ? 0 : capacity;
        return array;
    }

    void CFArrayAppendValue(CFMutableArrayRef array, const void* value)
    {
        array->Append(value);
    }

    CFIndex CFArrayGetCount(CFArrayRef array)
    {
        return static_cast<CFIndex>(array->values.size());
    }

    const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index)
    {
        if (index < 0 || index >= static_cast<CFIndex>(array->values.size()))
        {
            return nullptr;
        }
        return array->values[static_cast<std::size_t>(index)];
    }

} // extern "C"
