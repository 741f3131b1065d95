#pragma once

// Whether memory has become unreachable so far in this process, for tests that show a path frees
// what it took: run the case, then ask. Only builds with AddressSanitizer can tell; elsewhere the
// answer is false.

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace TessellarTest
{

inline bool LeaksFound()
{
#if defined(__SANITIZE_ADDRESS__)
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return false;
#endif
}

} // namespace TessellarTest
