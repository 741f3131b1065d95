#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/carbon/CarbonTesting.h"
#include "platform/carbon/MacResources.h"
#include "platform/carbon/MacResourcesTesting.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "support/AllocationProbe.h"

using namespace CarbonStandIn;
using Velto::Tests::CAllocationProbe;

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

void PutBig(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
    {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Pieces of a resource map laid out by hand. Reference list offsets count from the type list's
// first byte (its count); name offsets from the name list; data offsets from the data's start.
std::vector<std::uint8_t> TypeList(const std::vector<std::array<std::uint32_t, 3>>& types) // type, count, list
{
    std::vector<std::uint8_t> out;
    PutBig(out, static_cast<std::uint32_t>(types.size() - 1), 2);
    for (const auto& [type, count, list] : types)
    {
        PutBig(out, type, 4);
        PutBig(out, count - 1, 2);
        PutBig(out, list, 2);
    }
    return out;
}

void AddReference(std::vector<std::uint8_t>& lists, SInt16 id, std::uint32_t name, std::uint32_t data)
{
    PutBig(lists, static_cast<std::uint16_t>(id), 2);
    PutBig(lists, name, 2);
    PutBig(lists, data, 4);
    PutBig(lists, 0, 4);
}

// A data block: its length, then its bytes.
void AddData(std::vector<std::uint8_t>& data, const std::vector<std::uint8_t>& bytes)
{
    PutBig(data, static_cast<std::uint32_t>(bytes.size()), 4);
    data.insert(data.end(), bytes.begin(), bytes.end());
}

// A whole file: header, the data at 256, then the map (its own 28 bytes of header, the type and
// reference lists, the names).
std::string RawResourceFile(const std::vector<std::uint8_t>& data, const std::vector<std::uint8_t>& lists,
                            const std::vector<std::uint8_t>& names)
{
    std::vector<std::uint8_t> map(28, 0);
    map[25] = 28;
    map[26] = static_cast<std::uint8_t>((28 + lists.size()) >> 8);
    map[27] = static_cast<std::uint8_t>(28 + lists.size());
    map.insert(map.end(), lists.begin(), lists.end());
    map.insert(map.end(), names.begin(), names.end());
    std::vector<std::uint8_t> file;
    PutBig(file, 256, 4);
    PutBig(file, static_cast<std::uint32_t>(256 + data.size()), 4);
    PutBig(file, static_cast<std::uint32_t>(data.size()), 4);
    PutBig(file, static_cast<std::uint32_t>(map.size()), 4);
    file.resize(256, 0);
    file.insert(file.end(), data.begin(), data.end());
    file.insert(file.end(), map.begin(), map.end());
    return std::string(file.begin(), file.end());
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
        EXPECT_TRUE(WriteResourceFile(bundle + "/Contents/Resources/" + name + ".rsrc", resources));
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
    ASSERT_TRUE(WriteResourceFile(path, {{FourCC("ELst"), 1, {1}, "Name"}}));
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

// Every reference list, name and data block has bytes of its own. Files whose entries share them
// are refused: a few kilobytes of shared lists made millions of resources, and references to one
// large block copied it once each.
TEST_F(ResourceManagerTest, EntriesThatShareBytesDoNotOpen)
{
    const std::uint32_t kElst = FourCC("ELst");
    const std::uint32_t kPict = FourCC("PICT");
    std::vector<std::uint8_t> twoBlocks;
    AddData(twoBlocks, {1, 2});
    AddData(twoBlocks, {3});
    // A block of six bytes whose last four read as a block of one byte.
    std::vector<std::uint8_t> nested;
    AddData(nested, {0, 0, 0, 1, 9, 9});
    const std::vector<std::uint8_t> twoNames = {1, 'a', 1, 'b'};
    // Two types of one reference each; the lists follow the type list (2 + 2 x 8 bytes).
    auto lists = [&](std::uint32_t secondList, std::uint32_t secondName, std::uint32_t secondData)
    {
        std::vector<std::uint8_t> out = TypeList({{kElst, 1, 18}, {kPict, 1, secondList}});
        AddReference(out, 128, 0, 0);
        if (secondList == 30)
        {
            AddReference(out, 129, secondName, secondData);
        }
        return out;
    };
    const struct
    {
        const char* what;
        std::string file;
        bool opens;
    } cases[] = {
        {"sound", RawResourceFile(twoBlocks, lists(30, 2, 6), twoNames), true},
        {"types share a reference list", RawResourceFile(twoBlocks, lists(18, 2, 6), twoNames), false},
        {"a reference list inside the type list", RawResourceFile(twoBlocks, lists(6, 2, 6), twoNames), false},
        {"references share a data block", RawResourceFile(twoBlocks, lists(30, 2, 0), twoNames), false},
        {"references share a name", RawResourceFile(twoBlocks, lists(30, 0, 6), twoNames), false},
        {"a data block inside another", RawResourceFile(nested, lists(30, 2, 4), twoNames), false},
    };
    for (const auto& c : cases)
    {
        const std::string path = m_root + "/shared.rsrc";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.file;
        const ResFileRefNum file = OpenResourceFileForTesting(path);
        EXPECT_EQ(file > 0, c.opens) << c.what;
        if (file > 0 && c.opens)
        {
            EXPECT_EQ(Count1Resources(kElst), 1);
            Handle second = Get1Resource(kPict, 129);
            EXPECT_TRUE(second != nullptr && GetHandleSize(second) == 1);
        }
        if (file > 0)
        {
            CloseResFile(file);
        }
        else
        {
            EXPECT_EQ(ResError(), resFNotFound) << c.what;
        }
    }
}

// The two shapes that cost most before, each refused while taking little more than the file's
// own bytes: 4096 types over one list of 4096 references (an 82 KB file, 16.7 million resources),
// and 1,900 references to one 1 MB block.
TEST_F(ResourceManagerTest, FilesOfSharedEntriesCostAboutTheirSize)
{
    if (!CAllocationProbe::Available())
    {
        GTEST_SKIP() << "needs a sanitizer build's allocation hooks";
    }
    std::vector<std::uint8_t> small;
    AddData(small, {7});
    std::vector<std::array<std::uint32_t, 3>> types;
    for (std::uint32_t t = 0; t < 4096; ++t)
    {
        types.push_back({0x41000000u + t, 4096, 2 + 8 * 4096});
    }
    std::vector<std::uint8_t> manyTypes = TypeList(types);
    for (int r = 0; r < 4096; ++r)
    {
        AddReference(manyTypes, static_cast<SInt16>(r), 0xFFFF, 0);
    }

    std::vector<std::uint8_t> large;
    AddData(large, std::vector<std::uint8_t>(1 << 20, 5));
    std::vector<std::uint8_t> manyReferences = TypeList({{FourCC("STR#"), 1900, 10}});
    for (int r = 0; r < 1900; ++r)
    {
        AddReference(manyReferences, static_cast<SInt16>(r), 0xFFFF, 0);
    }

    const struct
    {
        const char* what;
        std::string file;
    } cases[] = {
        {"types over one list", RawResourceFile(small, manyTypes, {})},
        {"references to one block", RawResourceFile(large, manyReferences, {})},
    };
    for (const auto& c : cases)
    {
        const std::string path = m_root + "/costly.rsrc";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.file;
        CAllocationProbe probe;
        EXPECT_EQ(OpenResourceFileForTesting(path), -1) << c.what;
        EXPECT_LT(probe.GetTotal(), 4 * c.file.size()) << c.what << " (" << c.file.size() << " bytes)";
    }
}

// Closed files give their numbers back: 100,000 opens and closes in one process, more than there
// are numbers, all succeed. The chain still goes from the newest file to the oldest when a newer
// file has a smaller number than an older one.
TEST_F(ResourceManagerTest, ReferenceNumbersAreReused)
{
    // Two files alike, and the one with the larger number kept, so that a smaller number is free
    // for a file opened later.
    const std::vector<TestResource> olderResources = {{FourCC("STR#"), 128, MakeStringList({"older"}), ""},
                                                      {FourCC("vers"), 1, {1, 2, 3}, ""}};
    const ResFileRefNum first = Open("Older", olderResources);
    const ResFileRefNum second = Open("Twin", olderResources);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    const ResFileRefNum older = std::max(first, second);
    CloseResFile(std::min(first, second));
    const std::string cycled = MakeBundle("Cycled") + "/Contents/Resources/Cycled.rsrc";
    ASSERT_TRUE(WriteResourceFile(cycled, {{FourCC("STR#"), 128, MakeStringList({"newer"}), ""}}));

    ResFileRefNum previous = 0;
    int wraps = 0;
    for (int i = 0; i < 100000; ++i)
    {
        const ResFileRefNum file = OpenResourceFileForTesting(cycled);
        ASSERT_GT(file, 0) << "open " << i;
        ASSERT_NE(file, older) << "an open file's number is not handed out";
        wraps += file < previous ? 1 : 0;
        previous = file;
        CloseResFile(file);
    }
    EXPECT_GE(wraps, 3);

    ResFileRefNum newer = OpenResourceFileForTesting(cycled);
    for (int i = 0; newer > older && i < 0x8000; ++i)
    {
        CloseResFile(newer);
        newer = OpenResourceFileForTesting(cycled);
    }
    ASSERT_GT(newer, 0);
    ASSERT_LT(newer, older);
    EXPECT_EQ(CurResFile(), newer);
    Str255 text;
    GetIndString(text, 128, 1);
    EXPECT_EQ(Text(text), "newer");
    EXPECT_NE(GetResource(FourCC("vers"), 1), nullptr); // from the older file, further down the chain
    UseResFile(older);
    GetIndString(text, 128, 1);
    EXPECT_EQ(Text(text), "older"); // the newer file is not below it
    CloseResFile(newer);
}

} // namespace
