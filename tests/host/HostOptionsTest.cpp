// The host's command line: what each run does, and for a wrong one the reason with the values an
// option accepts rather than the usage alone.

#include "host/HostOptions.h"
#include "host/PresetFile.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSString.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

using Velto::OfflineHost::CHostOptions;
using Velto::OfflineHost::ParseHostOptions;
using Words = std::vector<std::string>;

// Feeds word lists straight to ParseHostOptions, with no process started, and compares the
// CHostOptions or the error text that comes back. One table holds command lines that must parse, a
// second holds ones that must fail together with a fragment of the expected message, so a new
// option or limit usually means a new row. The last test searches the usage text for the folder
// lists that GetVST2Folders and GetVST3Folders return. The tests share no state, and the table
// rows are parsed into fresh objects.
TEST(HostOptions, ReadsEachKindOfRun)
{
    struct SCase
    {
        Words words;
        CHostOptions::EMode mode;
        bool demo;
        // The rows that don't give --quantum or --max-tail expect the defaults here: 32 frames and
        // 30.0 seconds.
        int quantum;
        double maxTail;
        // kChainParams is expected both for "--params chain" and for runs without --params, so
        // only the mode tells the two apart.
        int paramsSlot;
        bool check;
    };
    // An empty command line is the one row that counts as the demo. "064" must be read as decimal
    // 64, not as octal 52, and 1, 8192 and 600 are accepted limits. In the last row --help wins
    // over a --quantum value that would be refused by itself.
    const SCase cases[] = {
        {{}, CHostOptions::EMode::kRender, true, 32, 30.0, CHostOptions::kChainParams, false},
        {{"--quantum", "8192", "--max-tail", "0.5", "--check", "in.wav", "out.wav", "p.xml"},
         CHostOptions::EMode::kRender,
         false,
         8192,
         0.5,
         CHostOptions::kChainParams,
         true},
        {{"-", "out.wav", "p.xml", "--quantum", "1", "--max-tail", "600"},
         CHostOptions::EMode::kRender,
         false,
         1,
         600.0,
         CHostOptions::kChainParams,
         false},
        {{"--quantum", "064", "--max-tail", ".25", "-", "out.wav", "p.xml"},
         CHostOptions::EMode::kRender,
         false,
         64,
         0.25,
         CHostOptions::kChainParams,
         false},
        {{"--params", "63", "p.xml"}, CHostOptions::EMode::kParams, false, 32, 30.0, 63, false},
        {{"--params", "chain"},
         CHostOptions::EMode::kParams,
         false,
         32,
         30.0,
         CHostOptions::kChainParams,
         false},
        {{"--list"}, CHostOptions::EMode::kList, false, 32, 30.0, CHostOptions::kChainParams, false},
        {{"--quantum", "0", "--help"},
         CHostOptions::EMode::kHelp,
         false,
         32,
         30.0,
         CHostOptions::kChainParams,
         false},
    };
    for (const SCase& c : cases)
    {
        CHostOptions options;
        std::string error;
        // A failed parse ends the whole test here, since the fields compared below would mean
        // nothing.
        ASSERT_TRUE(ParseHostOptions(c.words, options, error))
            << testing::PrintToString(c.words) << ": " << error;
        EXPECT_EQ(options.mode, c.mode) << testing::PrintToString(c.words);
        EXPECT_EQ(options.IsDemo(), c.demo) << testing::PrintToString(c.words);
        // A help run is held only to its mode and to not being the demo; the remaining values in
        // its row are fillers.
        if (c.mode == CHostOptions::EMode::kHelp)
            continue;
        EXPECT_EQ(options.quantum, c.quantum) << testing::PrintToString(c.words);
        // Compared exactly, which works because 0.25, 0.5, 30 and 600 have exact binary forms.
        EXPECT_EQ(options.maxTailSeconds, c.maxTail) << testing::PrintToString(c.words);
        EXPECT_EQ(options.paramsSlot, c.paramsSlot) << testing::PrintToString(c.words);
        EXPECT_EQ(options.check, c.check) << testing::PrintToString(c.words);
    }

    // The folders --list is given, its time limit, and the render that writes nothing with a
    // plug-in missing.
    CHostOptions options;
    std::string error;
    ASSERT_TRUE(ParseHostOptions({"--list", "a", "--scan-limit", "2.5", "b"}, options, error)) << error;
    EXPECT_EQ(options.mode, CHostOptions::EMode::kList);
    // The 2.5 between the two folders belongs to --scan-limit and must not be taken as a file.
    EXPECT_EQ(options.files, (Words{"a", "b"}));
    EXPECT_EQ(options.scanSeconds, 2.5);
    ASSERT_TRUE(ParseHostOptions({"--strict", "in.wav", "out.wav", "p.xml"}, options, error)) << error;
    EXPECT_TRUE(options.strict);
    // The same object held 2.5 from the parse before, so this also checks that a new parse puts
    // back the default of 20 seconds.
    EXPECT_EQ(options.scanSeconds, 20.0);
}

TEST(HostOptions, AWrongRunSaysWhatIsWrongAndWhatIsAccepted)
{
    struct SCase
    {
        Words words;
        // A fragment found anywhere in the message is enough. Keep it specific: an empty one would
        // match any error.
        const char* said;
    };
    const SCase cases[] = {
        {{"--quantum", "0"}, "--quantum 0: expected a whole number of frames from 1 to 8192"},
        {{"--quantum", "64.5"}, "--quantum 64.5: expected a whole number of frames from 1 to 8192"},
        {{"--quantum", "8193"}, "from 1 to 8192"},
        // Numbers are whole decimal numbers (with a decimal point for seconds) and nothing else,
        // however another reader of numbers would take them.
        {{"--quantum", "1e3"}, "--quantum 1e3: expected a whole number of frames from 1 to 8192"},
        {{"--quantum", "32.0"}, "--quantum 32.0: expected a whole number of frames from 1 to 8192"},
        {{"--quantum", "+32"}, "--quantum +32: expected a whole number of frames from 1 to 8192"},
        {{"--quantum", "0x20"}, "--quantum 0x20: expected a whole number of frames from 1 to 8192"},
        {{"--quantum", " 32"}, "expected a whole number of frames from 1 to 8192"},
        {{"--params", "1e1"}, "--params 1e1: expected a slot number from 0 to 63, or \"chain\""},
        {{"--max-tail", "1e2"}, "--max-tail 1e2: expected a number of seconds from 0 to 600"},
        {{"--max-tail", "+5"}, "--max-tail +5: expected a number of seconds from 0 to 600"},
        {{"--max-tail", "inf"}, "a number of seconds from 0 to 600"},
        {{"--list", "--scan-limit", "0x10"}, "--scan-limit 0x10: expected a number of seconds from 1 to 600"},
        {{"--quantum"}, "--quantum needs a value: a whole number of frames from 1 to 8192"},
        {{"--max-tail", "-1"}, "--max-tail -1: expected a number of seconds from 0 to 600"},
        {{"--max-tail", "nan"}, "a number of seconds from 0 to 600"},
        {{"--params", "64"}, "--params 64: expected a slot number from 0 to 63, or \"chain\""},
        {{"--midi", ""}, "--midi needs a value: a file"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"in.wav", "out.wav"}, "2 files were given"},
        {{"--list", "--scan-limit", "0.5"}, "--scan-limit 0.5: expected a number of seconds from 1 to 600"},
        {{"--scan-limit", "5", "in.wav", "out.wav", "p.xml"}, "--scan-limit goes with --list"},
        {{"--list", "--params", "3"}, "give one of them"},
        {{"--params", "3", "a.xml", "b.xml"}, "2 files were given"},
    };
    for (const SCase& c : cases)
    {
        CHostOptions options;
        // Fresh for each row, so a message left by an earlier row can't satisfy this one.
        std::string error;
        EXPECT_FALSE(ParseHostOptions(c.words, options, error)) << testing::PrintToString(c.words);
        EXPECT_NE(error.find(c.said), std::string::npos) << testing::PrintToString(c.words) << ": " << error;
    }
}

// The help names the plug-in folders the host reads, in the order it reads them, with the home
// folder as "~".
TEST(HostOptions, TheHelpNamesThePlugInFoldersRead)
{
    const std::string usage = Velto::OfflineHost::HostUsage();
    const std::string home = NSHomeDirectory()->UTF8String();
    for (const auto& [kind, folders] :
         {std::pair{"  VST 2  ", Velto::OfflineHost::GetVST2Folders()},
          std::pair{"  VST 3  ", Velto::OfflineHost::GetVST3Folders()}})
    {
        // The search starts at the kind's heading, so a folder named earlier in the usage doesn't
        // count.
        std::size_t at = usage.find(kind);
        ASSERT_NE(at, std::string::npos) << kind;
        // With no folders the loop below would check nothing and still pass.
        ASSERT_FALSE(folders.empty());
        for (std::string folder : folders)
        {
            // The slash keeps a home of /home/ann from matching /home/anna/x. The cut leaves the
            // slash in place: /home/ann/x becomes ~/x.
            if (folder.rfind(home + "/", 0) == 0)
                folder = "~" + folder.substr(home.size());
            const std::size_t named = usage.find(folder, at);
            EXPECT_NE(named, std::string::npos) << folder << " after " << kind << "\n" << usage;
            // Moving past the match is what enforces the order, as the next folder must be found
            // after this one. After a miss the position stays, so the later folders are still
            // searched for from a valid place.
            at = named == std::string::npos ? at : named + folder.size();
        }
    }
}

} // namespace
