// tessellar-host renders offline, many times faster than real time: what a hosted plug-in
// announces from inside a block (a new latency, a new output count) is followed from the next
// block, whatever the pace, and the same command gives the same render every time. A slot muted
// for NaN of its own is named in the report, with how long, and fails the run; a NaN that the
// input brought is not laid at the door of the slot that passed it on.

#include "HostFixture.h"
#include "HostTestSettings.h"
#include "host/SoundFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{

using namespace Velto::OfflineHost;
using HostTest::CRun;
using HostTest::CScratch;
using HostTest::HostFixturePath;
using HostTest::kRate;
using HostTest::MakePreset;
using HostTest::RunHost;
using HostTest::Says;
using HostTest::SlotRecord;

constexpr int kQuantum = 32;

// Two channels that tell their samples apart: no stretch of one repeats another.
CAudioBuffer Signal(double seconds)
{
    CAudioBuffer audio;
    audio.sampleRate = kRate;
    audio.Resize(2, static_cast<int>(seconds * kRate));
    for (int f = 0; f < audio.GetFrameCount(); ++f)
    {
        const double t = f / kRate;
        audio.channels[0][static_cast<std::size_t>(f)] = static_cast<float>(0.4 * std::sin(2.0 * M_PI * 331.0 * t) +
                                                                            0.2 * std::sin(2.0 * M_PI * 47.3 * t));
        audio.channels[1][static_cast<std::size_t>(f)] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * 523.0 * t) -
                                                                            0.25 * std::sin(2.0 * M_PI * 29.9 * t));
    }
    return audio;
}

// Renders `preset` over `input` three times; the renders, which must be the same sample for sample
// (and bit for bit), are handed back as one.
bool RenderThreeTimes(const CScratch& scratch, const CAudioBuffer& input, const std::string& preset, CAudioBuffer& render)
{
    std::string error;
    if (!WriteSoundFile(scratch.File("input.wav").c_str(), input, error))
    {
        ADD_FAILURE() << error;
        return false;
    }
    scratch.Write("preset.xml", preset);
    std::vector<CAudioBuffer> renders(3);
    for (std::size_t r = 0; r < renders.size(); ++r)
    {
        const std::string name = "out" + std::to_string(r) + ".wav";
        const CRun run =
            RunHost({"--quantum", std::to_string(kQuantum), "--max-tail", "0", "input.wav", name, "preset.xml"},
                    scratch.Path());
        if (run.status != 0 || !ReadSoundFile(scratch.File(name).c_str(), renders[r], error))
        {
            ADD_FAILURE() << "render " << r << ": " << run.out << run.err << error;
            return false;
        }
    }
    for (std::size_t r = 1; r < renders.size(); ++r)
    {
        bool same = renders[r].channels.size() == renders[0].channels.size();
        for (std::size_t c = 0; same && c < renders[0].channels.size(); ++c)
            same = renders[r].channels[c].size() == renders[0].channels[c].size() &&
                   std::memcmp(renders[r].channels[c].data(), renders[0].channels[c].data(),
                               renders[0].channels[c].size() * sizeof(float)) == 0;
        if (!same)
        {
            ADD_FAILURE() << "render " << r << " differs from the first";
            return false;
        }
    }
    render = renders[0];
    return true;
}

// The first block of the render that a model does not describe (every block if it describes all:
// the block count).
int FirstBlockApart(const CAudioBuffer& render, const std::function<float(int channel, int frame)>& model)
{
    const int blocks = render.GetFrameCount() / kQuantum;
    for (int b = 0; b < blocks; ++b)
        for (int c = 0; c < render.GetChannelCount(); ++c)
            for (int f = b * kQuantum; f < (b + 1) * kQuantum; ++f)
                if (std::fabs(render.channels[static_cast<std::size_t>(c)][static_cast<std::size_t>(f)] - model(c, f)) >
                    1e-6f)
                    return b;
    return blocks;
}

// A row whose plug-in's latency jumps from 100 to 6,000 samples (announced from inside its 200th
// block) beside an empty row, averaged. The empty row is aligned again from the block after: its
// longer ring starts from silence, then it carries the input 6,000 samples late, as the plug-in does.
TEST(HostRenderFollows, ALatencyAnnouncedInABlockIsAlignedFromTheNext)
{
    CScratch scratch;
    const CAudioBuffer input = Signal(0.5);
    const auto x = [&](int c, int f)
    { return f < 0 ? 0.0f : input.channels[static_cast<std::size_t>(c)][static_cast<std::size_t>(f)]; };
    // Three columns, two powered rows averaged; the plug-in in the first middle slot of row 0.
    const std::string preset =
        MakePreset("p1=\"3\" p2=\"2\" p8=\"1\" p9=\"1\"",
                   SlotRecord(8, HostFixturePath("HostFixtureLatencyJump"), kHostFixtureLatencyJumpID, 0.5));
    CAudioBuffer render;
    ASSERT_TRUE(RenderThreeTimes(scratch, input, preset, render));
    ASSERT_GE(render.GetFrameCount(), input.GetFrameCount());

    const int jump = FirstBlockApart(render, [&](int c, int f) { return x(c, f - kHostFixtureLatencyBefore); });
    ASSERT_GT(jump, kHostFixtureLatencyJumpCall / 2) << "the plug-in's latency jumps in its 200th block";
    ASSERT_LT(jump, kHostFixtureLatencyJumpCall + 2);
    // The block of the jump is aligned as far as the rings reach: it is left as rendered.
    const int from = (jump + 1) * kQuantum;
    const auto aligned = [&](int c, int f)
    {
        if (f < jump * kQuantum)
            return x(c, f - kHostFixtureLatencyBefore);
        if (f < from)
            return render.channels[static_cast<std::size_t>(c)][static_cast<std::size_t>(f)];
        const float late = x(c, f - kHostFixtureLatencyAfter);
        // The empty row's longer ring starts from silence at the block it is taken in.
        return 0.5f * late + 0.5f * (f - kHostFixtureLatencyAfter < from ? 0.0f : late);
    };
    EXPECT_EQ(FirstBlockApart(render, aligned), render.GetFrameCount() / kQuantum)
        << "not aligned from block " << jump + 1 << " on";
}

// A plug-in in series that goes mono in its 20th block, or grows to 8 outputs: from the next block
// it is set up for its new outputs (a mono output spread over both channels; 8 outputs of which the
// chain takes its 2), never passed by.
TEST(HostRenderFollows, NewOutputCountsAnnouncedInABlockAreFollowedFromTheNext)
{
    const CAudioBuffer input = Signal(0.1);
    const auto x = [&](int c, int f) { return input.channels[static_cast<std::size_t>(c)][static_cast<std::size_t>(f)]; };
    // Output c is input c times c + 1.
    const auto stereo = [&](int c, int f) { return x(c, f) * static_cast<float>(c + 1); };
    const auto mono = [&](int, int f) { return x(0, f); };
    struct SCase
    {
        const char* fixture;
        VstInt32 id;
        std::function<float(int, int)> after;
    };
    const SCase cases[] = {
        {"HostFixtureGoesMono", kHostFixtureGoesMonoID, mono},
        {"HostFixtureGrows", kHostFixtureGrowsID, stereo},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.fixture);
        CScratch scratch;
        CAudioBuffer render;
        ASSERT_TRUE(RenderThreeTimes(scratch, input,
                                     MakePreset("p1=\"1\" p2=\"1\"", SlotRecord(0, HostFixturePath(c.fixture), c.id, 0.5)),
                                     render));
        const int change = FirstBlockApart(render, stereo);
        ASSERT_GE(change, kHostFixtureIOChangeCall - 1) << "its outputs change in its 20th block";
        const int from = change * kQuantum;
        EXPECT_EQ(FirstBlockApart(render, [&](int ch, int f) { return f < from ? stereo(ch, f) : c.after(ch, f); }),
                  render.GetFrameCount() / kQuantum)
            << "from block " << change << " on";
    }
}

// A slot that puts out NaN for ten blocks is muted for them: the report names it and for how long,
// and the run fails. The same slot passing on a NaN the input brought is not named.
TEST(HostRenderFollows, ASlotMutedForNaNIsNamedWithHowLongAndFailsTheRun)
{
    CScratch scratch;
    std::string error;
    ASSERT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), Signal(0.1), error)) << error;
    scratch.Write("nan.xml",
                  MakePreset("p1=\"1\" p2=\"1\"", SlotRecord(0, HostFixturePath("HostFixtureNaN"), kHostFixtureNaNID, 0.5)));
    const CRun run = RunHost({"--quantum", std::to_string(kQuantum), "input.wav", "out.wav", "nan.xml"}, scratch.Path());
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_TRUE(Says(run.out, "  slot 0 (Fixture NaN): muted for " + std::to_string(kHostFixtureNaNCalls) + " blocks (")) << run.out;
    EXPECT_TRUE(Says(run.err, "the render was written with 1 slot muted where its plug-in put out NaN or infinite samples"))
        << run.err;

    CAudioBuffer input = Signal(0.1);
    input.channels[0][1000] = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(WriteSoundFile(scratch.File("nan-input.wav").c_str(), input, error)) << error;
    scratch.Write("plain.xml", MakePreset("p1=\"1\" p2=\"1\"", SlotRecord(0, HostFixturePath("HostFixtureMoving"),
                                                                          kHostFixtureMovingID, kHostFixtureGainBefore)));
    const CRun passed = RunHost({"nan-input.wav", "out.wav", "plain.xml"}, scratch.Path());
    EXPECT_EQ(passed.status, 1) << "for the input's NaN";
    EXPECT_TRUE(Says(passed.err, "the input holds 1 NaN or infinite samples")) << passed.err;
    EXPECT_FALSE(Says(passed.out, "muted")) << passed.out;
    EXPECT_FALSE(Says(passed.err, "muted")) << passed.err;
    EXPECT_FALSE(Says(passed.err, "its output held NaN")) << passed.err;
}

} // namespace
