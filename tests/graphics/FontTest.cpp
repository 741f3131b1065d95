/*
 * Follows a font from its description to the native CoreText font, through the manager that shares
 * native fonts, and on to font files registered with fontconfig. Descriptions are compared by an
 * identity to which face and height belong, while width, quality, underline and style flag stay
 * outside it. That identity decides whether an assignment copies and announces anything and which
 * fonts share an entry in CFontManager. Native fonts are fetched on demand, so the counts in the
 * cache test move only when GetNativeFont is called or a font goes away. The file tests look into
 * fontconfig itself and compare drawn pixels.
 */
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "graphics/DrawSurface.h"
#include "graphics/Font.h"
#include "platform/coregraphics/CoreGraphicsTesting.h"
#include "graphics/FontManager.h"
#include "support/CountingCommand.h"
#include "support/ProcessTempFolder.h"

using namespace Velto::Graphics;

namespace
{

using TessellarTest::CCounter;

// Equal arguments give equal identities, so a test can ask the manager about an entry by
// describing it afresh instead of keeping the original.
CFontDescription Describe(const char* face, int height, int weight = 400, bool italic = false)
{
    CFontDescription d;
    d.SetFaceName(face);
    d.SetHeight(height);
    d.SetWeight(weight);
    d.SetItalic(italic);
    return d;
}

TEST(Fonts, PointSizesBecomePixelHeights)
{
    CFStringRef name = CFStringCreateWithCString(nullptr, "DejaVu Sans", kCFStringEncodingUTF8);
    // 13 points are 13 * 4 / 3 = 17.33 pixels, kept as 17. The way back multiplies by 0.75, so a
    // height of 17 makes a font of 12.75 points, not 13.
    CFont thirteen(CTFontCreateWithName(name, 13.0, nullptr));
    CFRelease(name);
    EXPECT_EQ(thirteen.GetHeight(), 17);
    EXPECT_STREQ(thirteen.GetFaceName(), "DejaVu Sans");
    EXPECT_EQ(thirteen.GetQuality(), 2);
    EXPECT_EQ(thirteen.GetWeight(), 400);

    CFont seventeen(Describe("DejaVu Sans", 17));
    ASSERT_NE(seventeen.GetNativeFont(), nullptr);
    EXPECT_DOUBLE_EQ(CTFontGetSize(seventeen.GetNativeFont()), 17 * 0.75);
}

TEST(Fonts, DefaultFontComesFromTheSystemFont)
{
    // The caller owns this reference, as it does the copied family name, and releases both at the
    // end. The name must outlive the comparison below, which reads the characters inside it.
    CTFontRef system = GetSystemUIFont();
    ASSERT_NE(system, nullptr);
    CFStringRef family = CTFontCopyFamilyName(system);
    const IFontDescription& d = GetDefaultFontDescription();
    EXPECT_STREQ(d.GetFaceName(), CFStringGetCStringPtr(family, kCFStringEncodingUTF8));
    EXPECT_EQ(d.GetHeight(), 17) << "the system font is 13 points";
    EXPECT_EQ(d.GetQuality(), 2);
    EXPECT_EQ(d.GetWeight(), 400);
    EXPECT_NE(GetDefaultFont().GetNativeFont(), nullptr);
    CFRelease(family);
    CFRelease(system);
}

TEST(Fonts, OnlyBoldAtSevenHundredAndItalicBecomeTraits)
{
    // Weight is not a threshold: 700 alone gives the bold trait, while 600 and 900 give none.
    // Italic is independent of it, so both traits can be set together.
    const struct
    {
        int weight;
        bool italic;
        CTFontSymbolicTraits traits;
    } cases[] = {{400, false, 0}, {600, false, 0}, {700, false, kCTFontBoldTrait}, {900, false, 0},
                 {400, true, kCTFontItalicTrait}, {700, true, kCTFontBoldTrait | kCTFontItalicTrait}};
    for (const auto& c : cases)
    {
        CFont font(Describe("DejaVu Sans", 20, c.weight, c.italic));
        EXPECT_EQ(CTFontGetSymbolicTraits(font.GetNativeFont()), c.traits) << c.weight << " " << c.italic;
    }
    // The traits reach the text: bold runs wider.
    CFont regular(Describe("DejaVu Sans", 20)), bold(Describe("DejaVu Sans", 20, 700));
    // Lays the word out as a CoreText line in the given font and returns its typographic width.
    // The four objects made here belong to the lambda and are released once the width has been
    // taken.
    auto width = [](CTFontRef font) {
        const void* keys[] = {kCTFontAttributeName};
        const void* values[] = {font};
        CFDictionaryRef attributes = CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                                        &kCFTypeDictionaryValueCallBacks);
        CFStringRef text = CFStringCreateWithCString(nullptr, "Tessellar", kCFStringEncodingUTF8);
        CFAttributedStringRef string = CFAttributedStringCreate(nullptr, text, attributes);
        CTLineRef line = CTLineCreateWithAttributedString(string);
        const double w = CTLineGetTypographicBounds(line, nullptr, nullptr, nullptr);
        CFRelease(line), CFRelease(string), CFRelease(text), CFRelease(attributes);
        return w;
    };
    // The margin of 5 makes sure that the bold face was really used and not just a rounding
    // difference measured.
    EXPECT_GT(width(bold.GetNativeFont()), width(regular.GetNativeFont()) + 5);
}

TEST(FontDescriptions, AssignmentAndChangesFollowTheIdentity)
{
    CFontDescription target = Describe("DejaVu Sans", 17);
    CCounter counter;
    target.GetChangeEvent().AddListener(counter);

    CFontDescription other = Describe("DejaVu Sans", 17);
    // Four changes, none of them to the identity. Assign sees an equal identity and leaves the
    // target as it is, so no event is sent and the width stays 0.
    other.SetWidth(9), other.SetQuality(3), other.SetUnderline(true), other.SetStyleFlag(true);
    target.Assign(other);
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(target.GetWidth(), 0) << "outside the identity nothing is copied either";

    // Now the identity differs, so Assign takes over everything, width and underline included, and
    // announces it once, not once per property.
    other.SetHeight(18);
    target.Assign(other);
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(target.GetWidth(), 9);
    EXPECT_TRUE(target.IsUnderline());

    target.SetHeight(18);
    // NaN compares unequal even to itself, so a plain test for a different value would report a
    // change here. It must not count as one.
    target.SetEscapement(std::numeric_limits<float>::quiet_NaN());
    target.SetFaceName("DejaVu Sans");
    EXPECT_EQ(counter.count, 1) << "equal values announce nothing";
    // A null name is stored as an empty one, and since the face was "DejaVu Sans" before, that is
    // a real change.
    target.SetFaceName(nullptr);
    EXPECT_STREQ(target.GetFaceName(), "");
    EXPECT_EQ(counter.count, 2);
    // The counter is declared after the description and is destroyed first, so it has to be taken
    // off the listener list before that.
    target.GetChangeEvent().DetachListener(&counter);

    CFontDescription defaults;
    // All three settings lie outside the identity. The font made from this description does not
    // take them over: its width stays 0, it has no underline, and its quality is 1, not 0.
    defaults.SetWidth(5), defaults.SetUnderline(true), defaults.SetQuality(0);
    CFont font(static_cast<const IFontDescription&>(defaults));
    EXPECT_EQ(font.GetWidth(), 0);
    EXPECT_FALSE(font.IsUnderline());
    EXPECT_EQ(font.GetQuality(), 1);
}

TEST(Fonts, DetachedNativeFontsAreRebuiltAfterAChange)
{
    CFont font(Describe("DejaVu Sans", 17));
    CTFontRef detached = font.DetachNativeFont();
    ASSERT_NE(detached, nullptr);
    // Detaching hands the native font to the caller, who releases it below. The font does not
    // build another by itself; only a change such as the new height makes it do so.
    EXPECT_EQ(font.GetNativeFont(), nullptr);
    font.SetHeight(20);
    EXPECT_NE(font.GetNativeFont(), nullptr);
    CFRelease(detached);
}

TEST(FontCache, SharedFontsShareOneNativeFontPerIdentity)
{
    CFontManager manager;
    CFontDescription base = Describe("DejaVu Sans", 17);
    CFontDescription variant = Describe("DejaVu Sans", 17);
    variant.SetWidth(4), variant.SetQuality(3), variant.SetUnderline(true), variant.SetStyleFlag(true);
    {
        // The fonts live in an inner block so that they give their entries back while the manager
        // still exists, and its count can be read afterwards.
        CSharedFont first(manager, base), second(manager, variant);
        CTFontRef a = first.GetNativeFont();
        EXPECT_EQ(second.GetNativeFont(), a);
        // Both fonts have asked for their native font by now, which is what takes a use each.
        EXPECT_EQ(manager.GetRefCount(base), 2);
        EXPECT_EQ(manager.GetEntryCount(), 1u);

        // A change gives back exactly the entry taken and takes the new one on next use.
        second.SetHeight(30);
        EXPECT_EQ(manager.GetRefCount(base), 2) << "nothing happens until the font is asked for";
        // The first font still holds the old native font, so its address cannot be reused and a
        // different pointer really means a different font.
        EXPECT_NE(second.GetNativeFont(), a);
        EXPECT_EQ(manager.GetRefCount(base), 1);
        EXPECT_EQ(manager.GetRefCount(Describe("DejaVu Sans", 30)), 1);

        // The clone takes a use of its own when asked for its native font, bringing the base entry
        // from 1 back to 2.
        std::unique_ptr<IFont> copy(first.Clone());
        EXPECT_EQ(copy->GetNativeFont(), a);
        EXPECT_EQ(manager.GetRefCount(base), 2);
        first.SetHeight(30);
        // Called for its effect: it moves this font from the base entry to the one for height 30,
        // leaving the clone as the last user. Resetting the clone then brings the base count to 0.
        first.GetNativeFont();
        copy.reset();
        EXPECT_EQ(manager.GetRefCount(base), 0);
        EXPECT_EQ(manager.GetEntryCount(), 1u) << "the entry of an unused identity is removed";

        // Giving back an identity that was never taken changes nothing.
        manager.ReleaseFont(Describe("Nothing", 3));
        EXPECT_EQ(manager.GetEntryCount(), 1u);
    }
    EXPECT_EQ(manager.GetEntryCount(), 0u);
}

} // namespace

namespace
{

constexpr const char* kDejaVuSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Whether two names lead to one file: fontconfig is given the file that was opened (a descriptor
// name), not the name it was registered by.
bool IsSameFile(const char* a, const char* b)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    // Device and inode together identify a file whatever path leads to it, and stat follows links,
    // so an open descriptor's name under /proc matches the real path. If either path cannot be
    // read, the answer is no.
    return ::stat(a, &first) == 0 && ::stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// The files among fontconfig's application fonts.
bool IsApplicationFont(const char* path)
{
    // The set may be null when no application fonts exist, which the loop condition covers. The
    // strings read from a pattern belong to it and are not freed here.
    FcFontSet* set = FcConfigGetFonts(FcConfigGetCurrent(), FcSetApplication);
    for (int i = 0; set != nullptr && i < set->nfont; ++i)
    {
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
            FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch &&
            IsSameFile(reinterpret_cast<const char*>(file), path) &&
            std::strcmp(reinterpret_cast<const char*>(family), "DejaVu Sans") == 0)
            return true;
    }
    return false;
}

// A checksum of "Ag" drawn in DejaVu Sans on a fresh surface.
std::size_t DrawnTextHash()
{
    CGContextRef context = CGStandInCreateWindowContext(60, 30);
    CGContextTranslateCTM(context, 0, 30);
    CGContextScaleCTM(context, 1, -1);
    CGContextSetTextMatrix(context, CGAffineTransformMake(1, 0, 0, -1, 0, 0));
    std::unique_ptr<IDrawSurface> surface(CreateDrawSurface(context));
    // The temporary font is gone after this statement; the surface draws with its copy.
    surface->SetFont(CFont(Describe("DejaVu Sans", 20)));
    surface->DrawText("Ag", Velto::Core::C2DPoint(2, 2));
    int stride = 0;
    const std::uint32_t* pixels = CGStandInGetPixels(context, &stride);
    std::size_t hash = 0;
    // Each pixel is mixed in by order, so the same ink in another place changes the result too.
    // The unsigned arithmetic simply wraps around.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
            hash = hash * 31 + pixels[y * stride + x];
    return hash;
}

} // namespace

TEST(FontFiles, ARegisteredFileIsListedUntilItsLastUnregister)
{
    const std::string notAFont = (std::filesystem::temp_directory_path() / "tessellar-not-a-font.ttf").string();
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // file is offered as a font.
    std::ofstream(notAFont) << "not a font";
    EXPECT_FALSE(RegisterFontFile(nullptr));
    EXPECT_FALSE(RegisterFontFile(""));
    EXPECT_FALSE(RegisterFontFile("/nonexistent/tessellar.ttf"));
    EXPECT_FALSE(RegisterFontFile(notAFont.c_str()));
    // Only regular files, and none waits: a FIFO (or standard input) would block whoever opened it.
    const std::string fifo = (std::filesystem::temp_directory_path() /
                              ("tessellar-font-fifo-" + std::to_string(::getpid()) + ".ttf"))
                                 .string();
    // The process id in the name keeps parallel runs apart. The pipe has no writer, so opening it
    // for reading in the ordinary way would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(RegisterFontFile(fifo.c_str()));
    EXPECT_FALSE(RegisterFontFile("/dev/stdin"));
    std::filesystem::remove(fifo);

    ASSERT_TRUE(RegisterFontFile(kDejaVuSansFile));
    EXPECT_TRUE(IsApplicationFont(kDejaVuSansFile));
    // Another name of the same file (here the name of an open descriptor) is the same registration.
    const int descriptor = ::open(kDejaVuSansFile, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    // The descriptor is closed right after registering, so the registration must not depend on it
    // staying open.
    const std::string descriptorName = "/proc/self/fd/" + std::to_string(descriptor);
    ASSERT_TRUE(RegisterFontFile(descriptorName.c_str()));
    ::close(descriptor);
    // Registrations are counted per file: two were made under different names, so the first call
    // leaves one and the second removes the font. The further calls, for a file no longer
    // registered and for one that never was, do nothing.
    UnregisterFontFile(kDejaVuSansFile);
    EXPECT_TRUE(IsApplicationFont(kDejaVuSansFile)) << "one registration is left";
    UnregisterFontFile(kDejaVuSansFile);
    EXPECT_FALSE(IsApplicationFont(kDejaVuSansFile));
    UnregisterFontFile(kDejaVuSansFile);
    UnregisterFontFile(notAFont.c_str());
    std::filesystem::remove(notAFont);
}

// Where fontconfig knows no fonts at all, text comes out in Pango's fallback boxes until the file
// is registered. Run in a fresh process, so that its fontconfig reads the empty configuration.
TEST(FontFiles, TextInARegisteredFamilyDiffersFromTheFallback)
{
    // In this style the child process starts the test program anew instead of carrying on from a
    // fork, so nothing fontconfig loaded for earlier tests is left in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto folder = TessellarTest::ProcessTempPath("empty-fontconfig");
    std::filesystem::create_directories(folder);
    const std::string config = (folder / "fonts.conf").string();
    // The configuration names a cache folder but no font folders, so fontconfig finds no fonts.
    // The file is closed at the end of the statement, before the child reads it.
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" << folder.string()
                          << "</cachedir></fontconfig>\n";
    // The variable has to be set before the first text is drawn, since that is when fontconfig
    // reads its configuration. The child exits with 0 only if the file was registered and the same
    // text then gave a different picture.
    EXPECT_EXIT(
        {
            setenv("FONTCONFIG_FILE", config.c_str(), 1);
            const std::size_t fallback = DrawnTextHash();
            const bool registered = RegisterFontFile(kDejaVuSansFile);
            const std::size_t drawn = DrawnTextHash();
            std::exit(registered && drawn != fallback ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
