#pragma once

// Periodic timers on a thread's run loop, one per command, in the default, modal-panel and
// event-tracking modes, so they keep firing while a menu is tracked or a modal panel runs.
// Timers survive an unbind of the run loop and resume when one is bound again.
// Threads: the thread of the bound run loop only.

#include <unordered_map>

#include "core/TimerProvider.h"
#include "gui/mac/RuntimeClassRegistry.h"
#include "platform/corefoundation/CFRunLoop.h"

namespace Velto::GUI
{

class COSXTimerProvider final : public System::ITimerProvider
{
public:
    COSXTimerProvider() = default;
    ~COSXTimerProvider() override;
    COSXTimerProvider(const COSXTimerProvider&) = delete;
    COSXTimerProvider& operator=(const COSXTimerProvider&) = delete;

    // Starting a running command restarts it with the new period. Null does nothing.
    void AddTimer(std::int32_t milliseconds, Core::ICommand* command) override;
    // Deletes the command when asked, also when it had no timer.
    void RemoveTimer(Core::ICommand* command, bool deleteCommand) override;

    void StartTimer(std::int32_t milliseconds, Core::ICommand* command) { AddTimer(milliseconds, command); }
    void StopTimer(Core::ICommand* command, bool deleteCommand) { RemoveTimer(command, deleteCommand); }

    void SetRunLoop(CFRunLoopRef loop);
    CFRunLoopRef GetRunLoop() const { return m_loop; }
    std::size_t GetTimerCount() const { return m_timers.size(); }

private:
    void Schedule(CFRunLoopTimerRef timer) const;
    void Unschedule(CFRunLoopTimerRef timer) const;

    CFRunLoopRef m_loop = nullptr;
    std::unordered_map<Core::ICommand*, CFRunLoopTimerRef, CPointerHash> m_timers;
};

} // namespace Velto::GUI
