// The file tessellar-host writes, as a user runs it: the same render gives the same bytes, and an
// output it may not replace is refused with what is really in the way.

#include "HostTestSettings.h"
#include "host/SoundFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace Velto::OfflineHost;
using HostTest::CLaunch;
using HostTest::CRun;
using HostTest::CScratch;
using HostTest::FixturePath;
using HostTest::MakePreset;
using HostTest::Ramp;
using HostTest::RunHost;
using HostTest::Says;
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

// An output the user may not replace is refused before anything is rendered, saying what is in
// the way: a file nobody may write, a file of another user, a folder the user may not make the
// new file in (a file is replaced by one made beside it). The superuser may write them all, so the
// runs are an ordinary user's: nobody's when the test runs as the superuser.
TEST(HostOutput, AnOutputThatCannotBeReplacedSaysWhatIsInTheWay)
{
    CScratch scratch;
    std::string error;
    ASSERT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.05), error)) << error;
    scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ""));
    const bool superuser = geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    CLaunch launch;
    launch.where = scratch.Path();
    if (superuser)
    {
        std::filesystem::create_directory(scratch.File("home"));
        ASSERT_EQ(chmod(scratch.Path().c_str(), 0777), 0);
        ASSERT_EQ(chmod(scratch.File("home").c_str(), 0777), 0);
        launch.user = kNobody;
        launch.group = kNobody;
        launch.environment = {"HOME=" + scratch.File("home"), "CFFIXED_USER_HOME=" + scratch.File("home")};
    }
    // A file of its own the user may not write.
    scratch.Write("protected.wav", "the old render");
    ASSERT_EQ(chmod(scratch.File("protected.wav").c_str(), 0444), 0);
    // A file of the user's in a folder the user may not write.
    std::filesystem::create_directory(scratch.File("readonly"));
    scratch.Write("readonly/take.wav", "the old render");
    if (superuser)
    {
        ASSERT_EQ(chown(scratch.File("readonly/take.wav").c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(chmod(scratch.File("readonly").c_str(), 0555), 0);
    // A file of the superuser's that only its owner may write: made so when the test is the
    // superuser, else one the system has.
    std::string foreignTarget = scratch.Write("foreign.wav", "the old render");
    if (!superuser)
    {
        std::filesystem::remove(scratch.File("foreign.wav"));
        struct stat system
        {
        };
        foreignTarget = "/etc/passwd";
        ASSERT_TRUE(stat(foreignTarget.c_str(), &system) == 0 && system.st_uid == 0 && (system.st_mode & 0777) == 0644)
            << "no file of the superuser's with rw-r--r-- to refuse";
        std::filesystem::create_symlink(foreignTarget, scratch.File("foreign.wav"));
    }
    struct SCase
    {
        const char* output;
        std::string said;
    };
    const SCase cases[] = {
        {"protected.wav", "(the file is write-protected)"},
        {"foreign.wav", "(the file belongs to root, and only its owner may write it: rw-r--r--)"},
        {"readonly/take.wav", "(the folder readonly is not writable for this user: r-xr-xr-x, owned by " +
                                  std::string(getpwuid(geteuid())->pw_name) +
                                  "; the render is made in it, beside the file, and put in its place)"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.output);
        launch.arguments = {"input.wav", c.output, "preset.xml"};
        const std::string before = HostTest::ReadText(scratch.File(c.output));
        const CRun run = HostTest::Run(launch);
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        const std::string says = std::string("cannot write ") + c.output + ": Permission denied " + c.said;
        EXPECT_TRUE(Says(run.err, says)) << run.err;
        EXPECT_FALSE(Says(run.out, "render:")) << "refused before rendering";
        EXPECT_EQ(HostTest::ReadText(scratch.File(c.output)), before);
    }
    ASSERT_EQ(chmod(scratch.File("readonly").c_str(), 0755), 0);
}

// In a sticky folder (rwxrwxrwt, as /tmp is) a file may be writable for all and still not be
// replaced: only its owner, the folder's owner or the superuser (CAP_FOWNER) may rename over it,
// and the render is put in place by a rename. Refused, that is known before rendering, and said
// with the folder and the owners; allowed, the render is written. Making another user's files takes
// the superuser.
TEST(HostOutput, AnOutputInAStickyFolderIsRefusedBeforeRenderingWhereItMayNotBeReplaced)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making files of another user takes the superuser";
    constexpr uid_t kNobody = 65534;
    CScratch scratch;
    std::string error;
    ASSERT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.05), error)) << error;
    scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ""));
    std::filesystem::create_directory(scratch.File("home"));
    ASSERT_EQ(chmod(scratch.Path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(scratch.File("home").c_str(), 0777), 0);
    // One sticky folder of the superuser's, one of nobody's.
    for (const char* folder : {"shared", "nobodys"})
    {
        std::filesystem::create_directory(scratch.File(folder));
        ASSERT_EQ(chmod(scratch.File(folder).c_str(), 01777), 0);
    }
    ASSERT_EQ(chown(scratch.File("nobodys").c_str(), kNobody, kNobody), 0);
    struct SCase
    {
        const char* output;
        uid_t fileOwner;
        uid_t runAs;
        bool refused;
    };
    const SCase cases[] = {
        {"shared/roots.wav", 0, kNobody, true},
        {"shared/own.wav", kNobody, kNobody, false},
        {"nobodys/roots.wav", 0, kNobody, false},
        {"shared/nobodys.wav", kNobody, 0, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.output) + (c.runAs == 0 ? " by the superuser" : " by nobody"));
        scratch.Write(c.output, "the old render");
        // Anyone may write the file itself: only the folder's sticky bit stands in the way.
        ASSERT_EQ(chmod(scratch.File(c.output).c_str(), 0666), 0);
        ASSERT_EQ(chown(scratch.File(c.output).c_str(), c.fileOwner, c.fileOwner), 0);
        CLaunch launch;
        launch.where = scratch.Path();
        launch.arguments = {"input.wav", c.output, "preset.xml"};
        if (c.runAs != 0)
        {
            launch.user = c.runAs;
            launch.group = c.runAs;
            launch.environment = {"HOME=" + scratch.File("home"), "CFFIXED_USER_HOME=" + scratch.File("home")};
        }
        const CRun run = HostTest::Run(launch);
        if (c.refused)
        {
            EXPECT_EQ(run.status, 1) << run.out << run.err;
            EXPECT_TRUE(Says(run.err, std::string("cannot write ") + c.output +
                                          ": Operation not permitted (the file belongs to root, in the sticky "
                                          "folder shared (rwxrwxrwt, owned by root), where only a file's owner "
                                          "or the folder's may replace it)"))
                << run.err;
            EXPECT_FALSE(Says(run.out, "render:")) << "refused before rendering";
            EXPECT_EQ(HostTest::ReadText(scratch.File(c.output)), "the old render");
        }
        else
        {
            EXPECT_EQ(run.status, 0) << run.out << run.err;
            CAudioBuffer output;
            EXPECT_TRUE(ReadSoundFile(scratch.File(c.output).c_str(), output, error)) << error;
        }
    }
}

} // namespace
