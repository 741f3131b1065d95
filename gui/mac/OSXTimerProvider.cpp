#include "gui/mac/OSXTimerProvider.h"

#include "core/Command.h"
#include "gui/UserInput.h"
#include "platform/appkit/NSThread.h"

namespace Velto::GUI
{

namespace
{

void Fire(CFRunLoopTimerRef, void* info)
{
    if (info != nullptr)
    {
        COutsideUserInputScope notTheUser;
        static_cast<Core::ICommand*>(info)->Execute();
    }
}

const CFRunLoopMode* Modes()
{
    static const CFRunLoopMode modes[] = {kCFRunLoopDefaultMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode};
    return modes;
}

} // namespace

COSXTimerProvider::~COSXTimerProvider()
{
    for (auto& [command, timer] : m_timers)
    {
        Unschedule(timer);
        CFRunLoopTimerInvalidate(timer);
        CFRelease(timer);
    }
    m_timers.clear();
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
    CFRunLoopTimerContext context{0, command, nullptr, nullptr, nullptr};
    CFRunLoopTimerRef timer =
        CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + interval, interval, 0, 0, &Fire, &context);
    Schedule(timer);
    m_timers[command] = timer;
}

void COSXTimerProvider::RemoveTimer(Core::ICommand* command, bool deleteCommand)
{
    auto it = m_timers.find(command);
    if (it != m_timers.end())
    {
        CFRunLoopTimerRef timer = it->second;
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
    for (auto& [command, timer] : m_timers)
    {
        Unschedule(timer);
    }
    m_loop = loop;
    for (auto& [command, timer] : m_timers)
    {
        Schedule(timer);
    }
}

} // namespace Velto::GUI
