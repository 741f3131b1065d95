#include "core/SystemFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/cocoa/CocoaTesting.h"
#include "platform/foundation/FoundationTesting.h"

namespace
{

namespace fs = std::filesystem;
using namespace Velto::System;
using Args = std::vector<std::string>;

// Takes ownership of an array made with new[] and frees it on return. A null pointer becomes
// "<null>", which keeps a failed lookup distinct from an empty result.
std::string TakeText(char* text)
{
    std::unique_ptr<char[]> owned(text);
    return owned ? std::string(owned.get()) : std::string("<null>");
}

std::string Folder(void (*get)(char*&))
{
    // The pointer starts as a bogus non-null value, so a getter that forgets to write its result
    // on failure cannot pass for one that returned null.
    char* folder = reinterpret_cast<char*>(1);
    get(folder);
    return TakeText(folder);
}

class SystemFolders : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so it needs this writable string, and
        // m_root is copied from it only afterwards.
        std::string pattern = (fs::temp_directory_path() / "tessellar-folders-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    void TearDown() override
    {
        FoundationStandIn::SetHomeDirectoryForTesting(nullptr);
        FoundationStandIn::SetTemporaryDirectoryForTesting(nullptr);
        CocoaStandIn::SetOpenCommandRecorderForTesting({});
        fs::remove_all(m_root);
    }

    fs::path m_root;
};

TEST_F(SystemFolders, StandardFoldersFollowTheHome)
{
    FoundationStandIn::SetHomeDirectoryForTesting("/home/someone");
    struct
    {
        const char* name;
        void (*get)(char*&);
        const char* expected;
    } cases[] = {
        {"user preferences", GetUserPreferencesFolder, "/home/someone/.config/Preferences"},
        {"user documents", GetUserDocumentsFolder, "/home/someone/Documents"},
        {"shared preferences", GetSharedPreferencesFolder, "/usr/local/share/Preferences"},
        {"program files", GetProgramFilesFolder, "/opt"},
        {"program files x86", GetProgramFilesFolderX86, "/opt"},
        {"program files x64", GetProgramFilesFolderX64, "/opt"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Folder(c.get), c.expected) << c.name;
    }

    // With an empty home the two per-user folders come back as null, while the shared folder does
    // not depend on the home and stays the same.
    FoundationStandIn::SetHomeDirectoryForTesting("");
    EXPECT_EQ(Folder(GetUserPreferencesFolder), "<null>");
    EXPECT_EQ(Folder(GetUserDocumentsFolder), "<null>");
    EXPECT_EQ(Folder(GetSharedPreferencesFolder), "/usr/local/share/Preferences");
}

TEST_F(SystemFolders, TempFilesAreNewOwnerOnlyFilesWithUniqueNames)
{
    FoundationStandIn::SetTemporaryDirectoryForTesting(m_root.c_str());
    // The folder is returned with a trailing slash even though m_root was set without one.
    EXPECT_EQ(Folder(GetTempFolder), m_root.string() + "/");

    std::set<std::string> names;
    for (int i = 0; i < 32; ++i)
    {
        char* path = reinterpret_cast<char*>(1);
        ASSERT_TRUE(MakeTempFilePath("preset", path));
        const std::string made = TakeText(path);
        const fs::path file(made);
        EXPECT_EQ(file.parent_path(), m_root);
        const std::string name = file.filename().string();
        // The name is the 6 characters of "preset" followed by 16 generated ones, 22 in total. The
        // search below starts at index 6 to check only the generated part.
        ASSERT_EQ(name.size(), 6u + 16u) << name;
        EXPECT_EQ(name.substr(0, 6), "preset");
        EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 6),
                  std::string::npos)
            << name;
        // This declares a zeroed variable of the system type stat, not a new type. The keyword
        // struct is needed because stat is also a function name.
        struct stat info
        {
        };
        // lstat does not follow links, so a symbolic link at this path would fail the regular file
        // check.
        ASSERT_EQ(lstat(made.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(info.st_size, 0);
        names.insert(name);
    }
    // The set drops duplicates, so a size of 32 proves that the 32 names differ.
    EXPECT_EQ(names.size(), 32u);
}

TEST_F(SystemFolders, TempFileInAMissingFolderFails)
{
    FoundationStandIn::SetTemporaryDirectoryForTesting((m_root / "missing").c_str());
    char* path = reinterpret_cast<char*>(1);
    EXPECT_FALSE(MakeTempFilePath("x", path));
    // On failure the bogus start value must have been replaced by null, so a caller may free the
    // result unconditionally.
    EXPECT_EQ(path, nullptr);
}

struct OpenCase
{
    // The name becomes part of the generated test's name, so it must be unique in the table and
    // hold only letters, digits or underscores.
    const char* name;
    const char* path;
    const char* application;
    Args expected;
};

class OpenWithApplicationCommands : public testing::TestWithParam<OpenCase>
{
protected:
    // The recorder refers to a local variable of the test body, so it must not stay installed once
    // the test is over.
    void TearDown() override { CocoaStandIn::SetOpenCommandRecorderForTesting({}); }
};

// Each path and application reaches the command as one argument, exactly as given.
TEST_P(OpenWithApplicationCommands, PassArgumentsUntouched)
{
    // The starting value differs from the expected lists, so a command that is never issued fails
    // the comparison.
    Args seen{"<not run>"};
    CocoaStandIn::SetOpenCommandRecorderForTesting(
        [&seen](const Args& arguments)
        {
            seen = arguments;
            return 0;
        });
    EXPECT_TRUE(OpenWithApplication(GetParam().path, GetParam().application));
    EXPECT_EQ(seen, GetParam().expected);
}

// A null or empty application passes the path alone. "Finder" with a path turns into -R, which
// reveals the file, while "Finder" without a path and other applications use -a. The last four
// cases hold shell syntax that would be expanded or split if the command went through a shell.
INSTANTIATE_TEST_SUITE_P(
    Commands, OpenWithApplicationCommands,
    testing::Values(OpenCase{"defaultApplication", "/a b/c.txt", nullptr, {"/a b/c.txt"}},
                    OpenCase{"emptyApplication", "/x", "", {"/x"}},
                    OpenCase{"reveal", "/a/b.preset", "Finder", {"-R", "/a/b.preset"}},
                    OpenCase{"finderWithoutPath", "", "Finder", {"-a", "Finder"}},
                    OpenCase{"withApplication", "/doc.pdf", "Preview App", {"-a", "Preview App", "/doc.pdf"}},
                    OpenCase{"commandSubstitution", "/tmp/$(rm -rf ~)", nullptr, {"/tmp/$(rm -rf ~)"}},
                    OpenCase{"backquotes", "/tmp/`reboot`", "Finder", {"-R", "/tmp/`reboot`"}},
                    OpenCase{"quotes", "\"/tmp/x\"; rm -rf / \"", nullptr, {"\"/tmp/x\"; rm -rf / \""}},
                    OpenCase{"quotedApplication", "/p", "\"Edit\" && id", {"-a", "\"Edit\" && id", "/p"}}),
    [](const testing::TestParamInfo<OpenCase>& info) { return info.param.name; });

TEST(OpenWithApplication, ReportsTheCommandsFailure)
{
    // There is no fixture here, so the test removes its recorder itself at the end. A non-zero
    // exit status must come back as false.
    CocoaStandIn::SetOpenCommandRecorderForTesting([](const Args&) { return 1; });
    EXPECT_FALSE(OpenWithApplication("/x", nullptr));
    CocoaStandIn::SetOpenCommandRecorderForTesting({});
}

} // namespace
