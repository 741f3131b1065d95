/*
 * Checks which folders the Foundation path functions name for the home, the temporary directory
 * and the standard search paths. The home is looked up in a fixed order: the testing override,
 * then CFFIXED_USER_HOME, then the password database. The user folders are built from that home,
 * so most tests set it first and then compare whole lists of paths.
 */
#include "platform/foundation/Foundation.h"
#include "platform/foundation/FoundationTesting.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{

// Copies the paths out of the array, so the result stays valid after the pool is released. The
// cast holds only for arrays of NSString.
std::vector<std::string> Texts(NSArray* array)
{
    std::vector<std::string> texts;
    for (NSUInteger i = 0; i < array->count(); ++i)
    {
        texts.emplace_back(static_cast<NSString*>(array->objectAtIndex(i))->UTF8String());
    }
    return texts;
}

class StandardFolders : public testing::Test
{
protected:
    // The path functions return autoreleased objects, so each test needs a pool open around it.
    void SetUp() override { m_pool = new NSAutoreleasePool; }
    void TearDown() override
    {
        // The overrides are shared by the whole process; left in place, they would change the
        // answers in the next test.
        FoundationStandIn::SetHomeDirectoryForTesting(nullptr);
        FoundationStandIn::SetTemporaryDirectoryForTesting(nullptr);
        m_pool->release();
    }

    NSAutoreleasePool* m_pool = nullptr;
};

TEST_F(StandardFolders, MapTheMacFoldersUnderTheHome)
{
    FoundationStandIn::SetHomeDirectoryForTesting("/home/tester");
    struct
    {
        NSSearchPathDirectory directory;
        NSSearchPathDomainMask domains;
        // Order counts: the user's folder comes before the local one. A domain without such a
        // folder adds nothing, so all domains give one entry for documents, and applications in
        // the user domain give none.
        std::vector<std::string> expected;
    } cases[] = {
        {NSLibraryDirectory, NSUserDomainMask, {"/home/tester/.config"}},
        {NSApplicationSupportDirectory,
         NSUserDomainMask | NSLocalDomainMask,
         {"/home/tester/.local/share", "/usr/local/share"}},
        {NSDocumentDirectory, NSAllDomainsMask, {"/home/tester/Documents"}},
        {NSCachesDirectory, NSUserDomainMask, {"/home/tester/.cache"}},
        {NSApplicationDirectory, NSLocalDomainMask, {"/opt"}},
        {NSApplicationDirectory, NSUserDomainMask, {}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Texts(NSSearchPathForDirectoriesInDomains(c.directory, c.domains, true)), c.expected)
            << c.directory;
    }
    // The last argument asks for the tilde to be expanded; with false the path stays
    // "~/Documents", whatever the home is.
    EXPECT_EQ(Texts(NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, false)),
              std::vector<std::string>{"~/Documents"});
}

TEST_F(StandardFolders, HomeComesFromThePasswordDatabase)
{
    const TessellarTest::CScopedEnvironment unset("CFFIXED_USER_HOME", ""); // empty: none
    const TessellarTest::CScopedEnvironment shell("HOME", "/elsewhere"); // not read
    passwd* entry = getpwuid(getuid());
    NSString* home = NSHomeDirectory();
    // A user id need not have an entry in the password database, and then the home is expected to
    // be null.
    if (entry == nullptr)
    {
        EXPECT_EQ(home, nullptr);
        return;
    }
    ASSERT_NE(home, nullptr);
    EXPECT_STREQ(home->UTF8String(), entry->pw_dir);
}

TEST_F(StandardFolders, CoreFoundationsFixedHomeComesFirstAndTheTestingHomeBeforeIt)
{
    // CFFIXED_USER_HOME reaches every copy of the framework in a process and the programs it starts,
    // a bundle's own included, where a testing override of this copy does not.
    const TessellarTest::CScopedEnvironment fixed("CFFIXED_USER_HOME", "/home/fixed");
    EXPECT_STREQ(NSHomeDirectory()->UTF8String(), "/home/fixed");
    EXPECT_EQ(Texts(NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true)),
              std::vector<std::string>{"/home/fixed/.config"});
    // The variable is still set here, so this shows that the override wins over it.
    FoundationStandIn::SetHomeDirectoryForTesting("/home/tester");
    EXPECT_STREQ(NSHomeDirectory()->UTF8String(), "/home/tester");
}

TEST_F(StandardFolders, UnknownHomeNamesNoUserFolder)
{
    FoundationStandIn::SetHomeDirectoryForTesting("");
    EXPECT_EQ(NSHomeDirectory(), nullptr);
    // Without a home the list is empty; it holds no null entry and no path starting at the root.
    EXPECT_TRUE(
        Texts(NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true)).empty());
}

TEST_F(StandardFolders, TemporaryFolderEndsWithASlash)
{
    EXPECT_STREQ(NSTemporaryDirectory()->UTF8String(), "/tmp/");
    // Given without a slash, the folder comes back with one, so a file name can be appended
    // directly.
    FoundationStandIn::SetTemporaryDirectoryForTesting("/var/tmp/x");
    EXPECT_STREQ(NSTemporaryDirectory()->UTF8String(), "/var/tmp/x/");
}

} // namespace
