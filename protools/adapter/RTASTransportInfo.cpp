/*
 * Answers tempo, meter, position and loop questions from a host transport that may be null; a null
 * transport or a nonzero result becomes 0 or false. Tempo, meter and positions are asked anew on
 * each call. The loop and the bar start are fetched on first use and then kept, so later calls on
 * the same object repeat that first answer, even a failed one.
 */
#include "protools/adapter/RTASTransportInfo.h"

#include "protools/library/process/EffectMIDIClient.h"

#include <cmath>

namespace VeltoExt::RTASPlugin
{

namespace
{

// Whole-number form of the tick rate for the beat arithmetic in FetchBarStart. It must equal
// kTicksPerQuarterNote, or the bar start would be off against the other positions.
constexpr std::int64_t kTicksPerQuarter = 960000;

} // namespace

CRTASTransportInfo::CRTASTransportInfo(const CEffectMIDITransport* transport, double sampleRate)
    : m_transport(transport), m_sampleRate(sampleRate)
{
}

double CRTASTransportInfo::GetTempo() const
{
    double tempo = 0.0;
    if (m_transport == nullptr || m_transport->GetTempo(&tempo) != 0)
        return 0.0;
    return tempo;
}

// The host gives both halves of the meter in one call, so each getter asks for both and returns
// its own. A caller that divides by the denominator must expect 0.
int CRTASTransportInfo::GetMeterNumerator() const
{
    SInt32 numerator = 0;
    SInt32 denominator = 0;
    if (m_transport == nullptr || m_transport->GetMeter(&numerator, &denominator) != 0)
        return 0;
    return numerator;
}

int CRTASTransportInfo::GetMeterDenominator() const
{
    SInt32 numerator = 0;
    SInt32 denominator = 0;
    if (m_transport == nullptr || m_transport->GetMeter(&numerator, &denominator) != 0)
        return 0;
    return denominator;
}

bool CRTASTransportInfo::IsPlaying() const
{
    UInt8 playing = 0;
    if (m_transport == nullptr || m_transport->IsPlaying(&playing) != 0)
        return false;
    return playing != 0;
}

// The flag, the start and the end come from a single fetch, so the three loop getters agree with
// each other.
bool CRTASTransportInfo::IsLooping() const
{
    FetchLoop();
    return m_loopValid && m_looping;
}

// The host has separate calls for the running and the stopped position. If the playing state
// cannot be read, the stopped one is used.
std::int64_t CRTASTransportInfo::GetSamplePosition() const
{
    if (m_transport == nullptr)
        return 0;
    SInt64 position = 0;
    const SInt32 result = IsPlaying() ? m_transport->GetPlayingSamplePosition(&position)
                                      : m_transport->GetStoppedSamplePosition(&position);
    return result == 0 ? position : 0;
}

// Seconds: 96000 samples at a rate of 48000 give 2.0.
double CRTASTransportInfo::GetTimePosition() const
{
    // A NaN rate compares unequal to everything, so test for the usable case.
    if (!(m_sampleRate > 0.0 || m_sampleRate < 0.0))
        return 0.0;
    return static_cast<double>(GetSamplePosition()) / m_sampleRate;
}

// At 960000 ticks to a quarter note, 1440000 ticks give 1.5.
double CRTASTransportInfo::GetPPQPosition() const
{
    SInt64 ticks = 0;
    if (m_transport == nullptr || m_transport->GetTickPosition(&ticks) != 0)
        return 0.0;
    return static_cast<double>(ticks) / kTicksPerQuarterNote;
}

double CRTASTransportInfo::GetBarStartPPQPosition() const
{
    FetchBarStart();
    return m_barStartValid ? m_barStart : 0.0;
}

double CRTASTransportInfo::GetLoopStartPPQPosition() const
{
    FetchLoop();
    return m_loopValid ? m_loopStart : 0.0;
}

double CRTASTransportInfo::GetLoopEndPPQPosition() const
{
    FetchLoop();
    return m_loopValid ? m_loopEnd : 0.0;
}

int CRTASTransportInfo::GetSMPTEFrameRate() const
{
    FetchTimeCode();
    return m_frameRate;
}

double CRTASTransportInfo::GetSMPTEOffset() const
{
    FetchTimeCode();
    return m_timeCodeOffset;
}

void CRTASTransportInfo::FetchLoop() const
{
    if (m_loopFetched)
        return;
    // Set before the host is asked, so that a failure is not tried again.
    m_loopFetched = true;
    UInt8 looping = 0;
    SInt64 start = 0;
    SInt64 end = 0;
    if (m_transport == nullptr || m_transport->GetLoop(&looping, &start, &end) != 0)
        return;
    m_loopStart = static_cast<double>(start) / kTicksPerQuarterNote;
    m_loopEnd = static_cast<double>(end) / kTicksPerQuarterNote;
    m_looping = looping != 0;
    m_loopValid = true;
}

// Steps back from the current tick position by the ticks into the beat and by the full beats
// before it.
void CRTASTransportInfo::FetchBarStart() const
{
    if (m_barStartFetched)
        return;
    m_barStartFetched = true;
    if (m_transport == nullptr)
        return;
    SInt64 tickPosition = 0;
    if (m_transport->GetTickPosition(&tickPosition) != 0)
        return;
    SInt32 bar = 0;
    SInt32 beat = 0;
    SInt64 beatTicks = 0;
    if (m_transport->GetBarInfo(&bar, &beat, &beatTicks, GetSamplePosition()) != 0)
        return;
    // The host counts beats in the meter's own unit: an eighth-note beat is half a quarter note.
    // Without a usable meter a beat is taken as a quarter note.
    SInt32 numerator = 0;
    SInt32 denominator = 0;
    std::int64_t ticksPerBeat = kTicksPerQuarter;
    if (m_transport->GetMeter(&numerator, &denominator) == 0 && denominator > 0)
        ticksPerBeat = kTicksPerQuarter * 4 / denominator;
    // Beats count from 1. In 6/8 a beat has 960000 * 4 / 8 = 480000 ticks, so beat 3 is 960000
    // ticks into the bar. At tick 3940000 with 100000 ticks into that beat, the bar starts at
    // 2880000, which is 3.0 quarter notes.
    const std::int64_t beatOffset = (static_cast<std::int64_t>(beat) - 1) * ticksPerBeat;
    m_barStart = static_cast<double>(tickPosition - beatTicks - beatOffset) / kTicksPerQuarterNote;
    m_barStartValid = true;
}

// Follows the fetch-once pattern of the others but asks the host nothing, so a null transport
// makes no difference.
void CRTASTransportInfo::FetchTimeCode() const
{
    if (m_timeCodeFetched)
        return;
    // The host's transport has no time code: both answers stay 0.
    m_timeCodeFetched = true;
    m_frameRate = 0;
    m_timeCodeOffset = 0.0;
    m_timeCodeValid = true;
}

} // namespace VeltoExt::RTASPlugin
