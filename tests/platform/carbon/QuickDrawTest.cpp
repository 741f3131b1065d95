/*
 * Draws through the QuickDraw calls and checks the resulting pixels, then does the same for text
 * editing, the scrap, controls, the mouse and menus. Drawing calls name no port and act on the
 * current one, so a test first creates a Canvas, which makes its port current, and then reads the
 * cairo surface behind it. Points are written as v, h and rectangles as top, left, bottom, right.
 * Mouse input is played from a script set before the call that tracks it.
 */
#include <gtest/gtest.h>

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/carbon/CarbonTesting.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/MacMouse.h"
#include "platform/carbon/MacResources.h"
#include "platform/carbon/MacResourcesTesting.h"
#include "platform/carbon/Menus.h"
#include "platform/carbon/QuickDraw.h"
#include "platform/carbon/TextEdit.h"
#include "support/CraftedPng.h"
#include "support/AllocationProbe.h"

using namespace CarbonStandIn;

namespace
{

const RGBColor kQDBlack{0, 0, 0};
const RGBColor kQDRed{0xFFFF, 0, 0};
const RGBColor kQDBlue{0, 0, 0xFFFF};

// An off-screen port made current, with its pixels read back as 0xRRGGBB.
class Canvas
{
public:
    Canvas(int width, int height, Point screen = {0, 0})
        : port(NewOffscreenPort(width, height, screen))
    {
        SetPort(port);
    }
    ~Canvas() { DisposeOffscreenPort(port); }
    // Takes surface pixels, not local coordinates, so SetOrigin does not shift them. The stride is
    // in bytes, hence the row offset is added before the cast to 32-bit pixels; the mask drops the
    // top byte. x and y must lie inside the surface.
    std::uint32_t At(int x, int y) const
    {
        cairo_surface_t* s = PortSurfaceForTesting(port);
        const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
        return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
    }
    int Count(std::uint32_t color) const
    {
        cairo_surface_t* s = PortSurfaceForTesting(port);
        int n = 0;
        for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
        {
            for (int x = 0; x < cairo_image_surface_get_width(s); ++x)
            {
                n += At(x, y) == color ? 1 : 0;
            }
        }
        return n;
    }
    CGrafPtr port;
};

TEST(QuickDrawTest, ThePenHangsBelowAndRightOfItsPosition)
{
    Canvas canvas(20, 20);
    RGBForeColor(&kQDBlack);
    MoveTo(2, 5);
    LineTo(9, 5);
    EXPECT_EQ(canvas.Count(0x000000), 8); // pixels 2..9 of row 5
    EXPECT_EQ(canvas.At(9, 5), 0x000000u);
    EXPECT_EQ(canvas.At(2, 6), 0xFFFFFFu);
    PenSize(2, 3);
    // A pen 2 wide and 3 high at (0, 10) covers columns 0 to 1 and rows 10 to 12, even for a line
    // of no length.
    MoveTo(0, 10);
    Line(0, 0);
    EXPECT_EQ(canvas.At(1, 12), 0x000000u);
    EXPECT_EQ(canvas.At(2, 12), 0xFFFFFFu);
    Point pen;
    GetPen(&pen);
    EXPECT_EQ(pen.h, 0);
    EXPECT_EQ(pen.v, 10);
}

TEST(QuickDrawTest, RectanglesFillAndFrameInsideTheirBounds)
{
    Canvas canvas(20, 20);
    RGBForeColor(&kQDRed);
    // 6 rows of 10 columns give 60 pixels. The frame below is 5 by 5 with a 3 by 3 inside left
    // alone: 25 - 9 = 16.
    Rect r{2, 2, 8, 12};
    PaintRect(&r);
    EXPECT_EQ(canvas.Count(0xFF0000), 60);
    RGBForeColor(&kQDBlue);
    Rect f{10, 10, 15, 15};
    FrameRect(&f);
    EXPECT_EQ(canvas.Count(0x0000FF), 16);
    EXPECT_EQ(canvas.At(12, 12), 0xFFFFFFu);
    InvertRect(&f);
    EXPECT_EQ(canvas.At(12, 12), 0x000000u);
}

TEST(QuickDrawTest, TheOriginMovesLocalCoordinatesAndTheClipLimitsDrawing)
{
    Canvas canvas(20, 20);
    SetOrigin(100, 50);
    Rect bounds;
    GetPortBounds(canvas.port, &bounds);
    EXPECT_EQ(bounds.left, 100);
    EXPECT_EQ(bounds.top, 50);
    // The clip is in local coordinates and leaves 10 rows of 5 columns, 50 pixels, of the larger
    // rectangle. Local (100, 50) is surface pixel (0, 0).
    Rect clip{50, 100, 60, 105};
    ClipRect(&clip);
    RGBForeColor(&kQDBlack);
    Rect r{50, 100, 70, 120};
    PaintRect(&r);
    EXPECT_EQ(canvas.Count(0x000000), 50);
    EXPECT_EQ(canvas.At(0, 0), 0x000000u);

    // A clip with a hole.
    RgnHandle all = NewRgn();
    RgnHandle hole = NewRgn();
    // SetRectRgn takes left, top, right, bottom, unlike the order of a Rect. The hole from (105,
    // 55) to (110, 60) is surface pixels 5 to 9 both ways.
    SetRectRgn(all, 100, 50, 120, 70);
    SetRectRgn(hole, 105, 55, 110, 60);
    // The result may go into one of the operands.
    DiffRgn(all, hole, all);
    SetClip(all);
    RGBForeColor(&kQDRed);
    PaintRect(&r);
    EXPECT_EQ(canvas.At(7, 7), 0xFFFFFFu); // inside the hole: untouched
    EXPECT_EQ(canvas.At(4, 7), 0xFF0000u);
    EXPECT_EQ(canvas.At(15, 15), 0xFF0000u);
    DisposeRgn(all);
    DisposeRgn(hole);
}

TEST(QuickDrawTest, RegionsCombineAndReportTheirBounds)
{
    RgnHandle a = NewRgn();
    RgnHandle b = NewRgn();
    SetRectRgn(a, 0, 0, 10, 10);
    SetRectRgn(b, 5, 5, 20, 20);
    RgnHandle c = NewRgn();
    SectRgn(a, b, c);
    Rect r;
    GetRegionBounds(c, &r);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.bottom, 10);
    UnionRgn(a, b, c);
    GetRegionBounds(c, &r);
    EXPECT_EQ(r.right, 20);
    EXPECT_TRUE(PtInRgn({15, 15}, c));
    // v = 15, h = 2 lies inside the bounding box of the union but in neither square, so the test
    // must use the real shape and not the bounds.
    EXPECT_FALSE(PtInRgn({15, 2}, c));
    DiffRgn(a, a, c);
    EXPECT_TRUE(EmptyRgn(c));
    for (RgnHandle h : {a, b, c})
    {
        DisposeRgn(h);
    }
}

TEST(QuickDrawTest, GlobalAndLocalCoordinatesFollowThePortsPlaceAndOrigin)
{
    Canvas canvas(20, 20, {100, 200});
    SetOrigin(10, 5);
    Point p{0, 0};
    // Global is local minus origin plus the port's place on the screen: h = 0 - 10 + 200 = 190 and
    // v = 0 - 5 + 100 = 95.
    LocalToGlobal(&p);
    EXPECT_EQ(p.h, 190);
    EXPECT_EQ(p.v, 95);
    GlobalToLocal(&p);
    EXPECT_EQ(p.h, 0);
    EXPECT_EQ(p.v, 0);
}

TEST(QuickDrawTest, ErasingUsesTheBackgroundPixelPatternAlignedToThePort)
{
    char folder[] = "/tmp/qdppatXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/p.rsrc";
    ASSERT_TRUE(
        WriteResourceFile(path, {{FourCC("ppat"), 128, MakeCheckerPNG(2, 2, kQDRed, kQDBlue)}}));
    const SInt16 file = OpenResourceFileForTesting(path);
    ASSERT_GT(file, 0);
    PixPatHandle pattern = GetPixPat(128);
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(GetPixPat(129), nullptr);
    {
        Canvas canvas(10, 10);
        SetPortBackPixPat(canvas.port, pattern);
        DisposePixPat(pattern); // the port keeps its own copy
        SetOrigin(1, 0);
        Rect r{0, 1, 10, 11};
        ClipRect(&r); // the clip stays in local coordinates when the origin moves
        EraseRect(&r);
        // Pixel (0, 0) is local (1, 0) here. It still shows the tile's first colour, so the
        // pattern starts at the corner of the port and not at the local origin.
        EXPECT_EQ(canvas.At(0, 0), 0xFF0000u);
        EXPECT_EQ(canvas.At(1, 0), 0x0000FFu);
        Pattern white;
        // A plain pattern replaces the pixel pattern. White has no bits set, so erasing shows the
        // background colour throughout: 10 by 10 black pixels.
        BackPat(GetQDGlobalsWhite(&white));
        RGBBackColor(&kQDBlack);
        EraseRect(&r);
        EXPECT_EQ(canvas.Count(0x000000), 100);
    }
    CloseResFile(file);
    // Leaves no closed file as the current one for later tests.
    UseResFile(0);
    std::filesystem::remove_all(folder);
}

TEST(QuickDrawTest, PicturesIconsOvalsAndPolygonsDraw)
{
    Canvas canvas(40, 40);
    std::vector<std::uint8_t> data = MakePictureResource(MakeSolidPNG(2, 2, kQDBlue), {0, 0, 2, 2});
    Handle h = NewHandle(static_cast<Size>(data.size()));
    std::memcpy(*h, data.data(), data.size());
    Rect r{0, 0, 10, 10};
    DrawPicture(reinterpret_cast<PicHandle>(h), &r);
    EXPECT_EQ(canvas.Count(0x0000FF), 100);
    // A damaged picture draws nothing.
    (*h)[12] = 0;
    // Lies below the first picture, so anything drawn here would raise the blue count above 100.
    Rect r2{10, 0, 20, 10};
    DrawPicture(reinterpret_cast<PicHandle>(h), &r2);
    EXPECT_EQ(canvas.Count(0x0000FF), 100);
    // Frees the handle as well, so no DisposeHandle follows.
    KillPicture(reinterpret_cast<PicHandle>(h));

    // An icon is 32 by 32 pixels at one bit each, which makes 128 bytes.
    Handle icon = NewHandleClear(128);
    reinterpret_cast<std::uint8_t*>(*icon)[0] = 0x80; // the top-left pixel
    RGBForeColor(&kQDBlack);
    Rect iconRect{0, 20, 32, 52};
    PlotIcon(&iconRect, icon);
    EXPECT_EQ(canvas.At(20, 0), 0x000000u);
    EXPECT_EQ(canvas.At(21, 0), 0xFFFFFFu);
    DisposeHandle(icon);

    RGBForeColor(&kQDRed);
    Rect oval{20, 0, 40, 20};
    PaintOval(&oval);
    EXPECT_EQ(canvas.At(10, 30), 0xFF0000u);
    EXPECT_EQ(canvas.At(0, 20), 0xFFFFFFu); // the corner is outside the oval
    // Until ClosePoly, the pen movements are recorded as corners and not drawn.
    PolyHandle poly = OpenPoly();
    MoveTo(25, 25);
    LineTo(35, 25);
    LineTo(30, 35);
    LineTo(25, 25);
    ClosePoly();
    RGBForeColor(&kQDBlue);
    PaintPoly(poly);
    KillPoly(poly);
    EXPECT_EQ(canvas.At(30, 28), 0x0000FFu);
}

// Small pictures that once cost gigabytes: chunks that declare 2^31 bytes, and sizes that were
// decoded before being refused. They draw nothing and take no large block; a sound picture that
// carries a large text chunk still draws.
TEST(QuickDrawTest, HostilePicturesDrawNothingAndTakeNoLargeBlock)
{
    if (!Velto::Tests::CAllocationProbe::Available())
    {
        GTEST_SKIP() << "needs a sanitizer build's allocation hooks";
    }
    const std::vector<std::uint8_t> solid = MakeSolidPNG(2, 2, kQDBlue);
    std::string withText(solid.begin(), solid.end());
    // The PNG signature takes 8 bytes and the header chunk 25 (length 4, type 4, data 13, checksum
    // 4), so offset 33 is the first place for another chunk.
    withText.insert(33, Velto::Tests::LargeTextChunk()); // after the header
    struct Case
    {
        std::string name;
        std::string png;
        bool draws;
    };
    // 16000 by 16000 at 4 bytes a pixel would take 1,024,000,000 bytes. The second image has just
    // 4097 pixels in all, so it has to be refused for its width and not its area.
    std::vector<Case> cases = {
        {"16000-square", Velto::Tests::PngDeclaring(16000, 16000), false},
        {"4097-wide", Velto::Tests::PngDeclaring(4097, 1), false},
        {"with-300k-text", withText, true},
    };
    for (const char* type : Velto::Tests::kOverlongChunkTypes)
    {
        cases.push_back({type, Velto::Tests::PngWithOverlongChunk(type), false});
    }
    for (const auto& c : cases)
    {
        Canvas canvas(10, 10);
        const std::vector<std::uint8_t> data =
            MakePictureResource(std::vector<std::uint8_t>(c.png.begin(), c.png.end()), {0, 0, 2, 2});
        Handle h = NewHandle(static_cast<Size>(data.size()));
        std::memcpy(*h, data.data(), data.size());
        Rect r{0, 0, 10, 10};
        // Created right before drawing, so the canvas and the handle set up above are not
        // measured.
        Velto::Tests::CAllocationProbe probe;
        DrawPicture(reinterpret_cast<PicHandle>(h), &r);
        EXPECT_LT(probe.GetLargest(), std::size_t{256} << 10) << c.name; // less than the text chunk
        EXPECT_EQ(canvas.Count(0x0000FF), c.draws ? 100 : 0) << c.name;
        KillPicture(reinterpret_cast<PicHandle>(h));
    }
}

TEST(QuickDrawTest, TextIsDrawnOnTheBaselineAndMeasured)
{
    Canvas canvas(80, 30);
    TextFont(kFontIDGeneva);
    TextSize(12);
    const unsigned char text[] = "\x04Gain";
    const SInt16 width = StringWidth(text);
    // The bounds are wide because the installed fonts decide the exact width.
    EXPECT_GT(width, 15);
    EXPECT_LT(width, 40);
    FontInfo info;
    GetFontInfo(&info);
    EXPECT_GT(info.ascent, 5);
    RGBForeColor(&kQDBlack);
    MoveTo(2, 20);
    DrawString(text);
    Point pen;
    GetPen(&pen);
    // Drawing must advance the pen by exactly the width that StringWidth measured.
    EXPECT_EQ(pen.h, 2 + width);
    // Ink above the baseline, none well below it.
    int above = 0;
    int below = 0;
    for (int x = 0; x < 80; ++x)
    {
        for (int y = 0; y < 30; ++y)
        {
            if (canvas.At(x, y) != 0xFFFFFFu)
            {
                (y < 20 ? above : below) += 1;
            }
        }
    }
    EXPECT_GT(above, 20);
    // None of the letters reaches below the baseline, so little more than smoothed edges may
    // appear there.
    EXPECT_LT(below, above / 4);
    // Bytes that are not UTF-8 are drawn as '?' rather than refused.
    const unsigned char bad[] = "\x02\xff\xfe";
    EXPECT_GT(StringWidth(bad), 0);
}

// A host process ends with fonts still held by other code (a plug-in's, the toolkit's caches):
// drawing text here must not make that exit abort.
TEST(QuickDrawTest, AProcessThatSetTextExitsNormallyWhileFontsAreStillHeld)
{
    // This style starts the test program anew for the child process instead of carrying on from a
    // fork, so the child does not inherit a half-copied set of threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The canvas is gone before the exit, while the layout, context and surface are kept on
    // purpose. std::exit runs the static destructors and exit handlers, which is where an abort
    // would show.
    EXPECT_EXIT(
        {
            {
                Canvas canvas(80, 30);
                const unsigned char text[] = "\x04Gain";
                MoveTo(2, 20);
                DrawString(text);
            }
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 20);
            cairo_t* cr = cairo_create(surface);
            PangoLayout* held = pango_cairo_create_layout(cr);
            pango_layout_set_text(held, "Held", -1);
            pango_cairo_show_layout(cr, held);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(QuickDrawTest, ScrollRectMovesPixelsAndReportsTheUncoveredPart)
{
    Canvas canvas(20, 20);
    RGBForeColor(&kQDRed);
    Rect top{0, 0, 5, 20};
    PaintRect(&top);
    Rect all{0, 0, 20, 20};
    RgnHandle update = NewRgn();
    // Moves the contents down by 10: the red rows 0 to 4 become rows 10 to 14, and the uncovered
    // rows 0 to 9 are erased and reported in the region.
    ScrollRect(&all, 0, 10, update);
    EXPECT_EQ(canvas.At(5, 12), 0xFF0000u);
    EXPECT_EQ(canvas.At(5, 2), 0xFFFFFFu);
    Rect bounds;
    GetRegionBounds(update, &bounds);
    EXPECT_EQ(bounds.top, 0);
    EXPECT_EQ(bounds.bottom, 10);
    DisposeRgn(update);
}

TEST(QuickDrawTest, InvalidRectanglesGatherInSurfacePixels)
{
    Canvas canvas(50, 50);
    Rect a{0, 0, 10, 10};
    InvalWindowRect(GetWindowFromPort(canvas.port), &a);
    SetOrigin(-10, -10);
    InvalWindowRect(GetWindowFromPort(canvas.port), &a); // local (0, 0) is pixel (10, 10) now
    // The two rectangles cover pixels 0 to 10 and 10 to 20, so their union ends at 20. Taking it
    // also empties it, as the second call shows.
    const Rect r = TakeInvalidRectForTesting(canvas.port);
    EXPECT_EQ(r.bottom, 20);
    EXPECT_EQ(r.right, 20);
    const Rect none = TakeInvalidRectForTesting(canvas.port);
    EXPECT_TRUE(EmptyRect(&none));
}

TEST(TextEditTest, KeysEditTheSelection)
{
    Canvas canvas(100, 20);
    Rect r{0, 0, 20, 100};
    TEHandle te = TENew(&r, &r);
    TESetText("12.5", 4, te);
    // Selects all four characters, so the first key replaces them. The text then goes from "7" to
    // "73", back to "7" with backspace (8), and the left arrow (28) puts the caret in front, so
    // '0' gives "07".
    TESetSelect(0, 4, te);
    TEKey('7', te);
    TEKey('3', te);
    TEKey(8, te);
    TEKey(28, te);
    TEKey('0', te);
    // The text has no terminator, so its length comes from the record.
    EXPECT_EQ(std::string(*TEGetText(te), static_cast<std::size_t>((*te)->teLength)), "07");
    TEActivate(te);
    TEUpdate(&r, te);
    TEClick({10, 0}, false, te);
    EXPECT_EQ((*te)->selStart, 0);
    TEDispose(te);
}

TEST(ScrapTest, FlavoursAreKeptByType)
{
    ScrapRef scrap = nullptr;
    GetCurrentScrap(&scrap);
    ClearCurrentScrap();
    Size size = 0;
    EXPECT_NE(GetScrapFlavorSize(scrap, FourCC("TEXT"), &size), noErr);
    ASSERT_EQ(PutScrapFlavor(scrap, FourCC("TEXT"), 0, 3, "abc"), noErr);
    ASSERT_EQ(GetScrapFlavorSize(scrap, FourCC("TEXT"), &size), noErr);
    EXPECT_EQ(size, 3);
    char out[2];
    // The size is the room in the buffer on entry and the number of bytes copied on return, so 2
    // of the 3 bytes arrive.
    size = 2;
    GetScrapFlavorData(scrap, FourCC("TEXT"), &size, out);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(out[1], 'b');
    // The scrap is shared by the whole process, so it is left empty.
    ClearCurrentScrap();
}

TEST(ControlManagerTest, ControlsComeFromResourcesWithinTheirBoundsAndTrackTheMouse)
{
    char folder[] = "/tmp/qdcntlXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/c.rsrc";
    auto good = MakeControlResource({0, 0, 20, 60}, 1, true, 1, 0, checkBoxProc, 42, "Bypass");
    auto cut = good;
    // The title comes last in the data: its length byte still says 6 while 3 characters remain.
    cut.resize(cut.size() - 3); // the title claims more than the data holds
    ASSERT_TRUE(WriteResourceFile(path, {{FourCC("CNTL"), 128, good}, {FourCC("CNTL"), 129, cut}}));
    const SInt16 file = OpenResourceFileForTesting(path);
    {
        Canvas canvas(100, 40);
        ControlRef control = GetNewControl(128, GetWindowFromPort(canvas.port));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(GetNewControl(129, GetWindowFromPort(canvas.port)), nullptr);
        EXPECT_EQ(GetControlValue(control), 1);
        EXPECT_EQ(GetControlReference(control), 42);
        Str255 title;
        GetControlTitle(control, title);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), "Bypass");
        EXPECT_LT(canvas.Count(0xFFFFFF), 100 * 40); // drawn at once: it is visible

        // Moves by the top-left corner and keeps the size: a height of 20 from v = 5 ends at 25.
        MoveControl(control, 10, 5);
        Rect bounds;
        GetControlBounds(control, &bounds);
        EXPECT_EQ(bounds.left, 10);
        EXPECT_EQ(bounds.bottom, 25);
        // The port lies at (0, 0) on the screen, so the scripted screen points equal the local
        // ones.
        ScriptMouseForTesting({{{10, 20}, true}, {{10, 20}, false}});
        EXPECT_EQ(TrackControl(control, {10, 20}, nullptr), kControlCheckBoxPart);
        // The button is let go at v = 100, below the control, so no part is hit and the highlight
        // is removed.
        ScriptMouseForTesting({{{10, 20}, true}, {{100, 20}, false}});
        EXPECT_EQ(TrackControl(control, {10, 20}, nullptr), kControlNoPart);
        EXPECT_EQ(GetControlHilite(control), 0);
        DisposeControl(control);
    }
    CloseResFile(file);
    UseResFile(0);
    std::filesystem::remove_all(folder);
}

TEST(MouseScriptTest, StepsPlayInOrderAndTheButtonEndsUp)
{
    Canvas canvas(10, 10, {100, 100});
    ScriptMouseForTesting({{{105, 103}, true}, {{106, 104}, false}});
    Point p;
    GetMouse(&p);
    // The script gives screen positions: 103 - 100 = 3 across and 105 - 100 = 5 down.
    EXPECT_EQ(p.h, 3); // local to the current port
    EXPECT_EQ(p.v, 5);
    EXPECT_TRUE(StillDown());
    EXPECT_FALSE(StillDown());
    // The button checks have moved the script on to its second step, whose h of 104 is local 4.
    GetMouse(&p);
    EXPECT_EQ(p.h, 4);
    EXPECT_FALSE(Button());
    EXPECT_EQ(MouseStepsLeftForTesting(), 0u);
}

// Global because the menu definition is a plain function that receives no pointer to the test's
// data.
std::vector<SInt16> g_menuMessages;

// Plays the part of a menu with five entries, each 10 pixels high. Asked for the pop-up place, it
// answers a frame 50 high and 40 wide. Hits are measured from row 20, so the entries line up only
// when the menu opens with its top at 20.
void RecordingMenuDefinition(SInt16 message, MenuRef, Rect* menuRect, Point hitPoint, SInt16* item)
{
    g_menuMessages.push_back(message);
    if (message == kMenuPopUpMsg)
    {
        // The point arrives exchanged: v holds the left, h the top.
        *menuRect = {hitPoint.h, hitPoint.v, static_cast<SInt16>(hitPoint.h + 50),
                     static_cast<SInt16>(hitPoint.v + 40)};
    }
    else if (message == kMenuFindItemMsg)
    {
        *item = hitPoint.v >= 20 && hitPoint.v < 70 ? static_cast<SInt16>((hitPoint.v - 20) / 10 + 1) : 0;
    }
}

TEST(MenuManagerTest, APopUpRunsTheDefinitionAndAnswersTheEntryUnderTheMouse)
{
    MenuRef menu = nullptr;
    ASSERT_EQ(CreateCustomMenu(RecordingMenuDefinition, 1000, 0, &menu), noErr);
    // Item 0 stands for the menu itself.
    SetMenuItemRefCon(menu, 0, 77);
    std::uintptr_t refCon = 0;
    GetMenuItemRefCon(menu, 0, &refCon);
    EXPECT_EQ(refCon, 77u);
    // The checks on the first messages below count from the selection call alone.
    g_menuMessages.clear();
    ScriptMouseForTesting({{{25, 30}, true}, {{45, 30}, true}, {{45, 30}, false}});
    const SInt32 result = PopUpMenuSelect(menu, 20, 10, 1);
    // The menu ID is in the high word and the entry in the low word. The mouse goes from v = 25,
    // entry 1, to v = 45 and is released there: (45 - 20) / 10 + 1 = 3.
    EXPECT_EQ(result, (1000 << 16) | 3);
    EXPECT_EQ(g_menuMessages.front(), kMenuPopUpMsg);
    EXPECT_EQ(g_menuMessages[1], kMenuDrawMsg);
    const Rect frame = LastMenuFrameForTesting();
    EXPECT_EQ(frame.top, 20);
    EXPECT_EQ(frame.left, 10);
    const UInt32 before = DelayedTicksForTesting();
    Delay(10, nullptr);
    EXPECT_EQ(DelayedTicksForTesting(), before + 10);
    DisposeMenu(menu);
}

} // namespace
