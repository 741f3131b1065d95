// The file tessellar-host writes, as a user runs it: the same render gives the same bytes.

#include "HostTestSettings.h"
#include "host/SoundFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace Velto::OfflineHost;
using HostTest::CRun;
using HostTest::CScratch;
using HostTest::FixturePath;
using HostTest::MakePreset;
using HostTest::Ramp;
using HostTest::RunHost;
using HostTest::SlotRecord;

// The same command run twice writes two identical files: nothing in them tells when they were
// made.
TEST(HostOutput, TheSameRenderGivesTheSameBytes)
{
    CScratch scratch;
    std::string error;
    ASSERT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.1), error)) << error;
    scratch.Write("preset.xml",
                  MakePreset("p1=\"1\" p2=\"1\"", SlotRecord(0, FixturePath("VST2FixtureEffect"), kFixtureEffectID, 0.3)));
    std::vector<std::string> renders;
    for (const char* output : {"a.wav", "b.wav"})
    {
        const CRun run = RunHost({"--max-tail", "0", "input.wav", output, "preset.xml"}, scratch.Path());
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        renders.push_back(HostTest::ReadText(scratch.File(output)));
    }
    ASSERT_GT(renders[0].size(), 4800u * 8u);
    EXPECT_TRUE(renders[1] == renders[0]);
}

} // namespace
