/*
 * Gathers the sample pointers of a set of streams in one pass and records the set only once every
 * stream has qualified.
 */
#include "audio/dsp/InPlaceChannels.h"

#include <utility>

namespace Velto::Audio::DSP
{

bool CInPlaceChannels::LookUp(IAudioStreams& streams)
{
    // Cleared first, so that after a look-up that fails part way Offer, Hold and Renew all refuse.
    m_streams = nullptr;
    m_writtenThrough = false;
    const int count = streams.GetCount();
    if (count > kMaxChannels)
        return false;
    for (int i = 0; i < count; ++i)
    {
        IAudioStream& stream = streams.GetAt(i);
        const float* samples = std::as_const(stream).GetData();
        if (samples == nullptr || stream.GetStride() != 1)
            return false;
        m_stream[i] = &stream;
        // What GetWritableData answers too, once the stream is not silent (Hold).
        m_samples[i] = const_cast<float*>(samples);
    }
    m_count = count;
    m_held = count;
    m_streams = &streams;
    return true;
}

} // namespace Velto::Audio::DSP
