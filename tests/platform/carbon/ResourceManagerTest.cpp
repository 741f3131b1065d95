#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/carbon/MacResources.h"
#include "platform/carbon/MacResourcesTesting.h"
#include "platform/corefoundation/CoreFoundation.h"

using namespace CarbonStandIn;

namespace
{

std::string Text(const unsigned char* pascal)
{
    return std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
}

Str255 g_name;

ConstStr255Param Pascal(const std::string& text)
{
    g_name[0] = static_cast<unsigned char>(text.size());
    std::memcpy(g_name + 1, text.data(), text.size());
    return g_name;
}

// Bundles on disk with a resource file each: Name.bundle/Contents/{MacOS/Name, Resources/Name.rsrc}.
class ResourceManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/carbonresXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_root = folder;
    }

    void TearDown() override
    {
        for (const auto& [bundle, file] : m_open)
        {
            CFBundleCloseBundleResourceMap(bundle, file);
            CFRelease(bundle);
        }
        UseResFile(0);
        std::filesystem::remove_all(m_root);
    }

    std::string MakeBundle(const std::string& name)
    {
        const std::string bundle = m_root + "/" + name + ".bundle";
        std::filesystem::create_directories(bundle + "/Contents/MacOS");
        std::filesystem::create_directories(bundle + "/Contents/Resources");
        std::ofstream(bundle + "/Contents/MacOS/" + name) << "not loaded";
        return bundle;
    }

    ResFileRefNum Open(const std::string& name, const std::vector<TestResource>& resources)
    {
        const std::string bundle = MakeBundle(name);
        EXPECT_TRUE(WriteResourceFileForTesting(bundle + "/Contents/Resources/" + name + ".rsrc", resources));
        return OpenPath(bundle);
    }

    ResFileRefNum OpenPath(const std::string& bundlePath)
    {
        CFURLRef url = CFURLCreateFromFileSystemRepresentation(
            nullptr, reinterpret_cast<const std::uint8_t*>(bundlePath.c_str()),
            static_cast<CFIndex>(bundlePath.size()), true);
        CFBundleRef bundle = CFBundleCreate(nullptr, url);
        CFRelease(url);
        const ResFileRefNum file = CFBundleOpenBundleResourceMap(bundle);
        if (file > 0)
        {
            m_open.emplace_back(bundle, file);
        }
        else
        {
            CFRelease(bundle);
        }
        return file;
    }

    std::string m_root;
    std::vector<std::pair<CFBundleRef, ResFileRefNum>> m_open;
};

TEST_F(ResourceManagerTest, NamedResourcesAndInfo)
{
    const ResFileRefNum file = Open("Named", {{FourCC("ELst"), 128, {1, 2, 3}, "ELst"},
                                              {FourCC("ELst"), 129, {4}, "Other"},
                                              {FourCC("PICT"), 200, {9}, ""}});
    ASSERT_GT(file, 0);
    EXPECT_EQ(CurResFile(), file);

    Handle named = Get1NamedResource(FourCC("ELst"), Pascal("Other"));
    ASSERT_NE(named, nullptr);
    ResID id = 0;
    ResType type = 0;
    Str255 name;
    GetResInfo(named, &id, &type, name);
    EXPECT_EQ(ResError(), noErr);
    EXPECT_EQ(id, 129);
    EXPECT_EQ(type, FourCC("ELst"));
    EXPECT_EQ(Text(name), "Other");
    // Asked again while loaded: the same handle.
    EXPECT_EQ(Get1Resource(FourCC("ELst"), 129), named);

    EXPECT_EQ(Get1NamedResource(FourCC("ELst"), Pascal("Missing")), nullptr);
    EXPECT_EQ(ResError(), resNotFound);

    Handle unnamed = Get1Resource(FourCC("PICT"), 200);
    ASSERT_NE(unnamed, nullptr);
    GetResInfo(unnamed, nullptr, nullptr, name);
    EXPECT_EQ(name[0], 0);

    // A detached handle is the caller's: the file forgets it and hands out a fresh one.
    DetachResource(named);
    EXPECT_EQ(ResError(), noErr);
    GetResInfo(named, &id, nullptr, nullptr);
    EXPECT_EQ(ResError(), resNotFound);
    Handle again = Get1Resource(FourCC("ELst"), 129);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, named);
    ReleaseResource(named); // not a resource any more: left alone
    EXPECT_EQ(ResError(), resNotFound);
    EXPECT_EQ(GetHandleSize(named), 1);
    DisposeHandle(named);
    ReleaseResource(again);
    EXPECT_EQ(ResError(), noErr);
    // `unnamed` stays attached and goes with the file in TearDown.
}

TEST_F(ResourceManagerTest, ChainSearchAndCurrentFileOnly)
{
    const ResFileRefNum first = Open(
        "First", {{FourCC("STR#"), 128, MakeStringList({"one", "two"}), ""},
                  {FourCC("vers"), 1, MakeVersion(1, 0x23, 0x80, 0, 0, "1.2.3", "1.2.3, Tessellar"), ""}});
    const ResFileRefNum second = Open("Second", {{FourCC("STR#"), 129, MakeStringList({"later"}), ""}});
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);
    EXPECT_EQ(CurResFile(), second);

    // GetResource walks from the current file to older ones; Get1Resource looks only at the current.
    EXPECT_NE(GetResource(FourCC("vers"), 1), nullptr);
    EXPECT_EQ(Get1Resource(FourCC("vers"), 1), nullptr);
    UseResFile(first);
    EXPECT_EQ(GetResource(FourCC("STR#"), 129), nullptr);
    Handle vers = Get1Resource(FourCC("vers"), 1);
    ASSERT_NE(vers, nullptr);
    ASSERT_GE(GetHandleSize(vers), 7);
    EXPECT_EQ(Text(reinterpret_cast<unsigned char*>(*vers) + 6), "1.2.3");
    const auto* longVersion = reinterpret_cast<unsigned char*>(*vers) + 6 + 1 + 5;
    EXPECT_EQ(Text(longVersion), "1.2.3, Tessellar");

    UseResFile(12345);
    EXPECT_EQ(ResError(), resFNotFound);
    EXPECT_EQ(CurResFile(), first);
}

TEST_F(ResourceManagerTest, IndexedStrings)
{
    std::vector<std::uint8_t> truncated = MakeStringList({"alpha", "beta"});
    truncated.resize(truncated.size() - 2); // "beta" claims more bytes than are there
    std::vector<std::uint8_t> overcounted = MakeStringList({"only"});
    overcounted[1] = 5;
    ASSERT_GT(Open("Strings", {{FourCC("STR#"), 128, MakeStringList({"alpha", "beta", ""}), ""},
                               {FourCC("STR#"), 130, truncated, ""},
                               {FourCC("STR#"), 131, overcounted, ""}}),
              0);
    const struct
    {
        SInt16 list;
        SInt16 index;
        const char* expected;
    } cases[] = {
        {128, 1, "alpha"}, {128, 2, "beta"},  {128, 3, ""}, {128, 4, ""},     {128, 0, ""}, {128, -1, ""},
        {999, 1, ""},      {130, 1, "alpha"}, {130, 2, ""}, {131, 1, "only"}, {131, 2, ""}, {131, 5, ""},
    };
    for (const auto& c : cases)
    {
        Str255 text;
        std::memset(text, 0xAB, sizeof text);
        GetIndString(text, c.list, c.index);
        EXPECT_EQ(Text(text), c.expected) << c.list << "/" << c.index;
    }
}

TEST_F(ResourceManagerTest, DamagedNameListDoesNotOpen)
{
    const std::string bundle = MakeBundle("Damaged");
    const std::string path = bundle + "/Contents/Resources/Damaged.rsrc";
    ASSERT_TRUE(WriteResourceFileForTesting(path, {{FourCC("ELst"), 1, {1}, "Name"}}));
    // The name's length byte is the last byte of the file: claim more than is left.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(-5, std::ios::end);
    f.put(static_cast<char>(200));
    f.close();
    EXPECT_EQ(OpenPath(bundle), -1);
    EXPECT_EQ(ResError(), resFNotFound);
}

TEST_F(ResourceManagerTest, ClosingTheFileDisposesAttachedHandles)
{
    const ResFileRefNum file = Open("Closing", {{FourCC("ELst"), 1, {1, 2}, ""}});
    ASSERT_NE(Get1Resource(FourCC("ELst"), 1), nullptr);
    auto [bundle, refNum] = m_open.back();
    m_open.pop_back();
    CFBundleCloseBundleResourceMap(bundle, refNum);
    CFRelease(bundle);
    EXPECT_EQ(CurResFile(), 0);
    EXPECT_EQ(Get1Resource(FourCC("ELst"), 1), nullptr);
    (void)file;
    // The sanitizer reports a leak if the handle was not disposed of.
}

} // namespace
