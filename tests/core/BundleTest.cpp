/*
 * Exercises loading code at run time on two levels: single shared libraries, and bundles given as
 * a plain shared object or as a folder in Mac or Linux layout. The bundle tests run one body over
 * a table of layouts, look functions up by name and call them after the bundle is released. Inputs
 * that must load come from the fixtures folder, while most of the failing ones are built in a
 * temporary folder that is removed at the end.
 */
#include "core/Bundle.h"
#include "core/DynamicLibrary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{

namespace fs = std::filesystem;
using namespace Velto::System;

const std::string kFixtures = std::string(TESSELLAR_FIXTURES_DIR) + "/test_bundle/";

using IdentityFunction = const char* (*)();
using AddFunction = int (*)(int, int);

std::string LastLibraryError()
{
    // Starts from a non-null junk pointer, so GetLibraryError has to overwrite it: null when there
    // is no error, otherwise an array from new[] that the unique_ptr below frees.
    char* error = reinterpret_cast<char*>(1);
    GetLibraryError(error);
    std::unique_ptr<char[]> owned(error);
    return owned ? std::string(owned.get()) : std::string("<null>");
}

TEST(DynamicLibrary, OpensLooksUpAndCloses)
{
    void* library = OpenLibrary((kFixtures + "libtest_bundle_plain.so").c_str());
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(LastLibraryError(), "<null>");
    auto add = reinterpret_cast<AddFunction>(GetLibrarySymbol(library, "TestBundleAdd"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);

    EXPECT_EQ(GetLibrarySymbol(library, "NoSuchSymbol"), nullptr);
    EXPECT_NE(LastLibraryError().find("NoSuchSymbol"), std::string::npos);
    // A success after a failure clears the failure.
    EXPECT_NE(GetLibrarySymbol(library, "TestBundleIdentity"), nullptr);
    EXPECT_EQ(LastLibraryError(), "<null>");
    EXPECT_EQ(CloseLibrary(library), 0);
}

TEST(DynamicLibrary, MissingLibraryFailsWithAMessage)
{
    EXPECT_EQ(OpenLibrary((kFixtures + "missing.so").c_str()), nullptr);
    EXPECT_NE(LastLibraryError().find("missing.so"), std::string::npos);
    EXPECT_EQ(OpenLibrary(nullptr), nullptr);
    EXPECT_EQ(OpenLibrary(""), nullptr);
    EXPECT_EQ(GetLibrarySymbol(nullptr, "x"), nullptr);
    // CloseLibrary reports success as 0, so a null handle must give something else.
    EXPECT_NE(CloseLibrary(nullptr), 0);
}

struct BundleCase
{
    const char* name;
    const char* path;
    const char* identity;
};

class LoadBundleLayouts : public testing::TestWithParam<BundleCase>
{
};

TEST_P(LoadBundleLayouts, FunctionsStayCallableAfterRelease)
{
    CFBundleRef bundle = LoadBundle((kFixtures + GetParam().path).c_str());
    ASSERT_NE(bundle, nullptr);
    auto identity = reinterpret_cast<IdentityFunction>(GetBundleFunction(bundle, "TestBundleIdentity"));
    auto add = reinterpret_cast<AddFunction>(GetBundleFunction(bundle, "TestBundleAdd"));
    ASSERT_NE(identity, nullptr);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(GetBundleFunction(bundle, "NotExported"), nullptr);
    EXPECT_EQ(GetBundleFunction(bundle, nullptr), nullptr);
    // The two function pointers are called after this line, so releasing the bundle must not unmap
    // its code.
    ReleaseBundle(bundle);

    EXPECT_STREQ(identity(), GetParam().identity);
    EXPECT_EQ(add(20, 22), 42);

    // Loading again finds the same bundle, still loaded.
    CFBundleRef again = LoadBundle((kFixtures + GetParam().path).c_str());
    EXPECT_EQ(again, bundle);
    EXPECT_EQ(GetBundleFunction(again, "TestBundleAdd"), reinterpret_cast<void*>(add));
    ReleaseBundle(again);
}

// The path is appended to kFixtures. The name becomes part of the test name, so it may hold only
// letters, digits and underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(Fixtures, LoadBundleLayouts,
                         testing::Values(BundleCase{"plainSharedObject", "libtest_bundle_plain.so", "plain"},
                                         BundleCase{"macBundle", "TestBundle.bundle", "mac"},
                                         BundleCase{"linuxBundle", "TestPlugin.vst3/", "linux"}),
                         [](const testing::TestParamInfo<BundleCase>& info) { return info.param.name; });

TEST(LoadBundle, FailsCleanlyForWhatIsNoBundle)
{
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("load-bundle-test-" + std::to_string(getpid()));
    fs::create_directories(folder / "Broken.vst/Contents/MacOS");
    // The folder layout is that of a Mac bundle, with text where the executable belongs, so
    // looking at the paths alone would not reject it.
    std::ofstream(folder / "Broken.vst/Contents/MacOS/Broken") << "not an executable";
    std::ofstream(folder / "readme.txt") << "text";
    fs::create_directories(folder / "plain-folder");

    for (const fs::path& path :
         {folder / "missing.vst", folder / "Broken.vst", folder / "readme.txt", folder / "plain-folder"})
    {
        EXPECT_EQ(LoadBundle(path.c_str()), nullptr) << path;
    }
    EXPECT_EQ(LoadBundle(nullptr), nullptr);
    EXPECT_EQ(LoadBundle(""), nullptr);
    // The bytes FF and FE cannot occur in UTF-8, so this path is not valid text in that encoding.
    EXPECT_EQ(LoadBundle("\xff\xfe"), nullptr);
    EXPECT_EQ(GetBundleFunction(nullptr, "TestBundleAdd"), nullptr);
    ReleaseBundle(nullptr);
    fs::remove_all(folder);
}

} // namespace
