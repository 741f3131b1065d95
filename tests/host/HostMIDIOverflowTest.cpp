// tessellar-host given more MIDI in a block than the insert has room for, as a user runs it: every
// event left out on the way is told, each episode once with all it lost, repeats folded into it.

#include "HostFixture.h"
#include "HostTestSettings.h"
#include "host/SoundFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace Velto::OfflineHost;
using HostTest::CRun;
using HostTest::CScratch;
using HostTest::MakePreset;
using HostTest::RunHost;

// A format 0 file at 480 ticks a quarter note (a tick is 50 frames at 48 kHz, at the default
// 120 beats a minute): `count` modulation-wheel changes on channel 1 at each `tick`, none of them a
// note (so that nothing is left held for the host to release), then the end of its track half a
// second after the last, so that the all-notes-off the host sends there comes in a block of its own.
std::string BurstsFile(const std::vector<std::pair<int, int>>& bursts)
{
    const auto delta = [](std::uint32_t ticks)
    {
        std::string bytes(1, static_cast<char>(ticks & 0x7F));
        for (ticks >>= 7; ticks != 0; ticks >>= 7)
            bytes.insert(bytes.begin(), static_cast<char>(0x80 | (ticks & 0x7F)));
        return bytes;
    };
    std::string track;
    int last = 0;
    for (const auto& [tick, count] : bursts)
        for (int k = 0; k < count; ++k)
        {
            track += delta(static_cast<std::uint32_t>(k == 0 ? tick - last : 0));
            track += std::string{static_cast<char>(0xB0), 0x01, static_cast<char>(k % 128)};
            last = tick;
        }
    track += delta(480) + std::string{static_cast<char>(0xFF), 0x2F, '\0'};
    const auto word = [](std::uint32_t value, int bytes)
    {
        std::string text;
        for (int b = bytes - 1; b >= 0; --b)
            text += static_cast<char>((value >> (8 * b)) & 0xFF);
        return text;
    };
    return "MThd" + word(6, 4) + word(0, 2) + word(1, 2) + word(480, 2) + "MTrk" +
           word(static_cast<std::uint32_t>(track.size()), 4) + track;
}

// The lines of `text` that tell of MIDI left out, sorted (the host's own and the insert's come in
// whichever order the insert's report is made).
std::vector<std::string> LeftOutLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        if (line.find("MIDI messages left out") != std::string::npos)
            lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string ChainLine(int lost)
{
    return std::to_string(lost) +
           " MIDI messages left out: a block held more than a MIDI bus of the chain or a slot's MIDI input has "
           "room for (4,096 messages a block)";
}

std::string HostLine(int lost)
{
    return "tessellar-host: warning: " + std::to_string(lost) +
           " MIDI messages left out: a block held more than the insert's MIDI input has room for (a smaller "
           "--quantum sends fewer at a time)";
}

// The insert keeps 4,096 of the host's events a block for its chain (as many as a MIDI bus of the
// chain carries) and the host's node 8,192: what a block brings beyond is lost, and told. An
// episode (blocks that lose some less than a second apart) is told once, when it has ended (here:
// when the render ends), with every event it lost; an overflow every other block for two seconds is
// one episode, not a line for each block.
TEST(HostMIDIOverflow, EveryEventLeftOutIsToldOncePerEpisode)
{
    constexpr int kRoom = 4096;
    std::vector<std::pair<int, int>> everyOther;
    // Bursts at frames 2048 k to 2048 k + 49: blocks 0, 2, 4, ... of 1,024 frames, for two seconds.
    for (int k = 0; k < 47; ++k)
        everyOther.emplace_back((2048 * k + 49) / 50, kRoom + 1);
    struct SCase
    {
        const char* what;
        int quantum;
        std::vector<std::pair<int, int>> bursts;
        std::vector<std::string> told;
        int heardByFrame1000; // what the slot's plug-in had received by then
    };
    const SCase cases[] = {
        {"5,000 events in one block", 256, {{0, 5000}}, {ChainLine(5000 - kRoom)}, kRoom},
        {"20,000 events in one block",
         256,
         {{0, 20000}},
         {ChainLine(kRoom), HostLine(20000 - 2 * kRoom)},
         kRoom},
        // Frame 300 is in the second block.
        {"an episode over two blocks", 256, {{0, 5000}, {6, 5000}}, {ChainLine(2 * (5000 - kRoom))}, 2 * kRoom},
        {"an overflow every other block for two seconds", 1024, everyOther, {ChainLine(47)}, kRoom},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CScratch scratch;
        scratch.Write("preset.xml",
                      MakePreset("p1=\"1\" p2=\"1\"",
                                 HostTest::SlotRecord(0, HostTest::HostFixturePath("HostFixtureMIDICount"),
                                                      kHostFixtureMIDICountID, 0.5)));
        scratch.Write("bursts.mid", BurstsFile(c.bursts));
        const CRun run = RunHost({"--quantum", std::to_string(c.quantum), "--max-tail", "0.05", "--midi",
                                  "bursts.mid", "-", "out.wav", "preset.xml"},
                                 scratch.Path());
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        std::vector<std::string> told = c.told;
        std::sort(told.begin(), told.end());
        EXPECT_EQ(LeftOutLines(run.err), told) << run.err;
        std::string error;
        CAudioBuffer output;
        ASSERT_TRUE(ReadSoundFile(scratch.File("out.wav").c_str(), output, error)) << error;
        ASSERT_GT(output.GetFrameCount(), 1000);
        EXPECT_EQ(output.channels[0][1000], static_cast<float>(c.heardByFrame1000) * kHostFixtureMIDIScale);
    }
}

} // namespace
