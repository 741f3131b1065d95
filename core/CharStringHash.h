#pragma once

// Hash and equality for Boost.Unordered maps keyed by CCharString: 32-bit FNV-1a over the text, byte-wise
// equality, so a key lands in the same bucket as the same text under the C-string hashers.

#include "core/CharString.h"
#include "core/StringHash.h"

#include <cstddef>
#include <cstring>

namespace Velto::CoreUtilities
{

struct CCharStringHash
{
    std::size_t operator()(const Velto::Core::CCharString& key) const noexcept
    {
        return Fnv1a32(key.GetString());
    }
};

struct CCharStringEquals
{
    bool operator()(const Velto::Core::CCharString& a, const Velto::Core::CCharString& b) const noexcept
    {
        return a == b;
    }
};

} // namespace Velto::CoreUtilities
