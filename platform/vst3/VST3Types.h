#pragma once

// The basic types, result codes and identifier type of the VST 3 binary interface, as 64-bit Linux
// modules are compiled against them. Everything here must keep its size: modules we did not build
// read and write these values through the interface tables.

#include <cstdint>

// Interface methods use the platform's default calling convention on x86-64 Linux.
#ifndef PLUGIN_API
#define PLUGIN_API
#endif

namespace Steinberg
{

using int8 = char;
using uint8 = unsigned char;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using TSize = int64;

using char8 = char;
using char16 = char16_t;
using tchar = char16;
using CStringA = const char8*;
using CString = const char8*;
using FIDString = const char8*;
using TBool = uint8;

// Result codes of the non-COM platforms.
using tresult = int32;
enum : tresult
{
    kNoInterface = -1,
    kResultOk = 0,
    kResultTrue = kResultOk,
    kResultFalse = 1,
    kInvalidArgument = 2,
    kNotImplemented = 3,
    kInternalError = 4,
    kNotInitialized = 5,
    kOutOfMemory = 6
};

// A 16-byte class or interface identifier: four 32-bit words, each stored most significant byte
// first (the non-COM order used on Linux and the Mac).
using TUID = int8[16];

static_assert(sizeof(char16) == 2);
static_assert(sizeof(TUID) == 16);

} // namespace Steinberg
