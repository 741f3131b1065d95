#pragma once

// The description of a string object: name, comment and default text.
//
// Threads: not locked; one thread at a time.

#include "core/CharString.h"
#include "core/ObjectInfo.h"

namespace Velto::DataModel::Objects
{

class IConstStringInfo : public virtual IConstObjectInfo
{
public:
    // Never null.
    virtual const char* GetDefaultValue() const = 0;
};

class CStringInfo : public CObjectInfo, public virtual IConstStringInfo
{
public:
    CStringInfo();
    CStringInfo(const CStringInfo& other);
    explicit CStringInfo(const IConstStringInfo& other);
    CStringInfo& operator=(const CStringInfo& other);
    CStringInfo& operator=(const IConstStringInfo& other);
    ~CStringInfo() override = default;

    const char* GetDefaultValue() const override { return m_defaultValue.GetString(); }
    // Null gives an empty text; notifies always.
    void SetDefaultValue(const char* value);
    // Name, comment and default text of the other, then one notification.
    void Set(const IConstStringInfo& other);

private:
    Core::CCharString m_defaultValue;
};

} // namespace Velto::DataModel::Objects
