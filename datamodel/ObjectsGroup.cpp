/*
 * Keeps the group's subscriptions in step with its dictionary: the dictionary's added and removed
 * events lead to OnMemberAdded and OnMemberRemoved, which hook m_valueRelay to a member's value
 * event or unhook it. That relay then fires the group's own event.
 */
#include "datamodel/ObjectsGroup.h"

#include "core/DynamicObject.h"

namespace Velto::DataModel
{

namespace
{

Core::IValueChangedEventProvider* GetValueEvents(Runtime::IDynamicObject* object)
{
    // Null when the object offers no value-changed event; such a member is held without a
    // subscription.
    return Runtime::QueryInterface<Core::IValueChangedEventProvider>(object);
}

} // namespace

CObjectsGroup::CObjectsGroup() : m_objects(nullptr)
{
    m_objects.GetObjectAddedEventProvider().AddListener(&m_memberAddedRelay);
    m_objects.GetObjectRemovedEventProvider().AddListener(&m_memberRemovedRelay);
}

CObjectsGroup::~CObjectsGroup()
{
    // Must precede the detaching below: the removed relay is what takes m_valueRelay off the
    // members, which would otherwise keep a pointer into a destroyed group.
    Disconnect();
    m_objects.GetObjectAddedEventProvider().DetachListener(&m_memberAddedRelay);
    m_objects.GetObjectRemovedEventProvider().DetachListener(&m_memberRemovedRelay);
}

void CObjectsGroup::Disconnect()
{
    m_objects.Clear();
}

bool CObjectsGroup::AddObject(const char* name, Runtime::IDynamicObject* object)
{
    return m_objects.AddObject(name, object, false);
}

void CObjectsGroup::OnMemberAdded(Entry& entry)
{
    if (Core::IValueChangedEventProvider* events = GetValueEvents(entry.object))
        events->GetValueChangedEvent().AddListener(&m_valueRelay);
}

void CObjectsGroup::OnMemberRemoved(Entry& entry)
{
    // One registration per membership: an object that is a member under two names keeps
    // notifying through the other one.
    if (Core::IValueChangedEventProvider* events = GetValueEvents(entry.object))
    {
        Core::ICommand* relay = &m_valueRelay;
        events->GetValueChangedEvent().RemoveListener(relay, false);
    }
}

} // namespace Velto::DataModel
