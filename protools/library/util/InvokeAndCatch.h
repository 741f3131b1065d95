#pragma once

// The exception barrier in front of the host: a functor runs, and whatever it throws becomes a
// code (memory exhaustion -9006, a CDAEError its code, anything else -7401).

#include <cstdint>

// Base of the host routines' argument functors.
struct SGenFuncRetLong
{
    virtual std::int32_t Invoke() = 0;

protected:
    ~SGenFuncRetLong() = default;
};

std::int32_t InvokeAndCatch(SGenFuncRetLong& functor);
