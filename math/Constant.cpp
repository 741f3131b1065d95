/*
 * Registers three math objects that each wrap one number, and gives them their stored form. They
 * write the number under one shared key and read it back through the same helper, so all three
 * agree on what a missing field means.
 */
#include "math/Constant.h"

#include "core/ObjectsFactory.h"

VELTO_REGISTER_FACTORY(Velto::Math::CConstant, Velto::Math::IConstant)
VELTO_REGISTER_FACTORY(Velto::Math::CConstantFunction, Velto::Math::IFunction)
VELTO_REGISTER_FACTORY(Velto::Math::CConstantBinaryFunction, Velto::Math::IBinaryFunction)

namespace Velto::Math
{

namespace
{

// Used for writing and reading alike, so a changed key makes earlier state look as if it lacked
// its number.
constexpr const char* kValueKey = "value";

// Returns whether the read counts as a success, which for a missing field depends on the stream.
// With value at 5 and no field, a full read leaves 0 and returns false, while an incremental read
// leaves 5 and returns true.
bool ReadValue(const Serialization::IReadDataStream& stream, double& value)
{
    if (stream.ReadDouble(kValueKey, value))
        return true;
    if (!stream.IsIncremental())
        value = 0.0;
    return stream.IsIncremental();
}

} // namespace

bool CConstant::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    return stream.WriteDouble(kValueKey, m_value);
}

bool CConstant::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    return ReadValue(stream, m_value);
}

const char* CConstant::GetTypeId() const
{
    return Runtime::TTypeInfo<CConstant>::TypeId;
}

bool CConstantFunction::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    return stream.WriteDouble(kValueKey, m_value);
}

bool CConstantFunction::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    return ReadValue(stream, m_value);
}

const char* CConstantFunction::GetTypeId() const
{
    return Runtime::TTypeInfo<CConstantFunction>::TypeId;
}

bool CConstantBinaryFunction::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    return stream.WriteDouble(kValueKey, m_value);
}

bool CConstantBinaryFunction::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    return ReadValue(stream, m_value);
}

const char* CConstantBinaryFunction::GetTypeId() const
{
    return Runtime::TTypeInfo<CConstantBinaryFunction>::TypeId;
}

} // namespace Velto::Math
