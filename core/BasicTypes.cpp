#include "core/BasicTypes.h"

namespace
{

// Lists the records of the basic types before the factories below are registered, so that a
// program can name every basic type it may meet in stored data.
bool ListBasicTypeInfos()
{
    using Velto::Runtime::TTypeInfo;
    const Velto::Runtime::IRTTypeInfo* const records[] = {
        &TTypeInfo<float>::GetInstance(),
        &TTypeInfo<double>::GetInstance(),
        &TTypeInfo<int>::GetInstance(),
        &TTypeInfo<unsigned int>::GetInstance(),
        &TTypeInfo<char>::GetInstance(),
        &TTypeInfo<unsigned char>::GetInstance(),
        &TTypeInfo<long>::GetInstance(),
        &TTypeInfo<unsigned long>::GetInstance(),
        &TTypeInfo<bool>::GetInstance(),
        &TTypeInfo<float*>::GetInstance(),
        &TTypeInfo<double*>::GetInstance(),
        &TTypeInfo<int*>::GetInstance(),
        &TTypeInfo<unsigned int*>::GetInstance(),
        &TTypeInfo<unsigned char*>::GetInstance(),
        &TTypeInfo<char*>::GetInstance(),
        &TTypeInfo<long*>::GetInstance(),
        &TTypeInfo<unsigned long*>::GetInstance(),
        &TTypeInfo<bool*>::GetInstance(),
    };
    for (const Velto::Runtime::IRTTypeInfo* record : records)
        Velto::Runtime::RegisterTypeInfo(*record);
    return true;
}

[[maybe_unused]] const bool basicTypeInfosListed = ListBasicTypeInfos();

} // namespace

VELTO_REGISTER_FACTORY(float, float)
VELTO_REGISTER_FACTORY(double, double)
VELTO_REGISTER_FACTORY(char, char)
