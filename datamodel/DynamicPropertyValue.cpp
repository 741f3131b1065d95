/*
 * Implements the empty property value, whose type id answers both interface queries and equality,
 * and registers the class with the objects factory.
 */
#include "datamodel/DynamicPropertyValue.h"

#include "core/ObjectsFactory.h"

#include <cstring>

namespace Velto::DataModel::Objects
{

namespace
{

bool IsOwnId(const char* id)
{
    // Compares characters, not pointers, so an equal id stored elsewhere matches too; strcmp must
    // not get null, hence the test before it.
    return id != nullptr && std::strcmp(id, Runtime::TTypeInfo<CEmptyDynamicPropertyValue>::TypeId) == 0;
}

} // namespace

const void* CEmptyDynamicPropertyValue::GetInterface(const char* id) const
{
    return IsOwnId(id) ? this : nullptr;
}

void* CEmptyDynamicPropertyValue::GetInterface(const char* id)
{
    return IsOwnId(id) ? this : nullptr;
}

bool CEmptyDynamicPropertyValue::IsEqual(const IDynamicPropertyValue& other) const
{
    // Asks by id instead of casting, so whatever answers to the empty value's id counts as equal.
    return other.GetInterface(Runtime::TTypeInfo<CEmptyDynamicPropertyValue>::TypeId) != nullptr;
}

const char* CEmptyDynamicPropertyValue::GetTypeId() const
{
    return Runtime::TTypeInfo<CEmptyDynamicPropertyValue>::TypeId;
}

} // namespace Velto::DataModel::Objects

VELTO_REGISTER_FACTORY(Velto::DataModel::Objects::CEmptyDynamicPropertyValue,
                       Velto::DataModel::Objects::IDynamicPropertyValue)
