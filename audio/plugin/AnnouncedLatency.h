#pragma once

// What a hosted processor offers beside IAudioProcessor about the changes its plug-in announces
// while it runs.
//
// IAnnouncedLatency: a count that moves each time the latency it answers changes (the plug-in
// announced a new one, or a set-up read another) and with every set-up (Init), which may change
// its I/O configuration. The hosting layer then reads the latency again only when the count has
// moved, not on every block, and right after a block in which it moved, so the chain realigns
// before it mixes that block; it keeps the channel counts of the configuration the same way. The
// count is an atomic the processor owns for its whole life: a host asks for it once and then
// loads it directly, because it reads it several times per slot in every block.
//
// IProcessorUpkeep: what the processor's owner takes care of off the audio thread, where the
// plug-in may announce things from inside a block: room for a longer latency in the processor's
// own delay lines, a set-up for new input or output counts, a report of a latency refused as
// beyond kMaxAlignedLatency.

#include <atomic>

namespace Velto::Audio::Plugin
{

// The longest latency a hosted plug-in may report and have aligned: 10 seconds at 192 kHz, the
// highest sample rate the product runs at. A plug-in that reports more (a bogus or unset value:
// 2^31 - 1 samples would make a stereo delay line of 16 GiB) runs without latency compensation,
// and its slot is reported.
inline constexpr int kMaxAlignedLatency = 10 * 192000;

// A reported latency as the host takes it: 0 below 0 and beyond kMaxAlignedLatency.
constexpr int AlignedLatency(long long reported)
{
    return reported < 0 || reported > kMaxAlignedLatency ? 0 : static_cast<int>(reported);
}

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

class IProcessorUpkeep
{
public:
    // Off the audio thread, also while blocks run: makes room for what the plug-in announced
    // (taken by the processor at a block boundary). True when the plug-in announced new input or
    // output counts that no set-up has read yet: the owner then sets the processor up again
    // (Init), off the audio thread and apart from its blocks.
    virtual bool Upkeep() = 0;
    // Any thread: the latency the plug-in reported beyond kMaxAlignedLatency, once (the
    // processor answers 0 as its latency meanwhile); 0 when no such report waits.
    virtual long long TakeRefusedLatency() = 0;
    virtual ~IProcessorUpkeep() = default;
};

} // namespace Velto::Audio::Plugin
