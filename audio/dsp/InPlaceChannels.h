#pragma once

// The samples of a set of streams, looked up once by a caller that runs many processors one after
// another in place on the same streams (a chain's row of slots), so that each processor need not
// ask every stream for them again: on a grid of quick plug-ins those questions cost as much as the
// plug-ins' own work.
//
// A record carries them (`CProcessData::inPlace`) only for the processor about to run, and only
// while they hold: every stream contiguous, not silent, its samples where they were looked up.
// A processor that makes a stream silent (the one change besides writing samples that a
// processor makes to a stream) stops them from holding until one asks that stream for writing
// again, and the caller checks that before each processor (`Offer`). They may hold for the first
// streams only (`GetHeldCount`): a stereo slot of a chain whose side-chain streams are silent
// still runs on them; a processor takes them only for as many streams as hold. A processor that wrote its
// block through the samples and did nothing else to the streams says so (`NoteWrittenThrough`):
// the next processor of the same run then gets them without the streams being asked, which on a
// grid of quick plug-ins is a good part of what a slot costs. (A stream that defers its clears,
// made silent and loud again within one processor, would keep its old samples here: the streams a
// chain runs its slots on never defer.)
//
// A processor takes them only through `For`, which answers them only for a record whose inputs
// and outputs are both the streams they were looked up from: a record copied and pointed at other
// streams (a window, a scratch) never sees samples that are not its own.
//
// Threads: the audio thread.

#include "audio/dsp/AudioStream.h"
#include "audio/dsp/ProcessData.h"

namespace Velto::Audio::DSP
{

class CInPlaceChannels
{
public:
    // More channels than this are never looked up; the processors then ask the streams.
    static constexpr int kMaxChannels = 16;

    // Looks up the samples of every stream of `streams`, asking each for reading only (a silent
    // stream stays silent). False, and nothing held, when one is strided or has no samples, or
    // there are more than kMaxChannels.
    bool LookUp(IAudioStreams& streams);
    // A new block on the samples looked up last, for a set whose samples have not moved since (its
    // owner sizes them and knows): the channels as LookUp leaves them, without asking the streams.
    // False, nothing changed, unless the last look-up was of this set and held.
    bool Renew(const IAudioStreams& streams)
    {
        if (m_streams != &streams)
            return false;
        m_held = m_count;
        m_writtenThrough = false;
        return true;
    }
    // After the owner moved the samples: the next Renew fails.
    void Forget() { m_streams = nullptr; }

    // For the next processor of a run: these samples, or null when they do not hold. `afterProcessor`:
    // the last thing done to the streams was the processor before in the same run (the caller did
    // nothing to them in between); if that processor wrote through the samples, they hold without
    // a question. Either way the note is used up.
    // Offered when at least the first stream holds; then GetHeldCount says how many do.
    const CInPlaceChannels* Offer(bool afterProcessor) const
    {
        if (!(afterProcessor && m_writtenThrough))
            m_held = CountHeld();
        m_writtenThrough = false;
        return m_streams != nullptr && (m_held > 0 || m_count == 0) ? this : nullptr;
    }
    // Said by a processor that wrote its block through the samples and changed no stream otherwise.
    void NoteWrittenThrough() const
    {
        m_writtenThrough = true;
        if (m_whole != nullptr)
            m_whole->m_writtenThrough = true;
    }

    // The first `count` of `whole`'s channels, for a processor that runs in place on `window`, a
    // view of the first `count` of whole's streams (a slot that uses fewer of a chain's streams
    // than there are). A processor's note that it wrote through them counts for `whole` too: the
    // streams past the window are left as they were. False, nothing held, when `whole` holds fewer.
    bool Narrow(const CInPlaceChannels& whole, IAudioStreams& window, int count)
    {
        m_streams = nullptr;
        if (count < 0 || count > whole.m_held || whole.m_streams == nullptr)
            return false;
        for (int i = 0; i < count; ++i)
        {
            m_stream[i] = whole.m_stream[i];
            m_samples[i] = whole.m_samples[i];
        }
        m_count = count;
        m_held = count;
        m_streams = &window;
        m_whole = &whole;
        m_writtenThrough = false;
        return true;
    }

    // Whether the samples looked up still stand for the streams: no stream has been made silent
    // since (one virtual question a stream).
    bool Hold() const { return m_streams != nullptr && CountHeld() == m_count; }

    // Right after a processor of a run, for a caller that reads (or writes) its output through the
    // samples before the next one: how many of the first streams still hold, asked of the streams
    // only when the processor did not note writing through them. The count then stands as that
    // note for the next Offer, as long as the caller makes no stream silent meanwhile.
    int Recount() const
    {
        if (!m_writtenThrough)
            m_held = CountHeld();
        m_writtenThrough = true;
        return m_streams != nullptr ? m_held : 0;
    }

    IAudioStreams* GetStreams() const { return m_streams; }
    float* const* GetSamples() const { return m_samples; }
    // Stream `index` (below GetCount) as it was looked up, without asking the set for it.
    IAudioStream& GetStream(int index) const { return *m_stream[index]; }
    // The streams looked up.
    int GetCount() const { return m_count; }
    // How many of the first streams held when last offered (after a look-up: all of them, for a
    // caller that knows they hold).
    int GetHeldCount() const { return m_held; }

    // The record's channels, when it carries some for its own streams: in place (inputs and
    // outputs the same), on the streams they were looked up from. Null otherwise.
    static const CInPlaceChannels* For(const CProcessData& data)
    {
        const CInPlaceChannels* channels = data.inPlace;
        return channels != nullptr && data.inputs == data.outputs && channels->m_streams == data.outputs
                   ? channels
                   : nullptr;
    }

private:
    // The first streams not made silent since the look-up.
    int CountHeld() const
    {
        int held = 0;
        while (held < m_count && !m_stream[held]->IsSilent())
            ++held;
        return held;
    }

    IAudioStreams* m_streams = nullptr;
    int m_count = 0;
    mutable int m_held = 0;
    mutable bool m_writtenThrough = false;
    // The set these were narrowed from, or null.
    const CInPlaceChannels* m_whole = nullptr;
    // Only the first m_count are ever read: left unset beyond, a set made for one processor call
    // costs no clearing.
    IAudioStream* m_stream[kMaxChannels];
    float* m_samples[kMaxChannels];
};

} // namespace Velto::Audio::DSP
