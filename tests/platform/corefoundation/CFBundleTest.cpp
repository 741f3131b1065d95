/*
 * Checks file URLs and bundle loading against real fixtures on disk. MakeURL and MakeBundle build
 * objects that the calling test owns and must release, while PathOf and IdentityOf turn them back
 * into text to compare. The parameterized test takes each bundle layout through finding, loading,
 * calling and unloading its code. The remaining tests cover sharing by path and paths that yield
 * no bundle or no code.
 */
#include "platform/corefoundation/CoreFoundation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{

namespace fs = std::filesystem;

const std::string kFixtures = std::string(TESSELLAR_FIXTURES_DIR) + "/test_bundle/";

// The caller owns the returned URL. It is null if either the string or the URL is refused, as an
// empty path is.
CFURLRef MakeURL(const std::string& path, bool directory = false)
{
    CFStringRef text = CFStringCreateWithCString(kCFAllocatorDefault, path.c_str(), kCFStringEncodingUTF8);
    if (text == nullptr)
    {
        return nullptr;
    }
    CFURLRef url = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, text, kCFURLPOSIXPathStyle, directory);
    CFRelease(text);
    return url;
}

// The fallback text matches no expected path, so a failed conversion shows up as an ordinary
// mismatch in the calling test.
std::string PathOf(CFURLRef url)
{
    std::uint8_t buffer[4096];
    if (!CFURLGetFileSystemRepresentation(url, true, buffer, sizeof(buffer)))
    {
        return "<none>";
    }
    return reinterpret_cast<const char*>(buffer);
}

// Leaves the directory flag false even for folders, so bundle creation has to cope with a URL that
// does not claim to be a directory.
CFBundleRef MakeBundle(const std::string& path)
{
    CFURLRef url = MakeURL(path);
    if (url == nullptr)
    {
        return nullptr;
    }
    CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
    CFRelease(url);
    return bundle;
}

using IdentityFunction = const char* (*)();

// Must run while the bundle is loaded: the result is copied into a std::string, so it stays valid
// after the code it came from is unloaded.
std::string IdentityOf(CFBundleRef bundle)
{
    CFStringRef name =
        CFStringCreateWithCString(kCFAllocatorDefault, "TestBundleIdentity", kCFStringEncodingUTF8);
    auto function = reinterpret_cast<IdentityFunction>(CFBundleGetFunctionPointerForName(bundle, name));
    CFRelease(name);
    return function != nullptr ? function() : "<missing>";
}

TEST(CFURL, FilePathsBecomeAbsoluteWithoutTrailingSlash)
{
    const std::string cwd = fs::current_path().string();
    // A relative path is joined to the working directory: with /w as that directory, "rel/x" gives
    // "/w/rel/x". The root keeps its slash, which is its whole path.
    struct
    {
        const char* path;
        std::string expected;
    } cases[] = {{"/a/b", "/a/b"}, {"/a/b/", "/a/b"}, {"/", "/"}, {"rel/x", cwd + "/rel/x"}};
    for (const auto& c : cases)
    {
        CFURLRef url = MakeURL(c.path);
        ASSERT_NE(url, nullptr) << c.path;
        EXPECT_EQ(PathOf(url), c.expected) << c.path;
        // The flag given at creation decides this, not the text: "/a/b/" was made with false and
        // so is no directory.
        EXPECT_FALSE(CFURLHasDirectoryPath(url));
        CFRelease(url);
    }
    EXPECT_EQ(MakeURL(""), nullptr);
}

// One layout: the path to open, the file expected to hold its code, and the text that code
// returns, which proves the right binary was loaded. The name becomes part of the test's name, so
// it must be unique and hold only letters, digits or underscores.
struct BundleCase
{
    const char* name;
    const char* path; // under the fixtures
    const char* identity;
    const char* executable;
};

class CFBundleLoading : public testing::TestWithParam<BundleCase>
{
};

TEST_P(CFBundleLoading, LoadsTheExecutableOfEachLayout)
{
    const BundleCase& c = GetParam();
    CFBundleRef bundle = MakeBundle(kFixtures + c.path);
    ASSERT_NE(bundle, nullptr);
    CFURLRef executable = CFBundleCopyExecutableURL(bundle);
    ASSERT_NE(executable, nullptr);
    // The canonical call resolves links and throws if the fixture is absent, so the bundle must
    // report the resolved path of an existing file.
    EXPECT_EQ(PathOf(executable), fs::canonical(kFixtures + c.executable).string());
    CFRelease(executable);

    // Asking for the executable's URL must not load it.
    EXPECT_FALSE(CFBundleIsExecutableLoaded(bundle));
    ASSERT_TRUE(CFBundleLoadExecutable(bundle));
    EXPECT_TRUE(CFBundleIsExecutableLoaded(bundle));
    EXPECT_EQ(IdentityOf(bundle), c.identity);
    CFBundleUnloadExecutable(bundle);
    EXPECT_FALSE(CFBundleIsExecutableLoaded(bundle));
    CFRelease(bundle);
}

#if defined(__x86_64__)
// A string literal, so that it joins its neighbours in the path of the Linux layout below. Another
// architecture needs its own branch here for that case to compile.
#define TEST_ARCH "x86_64-linux"
#elif defined(__aarch64__)
#define TEST_ARCH "aarch64-linux"
#endif

INSTANTIATE_TEST_SUITE_P(Layouts, CFBundleLoading,
                         testing::Values(BundleCase{"plainSharedObject", "libtest_bundle_plain.so", "plain",
                                                    "libtest_bundle_plain.so"},
                                         BundleCase{"macLayout", "TestBundle.bundle", "mac",
                                                    "TestBundle.bundle/Contents/MacOS/TestBundleCode"},
                                         BundleCase{"linuxLayoutWithoutInfoPlist", "TestPlugin.vst3", "linux",
                                                    "TestPlugin.vst3/Contents/" TEST_ARCH "/TestPlugin.so"},
                                         BundleCase{"flatLinuxPluginFolder", "FlatPlugin.vst", "flat",
                                                    "FlatPlugin.vst/FlatPlugin.so"}),
                         [](const testing::TestParamInfo<BundleCase>& info) { return info.param.name; });

TEST(CFBundle, OneBundlePerPath)
{
    CFBundleRef first = MakeBundle(kFixtures + "TestBundle.bundle");
    // The trailing slash must not make a second bundle. Both calls return one object holding a
    // reference for each, hence the count of 2 and the two releases.
    CFBundleRef second = MakeBundle(kFixtures + "TestBundle.bundle/");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(CFGetRetainCount(first), 2);
    CFRelease(second);
    CFRelease(first);
}

TEST(CFBundle, MissingPathGivesNoBundleAndFolderWithoutExecutableDoesNotLoad)
{
    EXPECT_EQ(MakeBundle(kFixtures + "NoSuch.bundle"), nullptr);

    const fs::path folder = fs::temp_directory_path() / ("cfbundle-test-" + std::to_string(getpid()));
    fs::create_directories(folder / "Empty.bundle/Contents/MacOS");
    std::ofstream(folder / "notes.txt") << "not code";

    // A folder with no file in it and a file that is no shared object: both exist, so a bundle is
    // made, and only loading fails.
    for (const char* name : {"Empty.bundle", "notes.txt"})
    {
        CFBundleRef bundle = MakeBundle((folder / name).string());
        ASSERT_NE(bundle, nullptr) << name;
        EXPECT_FALSE(CFBundleLoadExecutable(bundle)) << name;
        CFStringRef function =
            CFStringCreateWithCString(kCFAllocatorDefault, "TestBundleAdd", kCFStringEncodingUTF8);
        // Looking up a function after the failed load must give null.
        EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, function), nullptr);
        CFRelease(function);
        CFRelease(bundle);
    }
    fs::remove_all(folder);
}

} // namespace
