/*
 * Stores the host time a test asks for, folding negative values into -1, the real clock.
 */
#include "platform/audiounit/AudioUnitTesting.h"

#include "platform/audiounit/HostTimeOverride.h"

namespace AudioUnitStandIn
{

void SetHostTimeForTesting(std::int64_t hostTime)
{
    GetHostTimeOverride().store(hostTime < 0 ? -1 : hostTime, std::memory_order_relaxed);
}

} // namespace AudioUnitStandIn
