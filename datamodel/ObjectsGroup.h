#pragma once

// An object group gathers model objects (parameters, strings, curves, surfaces, custom properties,
// other groups) under names of its own, notifies its value-changed event once per value change of
// any member (a member group's notification reaches the outer group the same way), and is stored
// and restored as one entry holding one entry per member (datamodel/ObjectsGroupContentSerializer.h).
//
// Members are borrowed: the group never deletes them, and a member must be removed (or the group
// disconnected) before it is destroyed. A name already taken is refused; the first member stays.
//
// Threads: the thread of the model that owns the group; no locks.

#include "core/Command.h"
#include "core/DynamicObjectsDictionary.h"
#include "core/EventProvider.h"
#include "core/ObjectInfo.h"
#include "core/TypeInfo.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ControlInterfaces.h"

namespace Velto::DataModel
{

class IConstObjectsGroup : public virtual Core::IDisconnect, public virtual Core::IValueChangedEventProvider
{
public:
    // Both forms answer the group's own description.
    virtual const IConstObjectInfo& GetInfo() const = 0;
    virtual const IConstObjectInfo& GetInfo() = 0;
    virtual const Runtime::IConstDynamicObjectsDictionary& GetMembers() const = 0;
};

class IObjectsGroup : public virtual IConstObjectsGroup
{
public:
    // Adds a borrowed member under the name; false for a null or taken name or a null object.
    virtual bool AddObject(const char* name, Runtime::IDynamicObject* object) = 0;
    using IConstObjectsGroup::GetMembers;
    virtual Runtime::IDynamicObjectsDictionary& GetMembers() = 0;
};

class CObjectsGroup : public virtual IObjectsGroup
{
public:
    CObjectsGroup();
    CObjectsGroup(const CObjectsGroup&) = delete;
    CObjectsGroup& operator=(const CObjectsGroup&) = delete;
    ~CObjectsGroup() override;

    // Removes every member (the objects themselves are untouched).
    void Disconnect() override;
    const IConstObjectInfo& GetInfo() const override { return m_info; }
    const IConstObjectInfo& GetInfo() override { return m_info; }
    const Runtime::IConstDynamicObjectsDictionary& GetMembers() const override { return m_objects; }
    bool AddObject(const char* name, Runtime::IDynamicObject* object) override;
    Runtime::IDynamicObjectsDictionary& GetMembers() override { return m_objects; }
    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }

    // The description, for whoever builds the group (name, comment).
    CObjectInfo& GetObjectInfo() { return m_info; }

private:
    using Entry = AppEngine::IConstSkinDynamicObjectsDictionary::Entry;

    void OnMemberAdded(Entry& entry);
    void OnMemberRemoved(Entry& entry);
    void OnMemberValueChanged() { m_valueChanged.Notify(); }

    CObjectInfo m_info;
    AppEngine::CDynamicObjectsDictionary m_objects; // members borrowed, no message log
    mutable Core::CEventProvider m_valueChanged;
    Core::TArgCommand<CObjectsGroup, Entry&> m_memberAddedRelay{this, &CObjectsGroup::OnMemberAdded};
    Core::TArgCommand<CObjectsGroup, Entry&> m_memberRemovedRelay{this, &CObjectsGroup::OnMemberRemoved};
    Core::TCommand<CObjectsGroup> m_valueRelay{this, &CObjectsGroup::OnMemberValueChanged};
};

} // namespace Velto::DataModel

VELTO_TYPE_INFO(Velto::DataModel::IConstObjectsGroup, "IConstObjectsGroup",
                "{0779F8E6-34E0-4DA5-9307-ECC37BE0FA8A}")
VELTO_TYPE_INFO(Velto::DataModel::IObjectsGroup, "IObjectsGroup", "{12663D68-42B5-49C5-B0FD-980E2E9CC844}")
