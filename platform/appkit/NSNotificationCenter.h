#pragma once

// Notifications of the AppKit stand-in: observers (not retained) are sent their selector, with the
// notification as the one argument, for each notification of the name (and object) they observe.
// Main thread only, like the views and windows that post them.

#include <memory>
#include <string>
#include <vector>

#include "platform/objc/Runtime.h"

extern const char* const NSWindowDidResizeNotification;
extern const char* const NSWindowDidMoveNotification;
extern const char* const NSWindowWillCloseNotification;
extern const char* const NSWindowDidUpdateNotification;
extern const char* const NSViewFrameDidChangeNotification;

class NSNotification : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;

    NSNotification(const char* name, id object) : m_name(name), m_object(object) {}
    const char* name() const { return m_name.c_str(); }
    id object() const { return m_object; }

private:
    std::string m_name;
    id m_object; // not retained
};

class NSNotificationCenter
{
public:
    static NSNotificationCenter& defaultCenter();

    // Observes the name (null: every name) posted by the object (null: any object).
    void addObserver(id observer, SEL selector, const char* name, id object);
    // Removes the observer's entries of the name (null: all) and object (null: any).
    void removeObserver(id observer, const char* name = nullptr, id object = nullptr);
    void postNotificationName(const char* name, id object);
    // The number of entries of the observer (test hook).
    std::size_t observationCount(id observer) const;

private:
    struct Entry
    {
        id observer;
        SEL selector;
        std::string name; // empty: every name
        id object;
        bool removed = false;
    };
    std::vector<std::shared_ptr<Entry>> m_entries;
};
