/*
 * Checks the skin elements at two levels. ElementRig calls the start and end functions of single
 * elements on a handler of its own and looks at the stacks, cells and messages they leave.
 * StandardSkinScene opens a whole skin text, written to a temporary folder, in a real frame window
 * and looks at native windows, views, published parameters and drawn pixels. A few tests drive the
 * group box graphics, the window controller and the text measure directly. In both fixtures the
 * autorelease pool is created before the other members and drained after the skin objects are torn
 * down.
 */
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include "HeadlessSkinScene.h"
#include "SkinUITestSupport.h"
#include "support/GoldenImage.h"
#include "support/LeakCheck.h"
#include "appengine/model/SkinModel.h"
#include "appengine/ui/GUISkinWidget.h"
#include "appengine/parser/SkinParser.h"
#include "appengine/ui/GUISkinData.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "appengine/ui/SkinUIStandardElements.h"
#include "appengine/ui/WindowController.h"
#include "core/MessageLog.h"
#include "graphics/Bitmap.h"
#include "graphics/DrawSurface.h"
#include "graphics/Font.h"
#include "graphics/Image.h"
#include "gui/GenericWindow.h"
#include "gui/GroupLayoutCell.h"
#include "gui/TableLayoutCell.h"
#include "gui/widgets/ImageGroupBox.h"
#include "gui/CustomWidget.h"
#include "gui/mac/OSXGUIUtils.h"
#include "gui/mac/Window.h"
#include "platform/appkit/AppKit.h"
#include "platform/foundation/NSAutoreleasePool.h"

#include <cstdlib>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

using Velto::AppEngine::CGUISkinData;
using Velto::AppEngine::CSkinParser;
using Velto::AppEngine::CSkinUIElementRegistry;
using Velto::AppEngine::CSkinUIElementsHandler;
using Velto::Containers::CNamedAttributes;
using Velto::Core::C2DPoint;
using Velto::Core::C2DSize;
using Velto::DataModel::GUIWidgets::CImageGroupBoxGraphics;

namespace
{

// Callers add optional attributes afterwards with SetValue and skip it for a null pointer, so that
// an attribute which is not given is absent and not present with an empty value.
CNamedAttributes ElementAttributes(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    CNamedAttributes attributes;
    for (const auto& [name, value] : pairs)
        attributes.SetValue(name, value);
    return attributes;
}

// A handler over its own skin data with the standard elements, driven element by element.
struct ElementRig
{
    // The log and the parser are declared ahead of the handler because their addresses are passed
    // on here. The registry is declared last, so it is handed over in the body, where it is
    // already constructed.
    ElementRig() : data(nullptr, nullptr, &log), parser(&log), handler(&log, &parser, &data, nullptr, nullptr)
    {
        // Just these three families are known to the rig. An element of another family has no
        // entry here, and Start and End use the entry they find without a null check.
        Velto::AppEngine::RegisterLayoutElements(registry);
        Velto::AppEngine::RegisterWindowElements(registry);
        Velto::AppEngine::RegisterTextElements(registry);
        handler.SetElementRegistry(&registry);
    }
    // The handler is reset while the skin data it works on still exists, then the data is
    // released, and the pool is drained last so that objects autoreleased by those two steps are
    // covered by it.
    ~ElementRig()
    {
        handler.Reset();
        data.Release();
        pool->drain();
    }

    // The name must be registered. A false result does not mean that nothing was pushed: a failed
    // TABLE_ROW keeps its font and a failed VUIML_WINDOW keeps its stack levels, so tests call End
    // after those failures too.
    bool Start(const char* name, const CNamedAttributes& attributes)
    {
        return registry.Find(name)->start(handler, attributes);
    }
    bool End(const char* name)
    {
        // The way an element ends is taken from its registry entry, as the handler's stacks are to
        // be unwound by the element's own kind of end.
        const Velto::AppEngine::CSkinUIElementEntry* entry = registry.Find(name);
        if (entry->endKind == Velto::AppEngine::ESkinUIElementEnd::kWidget)
            return handler.EndWidget();
        // An entry without an end function has nothing to undo and counts as ended successfully.
        return entry->end == nullptr || entry->end(handler);
    }
    std::string Messages() const
    {
        // A newline follows each entry, so a search for one message cannot match text that runs
        // from one entry into the next. An empty log gives an empty string.
        std::string all;
        for (int i = 0; i < log.GetEntryCount(); ++i)
            all.append(log.GetEntry(i)->GetText()).append("\n");
        return all;
    }

    // Declared first, so the pool exists before any other member is constructed.
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    Velto::CoreUtilities::CMemMessageLog log;
    CGUISkinData data;
    CSkinParser parser;
    CSkinUIElementsHandler handler;
    CSkinUIElementRegistry registry;
};

// The bitmap has 24 bits per pixel and so no alpha channel, which the opacity checks of the group
// box depend on. Its pixels are not set, since the callers look at sizes and opacity and not at
// colours.
std::unique_ptr<Velto::Graphics::ISharedImage> Picture(int width, int height)
{
    Velto::Graphics::CDIBBitmap bitmap(C2DSize(width, height), 24);
    return std::unique_ptr<Velto::Graphics::ISharedImage>(bitmap.CreateImage());
}

} // namespace

// Corners keep their picture's size, edges stretch along one axis and the centre along both. With
// corners of 10 pixels, 100 - 10 - 10 leaves 80 for the middle column and 60 - 10 - 10 leaves 40
// for the middle row.
TEST(ImageGroupBox, NinePiecesOfTenPixelsFrameAHundredBySixtyBox)
{
    CImageGroupBoxGraphics box;
    auto piece = Picture(10, 10);
    for (int i = 0; i < CImageGroupBoxGraphics::kPieceCount; ++i)
        box.SetPieceImage(i, *piece, nullptr);
    box.SetSize(C2DSize(100, 60));
    struct Row
    {
        int piece;
        C2DPoint position;
        C2DSize size;
    };
    // Pieces are numbered from left to right and from top to bottom, so 0, 2, 6 and 8 are the
    // corners and 4 is the centre. The last column starts at 100 - 10 = 90 and the last row at 60
    // - 10 = 50.
    const Row rows[] = {
        {0, {0, 0}, {10, 10}},  {1, {10, 0}, {80, 10}},  {2, {90, 0}, {10, 10}},
        {3, {0, 10}, {10, 40}}, {4, {10, 10}, {80, 40}}, {5, {90, 10}, {10, 40}},
        {6, {0, 50}, {10, 10}}, {7, {10, 50}, {80, 10}}, {8, {90, 50}, {10, 10}},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(box.GetPiecePosition(row.piece), row.position) << row.piece;
        EXPECT_EQ(box.GetPieceSize(row.piece), row.size) << row.piece;
    }
    EXPECT_FALSE(box.UsesAlpha()) << "nine opaque pieces leave no gap";
    EXPECT_EQ(box.GetDrawMode(), 1) << "edges tile until told to stretch";

    // Smaller than its corners: the stretched dimensions are 0, the corners overlap.
    box.SetSize(C2DSize(15, 12));
    // In a width of 15 the middle column would be 15 - 20 = -5, which is held at 0, while the top
    // edge keeps its height of 10.
    EXPECT_EQ(box.GetPieceSize(1), C2DSize(0, 10));
    EXPECT_EQ(box.GetPieceSize(4), C2DSize(0, 0));
    // The last corner still ends at the box's far edges: 15 - 10 = 5 and 12 - 10 = 2. It therefore
    // covers part of the first corner, which reaches to 10 in both directions.
    EXPECT_EQ(box.GetPiecePosition(8), C2DPoint(5, 2));
}

// A missing border piece takes no room, so a lone centre can cover the box by itself, whereas
// missing edges between existing corners leave gaps. Hit tests follow the same areas as the
// transparency.
TEST(ImageGroupBox, TransparencyFollowsTheMissingPieces)
{
    auto piece = Picture(8, 6);
    CImageGroupBoxGraphics empty;
    EXPECT_TRUE(empty.HasTransparentGaps());

    CImageGroupBoxGraphics centreOnly;
    centreOnly.SetPieceImage(CImageGroupBoxGraphics::kCenter, *piece, nullptr);
    centreOnly.SetSize(C2DSize(40, 30));
    EXPECT_FALSE(centreOnly.UsesAlpha());
    EXPECT_EQ(centreOnly.GetPiecePosition(4), C2DPoint(0, 0));
    EXPECT_EQ(centreOnly.GetPieceSize(4), C2DSize(40, 30)) << "the centre fills the whole box";
    // The last pixel inside a box of 40 by 30. It is far outside the 8 by 6 picture, so a hit
    // proves that the stretched area counts.
    EXPECT_TRUE(centreOnly.HitTest(C2DPoint(39, 29)));

    CImageGroupBoxGraphics cornersOnly;
    for (int corner : {0, 2, 6, 8})
        cornersOnly.SetPieceImage(corner, *piece, nullptr);
    cornersOnly.SetSize(C2DSize(40, 30));
    // The corners cover x 0 to 7 and 32 to 39, and y 0 to 5 and 24 to 29. The point (20, 15) lies
    // in none of them, while (39, 29) is the last pixel of the bottom right one.
    EXPECT_TRUE(cornersOnly.UsesAlpha());
    EXPECT_FALSE(cornersOnly.HitTest(C2DPoint(20, 15))) << "nothing in the middle";
    EXPECT_TRUE(cornersOnly.HitTest(C2DPoint(39, 29)));
}

TEST(SkinUILayoutElements, GroupsReadTheirTypeMarginsAndSize)
{
    struct Case
    {
        const char* element;
        const char* layoutType;
        Velto::Layout::ELayoutType expected;
    };
    // Without a layout_type each element uses its own default. For CELL both "column" and
    // "vertical" mean vertical. The match is case-sensitive: "Row" is not recognised and leaves
    // CELL at its vertical default instead of failing.
    const Case cases[] = {
        {"COLUMN", nullptr, Velto::Layout::kLayoutVertical},  {"ROW", nullptr, Velto::Layout::kLayoutHorizontal},
        {"LAYER_STACK", nullptr, Velto::Layout::kLayoutStack}, {"CELL", nullptr, Velto::Layout::kLayoutVertical},
        {"CELL", "column", Velto::Layout::kLayoutVertical},   {"CELL", "vertical", Velto::Layout::kLayoutVertical},
        {"CELL", "row", Velto::Layout::kLayoutHorizontal},    {"CELL", "layer_stack", Velto::Layout::kLayoutStack},
        {"CELL", "Row", Velto::Layout::kLayoutVertical},
    };
    for (const Case& c : cases)
    {
        ElementRig rig;
        // The specific h_margin wins over the general margin, and the axis without one of its own
        // falls back to it. That gives 10 horizontally and 4 vertically.
        CNamedAttributes attributes = ElementAttributes({{"margin", "4"}, {"h_margin", "10"}, {"spacing", "3"}});
        if (c.layoutType != nullptr)
            attributes.SetValue("layout_type", c.layoutType);
        ASSERT_TRUE(rig.Start(c.element, attributes)) << c.element;
        // The cell has to be fetched between Start and End, because End takes it off the container
        // stack.
        auto* cell = dynamic_cast<Velto::Layout::CGroupLayoutCell*>(rig.handler.GetCurrentContainer());
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->GetLayoutType(), c.expected) << c.element << " " << (c.layoutType ? c.layoutType : "");
        EXPECT_EQ(cell->GetHMargin(), 10);
        EXPECT_EQ(cell->GetVMargin(), 4);
        EXPECT_EQ(cell->GetSpacing(), 3);
        EXPECT_TRUE(cell->IsFitWidth());
        EXPECT_TRUE(cell->IsFitHeight());
        EXPECT_TRUE(rig.End(c.element));
        // Both stacks must be back at 0 after a matching pair. A level left behind would become
        // the parent or the font of whatever element follows.
        EXPECT_EQ(rig.handler.GetContainerDepth(), 0u);
        EXPECT_EQ(rig.handler.GetFontDepth(), 0u);
    }
    ElementRig rig;
    // Fitting is decided per axis. The given width switches off fitting for the width alone, and
    // the height still follows the children.
    ASSERT_TRUE(rig.Start("ROW", ElementAttributes({{"width", "100"}})));
    auto* row = dynamic_cast<Velto::Layout::CGroupLayoutCell*>(rig.handler.GetCurrentContainer());
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->IsFitWidth()) << "a given width is kept whatever the children need";
    EXPECT_TRUE(row->IsFitHeight());
    EXPECT_EQ(row->GetSize().GetWidth(), 100);
    rig.End("ROW");
}

TEST(SkinUILayoutElements, TablesReadTheirSpacingsAndRowsNeedATable)
{
    ElementRig rig;
    // A row outside a table is refused, yet its font has already been pushed by then. The refusal
    // and the clean-up are separate steps, which is why End follows even though Start failed.
    EXPECT_FALSE(rig.Start("TABLE_ROW", ElementAttributes({})));
    EXPECT_NE(rig.Messages().find("Cannot TABLE_ROW element outside a TABLE element."), std::string::npos);
    EXPECT_EQ(rig.handler.GetFontDepth(), 1u) << "the row's font stays until its end";
    rig.End("TABLE_ROW");
    EXPECT_EQ(rig.handler.GetFontDepth(), 0u);

    // The vertical spacing of 0 must be kept as a given value. Were 0 taken for "not given", the
    // general spacing of 3 would show up here as well.
    ASSERT_TRUE(rig.Start("TABLE", ElementAttributes({{"spacing", "3"}, {"v_spacing", "0"}})));
    Velto::Layout::CTableLayoutCell* table = rig.handler.GetCurrentTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetHSpacing(), 3);
    EXPECT_EQ(table->GetVSpacing(), 0);
    EXPECT_TRUE(rig.Start("TABLE_ROW", ElementAttributes({{"height", "50%"}})));
    EXPECT_EQ(rig.handler.GetCurrentContainer(), table) << "a row is no container";
    rig.End("TABLE_ROW");
    // The row counts as soon as it was started inside the table, even though no cell was placed in
    // it.
    EXPECT_EQ(table->GetRowCount(), 1);
    rig.End("TABLE");
    EXPECT_EQ(rig.handler.GetTableDepth(), 0u);
    EXPECT_EQ(rig.handler.GetContainerDepth(), 0u);
}

TEST(SkinUILayoutElements, RowHeightsArePercentagesOrPixels)
{
    struct Case
    {
        const char* text;
        float fraction;
        int pixels;
    };
    // A value of -1 in a field means that the text did not set it. A percentage must end in its
    // sign: "5%0" does not, so it is read as a number up to the first character that does not fit
    // and gives 5 pixels. Text without a leading number, such as "abc", "%50" or nothing, sets
    // neither field.
    const Case cases[] = {
        {"50%", 0.5f, -1}, {"25%", 0.25f, -1}, {"50", -1.0f, 50}, {"abc", -1.0f, -1},
        {"%50", -1.0f, -1}, {"5%0", -1.0f, 5}, {"", -1.0f, -1},   {"12.5%", 0.125f, -1},
    };
    for (const Case& c : cases)
    {
        // Fresh settings for each text, so a field set by an earlier case cannot pass for the
        // result of this one.
        Velto::Layout::CTableRowSettings settings;
        Velto::AppEngine::ReadTableRowHeight(c.text, settings);
        EXPECT_FLOAT_EQ(settings.relativeHeight, c.fraction) << c.text;
        EXPECT_EQ(settings.height, c.pixels) << c.text;
    }
}

namespace
{

// A counting command that makes a window when run, as a window's own creation command does.
struct CreateWindowCommand final : Velto::Core::ICommand
{
    // Window and counter are held by reference and must outlive the command, which the controller
    // may keep for as long as the window has not been shown.
    CreateWindowCommand(Velto::GUI::CGenericWindow& w, int& n) : window(w), count(n) {}
    void Execute() override
    {
        ++count;
        window.Create(nullptr);
    }
    Velto::GUI::CGenericWindow& window;
    int& count;
};

struct CountCommand final : Velto::Core::ICommand
{
    // Tells how often a command ran without touching any window, so it can be queued next to the
    // creating command or run on its own.
    explicit CountCommand(int& n) : count(n) {}
    void Execute() override { ++count; }
    int& count;
};

} // namespace

// Open commands are queued until the first show, run once and are then dropped. The creating
// command is one of them, which is how a window comes to exist no sooner than it is needed.
TEST(WindowController, TheWindowIsMadeAtItsFirstShowAndCentredOnlyThen)
{
    // The inner block ends before the pool is drained, so the controller and the window are
    // destroyed while the pool still exists.
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    {
        Velto::GUI::CGenericWindow window;
        window.SetSize(C2DSize(200, 100));
        window.SetPosition(C2DPoint(100, 7));
        window.SetVisible(false);
        // Declared after the window it points to, and therefore destroyed before it.
        Velto::AppEngine::CWindowController controller(&window);
        controller.GetCenterCommand().SetCenterVertically(true);
        int creations = 0;
        int opened = 0;
        // The first argument is the key under which a command can be removed again. Three are
        // added, &pool is taken out, and removing &controller, which was not added, changes
        // nothing. That leaves two.
        controller.AddOpenCommand(&window, new CreateWindowCommand(window, creations));
        controller.AddOpenCommand(&opened, new CountCommand(opened));
        controller.AddOpenCommand(&pool, new CountCommand(opened));
        controller.RemoveOpenCommand(&pool);
        controller.RemoveOpenCommand(&controller);
        EXPECT_EQ(controller.GetOpenCommandCount(), 2u);
        EXPECT_EQ(window.GetHandle(), nullptr) << "nothing is made before the first show";

        // Asking for modality while no window exists must not start a modal run. It is switched
        // off again before the show, so the show below is an ordinary one.
        controller.SetModal(true);
        EXPECT_FALSE(window.IsInModalRun());
        controller.SetModal(false);
        controller.SetVisible(true);
        // Each of the two remaining commands ran once. The removed one would have raised opened to
        // 2.
        EXPECT_EQ(creations, 1);
        EXPECT_EQ(opened, 1);
        ASSERT_NE(window.GetHandle(), nullptr);
        EXPECT_TRUE(controller.IsVisible());
        // Only vertical centring was asked for, so the two axes must behave differently after the
        // same show.
        const C2DPoint centred = window.GetPosition();
        EXPECT_EQ(centred.GetX(), 100) << "the given x stays";
        EXPECT_NE(centred.GetY(), 7) << "y is centred";

        // A position that centring would not give, so a second centring at the next show would be
        // noticed.
        window.SetPosition(C2DPoint(30, 40));
        controller.SetVisible(false);
        EXPECT_FALSE(controller.IsVisible());
        controller.SetVisible(true);
        EXPECT_EQ(creations, 1) << "the open commands ran once";
        EXPECT_EQ(window.GetPosition(), C2DPoint(30, 40)) << "centred only when first made";
        // Once the window exists there is no later first show to wait for. The command runs inside
        // this call and is not queued, hence the count of 0 below.
        controller.AddOpenCommand(&opened, new CountCommand(opened));
        EXPECT_EQ(opened, 2) << "a command added once the window exists runs at once";
        EXPECT_EQ(controller.GetOpenCommandCount(), 0u);

        // From here on the controller's answers no longer depend on the window: it reports hidden
        // although the window is still showing, Show succeeds, and hiding does not reach the
        // window.
        controller.Disconnect();
        EXPECT_FALSE(controller.IsVisible());
        EXPECT_TRUE(controller.Show());
        controller.SetVisible(false);
        EXPECT_TRUE(window.IsVisible()) << "a disconnected controller leaves the window alone";
    }
    pool->drain();
}

TEST(WindowController, CentringKeepsThePositionOnTheAxesWithoutCentring)
{
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    {
        struct Case
        {
            bool h;
            bool v;
        };
        // All four combinations, since each axis has to be independent of the other.
        for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}})
        {
            Velto::GUI::CGenericWindow window;
            window.SetSize(C2DSize(120, 80));
            window.SetPosition(C2DPoint(3, 5));
            // The window is created before the command runs, so centring is tested here apart from
            // the controller's first show.
            ASSERT_TRUE(window.Create(nullptr));
            Velto::AppEngine::CenterWindowCommand command(&window);
            command.SetCenterHorizontally(c.h);
            command.SetCenterVertically(c.v);
            EXPECT_TRUE(command.Execute());
            // The comparison works both ways: without centring x must still be 3, with centring it
            // must differ. A centred window of width 120 would land on 3 only on a screen about
            // 126 wide, so the two outcomes cannot be confused on an ordinary one.
            EXPECT_EQ(window.GetPosition().GetX() == 3, !c.h) << c.h << c.v;
            EXPECT_EQ(window.GetPosition().GetY() == 5, !c.v) << c.h << c.v;
        }
    }
    pool->drain();
}

TEST(SkinUITextElements, TextTakesPangosMeasureOfItsLineUnlessASizeIsGiven)
{
    struct Case
    {
        const char* value;
        const char* width;
        const char* height;
    };
    // The accented word is UTF-8 with two bytes for each accented letter. The rows cover no given
    // size, one given axis, both axes, and an empty text.
    const Case cases[] = {
        {"Gain", nullptr, nullptr},          {"Output level -12.5 dB", nullptr, nullptr},
        {"Wide text", "80", nullptr},        {"W", nullptr, "40"},
        {"\xC3\x89t\xC3\xA9", "33", "21"},   {"", nullptr, nullptr},
    };
    // The same face and height as the attributes below, as the expected size is measured with this
    // font and the actual one with the font the element builds from its attributes.
    Velto::Graphics::CFontDescription description;
    description.SetFaceName("DejaVu Sans");
    description.SetHeight(14);
    const Velto::Graphics::CFont font(description);
    for (const Case& c : cases)
    {
        ElementRig rig;
        CNamedAttributes attributes =
            ElementAttributes({{"value", c.value}, {"font_face", "DejaVu Sans"}, {"font_size", "14"}});
        if (c.width != nullptr)
            attributes.SetValue("width", c.width);
        if (c.height != nullptr)
            attributes.SetValue("height", c.height);
        ASSERT_TRUE(rig.Start("TEXT", attributes)) << c.value;
        Velto::Layout::ILayoutCell* cell = rig.handler.GetCurrentContainer();
        ASSERT_NE(cell, nullptr);
        const C2DSize measured = Velto::Graphics::MeasureText(c.value, &font);
        // A given dimension replaces just its own axis. "Wide text" must be 80 wide with the
        // measured height, and "W" must have its measured width with a height of 40.
        const C2DSize expected(c.width != nullptr ? std::atoi(c.width) : measured.GetWidth(),
                               c.height != nullptr ? std::atoi(c.height) : measured.GetHeight());
        EXPECT_EQ(cell->GetSize(), expected) << c.value;
        // Guards the check above. If measuring gave 0 for every text, both sides could agree while
        // being wrong, so the width must be positive for all texts except the empty one.
        EXPECT_EQ(measured.GetWidth() > 0, *c.value != '\0') << c.value;
        rig.End("TEXT");
    }
}

// One rig is used throughout and its log keeps growing, so each search looks for wording that the
// earlier failures do not contain.
TEST(SkinUILayoutElements, LoadFontNeedsAFileThatRegisters)
{
    ElementRig rig;
    EXPECT_FALSE(rig.Start("LOAD_FONT", ElementAttributes({})));
    EXPECT_NE(rig.Messages().find("Cannot load font. \"file\" attribute missing."), std::string::npos);
    EXPECT_FALSE(rig.Start("LOAD_FONT", ElementAttributes({{"file", "/nonexistent/missing.ttf"}})));
    EXPECT_NE(rig.Messages().find("Could not load font /nonexistent/missing.ttf"), std::string::npos);
    // A font outside the skin's folders is not read; inside a skin folder it is.
    const char* const dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The file exists, so this failure comes from the folder rule and not from a missing file as
    // above.
    EXPECT_FALSE(rig.Start("LOAD_FONT", ElementAttributes({{"file", dejaVu}})));
    EXPECT_NE(rig.Messages().find(std::string(dejaVu) + ": a skin may use only files of its own folder or of the skin folders"),
              std::string::npos);
    // The request that follows is the same as the refused one. The changed folder list is the sole
    // difference, which pins the result on the rule.
    rig.parser.SetSkinFolders({"/usr/share/fonts/truetype/dejavu"});
    EXPECT_TRUE(rig.Start("LOAD_FONT", ElementAttributes({{"file", dejaVu}})));
}

namespace
{

// A frame window with a content widget in which a skin is opened, with the standard elements and
// the test boxes and knobs.
struct StandardSkinScene
{
    // Unlike the rig, the scene uses the shared registry, because that is where an opened skin
    // looks its elements up. Each new scene registers the same names again.
    StandardSkinScene()
    {
        CSkinUIElementRegistry& registry = CSkinUIElementRegistry::GetInstance();
        TessellarTest::RegisterTestElements(registry);
        Velto::AppEngine::RegisterLayoutElements(registry);
        Velto::AppEngine::RegisterWindowElements(registry);
        Velto::AppEngine::RegisterTextElements(registry);
        window.SetPosition(C2DPoint(100, 100));
        // The window is made 22 higher than the content widget, 182 against 160.
        window.SetSize(C2DSize(200, 160 + 22));
        window.Create(nullptr);
        content.SetSize(C2DSize(200, 160));
        // The content is created inside the window and so needs the window to have been created
        // first.
        content.Create(window);
        window.SetVisible(true);
    }
    // The skin is destroyed explicitly while the pool, the window and the content still exist. The
    // window and the content themselves go after this body, in reverse order of their declaration.
    ~StandardSkinScene()
    {
        skin.Destroy();
        pool->drain();
    }

    // Finds parameters declared in the MODEL, such as "gain", and states published by a window,
    // such as "w.opacity", in the same way. Use it after Open, when the skin's model has been
    // filled.
    Velto::DataModel::ICaptureParam* Param(const char* id)
    {
        return Velto::AppEngine::FindTypedObject<Velto::DataModel::ICaptureParam>(
            skin.GetSkinUI().GetSkinModel().GetObjects(), id, false);
    }
    // The counterpart for strings: a STRING of the MODEL, such as "hint", or a published title,
    // such as "w.title".
    Velto::DataModel::ICaptureString* String(const char* id)
    {
        return Velto::AppEngine::FindTypedObject<Velto::DataModel::ICaptureString>(
            skin.GetSkinUI().GetSkinModel().GetObjects(), id, false);
    }

    NSAutoreleasePool* pool = new NSAutoreleasePool();
    Velto::GUI::CFrameWindow window;
    Velto::GUI::CCustomWidget content{false};
    Velto::AppEngine::CGUISkinWidget skin;
};

// Calls with the same name share a folder, and a later call replaces skin.xml while other files
// stay. Tests use this by writing an empty skin first to get the folder, putting pictures or fonts
// there, and then writing the real skin, whose relative file names resolve against it.
std::string WriteStandardSkin(const std::string& name, const std::string& text)
{
    const auto folder = TessellarTest::ProcessTempPath("standard-" + name);
    std::filesystem::create_directories(folder);
    const auto path = folder / "skin.xml";
    // The stream is a temporary and is closed at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(path) << text;
    return path.string();
}

// Searches the native window list, so a null result shows that no native window with that title
// exists, whatever the skin data holds. The first match is returned, so titles within a test have
// to differ.
NSWindow* NativeWindowTitled(const std::string& title)
{
    for (NSWindow* window : NSWindow::standInAllWindows())
        if (window->title() == title)
            return window;
    return nullptr;
}

} // namespace

// A table places cells in its rows: an element placed before the first TABLE_ROW is reported as
// misplaced, and its cell (with what was put into it) goes with the skin instead of being lost.
TEST(SkinUILayoutElements, ACellBeforeTheFirstTableRowIsReportedAndFreed)
{
    {
        // Declared before the scene, so it is destroyed after it and covers the whole life of the
        // skin.
        TessellarTest::ReportCapture reports;
        StandardSkinScene scene;
        // The repeat puts twenty texts and twenty columns, each with a text inside, ahead of the
        // first row. The text after TABLE_ROW is placed normally.
        const std::string path = WriteStandardSkin("early-cells", R"(<SKIN background_color="#203040">
  <TABLE><REPEAT count="20"><TEXT value="early"/><COLUMN><TEXT value="inside"/></COLUMN></REPEAT>
    <TABLE_ROW/><TEXT value="placed"/></TABLE>
</SKIN>)");
        EXPECT_FALSE(scene.skin.Open(scene.content, path.c_str(), true)) << "misplaced elements fail their skin";
        std::string all;
        // The reports are joined because the order in which they arrive does not matter here.
        for (const std::string& report : TessellarTest::Reports())
            all += report;
        for (const char* element : {"TEXT", "COLUMN"})
            EXPECT_NE(all.find(std::string("Cannot place ") + element +
                               " element in a TABLE element before its first TABLE_ROW element."),
                      std::string::npos)
                << all;
    }
    // Checked after the block, when the scene and its skin are gone. Inside it, cells the skin
    // still owns would be counted as well.
    EXPECT_FALSE(TessellarTest::LeaksFound());
}

TEST(SkinUIWindowElements, WindowsAreMadeWhenFirstShownAndFollowTheirPublishedState)
{
    std::string longTitle;
    // Each round adds 8 characters in 9 bytes, so the title is 4800 characters or 5400 bytes long
    // and ends in a space. A fixed buffer or a cut inside an accented letter would show in the
    // comparison at the end.
    for (int i = 0; i < 600; ++i)
        longTitle += "Fen\xC3\xAAtre ";
    StandardSkinScene scene;
    // The knobs name window states ahead of the windows that publish them. Window "w" has a
    // horizontal position but no vertical one, so one axis is fixed and the other centred.
    // "Unshown" has neither an id nor a visible attribute.
    const std::string path = WriteStandardSkin("windows", R"(<SKIN background_color="#203040">
  <IMAGE_PARAM_KNOB param_id="later.visible"/>
  <IMAGE_PARAM_KNOB param_id="w.h_position"/>
  <IMAGE_PARAM_KNOB param_id="w.v_position"/>
  <IMAGE_PARAM_KNOB param_id="m.visible"/>
  <IMAGE_PARAM_KNOB param_id="m.modal"/>
  <IMAGE_PARAM_KNOB param_id="w.opacity"/>
  <TEXT string_id="w.title"/>
  <WINDOW id="w" visible="true" h_position="100" title="Second" enable_close="no" enable_resize="true">
    <BOX color="#00FF00" width="50" height="40"/>
  </WINDOW>
  <WINDOW id="later" visible="false" title="Later"><BOX width="30" height="30"/></WINDOW>
  <WINDOW title="Unshown"><BOX width="20" height="20"/></WINDOW>
  <WINDOW id="m" modal="true" visible="true" title="Modal"><BOX width="20" height="20"/></WINDOW>
  <WINDOW id="long" visible="yes" title=")" + longTitle + R"("><BOX width="20" height="20"/></WINDOW>
</SKIN>)");
    ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));
    // All five windows are recorded in the skin data, including those for which no native window
    // is made below.
    EXPECT_EQ(scene.skin.GetSkinData().GetWindowCount(), 5u);

    NSWindow* second = NativeWindowTitled("Second");
    ASSERT_NE(second, nullptr) << "a visible window is made by the post-open show";
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(scene.Param("w.h_position")->GetValue(), 100.0);
    const NSRect screen = NSScreen::mainScreen()->frame();
    // Half of an odd difference is not a whole number, so the rounded position may be off by up to
    // one.
    EXPECT_NEAR(scene.Param("w.v_position")->GetValue(), (screen.size.height - second->frame().size.height) / 2, 1.0)
        << "centred vertically";
    EXPECT_EQ(second->frame().size.width, 50) << "the window takes its content's size";
    EXPECT_NE(second->styleMask() & NSClosableWindowMask, 0u) << "only \"false\" takes the close box away";
    EXPECT_NE(second->styleMask() & NSResizableWindowMask, 0u);
    ASSERT_NE(scene.String("w.title"), nullptr);
    EXPECT_STREQ(scene.String("w.title")->GetValue(), "Second");
    // The published string works in both directions: it reports the title of the window and, when
    // set, renames the native window.
    scene.String("w.title")->SetValue("Renamed");
    EXPECT_EQ(second->title(), "Renamed");
    // A script's opacity beyond the float range is the window's most opaque, never an undefined
    // conversion on its way there.
    scene.Param("w.opacity")->SetValue(1e300);
    EXPECT_EQ(scene.Param("w.opacity")->GetValue(), 1.0);
    scene.Param("w.opacity")->SetValue(0.5);
    EXPECT_EQ(scene.Param("w.opacity")->GetValue(), 0.5);

    EXPECT_EQ(NativeWindowTitled("Later"), nullptr) << "a hidden window is not made";
    EXPECT_EQ(NativeWindowTitled("Unshown"), nullptr) << "windows start hidden";
    // Setting the published state is the first show, so it creates the native window as well as
    // showing it.
    scene.Param("later.visible")->SetValue(1.0);
    NSWindow* later = NativeWindowTitled("Later");
    ASSERT_NE(later, nullptr);
    EXPECT_TRUE(later->isVisible());
    // Hiding keeps the native window. The same pointer is asked again afterwards, so the window
    // must not be destroyed by it.
    scene.Param("later.visible")->SetValue(0.0);
    EXPECT_FALSE(later->isVisible());

    EXPECT_EQ(NativeWindowTitled("Modal"), nullptr) << "a modal window starts hidden";
    // The published states tell that the window is modal but hidden, although its visible
    // attribute asks for the opposite.
    EXPECT_EQ(scene.Param("m.modal")->GetValue(), 1.0);
    EXPECT_EQ(scene.Param("m.visible")->GetValue(), 0.0);

    // The search compares the whole title, so a shortened one would not be found.
    NSWindow* longOne = NativeWindowTitled(longTitle);
    ASSERT_NE(longOne, nullptr) << "a long title is kept whole";
}

TEST(SkinUISystemWidgetElements, NativeControlsFollowTheirParametersAtTheirOwnSize)
{
    StandardSkinScene scene;
    // The scene's constructor leaves this family out, so it has to be added before the skin is
    // opened.
    Velto::AppEngine::RegisterSystemWidgetElements(CSkinUIElementRegistry::GetInstance());
    // Both lists are bound to the same parameter and differ in their order, so one change can be
    // watched in each of them.
    const std::string path = WriteStandardSkin("system", R"(<SKIN background_color="#203040" spacing="4">
  <MODEL>
    <PARAM id="on" type="boolean" default="1"/>
    <PARAM id="mode" type="integer" min="0" max="2" default="1"/>
  </MODEL>
  <SYSTEM_PARAM_CHECKBOX param_id="on" button_style="True"/>
  <SYSTEM_PARAM_DROPDOWN_LIST param_id="mode" width="-5" value_format="%.0f"/>
  <SYSTEM_PARAM_DROPDOWN_LIST param_id="mode" reverse="true"/>
  <SYSTEM_ACTION_BUTTON default_button="true" width="60" visible="false"/>
</SKIN>)");
    ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));
    NSButton* box = nullptr;
    std::vector<NSPopUpButton*> lists;
    std::vector<NSButton*> buttons;
    // A std::function, because the lambda has to call itself for the children. It visits views
    // depth first in the order of their subviews, and the indices used below count on that being
    // the order of the elements in the skin.
    std::function<void(NSView*)> walk = [&](NSView* view)
    {
        // Asked first because NSPopUpButton derives from NSButton. In the other order the two
        // lists would land among the buttons.
        if (auto* popUp = dynamic_cast<NSPopUpButton*>(view))
            lists.push_back(popUp);
        else if (auto* button = dynamic_cast<NSButton*>(view))
            buttons.push_back(button);
        for (NSView* child : view->subviews())
            walk(child);
    };
    walk(scene.content.GetHandle());
    ASSERT_EQ(buttons.size(), 2u);
    box = buttons[0];
    ASSERT_EQ(lists.size(), 2u);
    NSPopUpButton* list = lists[0];
    NSPopUpButton* reversed = lists[1];
    EXPECT_EQ(box->state(), 1) << "the check box shows the parameter";
    EXPECT_EQ(box->frame().size.width, 18) << "its own size; \"True\" is no push button";
    EXPECT_EQ(list->frame().size.width, 0) << "a negative width counts as 0";
    // An integer parameter from 0 to 2 gives three entries, and its default of 1 selects the
    // middle one.
    EXPECT_EQ(list->numberOfItems(), 3);
    EXPECT_EQ(list->indexOfSelectedItem(), 1);
    EXPECT_EQ(buttons[1]->frame().size.width, 60);
    EXPECT_FALSE(buttons[1]->isHidden()) << "\"visible\" is not read for system widgets";

    // The viewer configuration is read: a reversed list shows the highest value first.
    EXPECT_EQ(reversed->indexOfSelectedItem(), 1);
    // At value 1 both lists select index 1, so the order cannot be told from that. At 2 the plain
    // list moves to index 2 and the reversed one to 2 - 2 = 0.
    scene.Param("mode")->SetValue(2);
    EXPECT_EQ(list->indexOfSelectedItem(), 2);
    EXPECT_EQ(reversed->indexOfSelectedItem(), 0);
    scene.Param("on")->SetValue(0);
    EXPECT_EQ(box->state(), 0);
}

namespace
{

// The colour carries its alpha in the top byte, so opaque colours are written with a leading FF.
TessellarTest::CPixels Solid(int width, int height, std::uint32_t argb)
{
    TessellarTest::CPixels pixels;
    pixels.width = width;
    pixels.height = height;
    // Widened before the multiplication, so the product is not computed in int.
    pixels.argb.assign(static_cast<std::size_t>(width) * height, argb);
    return pixels;
}

// Returns the colour without its top byte, so expected values are written as plain RRGGBB. The
// coordinates are not checked and must lie inside the window.
std::uint32_t WindowPixel(Velto::GUI::CFrameWindow& window, int x, int y)
{
    // Pending drawing is done first. Otherwise the pixels could still show the state before the
    // last change.
    window.GetHandle()->displayIfNeeded();
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = window.GetHandle()->standInPixels(&width, &height);
    return pixels[y * width + x] & 0xFFFFFF;
}

} // namespace

// A group box from real PNG files (corners red, edges green, a centre of its own), with texts and
// a parameter's value text inside a table; the picture is written for a person to look at.
TEST(SkinUITextElements, AGroupBoxTextsAndAValueTextAreDrawnWhereTheLayoutPutsThem)
{
    // Written for its folder alone. The skin text below replaces the empty one once the pictures
    // are in place.
    const auto folder = std::filesystem::path(WriteStandardSkin("drawn", "")).parent_path();
    // There are files for the four corners but none for the edges, so the edges have to take the
    // base picture. The colours differ, which lets a single pixel tell which file was used.
    ASSERT_TRUE(TessellarTest::WritePng(Solid(10, 10, 0xFF00C000u), (folder / "box.png").string()));
    ASSERT_TRUE(TessellarTest::WritePng(Solid(10, 10, 0xFFC00000u), (folder / "box_top_left.png").string()));
    for (const char* corner : {"box_top_right.png", "box_bottom_left.png", "box_bottom_right.png"})
        ASSERT_TRUE(TessellarTest::WritePng(Solid(10, 10, 0xFFC00000u), (folder / corner).string()));
    ASSERT_TRUE(TessellarTest::WritePng(Solid(4, 4, 0xFF404040u), (folder / "middle.png").string()));
    StandardSkinScene scene;
    const std::string path = WriteStandardSkin("drawn", R"(<SKIN background_color="#FFFFFF" margin="6" spacing="4">
  <MODEL><PARAM id="gain" min="-60" max="12" default="-6" unit="dB"/></MODEL>
  <LAYER_STACK>
    <IMAGE_GROUP_BOX image="box.png" image_center="middle.png" width="120" height="60"/>
    <TABLE margin="12" spacing="2" font_face="DejaVu Sans" font_size="14" text_color="#FFFFFF">
      <TABLE_ROW/><TEXT value="Gain" text_h_align="left"/><PARAM_TEXT param_id="gain" value_format="%.1f"/>
      <TABLE_ROW height="20"/><TEXT value="Out"/>
    </TABLE>
  </LAYER_STACK>
</SKIN>)");
    ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));
    // The box at (6, 6): a corner from its own file, an edge falling back to box.png, the centre.
    EXPECT_EQ(WindowPixel(scene.window, 6 + 2, 6 + 2), 0xC00000u);
    // The box covers x 6 to 125 and y 6 to 65. Its centre begins 10 pixels further in, at 16, and
    // the last corner at (116, 56). This point is on the top edge, above the table, whose margin
    // of 12 keeps its cells at y 18 or lower; the others fall in the centre and in the last
    // corner.
    EXPECT_EQ(WindowPixel(scene.window, 6 + 60, 6 + 2), 0x00C000u);
    EXPECT_EQ(WindowPixel(scene.window, 6 + 100, 6 + 40), 0x404040u);
    EXPECT_EQ(WindowPixel(scene.window, 6 + 118, 6 + 58), 0xC00000u);

    scene.window.GetHandle()->displayIfNeeded();
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = scene.window.GetHandle()->standInPixels(&width, &height);
    // Copied before the parameter changes, because the next drawing may overwrite the buffer
    // behind the pointer.
    const TessellarTest::CPixels before = TessellarTest::CopyPixels(pixels, width, height, width);
    TessellarTest::WritePng(before, std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path().append("skinui_text_and_box.png").string());
    // With the format "%.1f" the shown number goes from -6.0 to 12.0, so the drawn text must
    // change.
    scene.Param("gain")->SetValue(12);
    scene.window.GetHandle()->displayIfNeeded();
    // The pointer is fetched anew after drawing, as the earlier one need not be valid any more.
    pixels = scene.window.GetHandle()->standInPixels(&width, &height);
    EXPECT_NE(TessellarTest::CopyPixels(pixels, width, height, width).argb, before.argb) << "the value text follows";
}

TEST(SkinUITextElements, ATooltipBelongsToTheWidgetItIsWrittenIn)
{
    StandardSkinScene scene;
    // The first tooltip has a fixed text, the second takes its text from a string of the model,
    // and the third box has none, which shows that a neighbour's tooltip does not leak into it.
    const std::string path = WriteStandardSkin("tooltips", R"(<SKIN background_color="#203040" spacing="4">
  <MODEL><STRING id="hint" default="Bound hint"/></MODEL>
  <BOX color="#FF0000" width="40" height="30"><TOOLTIP text="Red box" tip_style="Balloon"/></BOX>
  <BOX color="#00FF00" width="40" height="30"><TOOLTIP string_id="hint"/></BOX>
  <BOX color="#0000FF" width="40" height="30"/>
</SKIN>)");
    ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));
    // The skin's light widgets live in the native view that hosts its root.
    ASSERT_NE(scene.skin.GetHandle(), nullptr);
    ASSERT_EQ(scene.skin.GetHandle()->subviews().size(), 1u);
    NSView* view = scene.skin.GetHandle()->subviews().front();
    // Points are given from the top left and converted to the view's own coordinates. A missing
    // tooltip comes back as null, which a std::string must not be built from, so it is replaced by
    // a readable marker.
    auto textAt = [view](int x, int y)
    {
        const char* shown = view->standInToolTipAt(Velto::GUI::OSXGUIUtils::PointToView(view, C2DPoint(x, y)));
        return std::string(shown != nullptr ? shown : "(none)");
    };
    EXPECT_EQ(textAt(20, 15), "Red box");
    // Boxes of 30 with a spacing of 4 start at 0, 34 and 68. Adding 15 hits the middle of each.
    EXPECT_EQ(textAt(20, 34 + 15), "Bound hint");
    EXPECT_EQ(textAt(20, 68 + 15), "(none)");
    // The tooltip is looked up again after the change, so a text copied once at opening would fail
    // here.
    scene.String("hint")->SetValue("Changed hint");
    EXPECT_EQ(textAt(20, 34 + 15), "Changed hint");
}

// A VUIML_WINDOW without its content element fails at its start but has pushed as many levels as a
// good WINDOW, so that one end can unwind either. The window is recorded in the skin data in both
// cases.
TEST(SkinUIWindowElements, AWindowLeavesBalancedStacksAlsoWithoutItsContentElement)
{
    struct Case
    {
        const char* element;
        bool result;
    };
    for (const Case c : {Case{"WINDOW", true}, Case{"VUIML_WINDOW", false}})
    {
        ElementRig rig;
        EXPECT_EQ(rig.Start(c.element, ElementAttributes({{"id", "w"}, {"width", "50"}})), c.result) << c.element;
        // The window adds more than one level here: two fonts, two containers and two hosts, but
        // one open list. End has to remove all of them.
        EXPECT_EQ(rig.handler.GetFontDepth(), 2u);
        EXPECT_EQ(rig.handler.GetContainerDepth(), 2u);
        EXPECT_EQ(rig.handler.GetHostDepth(), 2u);
        EXPECT_EQ(rig.handler.GetOpenListDepth(), 1u);
        EXPECT_TRUE(rig.End(c.element));
        EXPECT_EQ(rig.handler.GetFontDepth(), 0u);
        EXPECT_EQ(rig.handler.GetContainerDepth(), 0u);
        EXPECT_EQ(rig.handler.GetHostDepth(), 0u);
        EXPECT_EQ(rig.handler.GetOpenListDepth(), 0u);
        EXPECT_EQ(rig.data.GetWindowCount(), 1u);
        // The message must appear for VUIML_WINDOW and must not for WINDOW. The rig is new in each
        // round, so no message of the other case can be in the log.
        EXPECT_EQ(rig.Messages().find("no VUIML_WIDGET element") != std::string::npos, !c.result) << c.element;
    }
}

// Wrapping between words needs multiline, word_break and a width together. If one is missing, the
// text stays on one line, apart from breaks written into the text itself.
TEST(SkinUITextElements, TextWithAWidthWrapsBetweenWordsAndTakesTheWrappedHeight)
{
    Velto::Graphics::CFontDescription description;
    description.SetFaceName("DejaVu Sans");
    description.SetHeight(14);
    const Velto::Graphics::CFont font(description);
    auto measure = [&font](const char* text) { return Velto::Graphics::MeasureText(text, &font); };
    const int line = measure(" ").GetHeight();
    const int firstTwo = measure("Output level").GetWidth();
    const int whole = measure("Output level meter").GetWidth();
    // Two pixels more than the first two words need, so "Output level" fits on a line and "meter"
    // has to go to the next one. The string must outlive the cases, which hold a pointer into it.
    const std::string width = std::to_string(firstTwo + 2);
    struct Case
    {
        const char* value;
        const char* multiline;
        const char* wordBreak;
        const char* width;
        C2DSize size;
    };
    // In order: all three given, which makes two lines; no width, so nothing limits the line; no
    // multiline; "True", which is not accepted as "true"; and a written line break, which needs no
    // word_break and takes the width of the wider line.
    const Case cases[] = {
        {"Output level meter", "true", "true", width.c_str(), C2DSize(firstTwo + 2, 2 * line)},
        {"Output level meter", "true", "true", nullptr, C2DSize(whole, line)},
        {"Output level meter", nullptr, "true", width.c_str(), C2DSize(firstTwo + 2, line)},
        {"Output level meter", "true", "True", width.c_str(), C2DSize(firstTwo + 2, line)},
        {"Output\nlevel", "true", nullptr, nullptr,
         C2DSize(std::max(measure("Output").GetWidth(), measure("level").GetWidth()), 2 * line)},
    };
    for (const Case& c : cases)
    {
        ElementRig rig;
        CNamedAttributes attributes =
            ElementAttributes({{"value", c.value}, {"font_face", "DejaVu Sans"}, {"font_size", "14"}});
        // A null entry is skipped, so "not given" is tested and not an empty value.
        for (const auto& [name, value] :
             {std::pair{"multiline", c.multiline}, std::pair{"word_break", c.wordBreak}, std::pair{"width", c.width}})
            if (value != nullptr)
                attributes.SetValue(name, value);
        ASSERT_TRUE(rig.Start("TEXT", attributes));
        EXPECT_EQ(rig.handler.GetCurrentContainer()->GetSize(), c.size)
            << c.value << " multiline=" << (c.multiline ? c.multiline : "-") << " word_break="
            << (c.wordBreak ? c.wordBreak : "-") << " width=" << (c.width ? c.width : "-");
        rig.End("TEXT");
    }
}

namespace
{

// Looks among the fonts registered by the application and not among the installed ones. Two names
// mean the same file if device and inode agree, which holds whatever name the font was registered
// under.
bool IsApplicationFontFile(const std::string& path)
{
    // The set can be null when no application font is registered. The loop condition covers that,
    // and the answer is then false.
    FcFontSet* set = FcConfigGetFonts(FcConfigGetCurrent(), FcSetApplication);
    for (int i = 0; set != nullptr && i < set->nfont; ++i)
    {
        FcChar8* file = nullptr;
        // Fontconfig is given the file the skin opened (a descriptor name), not its path.
        struct stat registered
        {
        };
        struct stat named
        {
        };
        // The order of the conditions matters: the file name is filled in by a successful match,
        // and the two stat results may be compared once both calls have succeeded.
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
            ::stat(reinterpret_cast<const char*>(file), &registered) == 0 && ::stat(path.c_str(), &named) == 0 &&
            registered.st_dev == named.st_dev && registered.st_ino == named.st_ino)
            return true;
    }
    return false;
}

} // namespace

TEST(SkinUILayoutElements, AFontNamedRelativeToTheSkinIsRegisteredWhileTheSkinIsLoaded)
{
    const auto folder = std::filesystem::path(WriteStandardSkin("font", "")).parent_path();
    std::filesystem::create_directories(folder / "fonts");
    const auto copy = folder / "fonts" / "SkinSans.ttf";
    // A copy has an inode of its own, so the installed font cannot be taken for it. An older copy
    // from a previous run is replaced instead of making the call fail.
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", copy,
                               std::filesystem::copy_options::overwrite_existing);
    StandardSkinScene scene;
    const std::string path = WriteStandardSkin("font", R"(<SKIN background_color="#203040">
  <LOAD_FONT file="fonts/SkinSans.ttf"/>
  <TEXT value="Skin font" font_face="DejaVu Sans" font_size="14"/>
</SKIN>)");
    ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));
    EXPECT_TRUE(IsApplicationFontFile(copy.string())) << "resolved against the skin's folder";
    // Destroyed here, ahead of the scene, so that the registration can be checked afterwards. The
    // scene's destructor then calls Destroy once more on the same skin.
    scene.skin.Destroy();
    EXPECT_FALSE(IsApplicationFontFile(copy.string())) << "unregistered with the skin";
}

// The skin's own background picture, drawn once, tiled or stretched over the root, and the colour
// only where the picture cannot be read. The picture: its left half green, its right half red.
TEST(SkinUIRootElement, TheBackgroundImageIsDrawnPlainTiledOrStretchedAndSizesAPlainRoot)
{
    const auto folder = std::filesystem::path(WriteStandardSkin("background", "")).parent_path();
    TessellarTest::CPixels picture = Solid(10, 10, 0xFF00C000u);
    // The columns from 5 to 9 become red. The differing halves show where a tile starts and how
    // far the picture was stretched.
    for (int y = 0; y < 10; ++y)
        for (int x = 5; x < 10; ++x)
            picture.argb[static_cast<std::size_t>(y * 10 + x)] = 0xFFC00000u;
    ASSERT_TRUE(TessellarTest::WritePng(picture, (folder / "bg.png").string()));
    constexpr std::uint32_t kGreen = 0x00C000u;
    constexpr std::uint32_t kRed = 0xC00000u;
    constexpr std::uint32_t kWindow = 0xECECECu; // the host window's own background
    struct Row
    {
        const char* attributes;
        C2DSize size;
        std::vector<std::pair<C2DPoint, std::uint32_t>> pixels;
    };
    // Tiled, x 12 and 22 fall on column 2 and are green, while 17 falls on column 7 and is red.
    // Stretched from 10 to 40 the colours meet at x 20, so 17 is green and 22 red. That row also
    // sets repeat, and the green at 17 shows that stretch wins. Without a given size the root
    // takes the picture's 10 by 10.
    const Row rows[] = {
        // Plain: once, and nothing of it beyond its first tile.
        {R"(background_image="bg.png" width="40" height="30")",
         C2DSize(40, 30),
         {{C2DPoint(2, 2), kGreen},
          {C2DPoint(7, 2), kRed},
          {C2DPoint(12, 2), kWindow},
          {C2DPoint(22, 25), kWindow}}},
        {R"(background_image="bg.png")", C2DSize(10, 10), {{C2DPoint(2, 8), kGreen}, {C2DPoint(8, 8), kRed}}},
        {R"(background_image="bg.png" repeat="true" width="40" height="30")",
         C2DSize(40, 30),
         {{C2DPoint(12, 2), kGreen}, {C2DPoint(17, 2), kRed}, {C2DPoint(22, 25), kGreen}}},
        {R"(background_image="bg.png" stretch="true" repeat="true" width="40" height="30")",
         C2DSize(40, 30),
         {{C2DPoint(17, 2), kGreen}, {C2DPoint(22, 25), kRed}}},
        {R"(background_image="missing.png" background_color="#0000FF" width="40" height="30")",
         C2DSize(40, 30),
         {{C2DPoint(2, 2), 0x0000FFu}, {C2DPoint(30, 20), 0x0000FFu}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.attributes);
        // A new scene for each row, so no pixels of the previous background remain in the window.
        StandardSkinScene scene;
        // The same folder is used for each row: skin.xml is replaced and bg.png stays beside it.
        const std::string path = WriteStandardSkin("background", std::string("<SKIN ") + row.attributes + "/>");
        // Expected for the missing picture too: it does not fail the skin, and the colour is drawn
        // in its place.
        ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));
        EXPECT_EQ(scene.skin.GetSize(), row.size);
        for (const auto& [point, color] : row.pixels)
            EXPECT_EQ(WindowPixel(scene.window, point.GetX(), point.GetY()), color)
                << point.GetX() << ", " << point.GetY();
    }
}
