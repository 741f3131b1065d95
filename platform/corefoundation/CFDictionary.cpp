#include "platform/corefoundation/CFDictionary.h"
#include "platform/corefoundation/CFPropertyListRuntime.h"

namespace
{

const void* RetainValue(CFAllocatorRef, const void* value)
{
    return CFRetain(value);
}

void ReleaseValue(CFAllocatorRef, const void* value)
{
    CFRelease(value);
}

} // namespace

CFDictionaryObject::~CFDictionaryObject()
{
    for (const auto& [key, value] : pairs)
    {
        if (keyCallBacks.release != nullptr)
        {
            keyCallBacks.release(nullptr, key);
        }
        if (valueCallBacks.release != nullptr)
        {
            valueCallBacks.release(nullptr, value);
        }
    }
}

std::size_t CFDictionaryObject::Find(const void* key) const
{
    for (std::size_t i = 0; i < pairs.size(); ++i)
    {
        if (pairs[i].first == key || (keyCallBacks.equal != nullptr && key != nullptr && pairs[i].first != nullptr &&
                                      keyCallBacks.equal(pairs[i].first, key)))
        {
            return i;
        }
    }
    return pairs.size();
}

void CFDictionaryObject::Set(const void* key, const void* value)
{
    const std::size_t at = Find(key);
    const void* newValue = valueCallBacks.retain != nullptr ? valueCallBacks.retain(nullptr, value) : value;
    if (at < pairs.size())
    {
        if (valueCallBacks.release != nullptr)
        {
            valueCallBacks.release(nullptr, pairs[at].second);
        }
        pairs[at].second = newValue;
        return;
    }
    if (capacity > 0 && static_cast<CFIndex>(pairs.size()) >= capacity)
    {
        if (valueCallBacks.release != nullptr)
        {
            valueCallBacks.release(nullptr, newValue);
        }
        return;
    }
    pairs.emplace_back(keyCallBacks.retain != nullptr ? keyCallBacks.retain(nullptr, key) : key, newValue);
}

extern "C"
{

    const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0, RetainValue, ReleaseValue, nullptr, CFEqual,
                                                                     nullptr};
    const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, RetainValue, ReleaseValue, nullptr,
                                                                        CFEqual};

    CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex count,
                                       const CFDictionaryKeyCallBacks* keyCallBacks,
                                       const CFDictionaryValueCallBacks* valueCallBacks)
    {
        if (count < 0 || ((keys == nullptr || values == nullptr) && count > 0))
        {
            return nullptr;
        }
        auto* dictionary = new CFDictionaryObject(keyCallBacks, valueCallBacks);
        for (CFIndex i = 0; i < count; ++i)
        {
            dictionary->Set(keys[i], values[i]);
        }
        return dictionary;
    }

    CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity,
                                                     const CFDictionaryKeyCallBacks* keyCallBacks,
                                                     const CFDictionaryValueCallBacks* valueCallBacks)
    {
        auto* dictionary = new CFDictionaryObject(keyCallBacks, valueCallBacks);
        dictionary->capacity = capacity < 0 ? 0 : capacity;
        return dictionary;
    }

    void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void* key, const void* value)
    {
        dictionary->Set(key, value);
    }

    void CFDictionaryRemoveValue(CFMutableDictionaryRef dictionary, const void* key)
    {
        const std::size_t at = dictionary->Find(key);
        if (at == dictionary->pairs.size())
        {
            return;
        }
        const auto pair = dictionary->pairs[at];
        dictionary->pairs.erase(dictionary->pairs.begin() + static_cast<std::ptrdiff_t>(at));
        if (dictionary->keyCallBacks.release != nullptr)
        {
            dictionary->keyCallBacks.release(nullptr, pair.first);
        }
        if (dictionary->valueCallBacks.release != nullptr)
        {
            dictionary->valueCallBacks.release(nullptr, pair.second);
        }
    }

    const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key)
    {
        const std::size_t at = dictionary->Find(key);
        return at == dictionary->pairs.size() ? nullptr : dictionary->pairs[at].second;
    }

    Boolean CFDictionaryContainsKey(CFDictionaryRef dictionary, const void* key)
    {
        return dictionary->Find(key) != dictionary->pairs.size();
    }

    CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary)
    {
        return static_cast<CFIndex>(dictionary->pairs.size());
    }

    void CFDictionaryGetKeysAndValues(CFDictionaryRef dictionary, const void** keys, const void** values)
    {
        for (std::size_t i = 0; i < dictionary->pairs.size(); ++i)
        {
            if (keys != nullptr)
            {
                keys[i] = dictionary->pairs[i].first;
            }
            if (values != nullptr)
            {
                values[i] = dictionary->pairs[i].second;
            }
        }
    }

} // extern "C"
