#pragma once

// Periodic work: a command registered with a timer provider runs on the provider's thread once
// every period. Implemented by the message loop, the timer serializer, the synchronised timer,
// the threaded timer and the native GUI layer's run-loop timers.

#include <cstdint>

namespace Velto::Core
{
class ICommand;
}

namespace Velto::System
{

class ITimerProvider
{
public:
    // Registers the command; registering it again changes its period and restarts its count.
    // The provider does not own registered commands.
    virtual void AddTimer(std::int32_t milliseconds, Velto::Core::ICommand* command) = 0;
    // Unregisters the command; deletes it when asked, also when it was not registered.
    virtual void RemoveTimer(Velto::Core::ICommand* command, bool deleteCommand) = 0;
    virtual ~ITimerProvider() = default;
};

} // namespace Velto::System
