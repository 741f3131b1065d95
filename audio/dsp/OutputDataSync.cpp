/*
 * Derives a whole-sample period from the two rates and keeps the saturating sample count that
 * IsUpdateDue compares with it.
 */
#include "audio/dsp/OutputDataSync.h"

#include <climits>
#include <cmath>

namespace Velto::Audio::DSP
{

void COutputDataSync::SetRefreshRate(double rate)
{
    m_refreshRate.store(rate, std::memory_order_relaxed);
    UpdatePeriod();
}

void COutputDataSync::SetSampleRate(double sampleRate)
{
    m_sampleRate.store(sampleRate, std::memory_order_relaxed);
    UpdatePeriod();
    // Must follow UpdatePeriod, as it copies the new period: elapsed then equals it, which the >=
    // test accepts.
    m_elapsed.store(m_period.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void COutputDataSync::AddSamples(int count)
{
    // Summed in 64 bits, since int overflow would be undefined; the separate load and store need a
    // single writer at a time.
    const long long sum = static_cast<long long>(m_elapsed.load(std::memory_order_relaxed)) + count;
    m_elapsed.store(sum > INT_MAX ? INT_MAX : (sum < INT_MIN ? INT_MIN : static_cast<int>(sum)),
                    std::memory_order_relaxed);
}

void COutputDataSync::UpdatePeriod()
{
    const double rate = m_refreshRate.load(std::memory_order_relaxed);
    int period = 0;
    if (rate != 0.0 && !std::isnan(rate))
    {
        // Drops the fraction, so 44100 / 32 = 1378.125 gives a period of 1378 samples.
        const double samples = std::trunc(m_sampleRate.load(std::memory_order_relaxed) / rate);
        // An out-of-range quotient (a negative or tiny rate) is held within the int range.
        if (samples >= static_cast<double>(INT_MAX))
            period = INT_MAX;
        else if (samples <= static_cast<double>(INT_MIN) || std::isnan(samples))
            period = 0;
        else
            period = static_cast<int>(samples);
    }
    m_period.store(period, std::memory_order_relaxed);
}

} // namespace Velto::Audio::DSP
