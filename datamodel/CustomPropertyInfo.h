#pragma once

// The description of a custom property: name, comment, the default value (never absent; an empty
// value at first) and an optional metadata factory from which property values may ask for objects
// by name. The description owns clones of what it is given; the caller keeps its own objects.
//
// Threads: not locked; one thread at a time.

#include "core/ObjectInfo.h"
#include "datamodel/DynamicPropertyValue.h"
#include "datamodel/NamedObjectsFactory.h"

#include <memory>

namespace Velto::DataModel::Objects
{

class IConstCustomPropertyInfo : public virtual IConstObjectInfo
{
public:
    virtual const IDynamicPropertyValue& GetDefaultValue() const = 0;
    // May be null.
    virtual Runtime::IClonableNamedObjectsFactory* GetMetadataFactory() const = 0;
};

class CCustomPropertyInfo : public CObjectInfo, public virtual IConstCustomPropertyInfo
{
public:
    // Holds a clone of the metadata factory, when one is given.
    explicit CCustomPropertyInfo(const Runtime::IClonableNamedObjectsFactory* metadataFactory = nullptr);
    // Clones the default value and the metadata factory; the name and comment start empty.
    CCustomPropertyInfo(const CCustomPropertyInfo& other);
    explicit CCustomPropertyInfo(const IConstCustomPropertyInfo& other);
    CCustomPropertyInfo& operator=(const CCustomPropertyInfo& other);
    CCustomPropertyInfo& operator=(const IConstCustomPropertyInfo& other);
    ~CCustomPropertyInfo() override = default;

    const IDynamicPropertyValue& GetDefaultValue() const override { return *m_defaultValue; }
    Runtime::IClonableNamedObjectsFactory* GetMetadataFactory() const override
    {
        return m_metadataFactory.get();
    }

    // Each holds a clone of the argument (none for a null factory) and notifies.
    void SetDefaultValue(const IDynamicPropertyValue& value);
    void SetMetadataFactory(const Runtime::IClonableNamedObjectsFactory* factory);
    // Name, comment, default value and metadata factory of the other, then one notification.
    void Set(const IConstCustomPropertyInfo& other);

private:
    std::unique_ptr<IDynamicPropertyValue> m_defaultValue;
    std::unique_ptr<Runtime::IClonableNamedObjectsFactory> m_metadataFactory;
};

} // namespace Velto::DataModel::Objects
