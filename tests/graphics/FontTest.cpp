#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "graphics/Font.h"
#include "graphics/FontManager.h"
#include "support/CountingCommand.h"

using namespace Velto::Graphics;

namespace
{

using TessellarTest::CCounter;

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
    EXPECT_GT(width(bold.GetNativeFont()), width(regular.GetNativeFont()) + 5);
}

TEST(FontDescriptions, AssignmentAndChangesFollowTheIdentity)
{
    CFontDescription target = Describe("DejaVu Sans", 17);
    CCounter counter;
    target.GetChangeEvent().AddListener(counter);

    CFontDescription other = Describe("DejaVu Sans", 17);
    other.SetWidth(9), other.SetQuality(3), other.SetUnderline(true), other.SetStyleFlag(true);
    target.Assign(other);
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(target.GetWidth(), 0) << "outside the identity nothing is copied either";

    other.SetHeight(18);
    target.Assign(other);
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(target.GetWidth(), 9);
    EXPECT_TRUE(target.IsUnderline());

    target.SetHeight(18);
    target.SetEscapement(std::numeric_limits<float>::quiet_NaN());
    target.SetFaceName("DejaVu Sans");
    EXPECT_EQ(counter.count, 1) << "equal values announce nothing";
    target.SetFaceName(nullptr);
    EXPECT_STREQ(target.GetFaceName(), "");
    EXPECT_EQ(counter.count, 2);
    target.GetChangeEvent().DetachListener(&counter);

    CFontDescription defaults;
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
    EXPECT_EQ(font.GetNativeFont(), nullptr);
    font.SetHeight(20);
    EXPECT_NE(font.GetNativeFont(), nullptr);
    CFRelease(detached);
    EXPECT_FALSE(LoadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
}

TEST(FontCache, SharedFontsShareOneNativeFontPerIdentity)
{
    CFontManager manager;
    CFontDescription base = Describe("DejaVu Sans", 17);
    CFontDescription variant = Describe("DejaVu Sans", 17);
    variant.SetWidth(4), variant.SetQuality(3), variant.SetUnderline(true), variant.SetStyleFlag(true);
    {
        CSharedFont first(manager, base), second(manager, variant);
        CTFontRef a = first.GetNativeFont();
        EXPECT_EQ(second.GetNativeFont(), a);
        EXPECT_EQ(manager.GetRefCount(base), 2);
        EXPECT_EQ(manager.GetEntryCount(), 1u);

        // A change gives back exactly the entry taken and takes the new one on next use.
        second.SetHeight(30);
        EXPECT_EQ(manager.GetRefCount(base), 2) << "nothing happens until the font is asked for";
        EXPECT_NE(second.GetNativeFont(), a);
        EXPECT_EQ(manager.GetRefCount(base), 1);
        EXPECT_EQ(manager.GetRefCount(Describe("DejaVu Sans", 30)), 1);

        std::unique_ptr<IFont> copy(first.Clone());
        EXPECT_EQ(copy->GetNativeFont(), a);
        EXPECT_EQ(manager.GetRefCount(base), 2);
        first.SetHeight(30);
        first.GetNativeFont();
        copy.reset();
        EXPECT_EQ(manager.GetRefCount(base), 0);
        EXPECT_EQ(manager.GetEntryCount(), 1u) << "the entry of an unused identity is removed";

        manager.ReleaseFont(Describe("Nothing", 3));
        EXPECT_EQ(manager.GetEntryCount(), 1u);
    }
    EXPECT_EQ(manager.GetEntryCount(), 0u);
}

} // namespace
