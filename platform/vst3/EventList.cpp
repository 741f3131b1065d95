/*
 * Keeps events in one array allocated by the constructor, where m_count marks how many leading
 * slots are in use, so adding, trimming and clearing only move that mark.
 */
#include "platform/vst3/EventList.h"

#include <algorithm>
#include <new>

namespace Steinberg::Vst
{

EventList::EventList(int32 maxSize)
{
    // A negative size would turn into a huge std::size_t in the allocation below.
    m_maxSize = std::max<int32>(maxSize, 0);
    m_events = new (std::nothrow) Event[static_cast<std::size_t>(m_maxSize)]{};
    // After a failed allocation the capacity is 0, so addEvent refuses each event and never
    // touches the null array.
    if (m_events == nullptr)
        m_maxSize = 0;
}

EventList::~EventList()
{
    delete[] m_events;
}

tresult PLUGIN_API EventList::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (QueryInterfaceAs<IEventList>(iid, obj, this) || QueryInterfaceAs<FUnknown>(iid, obj, this))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API EventList::addRef()
{
    return m_refCount.increment();
}

uint32 PLUGIN_API EventList::release()
{
    const uint32 count = m_refCount.decrement();
    if (count == 0)
        delete this;
    return count;
}

int32 PLUGIN_API EventList::getEventCount()
{
    return m_count;
}

tresult PLUGIN_API EventList::getEvent(int32 index, Event& e)
{
    if (index < 0 || index >= m_count)
        return kInvalidArgument;
    e = m_events[index];
    return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Event& e)
{
    if (m_count >= m_maxSize)
        return kResultFalse;
    m_events[m_count++] = e;
    return kResultOk;
}

void EventList::setCount(int32 count)
{
    // Can only shrink the list: with 3 events, 5 keeps 3 and -1 leaves none.
    m_count = std::clamp<int32>(count, 0, m_count);
}

Event* EventList::getEventByIndex(int32 index)
{
    return index >= 0 && index < m_count ? &m_events[index] : nullptr;
}

} // namespace Steinberg::Vst
