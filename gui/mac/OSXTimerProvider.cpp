/*
 * Runs commands periodically from Core Foundation timers, keeping one map entry per command.
 * Adding a command first drops its old timer, then creates a new one and puts it on the bound run
 * loop in three modes. When a timer is due, its callback asks the provider whether ticks are held
 * back, and if not runs the command as the skin's work. The map holds the reference to each timer
 * and the callback's data, so an entry must outlive its scheduling.
 */
#include "gui/mac/OSXTimerProvider.h"

#include "core/Command.h"
#include "core/ScriptRun.h"
#include "gui/UserInput.h"
#include "platform/appkit/NSThread.h"

#include <optional>

namespace Velto::GUI
{

namespace
{

void Fire(CFRunLoopTimerRef, void* info)
{
    const auto* fire = static_cast<const std::pair<COSXTimerProvider*, Core::ICommand*>*>(info);
    if (fire == nullptr || !fire->first->MayTick())
        return;
    COutsideUserInputScope notTheUser;
    // What a skin's window ticks for is the skin's work; the skin outlives the tick.
    const std::shared_ptr<Core::CSkinActivity> skin = fire->first->GetGate();
    // Declared after the skin pointer, so it is destroyed before that pointer lets go of the skin
    // whose share it refers to.
    std::optional<Core::CSkinWorkFrame> work;
    if (skin != nullptr)
        work.emplace(&skin->GetShare());
    // The command may remove its own timer: nothing of it is touched after it ran.
    fire->second->Execute();
}

const CFRunLoopMode* Modes()
{
    static const CFRunLoopMode modes[] = {kCFRunLoopDefaultMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode};
    return modes;
}

} // namespace

COSXTimerProvider::~COSXTimerProvider()
{
    for (auto& [command, entry] : m_timers)
    {
        Unschedule(entry.timer);
        CFRunLoopTimerInvalidate(entry.timer);
        CFRelease(entry.timer);
    }
    m_timers.clear();
}

bool COSXTimerProvider::MayTick() const
{
    return m_gate == nullptr || !m_gate->HoldsItsWork();
}

void COSXTimerProvider::Schedule(CFRunLoopTimerRef timer) const
{
    if (m_loop == nullptr || timer == nullptr)
    {
        return;
    }
    for (int i = 0; i < 3; ++i)
    {
        CFRunLoopAddTimer(m_loop, timer, Modes()[i]);
    }
}

void COSXTimerProvider::Unschedule(CFRunLoopTimerRef timer) const
{
    if (m_loop == nullptr || timer == nullptr)
    {
        return;
    }
    for (int i = 0; i < 3; ++i)
    {
        CFRunLoopRemoveTimer(m_loop, timer, Modes()[i]);
    }
}

void COSXTimerProvider::AddTimer(std::int32_t milliseconds, Core::ICommand* command)
{
    if (command == nullptr)
    {
        return;
    }
    RemoveTimer(command, false);
    const double interval = milliseconds * 0.001;
    STimer entry;
    // On the heap, so the address given to the timer stays good when the entry moves into the map.
    // The context has no retain or release callbacks, so the entry alone keeps it alive.
    entry.fire = std::make_unique<std::pair<COSXTimerProvider*, Core::ICommand*>>(this, command);
    CFRunLoopTimerContext context{0, entry.fire.get(), nullptr, nullptr, nullptr};
    entry.timer =
        CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + interval, interval, 0, 0, &Fire, &context);
    Schedule(entry.timer);
    m_timers[command] = std::move(entry);
}

void COSXTimerProvider::RemoveTimer(Core::ICommand* command, bool deleteCommand)
{
    auto it = m_timers.find(command);
    if (it != m_timers.end())
    {
        // Copied out because erasing the entry destroys it, while the timer still has to be
        // invalidated and released.
        CFRunLoopTimerRef timer = it->second.timer;
        Unschedule(timer);
        m_timers.erase(it);
        CFRunLoopTimerInvalidate(timer);
        CFRelease(timer);
    }
    if (deleteCommand && command != nullptr)
    {
        delete command;
    }
}

void COSXTimerProvider::SetRunLoop(CFRunLoopRef loop)
{
    if (loop == m_loop)
    {
        return;
    }
    // Must come before the new loop is stored, since unscheduling works on the stored one.
    for (auto& [command, entry] : m_timers)
    {
        Unschedule(entry.timer);
    }
    m_loop = loop;
    for (auto& [command, entry] : m_timers)
    {
        Schedule(entry.timer);
    }
}

} // namespace Velto::GUI
