#pragma once

// Calls through a host library's entry table, by result kind: a 16-bit code sign-extended, a
// value, an 8-bit flag, or nothing. `entry` is null when the library is not bound (`failure`
// -2812) or the entry did not resolve (-2802). A code answers the failure; a value and a flag
// answer 0, which no caller can take for a handle or for "true".

#include <cstdint>

#include "platform/carbon/MacTypes.h"

namespace HostEntryCall
{

template <typename... A> SInt32 Code(void* entry, SInt16 failure, A... args)
{
    return entry == nullptr ? failure
                            : static_cast<SInt32>(reinterpret_cast<SInt16 (*)(A...)>(entry)(args...));
}

template <typename T, typename... A> T Value(void* entry, A... args)
{
    return entry == nullptr ? T{} : reinterpret_cast<T (*)(A...)>(entry)(args...);
}

template <typename... A> UInt8 Flag(void* entry, A... args)
{
    return entry == nullptr ? UInt8{0} : reinterpret_cast<UInt8 (*)(A...)>(entry)(args...);
}

template <typename... A> void Void(void* entry, A... args)
{
    if (entry != nullptr)
    {
        reinterpret_cast<void (*)(A...)>(entry)(args...);
    }
}

} // namespace HostEntryCall
