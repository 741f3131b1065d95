/*
 * Stores pairs in an array in the order of first insertion and finds them through an index from
 * key hash to array position. Find is the common entry for reading, setting and removing; it
 * returns the number of pairs when the key is absent. The index must match the array after each
 * change, so appending adds one entry and removal rebuilds it. Retaining and releasing go through
 * the callbacks given at creation. A stored key must not change in a way that alters its hash, or
 * Find will miss it.
 */
#include "platform/corefoundation/CFDictionary.h"
#include "platform/corefoundation/CFPropertyListRuntime.h"

#include <functional>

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

// A custom equality without a hash callback cannot be indexed, as two keys it calls equal might
// hash differently. Such dictionaries are searched from the front.
bool CFDictionaryObject::IsHashed() const
{
    return keyCallBacks.hash != nullptr || keyCallBacks.equal == nullptr || keyCallBacks.equal == CFEqual;
}

// The hash has to agree with the comparison in SameKey: the caller's own hash if given, the
// address when keys compare by address, and CFHash alongside CFEqual. Null hashes to 0 without
// reaching a callback that might read through it.
unsigned long CFDictionaryObject::HashOf(const void* key) const
{
    if (keyCallBacks.hash != nullptr)
    {
        return key != nullptr ? keyCallBacks.hash(key) : 0;
    }
    if (keyCallBacks.equal == nullptr)
    {
        return static_cast<unsigned long>(std::hash<const void*>()(key));
    }
    return key != nullptr ? CFHash(key) : 0;
}

// Identical addresses match without a callback. A null key therefore matches a stored null and
// nothing else.
bool CFDictionaryObject::SameKey(const void* stored, const void* key) const
{
    return stored == key ||
           (keyCallBacks.equal != nullptr && key != nullptr && stored != nullptr && keyCallBacks.equal(stored, key));
}

// Needed after a removal because later positions shift: taking out position 1 of 4 moves 2 and 3
// down to 1 and 2. The cost grows with the number of pairs.
void CFDictionaryObject::Reindex()
{
    m_index.clear();
    if (!IsHashed())
    {
        return;
    }
    m_index.reserve(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i)
    {
        m_index.emplace(HashOf(pairs[i].first), i);
    }
}

std::size_t CFDictionaryObject::Find(const void* key) const
{
    if (IsHashed())
    {
        const auto [first, last] = m_index.equal_range(HashOf(key));
        for (auto it = first; it != last; ++it)
        {
            // Different keys can share a hash, so each candidate is still compared.
            if (SameKey(pairs[it->second].first, key))
            {
                return it->second;
            }
        }
        return pairs.size();
    }
    for (std::size_t i = 0; i < pairs.size(); ++i)
    {
        if (SameKey(pairs[i].first, key))
        {
            return i;
        }
    }
    return pairs.size();
}

// The pair is copied out, and the array and index are brought back in step, before the callbacks
// run. A release may destroy the key or value, so neither may still be reachable through the
// dictionary by then.
void CFDictionaryObject::RemoveAt(std::size_t at)
{
    const auto pair = pairs[at];
    pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(at));
    Reindex();
    if (keyCallBacks.release != nullptr)
    {
        keyCallBacks.release(nullptr, pair.first);
    }
    if (valueCallBacks.release != nullptr)
    {
        valueCallBacks.release(nullptr, pair.second);
    }
}

// The new value is retained before the old one is released; setting the same object again could
// otherwise destroy it in between. Replacing a value keeps the stored key and its position, and
// the key passed in is not retained.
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
    // Checked only for new keys, so a full dictionary still accepts a new value for a key it
    // holds. The retain made above is undone before the pair is dropped.
    if (capacity > 0 && static_cast<CFIndex>(pairs.size()) >= capacity)
    {
        if (valueCallBacks.release != nullptr)
        {
            valueCallBacks.release(nullptr, newValue);
        }
        return;
    }
    pairs.emplace_back(keyCallBacks.retain != nullptr ? keyCallBacks.retain(nullptr, key) : key, newValue);
    if (IsHashed())
    {
        // Hashes the stored key rather than the argument, since a retain callback may return a
        // different pointer.
        m_index.emplace(HashOf(pairs.back().first), pairs.size() - 1);
    }
}

extern "C"
{

    // CFEqual and CFHash belong together: keys that compare equal must hash alike for Find to
    // reach them.
    const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {
        0, CFStandIn::RetainCFTypeValue, CFStandIn::ReleaseCFTypeValue, nullptr, CFEqual, CFHash};
    const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {
        0, CFStandIn::RetainCFTypeValue, CFStandIn::ReleaseCFTypeValue, nullptr, CFEqual};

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
            // Going through Set merges repeated keys: keys A, B, A with values 1, 2, 3 give A=3,
            // B=2 and a count of 2.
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
        if (at != dictionary->pairs.size())
        {
            dictionary->RemoveAt(at);
        }
    }

    // Null is also the answer for a key whose stored value is null; CFDictionaryContainsKey tells
    // the two apart.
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

    // Each array passed must have room for CFDictionaryGetCount entries, as no size is given to
    // check against. Entry i of both arrays belongs to the same pair.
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
