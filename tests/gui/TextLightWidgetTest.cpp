/*
 * Two tests of a text label: its state as built, then a run from a changed text to drawn pixels.
 * In the second, the label gets a recording host and automatic sizing before its text, so the new
 * size and the redraw request can both be checked. The label is then drawn into a 32-bit bitmap of
 * its own size and the pixels are inspected.
 */
#include <gtest/gtest.h>

#include <memory>

#include "LightWidgetTestSupport.h"
#include "graphics/Bitmap.h"
#include "graphics/DrawSurface.h"
#include "gui/NativeHandles.h"
#include "gui/TextLightWidget.h"
#include "support/GoldenImage.h"

using Velto::GUI::LightWidgets::CTextLightWidget;

TEST(TextLightWidget, ANewLabelIsEmptyInTheSystemColoursWithTheTransparencyItWasBuiltWith)
{
    for (bool transparent : {false, true})
    {
        SCOPED_TRACE(transparent);
        CTextLightWidget label(transparent);
        EXPECT_STREQ("", label.GetText().GetValue());
        EXPECT_EQ(Velto::GUI::GetSystemColor(0), label.GetDrawer().GetTextColor());
        EXPECT_EQ(Velto::GUI::GetSystemColor(3), label.GetDrawer().GetBackgroundColor());
        EXPECT_EQ(transparent, label.GetDrawer().IsTransparent());
        // Compares addresses: the drawer is the very object the label hands out as its graphics,
        // so what is set on the drawer is what gets drawn.
        EXPECT_EQ(&label.GetDrawer(), &label.GetGraphics());
    }
}

TEST(TextLightWidget, AnAutomaticallySizedLabelTakesTheSizeOfItsTextAndAsksForARedraw)
{
    TessellarTest::CRecordingHost host;
    CTextLightWidget label(false);
    label.SetPosition(TessellarTest::C2DPoint(4, 2));
    // The host comes before the changes below, so that the rectangles they ask to redraw are
    // recorded.
    label.SetHost(&host, nullptr);
    label.GetDrawer().SetAutoSize(true);
    label.GetText().SetValue("Audio Inputs:");

    const TessellarTest::C2DSize measured = label.GetDrawer().MeasureText(0);
    EXPECT_GT(measured.GetWidth(), 40);
    EXPECT_GT(measured.GetHeight(), 5);
    EXPECT_EQ(measured, label.GetSize());
    EXPECT_FALSE(host.rectangles.empty());

    // A person looks at this one: dark text on the control background, cut to the label's size.
    Velto::Graphics::CDIBBitmap target(label.GetSize(), 32);
    std::unique_ptr<Velto::Graphics::IDrawSurface> surface(target.CreateDrawSurface(0));
    label.GetRecursiveGraphics().Draw(*surface, nullptr);
    // The surface goes before the bits are read, so drawing has ended by then.
    surface.reset();
    const TessellarTest::CPixels pixels = TessellarTest::CopyPixels(
        target.GetBits(), label.GetSize().GetWidth(), label.GetSize().GetHeight(), label.GetSize().GetWidth());
    EXPECT_TRUE(TessellarTest::WritePng(pixels, TessellarTest::BuildOutputPath("text-light-widget.png")));
    // Background at a corner, text colour somewhere inside.
    const std::uint32_t background = 0xFF000000 | Velto::GUI::GetSystemColor(3).GetRed() << 16 |
                                     Velto::GUI::GetSystemColor(3).GetGreen() << 8 |
                                     Velto::GUI::GetSystemColor(3).GetBlue();
    EXPECT_EQ(background, pixels.argb[0]);
    int dark = 0;
    // The low byte of each pixel is blue; below 0x60 (96) it counts as dark.
    for (std::uint32_t p : pixels.argb)
        dark += (p & 0xFF) < 0x60 ? 1 : 0;
    EXPECT_GT(dark, 20);
    label.SetHost(nullptr, nullptr);
}
