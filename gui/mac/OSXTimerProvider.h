#pragma once

// Periodic timers on a thread's run loop, one per command, in the default, modal-panel and
// event-tracking modes, so they keep firing while a menu is tracked or a modal panel runs.
// Timers survive an unbind of the run loop and resume when one is bound again.
// A provider that serves a skin's window holds its ticks while that skin's script or action is on
// the stack (a modal run it opened turns the loop inside it): they come again once it returns.
// What its ticks do is the skin's work (core/SkinShare.h).
// Threads: the thread of the bound run loop only.

#include <memory>
#include <unordered_map>

#include "core/TimerProvider.h"
#include "gui/mac/RuntimeClassRegistry.h"
#include "platform/corefoundation/CFRunLoop.h"

namespace Velto::Core
{
class CSkinActivity;
}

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
    // The skin whose work the ticks wait for (null: none).
    void SetGate(std::shared_ptr<Core::CSkinActivity> skin) { m_gate = std::move(skin); }
    const std::shared_ptr<Core::CSkinActivity>& GetGate() const { return m_gate; }
    // Whether a tick may run now.
    bool MayTick() const;
    CFRunLoopRef GetRunLoop() const { return m_loop; }
    std::size_t GetTimerCount() const { return m_timers.size(); }

private:
    void Schedule(CFRunLoopTimerRef timer) const;
    void Unschedule(CFRunLoopTimerRef timer) const;

    struct STimer
    {
        CFRunLoopTimerRef timer = nullptr;
        std::unique_ptr<std::pair<COSXTimerProvider*, Core::ICommand*>> fire; // the timer's info
    };
    CFRunLoopRef m_loop = nullptr;
    std::unordered_map<Core::ICommand*, STimer, CPointerHash> m_timers;
    std::shared_ptr<Core::CSkinActivity> m_gate;
};

} // namespace Velto::GUI
