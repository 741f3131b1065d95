#pragma once

// Test hooks of the Audio Unit stand-in, in the test-only library platform_audiounit_testing.

#include <cstdint>

namespace AudioUnitStandIn
{

// The host clock answers `hostTime` from now on; a negative value restores the real clock.
void SetHostTimeForTesting(std::int64_t hostTime);

} // namespace AudioUnitStandIn
