/*
 * Keeps a list of level meters and answers reads of one or all of them from stored values, which
 * it renews from the bound process at most every second tick. In a refresh the process fills the
 * caller's buffers, the new values are compared with the stored ones, then stored under the
 * reader's tag. Bind settles whether a refresh must also wait for rendering, so it belongs before
 * the first Read.
 */
#include "protools/library/process/MeterSet.h"

#include "platform/carbon/MacEvents.h"
#include "protools/library/process/Process.h"
#include "protools/library/process/ProcessType.h"
#include "protools/library/util/DAEError.h"

void CMeterSet::Bind(CProcess* process)
{
    // A null process unbinds the source but leaves the type kind as it was; the initial kind 0
    // does not wait for rendering.
    m_source = process;
    if (process != nullptr && process->GetProcessType() != nullptr)
    {
        m_typeKind = process->GetProcessType()->GetKind();
    }
}

void CMeterSet::AddMeter(CMeter* meter)
{
    ThrowIfNull(meter);
    m_meters.emplace_back(meter);
}

CMeter* CMeterSet::GetMeter(SInt32 index) const
{
    return IsValidIndex(index) ? m_meters[static_cast<std::size_t>(index - 1)].get() : nullptr;
}

SInt32 CMeterSet::CountOfKind(UInt8 kind) const
{
    SInt32 count = 0;
    for (const auto& meter : m_meters)
    {
        count += meter->kind == kind ? 1 : 0;
    }
    return count;
}

SInt32 CMeterSet::FindNthOfKind(UInt8 kind, SInt32 n) const
{
    SInt32 seen = 0;
    for (std::size_t i = 0; i < m_meters.size(); ++i)
    {
        // For kinds 2, 1, 2 the second meter of kind 2 is at index 3. An n below 1 finds nothing.
        if (m_meters[i]->kind == kind && ++seen == n)
        {
            return static_cast<SInt32>(i + 1);
        }
    }
    return 0;
}

SInt32 CMeterSet::Read(UInt8 tag, SInt32* values, UInt8* clips, SInt32 index, SInt32* out, bool reset)
{
    if (index != kAllMeters && !IsValidIndex(index))
    {
        return -7300;
    }
    if (reset)
    {
        // The source fills the buffers here too, but that reading is not stored; the refresh time
        // stays as it was.
        if (m_source != nullptr)
        {
            m_source->UpdateMeterValues(values, clips);
        }
        for (auto& meter : m_meters)
        {
            meter->value = 0;
            meter->clip = 0;
        }
        return 0;
    }
    if (index != kAllMeters)
    {
        *out = 0;
    }
    const UInt32 now = TickCount();
    const bool rendered = m_source != nullptr && m_source->HasRendered() != 0;
    const std::size_t count = m_meters.size();
    // After a refresh at tick 100, tick 101 answers from the store and tick 102 refreshes again.
    if (now > m_lastRefresh + 1 && (m_typeKind != kRealTimeKind || rendered))
    {
        m_lastRefresh = now;
        if (m_source != nullptr)
        {
            m_source->UpdateMeterValues(values, clips);
            m_source->SetHasRendered(0);
        }
        if (index == kAllMeters)
        {
            for (std::size_t i = 0; i < count; ++i)
            {
                CMeter& meter = *m_meters[i];
                const SInt32 v = values[i];
                // If one reader stored 900 and another now reads 500, the second is given 900
                // while 500 is stored under its tag.
                if (meter.readerTag != tag && v < meter.value)
                {
                    values[i] = meter.value;
                }
                meter.value = v;
                meter.readerTag = tag;
                meter.clip = clips[i];
            }
            return 0;
        }
        const std::size_t k = static_cast<std::size_t>(index - 1);
        CMeter& chosen = *m_meters[k];
        *out = values[k];
        // This must come before the loop below, which overwrites the stored value and tag it
        // compares with.
        if (chosen.readerTag != tag && values[k] < chosen.value)
        {
            *out = chosen.value;
        }
        for (std::size_t i = 0; i < count; ++i)
        {
            m_meters[i]->value = values[i];
            m_meters[i]->readerTag = tag;
            m_meters[i]->clip = clips[i];
        }
        return 0;
    }
    if (index == kAllMeters)
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            values[i] = m_meters[i]->value;
            clips[i] = m_meters[i]->clip;
        }
        return 0;
    }
    *out = m_meters[static_cast<std::size_t>(index - 1)]->value;
    return 0;
}
