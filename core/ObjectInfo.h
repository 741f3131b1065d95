#pragma once

// The common part of every described object: a name, a comment (the free description that skins
// show as "comment") and an event provider that fires after either changes. Consumers see the
// read-only `IConstObjectInfo`; `IObjectInfo` adds the setters. Descriptions of buses, inputs,
// outputs, I/O configurations, strings, custom properties and actions derive from `CObjectInfo`.
//
// The setters notify on every call, also when the text did not change; listeners read the new
// values from the object. No lock is taken: a change is notified on the thread that made it.

#include "core/CharString.h"
#include "core/EventProvider.h"

namespace Velto::DataModel
{

class IConstObjectInfo
{
public:
    // Never null: "" when empty.
    virtual const char* GetName() const = 0;
    virtual const char* GetComment() const = 0;
    // Listeners attach through a read-only view too.
    virtual Core::IEventProvider& GetEventProvider() const = 0;
    virtual ~IConstObjectInfo() = default;
};

class IObjectInfo : public virtual IConstObjectInfo
{
public:
    ~IObjectInfo() override = default;
    // Null counts as "".
    virtual void SetName(const char* name) = 0;
    virtual void SetComment(const char* comment) = 0;
};

class CObjectInfo : public virtual IObjectInfo
{
public:
    CObjectInfo(const char* name = nullptr, const char* comment = nullptr);
    // Copies the texts; the copy has its own provider, without listeners.
    CObjectInfo(const CObjectInfo& other);
    ~CObjectInfo() override = default;

    const char* GetName() const override { return m_name.GetString(); }
    const char* GetComment() const override { return m_comment.GetString(); }
    Core::IEventProvider& GetEventProvider() const override { return m_changed; }

    void SetName(const char* name) override;
    void SetComment(const char* comment) override;

    // Takes both texts, then notifies once.
    virtual void CopyFrom(const IConstObjectInfo& other);
    // CopyFrom; the listeners stay those of this object.
    virtual CObjectInfo& operator=(const CObjectInfo& other);
    // Names equal and comments equal, byte for byte.
    virtual bool IsEqual(const IConstObjectInfo& other) const;

protected:
    // Copies both texts without notifying, for building derived descriptions from others.
    void CopyTextsFrom(const IConstObjectInfo& other);
    void NotifyChanged() const { m_changed.Notify(); }

private:
    mutable Core::CEventProvider m_changed;
    Core::CCharString m_name;
    Core::CCharString m_comment;
};

} // namespace Velto::DataModel
