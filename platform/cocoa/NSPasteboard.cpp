/*
 * Keeps pasteboard contents in memory as a list of entries, one per type name. A type has to be
 * declared or added before setData can fill it, and dataForType then hands out the stored bytes as
 * a new NSData. The public methods that touch the entries or the change count hold m_lock while
 * they do so.
 */
#include "platform/cocoa/NSPasteboard.h"

#include <cstring>

Class NSPasteboard::classObject()
{
    static objc_class theClass{"NSPasteboard", NSObject::classObject()};
    return &theClass;
}

Class NSPasteboard::objectClass() const
{
    return classObject();
}

NSPasteboard* NSPasteboard::generalPasteboard()
{
    // Created on first use and kept by a static pointer, with no release here to balance the
    // `new`.
    static NSPasteboard* general = new NSPasteboard();
    return general;
}

NSPasteboard* NSPasteboard::pasteboardWithUniqueName()
{
    auto* pasteboard = new NSPasteboard();
    pasteboard->autorelease();
    return pasteboard;
}

// Call with m_lock held: it takes no lock itself, and the mutex is not recursive. The pointer
// refers into m_entries, so use it before that vector changes and before unlocking.
NSPasteboard::Entry* NSPasteboard::find(const char* type)
{
    for (Entry& entry : m_entries)
    {
        if (entry.type == type)
        {
            return &entry;
        }
    }
    return nullptr;
}

NSInteger NSPasteboard::declareTypes(NSArray* newTypes, NSObject*)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Old data goes even when newTypes is null or empty, and the change count still grows.
    m_entries.clear();
    ++m_changeCount;
    const NSUInteger count = newTypes != nullptr ? newTypes->count() : 0;
    for (NSUInteger i = 0; i < count; ++i)
    {
        NSObject* item = newTypes->objectAtIndex(i);
        if (item->isKindOfClass(NSString::classObject()))
        {
            const char* type = static_cast<NSString*>(item)->UTF8String();
            // A name listed twice gets one entry, at its first position; items that are not
            // strings are skipped.
            if (find(type) == nullptr)
            {
                m_entries.push_back(Entry{type, false, {}});
            }
        }
    }
    return m_changeCount;
}

NSInteger NSPasteboard::addTypes(NSArray* newTypes, NSObject*)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const NSUInteger count = newTypes != nullptr ? newTypes->count() : 0;
    for (NSUInteger i = 0; i < count; ++i)
    {
        NSObject* item = newTypes->objectAtIndex(i);
        if (item->isKindOfClass(NSString::classObject()))
        {
            const char* type = static_cast<NSString*>(item)->UTF8String();
            // A type that is already declared is left alone, so its data survives.
            if (find(type) == nullptr)
            {
                m_entries.push_back(Entry{type, false, {}});
            }
        }
    }
    return m_changeCount;
}

bool NSPasteboard::setData(NSData* data, NSString* dataType)
{
    if (data == nullptr || dataType == nullptr)
    {
        return false;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    Entry* entry = find(dataType->UTF8String());
    if (entry == nullptr)
    {
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(data->bytes());
    entry->bytes.assign(bytes, bytes + data->length());
    // Kept apart from the bytes so that empty data counts as data: dataForType then returns an
    // object of length zero, not null.
    entry->hasData = true;
    return true;
}

NSData* NSPasteboard::dataForType(NSString* dataType)
{
    if (dataType == nullptr)
    {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    const Entry* entry = find(dataType->UTF8String());
    // An undeclared type and one declared but not yet filled both give null.
    if (entry == nullptr || !entry->hasData)
    {
        return nullptr;
    }
    return NSData::dataWithBytes(entry->bytes.data(), entry->bytes.size());
}

NSArray* NSPasteboard::types()
{
    std::vector<NSObject*> names;
    std::lock_guard<std::mutex> guard(m_lock);
    names.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
    {
        names.push_back(NSString::stringWithUTF8String(entry.type.c_str()));
    }
    return NSArray::arrayWithObjects(names.data(), names.size());
}

NSInteger NSPasteboard::changeCount()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_changeCount;
}
