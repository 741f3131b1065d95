/*
 * Binds arrays of streams to sample memory. Ownership has two levels: the list's flag decides
 * whether the array of streams is deleted, while the last argument of Set says whether a stream
 * owns its samples. A null array or a count of zero or less gives an empty list.
 */
#include "audio/dsp/AudioStreams.h"

#include <cstddef>

namespace Velto::Audio::DSP
{

CAudioStreams::CAudioStreams(int count, CAudioStream* streams, bool owns)
    : m_streams(streams), m_ownsStreams(owns), m_count(streams != nullptr && count > 0 ? count : 0)
{
}

CAudioStreams::CAudioStreams(int count)
    : m_streams(count > 0 ? new CAudioStream[static_cast<std::size_t>(count)] : nullptr), m_ownsStreams(true),
      m_count(count > 0 ? count : 0)
{
}

CAudioStreams::CAudioStreams(float* const* buffers, int count) : CAudioStreams(count)
{
    for (int i = 0; buffers != nullptr && i < m_count; ++i)
        m_streams[i].Set(buffers[i], 0, 0, 1, false);
}

CAudioStreams::~CAudioStreams()
{
    if (m_ownsStreams)
        delete[] m_streams;
}

CAudioStreams* CAudioStreams::Create(int count, int length)
{
    auto* list = new CAudioStreams(count);
    if (length > 0)
        for (int i = 0; i < list->m_count; ++i)
            list->m_streams[i].Set(new float[static_cast<std::size_t>(length)], length, 0, 1, true);
    return list;
}

void CAudioStreams::SetBuffers(float* const* buffers, int length)
{
    // `buffers` must hold at least m_count pointers; the caller keeps that memory, since each
    // stream is bound as a non-owner.
    for (int i = 0; i < m_count; ++i)
    {
        CAudioStream& stream = m_streams[i];
        stream.Set(buffers[i], length, stream.GetOffset(), 1, false);
    }
}

} // namespace Velto::Audio::DSP
