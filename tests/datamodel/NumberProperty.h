/*
 * Gives the tests a minimal dynamic property value that can be cloned, compared, stored and read
 * back. Other code reaches the concrete type through GetInterface and its id, which equality
 * relies on too.
 */
#pragma once

// A custom property value holding one number, registered with the type registry by
// ModelObjectValueTest.cpp so that stored values can be re-created.

#include "datamodel/DynamicPropertyValue.h"

#include <cstring>

namespace Velto::Tests
{

class CNumberProperty final : public virtual DataModel::Objects::IDynamicPropertyValue
{
public:
    static constexpr const char* kTypeId = "{8E1B2C3D-4F5A-4B6C-9D7E-0F1A2B3C4D5E}";

    explicit CNumberProperty(double value = 0.0) : value(value) {}

    const void* GetInterface(const char* id) const override
    {
        // A null or foreign id yields null. The id is compared as text, so it need not be the same
        // pointer.
        return id != nullptr && std::strcmp(id, kTypeId) == 0 ? this : nullptr;
    }
    void* GetInterface(const char* id) override
    {
        return id != nullptr && std::strcmp(id, kTypeId) == 0 ? this : nullptr;
    }
    DataModel::Objects::IDynamicPropertyValue* Clone() const override { return new CNumberProperty(value); }
    bool IsEqual(const DataModel::Objects::IDynamicPropertyValue& other) const override
    {
        // The interface is a virtual base, from which static_cast cannot go down, so the way to
        // the concrete type leads through GetInterface. A value of another type gives null and
        // compares unequal.
        const auto* number = static_cast<const CNumberProperty*>(other.GetInterface(kTypeId));
        return number != nullptr && number->value == value;
    }
    const char* GetTypeId() const override { return kTypeId; }
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override
    {
        return stream.WriteDouble("number", value);
    }
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override
    {
        return stream.ReadDouble("number", value);
    }

    double value;
};

} // namespace Velto::Tests

// This id has the same text as kTypeId, and the two must be changed together.
VELTO_TYPE_INFO(Velto::Tests::CNumberProperty, "Tests::CNumberProperty",
                "{8E1B2C3D-4F5A-4B6C-9D7E-0F1A2B3C4D5E}")
