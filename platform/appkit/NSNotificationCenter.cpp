/*
 * Keeps observations in one list, in the order they were added, and delivers a post synchronously
 * by walking a copy of that list. Entries are shared between the list and the copies, so a removal
 * made during a post still reaches it, through the entry's removed flag.
 */
#include "platform/appkit/NSNotificationCenter.h"

const char* const NSWindowDidResizeNotification = "NSWindowDidResizeNotification";
const char* const NSWindowDidMoveNotification = "NSWindowDidMoveNotification";
const char* const NSWindowWillCloseNotification = "NSWindowWillCloseNotification";
const char* const NSWindowDidUpdateNotification = "NSWindowDidUpdateNotification";
const char* const NSViewFrameDidChangeNotification = "NSViewFrameDidChangeNotification";

namespace
{
objc_class g_notificationClass{"NSNotification", NSObject::classObject()};
}

Class NSNotification::classObject()
{
    return &g_notificationClass;
}

Class NSNotification::objectClass() const
{
    return classObject();
}

NSNotificationCenter& NSNotificationCenter::defaultCenter()
{
    static NSNotificationCenter* center = new NSNotificationCenter();
    return *center;
}

void NSNotificationCenter::addObserver(id observer, SEL selector, const char* name, id object)
{
    if (observer == nullptr || selector == nullptr)
    {
        return;
    }
    // Adding the same observation twice makes two entries, so one post then tells the observer
    // twice.
    auto entry = std::make_shared<Entry>();
    entry->observer = observer;
    entry->selector = selector;
    entry->name = name != nullptr ? name : "";
    entry->object = object;
    m_entries.push_back(std::move(entry));
}

void NSNotificationCenter::removeObserver(id observer, const char* name, id object)
{
    for (auto it = m_entries.begin(); it != m_entries.end();)
    {
        Entry& entry = **it;
        if (entry.observer == observer && (name == nullptr || entry.name == name) &&
            (object == nullptr || entry.object == object))
        {
            // Set before the erase, which may free the entry. A post under way still holds the
            // entry in its snapshot and would otherwise message an observer that has just been
            // removed.
            entry.removed = true;
            it = m_entries.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

void NSNotificationCenter::postNotificationName(const char* name, id object)
{
    if (name == nullptr)
    {
        return;
    }
    // A snapshot: observers may come and go while they are told.
    const std::vector<std::shared_ptr<Entry>> entries = m_entries;
    // One notification object serves the whole round. The reference from new is dropped after the
    // last observer, so an observer that keeps the object longer must retain it.
    auto* notification = new NSNotification(name, object);
    for (const auto& entry : entries)
    {
        if (entry->removed || (!entry->name.empty() && entry->name != name) ||
            (entry->object != nullptr && entry->object != object))
        {
            continue;
        }
        objc_msgSendTyped<void, id>(entry->observer, entry->selector, notification);
    }
    notification->release();
}

std::size_t NSNotificationCenter::observationCount(id observer) const
{
    std::size_t count = 0;
    for (const auto& entry : m_entries)
    {
        count += entry->observer == observer ? 1 : 0;
    }
    return count;
}
