// The stamp of the files a skin may read, which decides whether a closed window's skin is shown
// again or loaded anew: every kind of change on disk moves it, and folders past its bounds give
// no stamp at all (so nothing is kept).

#include <gtest/gtest.h>

#include "appengine/plugingui/ClosedSkin.h"
#include "support/ProcessTempFolder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace SkinFilesStampTests
{
namespace
{

namespace fs = std::filesystem;
using Velto::Audio::Plugin::CSkinFilesStamp;

// Creates the parent folders first, because an ofstream opens no file in a folder that is missing.
// An existing file is truncated, so the same helper lays out the tree and rewrites files in it.
// The stream is a temporary that closes at the end of its statement, so the text has left the
// program before the next stamp is taken.
void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class SkinFilesStamp : public testing::Test
{
protected:
    SkinFilesStamp() : root(TessellarTest::ProcessTempPath("skin-files-stamp"))
    {
        // Clears what a run that ended before its destructor left behind, so that the tree holds
        // exactly the three files written below.
        fs::remove_all(root);
        Write(root / "skin" / "skin.xml", "<SKIN/>");
        Write(root / "skin" / "Images" / "knob.png", "0123456789");
        Write(root / "shared" / "common.xml", "<INCLUDE_ONCE/>");
    }
    ~SkinFilesStamp() override
    {
        // The overload with an error code does not throw on a file system error, which matters
        // inside a destructor.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // The user-skins folder is named here although the constructor does not make it: a missing
    // folder must still give a valid stamp, and one case below then creates it.
    CSkinFilesStamp Take() const
    {
        return CSkinFilesStamp::Take({(root / "skin").string(), (root / "shared").string(),
                                      (root / "user-skins").string()});
    }

    fs::path root;
};

TEST_F(SkinFilesStamp, EveryChangeOfAFileASkinMayReadMovesTheStamp)
{
    struct Case
    {
        const char* change;
        std::function<void(const fs::path&)> apply;
        bool matches;
    };
    // The cases run in this order on one tree, and each starts from what the one before left: the
    // picture is rewritten, from 10 bytes to 11, before a later case removes it.
    const Case cases[] = {
        {"nothing", [](const fs::path&) {}, true},
        {"a picture rewritten", [](const fs::path& r) { Write(r / "skin" / "Images" / "knob.png", "01234567890"); },
         false},
        // A backup restored: the same size, an older modification time.
        {"the modification time set back",
         [](const fs::path& r)
         {
             const fs::path file = r / "skin" / "skin.xml";
             // A whole day is far beyond the resolution of file times, so the change cannot be
             // rounded away.
             fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(24));
         },
         false},
        // A tool that keeps the modification time: the same size and time, another file.
        {"replaced through a rename",
         [](const fs::path& r)
         {
             const fs::path file = r / "shared" / "common.xml";
             const auto time = fs::last_write_time(file);
             Write(r / "shared" / "new.tmp", "<INCLUDE_ONE/>");
             // The old file's time goes onto the new one before the rename, which carries it
             // along, so the modification time cannot give the replacement away.
             fs::last_write_time(r / "shared" / "new.tmp", time);
             fs::rename(r / "shared" / "new.tmp", file);
         },
         false},
        {"a file added in a subfolder", [](const fs::path& r) { Write(r / "skin" / "Images" / "new.png", "x"); },
         false},
        {"a file removed", [](const fs::path& r) { fs::remove(r / "skin" / "Images" / "knob.png"); }, false},
        {"a missing skin folder made", [](const fs::path& r) { fs::create_directories(r / "user-skins"); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.change);
        // Taken anew for each case, since the stamp from before the previous change no longer
        // matches the tree.
        const CSkinFilesStamp before = Take();
        ASSERT_TRUE(before.IsValid());
        c.apply(root);
        const CSkinFilesStamp after = Take();
        EXPECT_TRUE(after.IsValid());
        EXPECT_EQ(before.Matches(after), c.matches);
    }
}

TEST_F(SkinFilesStamp, FoldersPastTheBoundsGiveNoStamp)
{
    struct Case
    {
        const char* folder;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"too many files",
         [](const fs::path& folder)
         {
             fs::create_directories(folder);
             // The bound is included in the loop, which makes one file more than kMaxEntries.
             for (std::size_t i = 0; i <= CSkinFilesStamp::kMaxEntries; ++i)
                 std::ofstream(folder / std::to_string(i));
         }},
        {"nested too deep",
         [](const fs::path& folder)
         {
             fs::path deep = folder;
             // Also one past the bound: kMaxDepth + 1 folders are nested below the case's own
             // folder.
             for (int i = 0; i <= CSkinFilesStamp::kMaxDepth; ++i)
                 deep /= "d";
             fs::create_directories(deep);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.folder);
        const fs::path folder = root / c.folder;
        c.make(folder);
        // The small skin folder is passed along with the oversized one: a single folder past the
        // bounds makes the whole stamp invalid.
        const CSkinFilesStamp stamp = CSkinFilesStamp::Take({(root / "skin").string(), folder.string()});
        EXPECT_FALSE(stamp.IsValid());
        EXPECT_FALSE(stamp.Matches(stamp)) << "an invalid stamp keeps nothing";
        fs::remove_all(folder);
    }
}

} // namespace
} // namespace SkinFilesStampTests
