#include "core/TimeSource.h"

#include "platform/mach/MachTime.h"

#include <atomic>

namespace Velto::System
{

CSystemTimeSource::CSystemTimeSource()
{
    mach_timebase_info_data_t info{1, 1};
    if (mach_timebase_info(&info) == KERN_SUCCESS && info.numer != 0 && info.denom != 0)
    {
        m_numer = info.numer;
        m_denom = info.denom;
    }
}

std::uint64_t CSystemTimeSource::GetAbsoluteTime() const
{
    return mach_absolute_time();
}

void CSystemTimeSource::GetTimeBase(std::uint32_t& numer, std::uint32_t& denom) const
{
    numer = m_numer;
    denom = m_denom;
}

namespace
{

std::atomic<ITimeSource*> g_substitute{nullptr};

// Never destroyed: threads left running while the process ends (a script checker's start, for
// one) still ask the time after static objects are gone.
ITimeSource& SystemSource()
{
    static auto* source = new CSystemTimeSource();
    return *source;
}

} // namespace

ITimeSource& GetTimeSource()
{
    ITimeSource* source = g_substitute.load(std::memory_order_acquire);
    return source ? *source : SystemSource();
}

ITimeSource* SetTimeSource(ITimeSource* source)
{
    return g_substitute.exchange(source, std::memory_order_acq_rel);
}

} // namespace Velto::System
