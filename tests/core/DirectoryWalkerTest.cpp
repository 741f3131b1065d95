/*
 * Walks a small temporary folder and checks names, kinds and the state of the walker before,
 * during and after a walk. The fixture builds a folder, a file and a symbolic link to the folder,
 * and deletes the tree afterwards. A walker is closed until GoToFirst opens the folder, and a
 * folder that cannot be opened shows up as an immediate end, not as an error.
 */
#include "core/DirectoryWalker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace
{

namespace fs = std::filesystem;
using Velto::System::CDirectoryWalker;

class DirectoryWalker : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tessellar-walker-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the writable buffer, and the
        // string holds the real folder name only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        fs::create_directory(m_root / "sub");
        std::ofstream(m_root / "file.txt") << "x";
        fs::create_directory_symlink(m_root / "sub", m_root / "link");
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Name -> is folder, over the whole walk.
    static std::map<std::string, bool> Walk(CDirectoryWalker& walker)
    {
        std::map<std::string, bool> entries;
        // Entries are collected in a map because the order of a directory listing is not defined.
        for (walker.GoToFirst(); !walker.IsEnd(); walker.GoToNext())
        {
            entries[walker.GetValue()] = walker.IsFolder();
        }
        return entries;
    }

    fs::path m_root;
};

TEST_F(DirectoryWalker, ListsEveryEntryWithItsKind)
{
    CDirectoryWalker walker(m_root.c_str());
    EXPECT_TRUE(walker.IsEnd());
    EXPECT_EQ(walker.GetValue(), nullptr);
    // "." and ".." are reported as folders, so a caller that descends has to skip them itself. The
    // link leads to a folder but is not reported as one, which keeps a recursive walk from
    // following it.
    const std::map<std::string, bool> expected{
        {".", true}, {"..", true}, {"sub", true}, {"file.txt", false}, {"link", false}};
    EXPECT_EQ(Walk(walker), expected);
    EXPECT_TRUE(walker.IsEnd());
    EXPECT_EQ(walker.GetValue(), nullptr);
    EXPECT_FALSE(walker.IsFolder());

    // A second walk starts over; a copy walks the same folder and starts closed.
    EXPECT_EQ(Walk(walker), expected);
    walker.GoToFirst();
    // The copy takes the path but not the position: the source stands on an entry while the copy
    // is at its end.
    CDirectoryWalker copy(walker);
    EXPECT_FALSE(walker.IsEnd());
    EXPECT_TRUE(copy.IsEnd());
    EXPECT_EQ(Walk(copy), expected);
    walker.GoToEnd();
    EXPECT_TRUE(walker.IsEnd());
    walker.GoToNext();
    EXPECT_TRUE(walker.IsEnd());
}

TEST_F(DirectoryWalker, AFolderThatCannotBeOpenedIsAtItsEnd)
{
    // Three ways to fail: a path that does not exist, one that names a plain file, and an empty
    // one.
    for (const std::string& path :
         {(m_root / "missing").string(), (m_root / "file.txt").string(), std::string()})
    {
        CDirectoryWalker walker(path.c_str());
        walker.GoToFirst();
        EXPECT_TRUE(walker.IsEnd()) << path;
        EXPECT_EQ(walker.GetValue(), nullptr);
    }
    CDirectoryWalker null(nullptr);
    null.GoToFirst();
    EXPECT_TRUE(null.IsEnd());
}

} // namespace
