#pragma once

// The framework's clock. Everything that measures time (the precise watch, the message loop's
// timers) reads it through the process-wide time source, so tests can put a manual clock in its
// place (core/ManualTimeSource.h) and make timed behaviour independent of the machine's speed.
//
// Units are those of the processor's absolute clock; the time base turns them into nanoseconds:
// ns = units * numer / denom.
//
// Threads: every operation may be called from any thread. Substitute the source while no loop or
// watch that uses it exists: objects capture the source when they are made.

#include <cstdint>

namespace Velto::Core
{
class ICommand;
}

namespace Velto::System
{

class ITimeSource
{
public:
    virtual std::uint64_t GetAbsoluteTime() const = 0;
    virtual void GetTimeBase(std::uint32_t& numer, std::uint32_t& denom) const = 0;
    // A manual clock moves only when told to: waiting on the real clock for it is pointless, so
    // waiters sleep until woken instead.
    virtual bool IsManual() const = 0;
    // Wake-up commands run (on the thread that moves the clock) whenever a manual clock moves.
    // A real clock never runs them. The source does not own them.
    virtual void AddWakeUp(Velto::Core::ICommand* command) = 0;
    virtual void RemoveWakeUp(Velto::Core::ICommand* command) = 0;
    virtual ~ITimeSource() = default;
};

// The processor's monotonic clock (mach_absolute_time and its time base).
class CSystemTimeSource final : public ITimeSource
{
public:
    CSystemTimeSource();

    std::uint64_t GetAbsoluteTime() const override;
    void GetTimeBase(std::uint32_t& numer, std::uint32_t& denom) const override;
    bool IsManual() const override { return false; }
    void AddWakeUp(Velto::Core::ICommand*) override {}
    void RemoveWakeUp(Velto::Core::ICommand*) override {}

private:
    std::uint32_t m_numer = 1;
    std::uint32_t m_denom = 1;
};

// The current process-wide source; the system clock unless substituted.
ITimeSource& GetTimeSource();
// Installs a source (null restores the system clock) and answers the previous one (null when
// it was the system clock). The caller keeps the source alive while it is installed.
ITimeSource* SetTimeSource(ITimeSource* source);

// Installs a source for the life of a local object.
class CScopedTimeSource
{
public:
    explicit CScopedTimeSource(ITimeSource& source) : m_previous(SetTimeSource(&source)) {}
    ~CScopedTimeSource() { SetTimeSource(m_previous); }

    CScopedTimeSource(const CScopedTimeSource&) = delete;
    CScopedTimeSource& operator=(const CScopedTimeSource&) = delete;

private:
    ITimeSource* m_previous;
};

} // namespace Velto::System
