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
// Every line keeps its history, also while it delays nothing: a later delay plays the samples
// that came before it. Where several lines carry the same samples, one keeps them for all: a line
// that Follows another (its leader) for a block writes nothing, as the leader records the same
// streams in that block. The samples it followed are copied from the leader's ring into its own
// (as many as its ring holds) only when it writes or reads its own ring again, or is told to stop
// following (StopFollowing); what the leader no longer holds by then (its rings were made anew, or
// it has written past them) comes out as silence.
//
// Threads: Init and EnsureCapacity on the set-up thread (render stopped); Prepare and FreeRetired
// off the audio thread, also while it runs, one caller at a time and never beside Init;
// SetDelay, SetChannelDelay, TakePrepared, Process, Flush, Feed, Follow and StopFollowing on the
// audio thread. A line and the leader it follows belong to one owner and one thread; a copy of a
// following line follows the same leader until told to stop, which must happen while that leader
// lives.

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
    // Feed, for a block whose streams `leader` records after this call and before the next block:
    // this line writes nothing. A leader whose rings are smaller than this line's, that follows
    // another itself, or has fewer channels than the block feeds is not followed: the block is fed.
    void Follow(const CMultiChannelDelay& leader, const CProcessData& data);
    // The samples followed so far copied into this line's rings, from the leader it followed.
    void StopFollowing()
    {
        if (m_following)
            TakeFollowedSamples();
    }
    bool IsFollowing() const { return m_following; }
    // Whether every channel's delay is what SetDelay(0) made it: in place the line leaves the
    // streams as they are.
    bool DelaysNothing() const { return m_uniform && m_uniformDelay < 1; }
    // After Feed of sampleCount samples: the first `channels` outputs get what Process would have
    // given for those samples with the delays set now, so a delay may still be chosen after the
    // input was taken. False, nothing written, when some ring holds fewer than the delay plus
    // sampleCount samples.
    bool Recall(IAudioStreams& outputs, int channels, int sampleCount) const;
    // What Recall gives channel c, read in place: `first` holds the first `firstCount` samples and
    // `second` the rest (none when firstCount is sampleCount), both within the ring. A reader that
    // takes the samples once is spared Recall's copy. Valid until the next write; false, as Recall,
    // when the ring holds fewer than the delay plus sampleCount samples (or c is no channel, or the
    // line follows another), and then nothing is written.
    bool RecallInPlace(int c, int sampleCount, const float*& first, int& firstCount,
                       const float*& second) const;
    // Zeroes every ring.
    void Clear();

    int GetChannelCount() const { return m_rings.GetCount(); }
    // Whether channel c's ring holds nothing but zeros (true for a channel past the set): a line fed
    // only silence there then gives the same whether that silence is written or left out. For a
    // line that follows another: its own samples and every sample the leader holds.
    bool HoldsOnlyZeros(int c) const
    {
        if (c >= m_rings.GetCount())
            return true;
        const bool own = m_zeroTails[c] > m_rings[c].GetMask();
        if (m_followed[c] == 0)
            return own;
        return (own || m_followed[c] > m_rings[c].GetMask()) && m_leader->HoldsOnlyZeros(c);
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
    // The rings were made anew or cleared: what a follower took from them is gone, and what this
    // line followed is too.
    void NoteRingsRenewed();
    // The channels a Feed of the block writes.
    int FedChannels(const CProcessData& data) const;
    // Whether this line may follow `leader` for a block feeding `channels` channels.
    bool CanFollow(const CMultiChannelDelay& leader, int channels) const;
    // Copies what channel c followed from the leader into its ring (silence for what the leader no
    // longer holds) and moves its position past it.
    void TakeFollowedSamples(int c);
    void TakeFollowedSamples();

    Velto::Core::Array<CRing> m_rings;
    Velto::Core::Array<int> m_delays;
    // Each ring's size, read per block by every delay change; the rings answer it only virtually.
    Velto::Core::Array<int> m_capacities;
    // How many of the last samples written into each ring were silence (at most its size).
    Velto::Core::Array<int> m_zeroTails;
    // Samples written into each ring since the line was made (those followed included, once taken):
    // where a follower finds what it followed in this line's rings.
    Velto::Core::Array<long long> m_written;
    // Moves whenever the rings are made anew or cleared.
    unsigned m_generation = 0;
    // Following: the leader and its generation when followed; per channel, the samples followed and
    // not yet taken, and the leader's count of samples written once it has recorded the last
    // followed block. m_following: some channel has samples to take.
    const CMultiChannelDelay* m_leader = nullptr;
    unsigned m_leaderGeneration = 0;
    Velto::Core::Array<long long> m_followed;
    Velto::Core::Array<long long> m_followedUpTo;
    bool m_following = false;
    int m_maxDelay = 0;
    // Every channel's delay is what SetDelay(m_uniformDelay) made it, with the present ring sizes.
    bool m_uniform = false;
    int m_uniformDelay = 0;
    int m_flushedSamples = 0;
    CHandOver m_handOver;
};

} // namespace Velto::Audio::DSP
