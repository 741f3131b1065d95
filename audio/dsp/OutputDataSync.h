#pragma once

// Paces the publication of output values: a refresh falls due every `period` samples, the period
// being the sample rate divided by the refresh rate (0, that is always due, without a rate).
// The owner adds every processed block, asks IsUpdateDue, publishes and then calls Reset.
//
// Threads: the audio thread counts and refreshes while audio runs; the outputs watchdog on the
// message-loop thread does the same while it does not. The fields are atomic so that the two may
// meet without a torn read; the owner keeps them from counting at the same time.

#include <atomic>

namespace Velto::Audio::DSP
{

class IOutputDataSync
{
public:
    virtual bool IsUpdateDue() const = 0;
    virtual void Reset() = 0;
    virtual void SetRefreshRate(double rate) = 0;
    virtual double GetRefreshRate() const = 0;
    virtual ~IOutputDataSync() = default;
};

class COutputDataSync : public IOutputDataSync
{
public:
    COutputDataSync() = default;
    COutputDataSync(const COutputDataSync&) = delete;
    COutputDataSync& operator=(const COutputDataSync&) = delete;
    ~COutputDataSync() override = default;

    // elapsed >= period.
    bool IsUpdateDue() const override
    {
        return m_elapsed.load(std::memory_order_relaxed) >= m_period.load(std::memory_order_relaxed);
    }
    void Reset() override { m_elapsed.store(0, std::memory_order_relaxed); }
    // Recomputes the period.
    void SetRefreshRate(double rate) override;
    double GetRefreshRate() const override { return m_refreshRate.load(std::memory_order_relaxed); }

    // Recomputes the period and makes a refresh due at once.
    void SetSampleRate(double sampleRate);
    double GetSampleRate() const { return m_sampleRate.load(std::memory_order_relaxed); }
    // Saturates rather than wrapping round while nobody resets.
    void AddSamples(int count);
    void UpdatePeriod();
    int GetPeriod() const { return m_period.load(std::memory_order_relaxed); }
    int GetElapsed() const { return m_elapsed.load(std::memory_order_relaxed); }

private:
    std::atomic<int> m_elapsed{0};
    std::atomic<int> m_period{0};
    std::atomic<double> m_refreshRate{0.0};
    std::atomic<double> m_sampleRate{0.0};
};

} // namespace Velto::Audio::DSP
