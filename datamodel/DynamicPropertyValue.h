#pragma once

// Custom property values: typed value objects (a hosted plug-in reference, a parameter mapping
// table...) held by custom property objects. Each names its class for the type registry, writes
// and reads its own fields, answers interface queries by id and clones itself.
// CEmptyDynamicPropertyValue is the value of a new custom property.

#include "core/DataStream.h"
#include "core/DynamicObject.h"
#include "core/TypeInfo.h"

namespace Velto::DataModel::Objects
{

class IDynamicPropertyValue : public virtual Runtime::IDynamicObject,
                              public virtual Serialization::ITypeSerializable
{
public:
    // A new copy that the caller owns.
    virtual IDynamicPropertyValue* Clone() const = 0;
    virtual bool IsEqual(const IDynamicPropertyValue& other) const = 0;
};

class CEmptyDynamicPropertyValue : public virtual IDynamicPropertyValue
{
public:
    CEmptyDynamicPropertyValue() = default;
    ~CEmptyDynamicPropertyValue() override = default;

    // Itself for its own class id, null for any other id.
    const void* GetInterface(const char* id) const override;
    void* GetInterface(const char* id) override;
    IDynamicPropertyValue* Clone() const override { return new CEmptyDynamicPropertyValue(); }
    // True when the other is an empty value too.
    bool IsEqual(const IDynamicPropertyValue& other) const override;
    const char* GetTypeId() const override;
    // Nothing to write or read.
    bool SerializeTo(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerializeFrom(const Serialization::IReadDataStream&) override { return true; }
};

} // namespace Velto::DataModel::Objects

VELTO_TYPE_INFO(Velto::DataModel::Objects::IDynamicPropertyValue, "IDynamicPropertyValue",
                "{DED55871-A4C3-4ccf-856E-9EBFB0637FD9}")
VELTO_TYPE_INFO(Velto::DataModel::Objects::CEmptyDynamicPropertyValue, "CEmptyDynamicPropertyValue",
                "{161949FE-1A10-44e5-80F6-0B946CA65F5B}")
