#pragma once

// Delays each channel of a set of streams by its own whole number of samples: the product aligns
// its parallel paths with it when hosted plug-ins report different latencies. Driven with the
// filters' block record (inputs, outputs, sample count), and with the samples its caller looked
// up, when the record carries them for its own streams (in place).
//
// Each channel has a power-of-two ring holding its recent input. Rings are sized off the audio
// thread and never on it: a delay is clamped to its ring's size, so SetDelay and SetChannelDelay
// never allocate and never read samples older than the ring holds. A line that runs needs no
// pause to grow: Prepare makes larger rings on another thread while blocks go on, and the audio
// thread takes them at a block boundary (TakePrepared: pointers exchanged, nothing allocated or
// freed); the rings it gives up are freed off the audio thread later. A change of delay keeps the
// history, so the output jumps by the difference; a change of ring starts from silence. Silence
// costs nothing once a ring holds only zeros: it is not written again, and a delayed output that
// can only be zeros is marked silent.
//
// A line may be told to keep no history while a channel's delay is 0 (KeepHistoryUndelayed(false)):
// such a channel in place is left as it is and a copy is only a copy, its ring untouched; when the
// channel is delayed again its ring starts from silence instead of replaying what it held before.
// For an owner whose lines mostly carry no delay at all; Recall and RecallInPlace then refuse a
// channel whose ring missed samples.
//
// Threads: Init and EnsureCapacity on the set-up thread (render stopped); Prepare and FreeRetired
// off the audio thread, also while it runs, one caller at a time and never beside Init;
// SetDelay, SetChannelDelay, TakePrepared, Process, Flush and Feed on the audio thread.

#include "audio/dsp/ProcessData.h"
#include "core/Array.h"
#include "core/RingBuffer.h"

#include <atomic>

namespace Velto::Audio::DSP
{

class CMultiChannelDelay
{
public:
    // One single-element ring per channel, every delay 0.
    explicit CMultiChannelDelay(int channelCount = 0);
    // Rings, delays and sizes; rings being handed over are not copied.
    CMultiChannelDelay(const CMultiChannelDelay&) = default;
    CMultiChannelDelay& operator=(const CMultiChannelDelay&) = default;
    ~CMultiChannelDelay() = default;

    // Set-up: a non-negative channel count resizes the channels (new ones with delay 0); every ring
    // is made to hold at least maxDelay samples; then every ring is cleared.
    void Init(int maxDelay, int channelCount);
    // Set-up: grows rings below n samples (clearing them); delays stay.
    void EnsureCapacity(int samples);

    // Whether a channel whose delay is 0 still writes its ring (true, the default, so that a later
    // delay plays the samples from before it). Set-up, before blocks run.
    void KeepHistoryUndelayed(bool keep) { m_historyUndelayed = keep; }
    bool KeepsHistoryUndelayed() const { return m_historyUndelayed; }

    // Off the audio thread, while it may run the line: rings of at least `samples` for every
    // channel, cleared, for the next TakePrepared. Nothing is made when the rings (or those
    // waiting) are that large already. False when memory ran out (nothing waits then); frees what
    // TakePrepared gave up first.
    bool Prepare(int samples);
    // Audio thread, at a block boundary: takes the rings Prepare made (their history starts from
    // silence; delays are clamped to them anew by the next SetDelay or SetChannelDelay, or at once
    // when unchanged since). Nothing is allocated or freed; true when it took them. Rings made for
    // other channels, or no larger than a set-up has made the running ones meanwhile, are given up
    // instead. Rings given up before and not yet freed make it wait for the next boundary.
    bool TakePrepared();
    // Off the audio thread: frees the rings TakePrepared gave up.
    void FreeRetired();
    // Any thread: whether rings wait for TakePrepared.
    bool HasPrepared() const { return m_handOver.prepared.load(std::memory_order_acquire) != nullptr; }

    // The same delay for every channel, each clamped to 0 .. its ring size.
    void SetDelay(int delay);
    // Ignored for a channel outside the set; clamped to 0 .. the ring size.
    void SetChannelDelay(int channel, int delay);
    int GetChannelDelay(int channel) const;
    // The largest delay a channel accepts.
    int GetChannelCapacity(int channel) const;

    // The inputs, delayed, into the outputs; without inputs it flushes.
    void Process(const CProcessData& data);
    // Plays out what the rings still hold, feeding silence in; true while some channel still had
    // delayed input to give.
    bool Flush(const CProcessData& data);
    // Writes the inputs into the rings without producing output.
    void Feed(const CProcessData& data);
    // For a block run in place: when the line keeps no history and delays no channel, the block
    // leaves the streams as they are and every ring misses it, as Process would have it; true then.
    bool SkipIfUndelayed()
    {
        if (m_historyUndelayed || !m_uniform || m_uniformDelay >= 1)
            return false;
        m_flushedSamples = 0;
        for (int c = 0; c < m_unrecorded.GetCount(); ++c)
            SkipUndelayed(c);
        return true;
    }
    // After Feed of sampleCount samples: the first `channels` outputs get what Process would have
    // given for those samples with the delays set now, so a delay may still be chosen after the
    // input was taken. False, nothing written, when some ring holds fewer than the delay plus
    // sampleCount samples.
    bool Recall(IAudioStreams& outputs, int channels, int sampleCount) const;
    // What Recall gives channel c, read in place: `first` holds the first `firstCount` samples and
    // `second` the rest (none when firstCount is sampleCount), both within the ring. A reader that
    // takes the samples once is spared Recall's copy. Valid until the next write; false, as Recall,
    // when the ring holds fewer than the delay plus sampleCount samples (or c is no channel, or
    // its ring missed samples while it kept no history), and then nothing is written.
    bool RecallInPlace(int c, int sampleCount, const float*& first, int& firstCount,
                       const float*& second) const;
    // Zeroes every ring.
    void Clear();

    int GetChannelCount() const { return m_rings.GetCount(); }
    // Whether channel c's ring holds nothing but zeros (true for a channel past the set): a line fed
    // only silence there then gives the same whether that silence is written or left out.
    // A ring that missed samples while it kept no history counts as zeros: it is cleared before it
    // is read.
    bool HoldsOnlyZeros(int c) const
    {
        return c >= m_rings.GetCount() || m_unrecorded[c] != 0 || m_zeroTails[c] > m_rings[c].GetMask();
    }
    int GetMaxDelay() const { return m_maxDelay; }
    int GetFlushedSamples() const { return m_flushedSamples; }

private:
    using CRing = Velto::Core::TCircularBuffer<float>;
    using CRings = Velto::Core::Array<CRing>;

    // The rings on their way to the audio thread and back. A copied line starts with none.
    struct CHandOver
    {
        CHandOver() = default;
        CHandOver(const CHandOver& other)
            : smallest(other.smallest.load(std::memory_order_acquire)),
              channels(other.channels.load(std::memory_order_acquire))
        {
        }
        CHandOver& operator=(const CHandOver& other);
        ~CHandOver();
        void Discard();

        std::atomic<CRings*> prepared{nullptr}; // made by Prepare, taken by TakePrepared
        std::atomic<CRings*> retired{nullptr};  // given up by TakePrepared, freed by Prepare
        // The smallest ring in use (what Prepare measures against) and the size of those waiting.
        std::atomic<int> smallest{0};
        int preparedSize = 0; // Prepare's side
        // The channels Init set up: Prepare makes rings for as many.
        std::atomic<int> channels{0};
    };

    static void Grow(CRing& ring, int samples);
    int Clamp(int channel, int delay) const;
    // Writes n samples of x (stride 0: one value) into channel c's ring, or only moves its position
    // when the input is silent and the ring already holds nothing else.
    void WriteChannel(int c, const float* x, int stride, bool silent, int n);
    // Channel c in place on contiguous samples that are not silent.
    void DelayInPlace(int c, float* x, int n);
    // Notes n zeros (silent) or n samples of signal written into channel c's ring.
    void NoteWritten(int c, bool silent, int n);
    void NoteRingCleared(int c);
    void NoteRingSizes();
    // A channel at delay 0 that keeps no history: its ring misses this block.
    void SkipUndelayed(int c) { m_unrecorded[c] = 1; }
    // Before a delayed channel's ring is written or read: cleared if it missed samples.
    void ResumeRecording(int c);
    // SkipUndelayed or ResumeRecording, as channel c's delay has it; true when the ring takes the block.
    bool Records(int c);
    // Whether channel c's ring holds the samples Recall needs.
    bool IsRecorded(int c) const { return m_unrecorded[c] == 0; }

    Velto::Core::Array<CRing> m_rings;
    Velto::Core::Array<int> m_delays;
    // Each ring's size, read per block by every delay change; the rings answer it only virtually.
    Velto::Core::Array<int> m_capacities;
    // How many of the last samples written into each ring were silence (at most its size).
    Velto::Core::Array<int> m_zeroTails;
    // Per channel, 1 while its ring missed samples (no history kept at delay 0).
    Velto::Core::Array<int> m_unrecorded;
    bool m_historyUndelayed = true;
    int m_maxDelay = 0;
    // Every channel's delay is what SetDelay(m_uniformDelay) made it, with the present ring sizes.
    bool m_uniform = false;
    int m_uniformDelay = 0;
    int m_flushedSamples = 0;
    CHandOver m_handOver;
};

} // namespace Velto::Audio::DSP
