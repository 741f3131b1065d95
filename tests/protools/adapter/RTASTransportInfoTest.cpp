/*
 * Checks what CRTASTransportInfo answers from a host's MIDI transport: which values each interface
 * version offers, what a null transport gives, how the bar start is worked out, and which answers
 * are kept or asked afresh. Most tests build a CRegisteredTransport, set the fields of its host
 * transport and then construct the info object on it. Some change the fields again afterwards, to
 * tell kept values from live ones.
 */
#include <gtest/gtest.h>

#include "platform/protools/HostMIDI.h"
#include "protools/adapter/RTASTransportInfo.h"
#include "protools/library/process/EffectMIDIClient.h"

#include <vector>

using VeltoExt::RTASPlugin::CRTASTransportInfo;

namespace RTASTransportInfoTests
{
namespace
{

// Loop points are set in this unit and read back in quarter notes, so 2 * kQuarter is expected as
// 2.0.
constexpr SInt64 kQuarter = 960000;

// A client registered with the host stand-in at a given interface version.
class CRegisteredTransport
{
public:
    explicit CRegisteredTransport(SInt32 version)
    {
        m_host.SetVersion(version);
        // A version of 0 or below skips the registration and leaves the record as it was
        // initialised.
        if (version > 0)
        {
            EXPECT_EQ(m_host.RegisterClient(version, &m_record.fInterface, nullptr, &m_record), 0);
            m_record.fVersion = version;
        }
        SHostTransport().tempo = 90.0;
    }
    ProToolsStandIn::SHostMIDITransport& SHostTransport() { return m_host.Transport(); }
    // Points into this object, so an info object built on it must not outlive it.
    const CEffectMIDITransport* Transport() const { return &m_transport; }

private:
    ProToolsStandIn::CHostMIDI m_host;
    // Declared before m_transport, which is built from its address. Destruction runs the other
    // way: the transport goes before the record it points to, and the record before the host.
    SEffectMIDIClientRecord m_record{};
    CEffectMIDITransport m_transport{&m_record};
};


// Tempo and meter are expected from version 2, position and loop from 4, sample values from 7.
// Versions 3 and 6 check that nothing more appears just below the next step.
TEST(RTASTransportInfo, AnswersWhatTheInterfaceVersionOffers)
{
    struct SCase
    {
        SInt32 version;
        bool tempo;    // tempo, meter, play state
        bool position; // PPQ position and loop
        bool samples;  // sample position, seconds, bar start
    };
    for (const SCase& c : std::vector<SCase>{{1, false, false, false},
                                             {2, true, false, false},
                                             {3, true, false, false},
                                             {4, true, true, false},
                                             {6, true, true, false},
                                             {7, true, true, true}})
    {
        SCOPED_TRACE(c.version);
        CRegisteredTransport host(c.version);
        auto& transport = host.SHostTransport();
        transport.sampleRate = 48000.0;
        transport.playing = true;
        // 48000 samples a second at two quarter notes a second gives 24000 samples per quarter, so
        // this is sample 96000, or 2.0 seconds.
        transport.playingPosition = 4 * 24000; // four quarter notes at 120 per minute
        transport.tempo = 120.0;
        transport.loopEnabled = true;
        transport.loopStart = 2 * kQuarter;
        transport.loopEnd = 6 * kQuarter;
        const CRTASTransportInfo info(host.Transport(), 48000.0);
        EXPECT_EQ(info.GetTempo(), c.tempo ? 120.0 : 0.0);
        EXPECT_EQ(info.GetMeterNumerator(), c.tempo ? 4 : 0);
        EXPECT_EQ(info.GetMeterDenominator(), c.tempo ? 4 : 0);
        EXPECT_EQ(info.IsPlaying(), c.tempo);
        EXPECT_FALSE(info.IsRecording());
        EXPECT_EQ(info.IsLooping(), c.position);
        EXPECT_EQ(info.GetLoopStartPPQPosition(), c.position ? 2.0 : 0.0);
        EXPECT_EQ(info.GetLoopEndPPQPosition(), c.position ? 6.0 : 0.0);
        EXPECT_EQ(info.GetSamplePosition(), c.samples ? 96000 : 0);
        EXPECT_EQ(info.GetTimePosition(), c.samples ? 2.0 : 0.0);
        EXPECT_EQ(info.GetSMPTEFrameRate(), 0);
        EXPECT_EQ(info.GetSMPTEOffset(), 0.0);
    }
}

TEST(RTASTransportInfo, WithoutATransportEverythingIsZero)
{
    const CRTASTransportInfo info(nullptr, 44100.0);
    // The second pass checks that having asked once does not change the answers.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FALSE(info.IsLooping());
        EXPECT_EQ(info.GetTempo(), 0.0);
        EXPECT_EQ(info.GetMeterNumerator(), 0);
        EXPECT_FALSE(info.IsPlaying());
        EXPECT_EQ(info.GetSamplePosition(), 0);
        EXPECT_EQ(info.GetTimePosition(), 0.0);
        EXPECT_EQ(info.GetPPQPosition(), 0.0);
        EXPECT_EQ(info.GetBarStartPPQPosition(), 0.0);
        EXPECT_EQ(info.GetLoopEndPPQPosition(), 0.0);
    }
}

// The bar start counts the beats of the bar in the meter's own unit: in 6/8 an eighth note is
// half a quarter note.
TEST(RTASTransportInfo, BarStartFollowsTheMetersBeatUnit)
{
    struct SCase
    {
        SInt32 numerator;
        SInt32 denominator;
        SInt64 playingPosition; // samples at 48 kHz, 120 quarter notes per minute: 24000 per quarter
        double ppq;
        double barStart;
    };
    // A bar lasts numerator * 4 / denominator quarter notes, and the bar start is the last
    // multiple of that at or before the position. In 6/8 a bar is 3 quarters, so 4.0 lies in the
    // bar from 3.0; in 5/16 it is 1.25, so 3.0 lies in the third bar, from 2.5.
    for (const SCase& c : std::vector<SCase>{{4, 4, 4 * 24000, 4.0, 4.0},
                                             {4, 4, 6 * 24000, 6.0, 4.0},
                                             {3, 4, 2 * 24000 + 12000, 2.5, 0.0},
                                             {6, 8, 4 * 24000, 4.0, 3.0},
                                             {7, 8, 5 * 24000, 5.0, 3.5},
                                             {5, 16, 3 * 24000, 3.0, 2.5}})
    {
        SCOPED_TRACE(std::to_string(c.numerator) + "/" + std::to_string(c.denominator) + " at " +
                     std::to_string(c.ppq));
        CRegisteredTransport host(7);
        auto& transport = host.SHostTransport();
        transport.sampleRate = 48000.0;
        transport.tempo = 120.0;
        transport.numerator = c.numerator;
        transport.denominator = c.denominator;
        transport.playing = true;
        transport.playingPosition = c.playingPosition;
        const CRTASTransportInfo info(host.Transport(), 48000.0);
        EXPECT_DOUBLE_EQ(info.GetPPQPosition(), c.ppq);
        EXPECT_DOUBLE_EQ(info.GetBarStartPPQPosition(), c.barStart);
    }
}

TEST(RTASTransportInfo, LoopAndBarStartAreFetchedOncePerBlock)
{
    CRegisteredTransport host(7);
    auto& transport = host.SHostTransport();
    transport.tempo = 120.0;
    transport.loopEnabled = true;
    transport.loopStart = kQuarter;
    transport.loopEnd = 3 * kQuarter;
    transport.playing = true;
    transport.playingPosition = 5 * 24000;
    const CRTASTransportInfo info(host.Transport(), 48000.0);
    EXPECT_TRUE(info.IsLooping());
    EXPECT_EQ(info.GetBarStartPPQPosition(), 4.0);
    // The fields change under a live info object. Position 9.0 lies in the bar from 8.0, yet 4.0
    // is still expected.
    transport.loopEnabled = false;
    transport.loopStart = 0;
    transport.playingPosition = 9 * 24000;
    EXPECT_TRUE(info.IsLooping());
    // Not asked before the change, yet the old start is expected: the loop is fetched as a whole,
    // not field by field.
    EXPECT_EQ(info.GetLoopStartPPQPosition(), 1.0);
    EXPECT_EQ(info.GetBarStartPPQPosition(), 4.0);
    // Positions are asked afresh.
    EXPECT_EQ(info.GetPPQPosition(), 9.0);
}

TEST(RTASTransportInfo, SamplePositionFollowsThePlayState)
{
    CRegisteredTransport host(7);
    auto& transport = host.SHostTransport();
    transport.playingPosition = 1000;
    transport.stoppedPosition = 2000;
    // Built before the play state is set, so the state has to be read at each call. The rate of
    // 1000 turns sample 2000 into 2.0 seconds.
    const CRTASTransportInfo info(host.Transport(), 1000.0);
    transport.playing = true;
    EXPECT_EQ(info.GetSamplePosition(), 1000);
    transport.playing = false;
    EXPECT_EQ(info.GetSamplePosition(), 2000);
    EXPECT_EQ(info.GetTimePosition(), 2.0);
    // A sample rate of zero must give a time of zero instead of a division by it.
    const CRTASTransportInfo noRate(host.Transport(), 0.0);
    EXPECT_EQ(noRate.GetTimePosition(), 0.0);
}

} // namespace
} // namespace RTASTransportInfoTests
