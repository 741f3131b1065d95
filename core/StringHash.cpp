/*
 * Folds a C text into a 32-bit key, one byte at a time.
 */
#include "core/StringHash.h"

namespace Velto::CoreUtilities
{

std::uint32_t Fnv1a32(const char* text) noexcept
{
    std::uint32_t hash = 0x811c9dc5u;
    if (text == nullptr)
        return hash;
    // Reading unsigned bytes keeps values above 127 from being sign-extended into the hash.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
    {
        hash ^= *p;
        hash *= 16777619u;
    }
    return hash;
}

} // namespace Velto::CoreUtilities
