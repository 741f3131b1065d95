#pragma once

// The shell's own failures are thrown as plain 16-bit or 32-bit integers, not as CDAEError: the
// process that builds a shell catches them and turns them into its result.

#include <cstdint>

enum : std::int16_t
{
    kShellContainerFailure = -1, // an allocation inside a set, map or description failed
    kShellNoStructure = -9060,   // a default member without a type, or an empty data block
    kShellOutOfMemory = -9006,
};

// Answers of the shell objects' slots.
enum : std::int16_t
{
    kShellUnsupported = -7026,
    kShellInputCountFixed = -7152,
    kShellOutputCountFixed = -7153,
    kShellForeignChunk = -7157,
    kShellNotImplemented = -9007,
    kShellNoPort = -9013,
};

[[noreturn]] inline void ThrowShellStatus(std::int16_t status)
{
    throw status;
}
