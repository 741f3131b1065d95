/*
 * Runs the functor with specific handlers ahead of the catch-all, and passes a normal answer
 * through unchanged.
 */
#include "protools/library/util/InvokeAndCatch.h"

#include <new>

#include "protools/library/util/DAEError.h"

std::int32_t InvokeAndCatch(SGenFuncRetLong& functor)
{
    try
    {
        return functor.Invoke();
    }
    catch (const std::bad_alloc&)
    {
        return kDAEErrOutOfMemory;
    }
    catch (const CDAEError& error)
    {
        return error.GetCode();
    }
    catch (...)
    {
        return kDAEErrUnexpected;
    }
}
