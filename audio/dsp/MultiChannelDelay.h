#pragma once

// Delays each channel of a set of streams by its own whole number of samples: the product aligns
// its parallel paths with it when hosted plug-ins report different latencies. Driven with the
// filters' block record (inputs, outputs, sample count), and with the samples its caller looked
// up, when the record carries them for its own streams (in place).
//
// Each channel has a power-of-two ring holding its recent input. Rings are sized off the audio
// thread (Init, EnsureCapacity) and never on it: a delay is clamped to its ring's size, so
// SetDelay and SetChannelDelay never allocate and never read samples older than the ring holds.
// A change of delay keeps the history, so the output jumps by the difference. Silence costs
// nothing once a ring holds only zeros: it is not written again, and a delayed output that can
// only be zeros is marked silent.
//
// Threads: Init and EnsureCapacity on the set-up thread; SetDelay, SetChannelDelay, Process, Flush
// and Feed on the audio thread; never at the same time.

#include "audio/dsp/ProcessData.h"
#include "core/Array.h"
#include "core/RingBuffer.h"

namespace Velto::Audio::DSP
{

class CMultiChannelDelay
{
public:
    // One single-element ring per channel, every delay 0.
    explicit CMultiChannelDelay(int channelCount = 0);
    CMultiChannelDelay(const CMultiChannelDelay&) = default;
    CMultiChannelDelay& operator=(const CMultiChannelDelay&) = default;
    ~CMultiChannelDelay() = default;

    // Set-up: a non-negative channel count resizes the channels (new ones with delay 0); every ring
    // is made to hold at least maxDelay samples; then every ring is cleared.
    void Init(int maxDelay, int channelCount);
    // Set-up: grows rings below n samples (clearing them); delays stay.
    void EnsureCapacity(int samples);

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
    // After Feed of sampleCount samples: the first `channels` outputs get what Process would have
    // given for those samples with the delays set now, so a delay may still be chosen after the
    // input was taken. False, nothing written, when some ring holds fewer than the delay plus
    // sampleCount samples.
    bool Recall(IAudioStreams& outputs, int channels, int sampleCount) const;
    // What Recall gives channel c, read in place: `first` holds the first `firstCount` samples and
    // `second` the rest (none when firstCount is sampleCount), both within the ring. A reader that
    // takes the samples once is spared Recall's copy. Valid until the next write; false, as Recall,
    // when the ring holds fewer than the delay plus sampleCount samples (or c is no channel), and
    // then nothing is written.
    bool RecallInPlace(int c, int sampleCount, const float*& first, int& firstCount,
                       const float*& second) const;
    // Zeroes every ring.
    void Clear();

    int GetChannelCount() const { return m_rings.GetCount(); }
    int GetMaxDelay() const { return m_maxDelay; }
    int GetFlushedSamples() const { return m_flushedSamples; }

private:
    using CRing = Velto::Core::TCircularBuffer<float>;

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

    Velto::Core::Array<CRing> m_rings;
    Velto::Core::Array<int> m_delays;
    // Each ring's size, read per block by every delay change; the rings answer it only virtually.
    Velto::Core::Array<int> m_capacities;
    // How many of the last samples written into each ring were silence (at most its size).
    Velto::Core::Array<int> m_zeroTails;
    int m_maxDelay = 0;
    // Every channel's delay is what SetDelay(m_uniformDelay) made it, with the present ring sizes.
    bool m_uniform = false;
    int m_uniformDelay = 0;
    int m_flushedSamples = 0;
};

} // namespace Velto::Audio::DSP
