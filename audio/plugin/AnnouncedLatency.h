#pragma once

// What a processor that keeps its latency offers beside IAudioProcessor: a count that moves each
// time the latency it answers changes (the plug-in announced a new one, or a set-up read another)
// and with every set-up (Init), which may change its I/O configuration. The hosting layer then
// reads the latency again only when the count has moved, not on every block, and right after a
// block in which it moved, so the chain realigns before it mixes that block; it keeps the channel
// counts of the configuration the same way.
//
// The count is an atomic the processor owns for its whole life: a host asks for it once and then
// loads it directly, because it reads it several times per slot in every block.

#include <atomic>

namespace Velto::Audio::Plugin
{

class IAnnouncedLatency
{
public:
    // Any thread. Valid for as long as the processor lives; the processor moves it with release
    // (or stronger) ordering after it has stored what changed.
    virtual const std::atomic<unsigned>& GetLatencyChangeCounter() const = 0;
    // Any thread, lock-free.
    unsigned GetLatencyChangeCount() const
    {
        return GetLatencyChangeCounter().load(std::memory_order_acquire);
    }
    virtual ~IAnnouncedLatency() = default;
};

} // namespace Velto::Audio::Plugin
