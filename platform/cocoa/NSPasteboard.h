#pragma once

// Stand-in for the Cocoa pasteboard: an in-memory store of data blocks under type names, with
// the Mac's declare / add / set rules and change count. Safe to use from several threads.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/NSArray.h"
#include "platform/foundation/NSData.h"
#include "platform/foundation/NSString.h"

class NSPasteboard : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;

    // The process-wide pasteboard; it lives until the process ends.
    static NSPasteboard* generalPasteboard();
    // Autoreleased pasteboard of its own, empty, change count 0.
    static NSPasteboard* pasteboardWithUniqueName();

    // Replaces the content by the given types without data; the change count grows by one and is
    // returned. The stand-in keeps no owner.
    NSInteger declareTypes(NSArray* newTypes, NSObject* newOwner);
    // Adds the types not yet declared, keeping the content; returns the change count.
    NSInteger addTypes(NSArray* newTypes, NSObject* newOwner);
    // Stores a copy of the data under a declared type; false for an undeclared type or null data.
    bool setData(NSData* data, NSString* dataType);
    // Autoreleased; null when the type holds no data.
    NSData* dataForType(NSString* dataType);
    // Autoreleased list of the declared type names, in declaration order.
    NSArray* types();
    NSInteger changeCount();

protected:
    NSPasteboard() = default;
    ~NSPasteboard() override = default;

private:
    struct Entry
    {
        std::string type;
        bool hasData = false;
        std::vector<unsigned char> bytes;
    };

    Entry* find(const char* type);

    std::mutex m_lock;
    std::vector<Entry> m_entries;
    NSInteger m_changeCount = 0;
};
