#pragma once

// Inside of the stand-in: the objects of property lists and streams. Not for use outside
// platform/corefoundation.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/corefoundation/CFArray.h"
#include "platform/corefoundation/CFDictionary.h"
#include "platform/corefoundation/CFRuntime.h"
#include "platform/corefoundation/CFStream.h"

struct CFNumberObject : CFStandIn::CFRuntimeObject
{
    explicit CFNumberObject(std::int64_t value) : isFloat(false), integer(value) {}
    explicit CFNumberObject(double value) : isFloat(true), real(value) {}
    bool isFloat;
    std::int64_t integer = 0;
    double real = 0;
};

// The two booleans are constants: releasing them never frees them.
struct CFBooleanObject : CFStandIn::CFRuntimeObject
{
    explicit CFBooleanObject(bool v) : value(v) {}
    void Release() noexcept override {}
    const bool value;
};

struct CFDataObject : CFStandIn::CFRuntimeObject
{
    CFDataObject() = default;
    CFDataObject(const std::uint8_t* bytes, std::size_t length) : data(bytes, bytes + length) {}
    std::vector<std::uint8_t> data;
    CFIndex capacity = 0; // 0: unbounded
};

struct CFArrayObject : CFStandIn::CFRuntimeObject
{
    explicit CFArrayObject(const CFArrayCallBacks* cb) : callBacks(cb != nullptr ? *cb : CFArrayCallBacks{}) {}
    ~CFArrayObject() override;
    void Append(const void* value);
    CFArrayCallBacks callBacks;
    std::vector<const void*> values;
    CFIndex capacity = 0;
};

struct CFDictionaryObject : CFStandIn::CFRuntimeObject
{
    CFDictionaryObject(const CFDictionaryKeyCallBacks* keys, const CFDictionaryValueCallBacks* values)
        : keyCallBacks(keys != nullptr ? *keys : CFDictionaryKeyCallBacks{}),
          valueCallBacks(values != nullptr ? *values : CFDictionaryValueCallBacks{})
    {
    }
    ~CFDictionaryObject() override;
    std::size_t Find(const void* key) const; // pairs.size() when absent
    void Set(const void* key, const void* value);
    void RemoveAt(std::size_t at);
    CFDictionaryKeyCallBacks keyCallBacks;
    CFDictionaryValueCallBacks valueCallBacks;
    // In the order keys were first set; change only through Set and RemoveAt, which keep `index`.
    std::vector<std::pair<const void*, const void*>> pairs;
    CFIndex capacity = 0;

private:
    // Keys are found through their hash whenever the callbacks allow one (a hash callback, CFEqual
    // or plain pointers), so that reading a dictionary of n keys costs time linear in n; other
    // callbacks are searched in order.
    bool IsHashed() const;
    unsigned long HashOf(const void* key) const;
    bool SameKey(const void* stored, const void* key) const;
    void Reindex();
    std::unordered_multimap<unsigned long, std::size_t> m_index; // key hash to position in pairs
};

namespace CFStandIn
{

// The runtime object behind a reference.
inline CFRuntimeObject* ObjectOfRef(CFTypeRef object)
{
    return const_cast<CFRuntimeObject*>(static_cast<const CFRuntimeObject*>(object));
}

template <typename T>
const T* As(CFTypeRef object)
{
    return object == nullptr ? nullptr : dynamic_cast<const T*>(static_cast<const CFRuntimeObject*>(object));
}

// A string object for UTF-8 bytes (embedded NULs allowed); null when the bytes are not UTF-8.
CFStringRef MakeString(const char* bytes, std::size_t length);

// Reads what is left of an open stream, at most `limit` bytes (0: to the end). False when the
// stream is not open or what would be read is above `hardLimit` bytes.
bool ReadStreamRemaining(CFReadStreamRef stream, std::size_t limit, std::size_t hardLimit,
                         std::vector<std::uint8_t>& out);

} // namespace CFStandIn
