#pragma once

// Answer codes and a gestalt selector of the host's interface that several parts of the library
// use, and the widening of the protocol's 16-bit values.

#include "platform/carbon/MacTypes.h"

inline constexpr SInt32 kNotImplemented = -7000;
inline constexpr SInt32 kNoChunk = -7157;
inline constexpr OSType kVariableQuantumGestalt = 0x76717461; // 'vqta'

// A 16-bit value of the protocol, widened with its sign.
inline SInt32 Widened(SInt32 value)
{
    return static_cast<SInt16>(value);
}
