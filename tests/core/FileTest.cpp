/*
 * Exercises the file functions on a real folder on disk. SetUp makes a fresh temporary folder for
 * the running test, At turns short names into paths below it, and TearDown removes whatever is
 * left. Results are checked through std::filesystem, lstat and plain streams as well as through
 * return values, so a function that reports success without doing the work is caught.
 */
#include "core/File.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace
{

namespace fs = std::filesystem;
using namespace Velto::System;

class FileSystem : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the trailing X characters in place, so it needs a writable buffer,
        // and m_root can be set only after it has succeeded.
        std::string pattern = (fs::temp_directory_path() / "tessellar-file-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    void TearDown() override
    {
        // The error_code overloads report failure without throwing, so cleanup cannot fail a test.
        // Owner rights are restored first because remove_all must be able to list and change the
        // folder.
        std::error_code ignored;
        fs::permissions(m_root, fs::perms::owner_all, ignored);
        fs::remove_all(m_root, ignored);
    }

    // The relative part must not begin with a slash: joining an absolute path would replace the
    // root and lead out of the temporary folder.
    std::string At(const std::string& relative) const { return (m_root / relative).string(); }

    static void Write(const std::string& path, const std::string& bytes)
    {
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before the caller goes on. Existing content is truncated.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Read(const std::string& path)
    {
        // A missing file reads as an empty string, so an expected empty result needs a separate
        // check that the file exists.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static unsigned Mode(const std::string& path)
    {
        // Zeroed so that a failed lstat yields mode 0, which cannot match an expected 0700.
        struct stat info
        {
        };
        // lstat describes a link itself, where stat would describe its target.
        lstat(path.c_str(), &info);
        return info.st_mode & 07777;
    }

    // Every entry below the folder, links not followed: kind and content or link target.
    static std::map<std::string, std::string> Snapshot(const fs::path& folder)
    {
        // Sorted by relative path, so two trees compare equal whatever order the file system lists
        // their entries in.
        std::map<std::string, std::string> entries;
        for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
             ++it)
        {
            const std::string name = fs::relative(it->path(), folder).string();
            // Links must be tested first: is_directory follows them and would record a link to a
            // folder as a folder.
            if (it->is_symlink())
            {
                entries[name] = "link:" + fs::read_symlink(it->path()).string();
            }
            else if (it->is_directory())
            {
                entries[name] = "folder";
            }
            else
            {
                entries[name] = "file:" + Read(it->path().string());
            }
        }
        return entries;
    }

    fs::path m_root;
};

TEST_F(FileSystem, ExistenceTests)
{
    Write(At("file"), "x");
    fs::create_directory(At("folder"));
    fs::create_directory_symlink(At("folder"), At("link"));
    // The "link" row expects a link to a folder to count as a folder, so IsFolder has to follow
    // links; DeleteTree is tested below for the opposite.
    struct
    {
        const char* name;
        bool exists;
        bool folder;
    } cases[] = {
        {"file", true, false}, {"folder", true, true}, {"link", true, true}, {"missing", false, false}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(FileExists(At(c.name).c_str()), c.exists) << c.name;
        EXPECT_EQ(IsFolder(At(c.name).c_str()), c.folder) << c.name;
    }
    EXPECT_FALSE(FileExists(nullptr));
    EXPECT_FALSE(IsFolder(""));
}

TEST_F(FileSystem, CreateFolderIsOwnerOnlyAndRefusesAFileInTheWay)
{
    EXPECT_TRUE(CreateFolder(At("new").c_str()));
    // The exact mode matters: a folder created with 0777 under the common umask 022 would end up
    // as 0755 and fail here.
    EXPECT_EQ(Mode(At("new")), 0700u);
    EXPECT_TRUE(CreateFolder(At("new").c_str()));
    Write(At("file"), "x");
    EXPECT_FALSE(CreateFolder(At("file").c_str()));
    // CreateFolder makes a single level only; missing parents are the business of
    // CreateFolderTree.
    EXPECT_FALSE(CreateFolder(At("missing/child").c_str()));
    EXPECT_FALSE(CreateFolder(nullptr));
}

TEST_F(FileSystem, CreateFolderTreeMakesEveryMissingParent)
{
    // The doubled and the trailing slash must not count as nameless folders.
    ASSERT_TRUE(CreateFolderTree(At("a/b//c/").c_str()));
    for (const char* folder : {"a", "a/b", "a/b/c"})
    {
        EXPECT_TRUE(fs::is_directory(At(folder))) << folder;
        EXPECT_EQ(Mode(At(folder)), 0700u) << folder;
    }
    EXPECT_TRUE(CreateFolderTree(At("a/b").c_str()));
    EXPECT_TRUE(CreateFolderTree("/")); // exists already
    EXPECT_FALSE(CreateFolderTree(""));

    Write(At("a/file"), "x");
    EXPECT_FALSE(CreateFolderTree(At("a/file").c_str()));
    // A file in the middle of the path stops the whole call, and nothing may appear below it.
    EXPECT_FALSE(CreateFolderTree(At("a/file/d/e").c_str()));
    EXPECT_FALSE(fs::exists(At("a/file/d")));
}

// "." and ".." on the way step through folders that are made before them, as mkdir -p does: the
// walk up through the parents skipped the folder before a "." or ".." and then could not make it.
TEST_F(FileSystem, CreateFolderTreeStepsThroughDotsAndDotDots)
{
    // In "a/b/../c" the folder a/b has to exist before ".." can step back to a, and then a/c is
    // made. The last row goes down to u/v, stays there for ".", returns to u and makes u/w.
    const struct
    {
        const char* asked;
        const char* made;
    } cases[] = {
        {"p/./q", "p/q"},
        {"a/b/../c", "a/c"},
        {"m/../n/", "n"},
        {"u/v/./../w/.", "u/w"},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(CreateFolderTree(At(c.asked).c_str())) << c.asked;
        EXPECT_TRUE(fs::is_directory(At(c.made))) << c.asked;
        EXPECT_EQ(Mode(At(c.made)), 0700u) << c.asked;
    }
    Write(At("file"), "x");
    // Shortening the text "file/../t" to "t" beforehand would make this succeed; the path has to
    // be walked through real folders.
    EXPECT_FALSE(CreateFolderTree(At("file/../t").c_str())) << "a file on the way is no folder";
    EXPECT_FALSE(fs::exists(At("t")));
}

// With the current folder gone, a relative tree cannot be made: the walk up through ".." ends.
TEST_F(FileSystem, CreateFolderTreeStopsWhenNoParentCanBeMade)
{
    const fs::path previous = fs::current_path();
    fs::create_directory(At("gone"));
    fs::current_path(At("gone"));
    fs::remove(At("gone"));
    const bool created = CreateFolderTree("x/y/z");
    // Restored before the check, since the current folder belongs to the whole process and later
    // tests would otherwise start in a deleted one.
    fs::current_path(previous);
    EXPECT_FALSE(created);
}

TEST_F(FileSystem, CopyFileCopiesBytes)
{
    // The length is given because the embedded zero would otherwise end the string after "a". The
    // bytes also reveal any line-ending translation.
    const std::string bytes("a\0b\r\n\xff", 6);
    Write(At("src"), bytes);
    // Longer than the new content, so a copy that fails to truncate leaves a visible tail.
    Write(At("dst"), "a much longer old content");
    EXPECT_TRUE(CopyFile(At("src").c_str(), At("dst").c_str()));
    EXPECT_EQ(Read(At("dst")), bytes);

    Write(At("empty"), "");
    EXPECT_TRUE(CopyFile(At("empty").c_str(), At("empty-copy").c_str()));
    EXPECT_TRUE(fs::exists(At("empty-copy")));
    EXPECT_EQ(fs::file_size(At("empty-copy")), 0u);

    EXPECT_FALSE(CopyFile(At("missing").c_str(), At("x").c_str()));
    // A failed copy must not leave an empty destination behind, so the source has to be opened
    // before the destination is created.
    EXPECT_FALSE(fs::exists(At("x")));
    EXPECT_FALSE(CopyFile(At("src").c_str(), At("no-folder/x").c_str()));
    fs::create_directory(At("folder"));
    EXPECT_FALSE(CopyFile(At("folder").c_str(), At("y").c_str()));
}

TEST_F(FileSystem, CopyFileOntoItselfKeepsTheContent)
{
    Write(At("src"), "precious");
    // The alias has a different path but leads to the same file, so comparing path strings is not
    // enough. Opening it for writing with truncation would destroy the source before it was read.
    fs::create_symlink(At("src"), At("alias"));
    EXPECT_FALSE(CopyFile(At("src").c_str(), At("src").c_str()));
    EXPECT_FALSE(CopyFile(At("src").c_str(), At("alias").c_str()));
    EXPECT_EQ(Read(At("src")), "precious");
}

TEST_F(FileSystem, CopyFolderReproducesTheTree)
{
    fs::create_directories(At("src/sub/deeper"));
    fs::create_directory(At("src/empty"));
    Write(At("src/top.txt"), "top");
    Write(At("src/sub/bin"), std::string("\0\1\2", 3));
    Write(At("src/sub/deeper/leaf"), "leaf");
    // A link back up would be an endless tree if followed.
    fs::create_directory_symlink("..", At("src/sub/up"));

    ASSERT_TRUE(CopyFolder(At("src").c_str(), At("dst").c_str()));
    // Covers the empty folder, the binary file and the link, whose target must still read ".." in
    // the copy.
    EXPECT_EQ(Snapshot(At("dst")), Snapshot(At("src")));
    EXPECT_EQ(Mode(At("dst")), 0700u);
    EXPECT_EQ(Mode(At("dst/sub")), 0700u);
}

TEST_F(FileSystem, CopyFolderRefusesBadSourcesAndDestinations)
{
    Write(At("file"), "x");
    EXPECT_FALSE(CopyFolder(At("file").c_str(), At("dst").c_str()));
    EXPECT_FALSE(CopyFolder(At("missing").c_str(), At("dst").c_str()));
    fs::create_directories(At("src/inner"));
    Write(At("src/a"), "a");
    // A destination inside the source would be met again while the source is being listed, and the
    // copy could descend into its own output.
    EXPECT_FALSE(CopyFolder(At("src").c_str(), At("src/inner/copy").c_str()));
    EXPECT_FALSE(fs::exists(At("src/inner/copy")));
    EXPECT_FALSE(CopyFolder(At("src").c_str(), At("src").c_str()));
    EXPECT_FALSE(CopyFolder(At("src").c_str(), At("file").c_str()));
}

TEST_F(FileSystem, CopyFolderGoesOnAfterAFailedEntry)
{
    fs::create_directory(At("src"));
    Write(At("src/a"), "a");
    Write(At("src/b"), "b");
    fs::create_directory(At("dst"));
    fs::create_directory(At("dst/a")); // a folder where the file "a" should go
    // One failed entry makes the overall result false, although the others are still copied; a
    // false result therefore does not mean an untouched destination.
    EXPECT_FALSE(CopyFolder(At("src").c_str(), At("dst").c_str()));
    EXPECT_EQ(Read(At("dst/b")), "b");
}

TEST_F(FileSystem, DeleteTreeRemovesEverythingButNeverFollowsLinks)
{
    fs::create_directories(At("outside/keep"));
    Write(At("outside/keep/data"), "keep me");
    fs::create_directories(At("tree/a/b"));
    Write(At("tree/a/b/f"), "x");
    Write(At("tree/g"), "y");
    fs::create_directory_symlink(At("outside"), At("tree/a/link"));
    fs::create_symlink(At("outside/keep/data"), At("tree/filelink"));

    DeleteTree(At("tree").c_str());
    // symlink_status does not follow links, so a dangling link left under this name would also be
    // noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(At("tree"))));
    EXPECT_EQ(Read(At("outside/keep/data")), "keep me");

    // A link to a folder is not a folder: it is left alone, and so is its target.
    fs::create_directory_symlink(At("outside"), At("link"));
    DeleteTree(At("link").c_str());
    EXPECT_TRUE(fs::is_symlink(At("link")));
    EXPECT_EQ(Read(At("outside/keep/data")), "keep me");

    // DeleteTree returns nothing that is checked here: a missing path is simply tolerated, and a
    // plain file is left in place.
    DeleteTree(At("missing").c_str());
    DeleteTree(At("outside/keep/data").c_str());
    EXPECT_TRUE(fs::exists(At("outside/keep/data")));
}

TEST_F(FileSystem, DeleteFileAndEmptyFolder)
{
    Write(At("f"), "x");
    fs::create_directories(At("d/e"));
    EXPECT_FALSE(DeleteFile(At("d").c_str()));
    EXPECT_TRUE(DeleteFile(At("f").c_str()));
    EXPECT_FALSE(DeleteFile(At("f").c_str()));
    // Refused while d still holds e, so the folders have to go from the inside out.
    EXPECT_FALSE(DeleteEmptyFolder(At("d").c_str()));
    EXPECT_TRUE(DeleteEmptyFolder(At("d/e").c_str()));
    EXPECT_TRUE(DeleteEmptyFolder(At("d").c_str()));
}

} // namespace
