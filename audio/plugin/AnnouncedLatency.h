#pragma once

// What a processor that keeps its latency offers beside IAudioProcessor: a count that moves each
// time the latency it answers changes (the plug-in announced a new one, or a set-up read another)
// and with every set-up (Init), which may change its I/O configuration. The hosting layer then
// reads the latency again only when the count has moved, not on every block, and right after a
// block in which it moved, so the chain realigns before it mixes that block; it keeps the channel
// counts of the configuration the same way.

namespace Velto::Audio::Plugin
{

class IAnnouncedLatency
{
public:
    // Any thread, lock-free.
    virtual unsigned GetLatencyChangeCount() const = 0;
    virtual ~IAnnouncedLatency() = default;
};

} // namespace Velto::Audio::Plugin
