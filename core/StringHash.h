#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Velto::CoreUtilities
{

// 32-bit FNV-1a over the bytes of a NUL-terminated text (offset basis 0x811c9dc5, prime 16777619).
// Every string-keyed hash map of the framework uses it, so bucket placement is the same everywhere.
std::uint32_t Fnv1a32(const char* text) noexcept;

// Hasher and equality for maps keyed by C texts. A null text hashes and compares as "".
struct CCharHash
{
    std::size_t operator()(const char* text) const noexcept { return Fnv1a32(text); }
};

struct CCharEquals
{
    bool operator()(const char* a, const char* b) const noexcept
    {
        return std::strcmp(a ? a : "", b ? b : "") == 0;
    }
};

} // namespace Velto::CoreUtilities
