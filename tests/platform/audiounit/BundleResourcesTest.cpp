/*
 * Builds a small component bundle in a temporary folder and reads its property list and resources
 * back through the CoreFoundation and Carbon calls. The fixture writes the bundle before a test
 * and deletes it afterwards; the tests add the resource file themselves. One follows the good path
 * from info dictionary to a resource file opened, read and closed, the other spoils a valid file
 * and expects the open to fail. References from Create calls are released here, those from Get
 * calls are not.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "platform/audiounit/AudioUnit.h"
#include "platform/carbon/MacResourcesTesting.h"
#include "platform/corefoundation/CoreFoundation.h"

using namespace AudioUnitStandIn;
using namespace CarbonStandIn;

namespace
{

// A component bundle on disk: Name.component/Contents/{Info.plist, MacOS/Name, Resources/Name.rsrc}.
class BundleResourcesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array,
        // not a pointer to a literal.
        char folder[] = "/tmp/aubundleXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_root = folder;
        m_bundle = m_root + "/Fake.component";
        std::filesystem::create_directories(m_bundle + "/Contents/MacOS");
        std::filesystem::create_directories(m_bundle + "/Contents/Resources");
        // Each temporary stream closes at the end of its statement, so the files are complete
        // before a bundle is opened.
        std::ofstream(m_bundle + "/Contents/MacOS/Fake") << "not loaded";
        std::ofstream(m_bundle + "/Contents/Info.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleName</key><string>Fake Bundle</string>
<key>AudioComponents</key><array>
<dict><key>type</key><string>aumx</string><key>subtype</key><string>fmix</string><key>manufacturer</key><string>TsFk</string></dict>
</array></dict></plist>)";
    }

    void TearDown() override { std::filesystem::remove_all(m_root); }

    // The caller owns the returned bundle and has to release it.
    CFBundleRef OpenBundle()
    {
        CFURLRef url = CFURLCreateFromFileSystemRepresentation(
            nullptr, reinterpret_cast<const std::uint8_t*>(m_bundle.c_str()), static_cast<CFIndex>(m_bundle.size()), true);
        CFBundleRef bundle = CFBundleCreate(nullptr, url);
        CFRelease(url);
        return bundle;
    }

    std::string m_root;
    std::string m_bundle;
};

TEST_F(BundleResourcesTest, InfoDictionaryAndComponentResources)
{
    const std::vector<std::uint8_t> thng1 = {'a', 'u', 'f', 'x', 'f', 'g', 'a', 'n', 'T', 's', 'F', 'k', 0, 0, 0, 0};
    const std::vector<std::uint8_t> thng2 = {'a', 'u', 'm', 'u', 'f', 's', 'y', 'n', 'T', 's', 'F', 'k'};
    // The STR resource lies between the two thng resources, so counting and indexing by type have
    // to skip it.
    ASSERT_TRUE(WriteResourceFile(m_bundle + "/Contents/Resources/Fake.rsrc",
                                            {{FourCC("thng"), 128, thng1}, {FourCC("STR "), 1, {'x'}},
                                             {FourCC("thng"), 129, thng2}}));
    CFBundleRef bundle = OpenBundle();
    ASSERT_NE(bundle, nullptr);

    CFStringRef key = CFStringCreateWithCString(nullptr, "AudioComponents", kCFStringEncodingUTF8);
    CFTypeRef components = CFBundleGetValueForInfoDictionaryKey(bundle, key);
    CFRelease(key);
    ASSERT_NE(components, nullptr);
    ASSERT_EQ(CFGetTypeID(components), CFArrayGetTypeID());
    auto first = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(components), 0));
    ASSERT_EQ(CFGetTypeID(first), CFDictionaryGetTypeID());
    EXPECT_EQ(CFBundleGetInfoDictionary(bundle), CFBundleGetInfoDictionary(bundle));

    const ResFileRefNum before = CurResFile();
    const ResFileRefNum file = CFBundleOpenBundleResourceMap(bundle);
    ASSERT_GT(file, 0);
    UseResFile(file);
    ASSERT_EQ(Count1Resources(FourCC("thng")), 2);
    // Indexes count from 1 within the type: 2 is the second thng, and 3 is past the end.
    Handle h = Get1IndResource(FourCC("thng"), 2);
    ASSERT_NE(h, nullptr);
    HLock(h);
    EXPECT_EQ(std::vector<std::uint8_t>(*h, *h + GetHandleSize(h)), thng2);
    HUnlock(h);
    ReleaseResource(h);
    EXPECT_EQ(Get1IndResource(FourCC("thng"), 3), nullptr);
    EXPECT_EQ(ResError(), resNotFound);
    CFBundleCloseBundleResourceMap(bundle, file);
    UseResFile(file);
    EXPECT_EQ(ResError(), resFNotFound); // closed
    // The current resource file is shared state, so the one found at the start is put back.
    UseResFile(before);
    CFRelease(bundle);
}

TEST_F(BundleResourcesTest, DamagedResourceFilesDoNotOpen)
{
    const std::string path = m_bundle + "/Contents/Resources/Fake.rsrc";
    ASSERT_TRUE(WriteResourceFile(path, {{FourCC("thng"), 128, std::vector<std::uint8_t>(12, 1)}}));
    const auto size = std::filesystem::file_size(path);
    struct Case
    {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    // With one type, one resource and no name, the map ends in a 2-byte type count, an 8-byte type
    // entry and a 12-byte reference entry. 2 + 8 + 12 = 22, so size - 22 is the high byte of the
    // count, and cutting 10 bytes splits the reference entry. Byte 4 starts the map offset in the
    // header; byte 256 starts the length of the resource, which turns from 12 into 0x7F00000C.
    const Case cases[] = {
        {"truncated map", [&](std::string& b) { b.resize(static_cast<std::size_t>(size) - 10); }},
        {"map offset beyond the end", [](std::string& b) { b[4] = 0x7F; }},
        {"resource length beyond the data", [](std::string& b) { b[256] = 0x7F; }},
        {"huge type count", [&](std::string& b) { b[static_cast<std::size_t>(size) - 22] = 0x7F; }},
    };
    std::ifstream in(path, std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const Case& c : cases)
    {
        // Every case starts from the intact bytes, so damage does not add up from one case to the
        // next.
        std::string bytes = original;
        c.damage(bytes);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        CFBundleRef bundle = OpenBundle();
        EXPECT_EQ(CFBundleOpenBundleResourceMap(bundle), -1) << c.what;
        CFRelease(bundle);
    }
}

} // namespace
