#include "audio/midi/LostMIDI.h"

#include <cmath>

namespace Velto::Audio::MIDI
{

void CLostMIDIEpisodes::SetSampleRate(double sampleRate)
{
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate))
        return;
    m_foldFrames = static_cast<std::int64_t>(std::ceil(kFoldSeconds * sampleRate));
    m_longestFrames = static_cast<std::int64_t>(std::ceil(kLongestSeconds * sampleRate));
}

void CLostMIDIEpisodes::Follow(std::int64_t lost, int frames)
{
    const std::int64_t n = frames > 0 ? frames : 0;
    if (lost > 0)
    {
        m_total.fetch_add(lost, std::memory_order_relaxed);
        m_episode += lost;
        m_quietFrames = 0;
        if (!m_open)
        {
            m_open = true;
            m_lengthFrames = 0;
        }
    }
    else
    {
        m_quietFrames += n;
    }
    m_lengthFrames += n;
    const bool ended = m_quietFrames >= m_foldFrames;
    if (!ended && m_lengthFrames < m_longestFrames)
        return;
    // Ended, or long enough to be told before it ends: what it lost so far is told, and a flood
    // that goes on is counted anew.
    if (m_episode > 0)
        m_ended.fetch_add(m_episode, std::memory_order_acq_rel);
    m_episode = 0;
    m_lengthFrames = 0;
    m_open = !ended;
}

void CLostMIDIEpisodes::EndEpisode()
{
    if (m_episode > 0)
        m_ended.fetch_add(m_episode, std::memory_order_acq_rel);
    m_episode = 0;
    m_quietFrames = 0;
    m_lengthFrames = 0;
    m_open = false;
}

} // namespace Velto::Audio::MIDI
