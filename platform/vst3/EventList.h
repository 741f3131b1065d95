#pragma once

// An IEventList with a capacity fixed at construction: addEvent fails when it is full, and nothing
// is allocated after construction, so the list can be filled and emptied on the audio thread.

#include "platform/vst3/FObject.h"
#include "platform/vst3/IEvents.h"

namespace Steinberg::Vst
{

class EventList : public IEventList
{
public:
    explicit EventList(int32 maxSize = 50);
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;
    virtual ~EventList();

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override;
    // Deletes the list at 0.
    uint32 PLUGIN_API release() override;

    int32 PLUGIN_API getEventCount() override;
    // kInvalidArgument for an index outside the events.
    tresult PLUGIN_API getEvent(int32 index, Event& e) override;
    // kResultFalse when the list is full (the event is dropped).
    tresult PLUGIN_API addEvent(Event& e) override;

    int32 getMaxSize() const { return m_maxSize; }
    // Empties the list.
    void clear() { m_count = 0; }
    // Keeps the first count events (clamped to the events present).
    void setCount(int32 count);
    // The event at the index, or null.
    Event* getEventByIndex(int32 index);

private:
    Event* m_events;
    int32 m_maxSize;
    int32 m_count = 0;
    FRefCount m_refCount;
};

} // namespace Steinberg::Vst
