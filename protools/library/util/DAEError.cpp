/*
 * Each check returns quietly on success and otherwise throws a CDAEError; the two toolbox checks
 * fetch the manager's last error and pass it on to ThrowIfError.
 */
#include "protools/library/util/DAEError.h"

#include "platform/carbon/MacMemory.h"
#include "platform/carbon/MacResources.h"

void ThrowIfFalse(bool condition)
{
    if (!condition)
    {
        throw CDAEError(kDAEErrAssertion);
    }
}

void ThrowIfNil(const void* pointer)
{
    if (pointer == nullptr)
    {
        throw CDAEError(kDAEErrNullPointer);
    }
}

void ThrowIfError(std::int16_t status)
{
    if (status != 0)
    {
        throw CDAEError(status);
    }
}

void ThrowIfLongError(std::int32_t status)
{
    if (status != 0)
    {
        throw CDAEError(status);
    }
}

void ThrowIfResError()
{
    ThrowIfError(ResError());
}

void ThrowIfMemError()
{
    ThrowIfError(MemError());
}

void ThrowIfStatusCode(std::int16_t status)
{
    if (status == 0)
    {
        return;
    }
    // The bound is an upper one only, so negative codes move as well: -50 becomes -9250, while 100
    // stays 100.
    throw CDAEError(status <= 99 ? static_cast<std::int16_t>(status - 9200) : status);
}
