#pragma once

// The host clock's value as tests may fix it (platform/audiounit/testing): the bundles link no
// setter, so there the host clock is the Mach clock.

#include <atomic>
#include <cstdint>

namespace AudioUnitStandIn
{

// Negative: the real clock.
std::atomic<std::int64_t>& GetHostTimeOverride();

} // namespace AudioUnitStandIn
