/*
 * Compares a partial redraw with a full one pixel by pixel, checks that a drawn window has nothing
 * left to draw, and checks how text too wide for its box is shortened. The first two tests share a
 * list of control factories: one puts a control of each kind into a single window, the other gives
 * each kind a window of its own. A factory hands over a reference that its caller releases once a
 * superview holds the control. The text test uses no window and draws straight onto a cairo
 * surface.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/appkit/AppKit.h"
#include "platform/appkit/ControlLook.h"
#include "platform/foundation/NSAutoreleasePool.h"

namespace
{

// A view that paints its whole bounds in one colour, as a widget laying its background does.
void PaintBackground(id self, SEL, NSRect)
{
    auto* view = static_cast<NSView*>(self);
    CGContextRef context = NSGraphicsContext::currentContext()->graphicsPort();
    CGContextSetRGBFillColor(context, 0.55, 0.62, 0.75, 1);
    // The rectangle to redraw is ignored and the whole bounds are filled, so in a partial redraw
    // only the context's clip can keep this fill off pixels that are not being redrawn.
    CGContextFillRect(context, view->bounds());
}

// The static's initialiser runs on the first call only, since a class name can be registered just
// once. The class is never disposed, so its views may outlive a single test.
Class PaintedViewClass()
{
    static Class cls = []
    {
        Class made = objc_allocateClassPair(NSView::classObject(), "RedrawTestPaintedView", 0);
        class_addMethod(made, sel_registerName("drawRect:"), objc_imp(&PaintBackground),
                        "v@:{CGRect={CGPoint=dd}{CGSize=dd}}");
        objc_registerClassPair(made);
        return made;
    }();
    return cls;
}

// The caller owns the result and releases it after handing it to a window, superview, tab item or
// scroll view.
NSView* PaintedView(NSRect frame)
{
    return static_cast<NSView*>(class_createInstance(PaintedViewClass(), 0))->initWithFrame(frame);
}

// A name for failure messages and a factory that builds the control at a given frame.
struct ControlKind
{
    const char* name;
    std::function<NSView*(NSRect)> make;
};

// Every kind of control the stand-in draws itself, each made the way the widget layer makes it.
std::vector<ControlKind> ControlKinds()
{
    // The order counts: the partial redraw test picks its controls by index in this list, so
    // inserting a kind anywhere but at the end shifts what its cases invalidate.
    return {
        {"push button",
         [](NSRect frame)
         {
             NSButton* button = static_cast<NSButton*>(NSButton::alloc()->initWithFrame(frame));
             button->setTitle("Apply");
             button->setBezelStyle(NSRoundedBezelStyle);
             return static_cast<NSView*>(button);
         }},
        {"check box",
         [](NSRect frame)
         {
             NSButton* box = static_cast<NSButton*>(NSButton::alloc()->initWithFrame(frame));
             box->setButtonType(NSSwitchButton);
             box->setTitle("Mute");
             box->setState(1);
             return static_cast<NSView*>(box);
         }},
        {"text field",
         [](NSRect frame)
         {
             NSTextField* field = static_cast<NSTextField*>(NSTextField::alloc()->initWithFrame(frame));
             field->setStringValue("Gain 0 dB");
             return static_cast<NSView*>(field);
         }},
        {"label",
         [](NSRect frame)
         {
             NSTextField* label = static_cast<NSTextField*>(NSTextField::alloc()->initWithFrame(frame));
             label->setEditable(false);
             label->setBordered(false);
             label->setStringValue("Output");
             return static_cast<NSView*>(label);
         }},
        {"pop-up",
         [](NSRect frame)
         {
             NSPopUpButton* popUp = static_cast<NSPopUpButton*>(NSPopUpButton::alloc()->initWithFrame(frame));
             NSMenu* menu = NSMenu::alloc()->initWithTitle("");
             menu->addItemWithTitle("Stereo", nullptr, "");
             menu->addItemWithTitle("Mono", nullptr, "");
             popUp->setMenu(menu);
             menu->release();
             popUp->selectItemAtIndex(1);
             return static_cast<NSView*>(popUp);
         }},
        {"tabs",
         [](NSRect frame)
         {
             NSTabView* tabs = static_cast<NSTabView*>(NSTabView::alloc()->initWithFrame(frame));
             for (const char* label : {"One", "Two"})
             {
                 NSTabViewItem* item = NSTabViewItem::alloc()->initWithIdentifier(nullptr);
                 item->setLabel(label);
                 NSView* page = PaintedView(NSMakeRect(0, 0, 10, 10));
                 item->setView(page);
                 page->release();
                 tabs->addTabViewItem(item);
                 item->release();
             }
             return static_cast<NSView*>(tabs);
         }},
        {"scroll pane",
         [](NSRect frame)
         {
             NSScrollView* scroll = static_cast<NSScrollView*>(NSScrollView::alloc()->initWithFrame(frame));
             scroll->setHasVerticalScroller(true);
             scroll->setHasHorizontalScroller(true);
             scroll->setAutohidesScrollers(true);
             // Three times the frame both ways, so the document overflows and leaves room for the
             // scrolling below.
             NSView* document = PaintedView(NSMakeRect(0, 0, frame.size.width * 3, frame.size.height * 3));
             scroll->setDocumentView(document);
             document->release();
             // Starts away from the origin, so that a redraw which lost the scroll offset would
             // show up in the pixels.
             scroll->standInScrollLines(1, 2);
             return static_cast<NSView*>(scroll);
         }},
        {"painted view", [](NSRect frame) { return PaintedView(frame); }},
    };
}

// A window with a painted root and a row of controls, one of each kind (left to right).
struct RowScene
{
    RowScene()
    {
        const std::vector<ControlKind> kinds = ControlKinds();
        window = NSWindow::alloc()->initWithContentRect(NSMakeRect(0, 0, kWidth * kinds.size() + 10, 90),
                                                        NSBorderlessWindowMask, NSBackingStoreBuffered, true);
        window->setReleasedWhenClosed(false);
        root = PaintedView(NSMakeRect(0, 0, kWidth * kinds.size() + 10, 90));
        window->setContentView(root);
        root->release();
        for (std::size_t i = 0; i < kinds.size(); ++i)
        {
            // Slots are 96 wide and controls 86, leaving 10 pixels of painted root between
            // neighbours: the first control spans 10 to 96, the second 106 to 192. With eight
            // kinds the last ends at 768 in a window of 778.
            NSView* control = kinds[i].make(NSMakeRect(10 + kWidth * i, 20, kWidth - 10, 50));
            root->addSubview(control);
            control->release();
            controls.push_back(control);
        }
        // The first full draw leaves nothing dirty, so a later displayIfNeeded() has only the
        // test's own invalidations to handle.
        window->display();
    }
    // The window is released before the pool drains, so objects autoreleased during its teardown
    // are let go here as well.
    ~RowScene()
    {
        window->release();
        pool->drain();
    }

    // Returns a copy, because a test holds the picture of one draw while the window draws again.
    std::vector<std::uint32_t> Pixels() const
    {
        int width = 0;
        int height = 0;
        const std::uint32_t* pixels = window->standInPixels(&width, &height);
        return std::vector<std::uint32_t>(pixels, pixels + static_cast<std::size_t>(width) * height);
    }

    static constexpr int kWidth = 96;
    // Member initialisers run before the constructor's body, so the pool is in place before the
    // window and controls are made.
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    NSWindow* window = nullptr;
    NSView* root = nullptr;
    // Not owned: the root view keeps the controls alive, so these pointers are good only as long
    // as the window's views are.
    std::vector<NSView*> controls;
};

// Places the file in the parent of the fixtures directory. A trailing separator in the macro would
// change that, since parent_path() of "a/b/" is "a/b" while that of "a/b" is "a".
std::string OutputPath(const std::string& name)
{
    return std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path().append(name).string();
}

// Sums the draw counts of the view and everything below it, so two equal totals mean that nothing
// in the tree was drawn in between.
int DrawsIn(NSView* view)
{
    int draws = view->standInDrawCount();
    for (NSView* sub : view->subviews())
        draws += DrawsIn(sub);
    return draws;
}

} // namespace

TEST(AppKitRedraw, APartialRedrawShowsWhatAFullRedrawShows)
{
    // An index into ControlKinds(), which the assertion below ties to the name.
    const std::size_t scrollPane = 6;
    // By index, the cases invalidate the text field; the push button and the tabs; the check box
    // and the painted view; the label and the scroll pane.
    const struct
    {
        const char* name;
        std::vector<std::size_t> invalidated;
    } cases[] = {
        {"one control", {2}},
        {"two apart", {0, 5}},
        {"two apart with a rectangle each", {1, 7}},
        {"one plus the scroll pane", {3, scrollPane}},
    };
    ASSERT_STREQ(ControlKinds()[scrollPane].name, "scroll pane");
    for (const auto& c : cases)
    {
        // A fresh scene for each case keeps one case's invalidations out of the next.
        RowScene scene;
        for (std::size_t index : c.invalidated)
            scene.controls[index]->setNeedsDisplay(true);
        scene.window->displayIfNeeded();
        // Has to be taken before display() redraws the whole window.
        const std::vector<std::uint32_t> partial = scene.Pixels();
        scene.window->display();
        const std::vector<std::uint32_t> full = scene.Pixels();
        std::size_t differing = 0;
        for (std::size_t i = 0; i < full.size(); ++i)
            differing += partial[i] != full[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u) << c.name;
        if (differing != 0)
            scene.window->standInWritePNG(
                OutputPath(std::string("partial_redraw_") + c.name + ".png").c_str());
    }
}

TEST(AppKitRedraw, AfterADrawAWindowOfAnyControlKindRests)
{
    for (const ControlKind& kind : ControlKinds())
    {
        NSAutoreleasePool* pool = new NSAutoreleasePool();
        NSWindow* window = NSWindow::alloc()->initWithContentRect(NSMakeRect(0, 0, 160, 90), NSBorderlessWindowMask,
                                                                  NSBackingStoreBuffered, true);
        window->setReleasedWhenClosed(false);
        NSView* root = PaintedView(NSMakeRect(0, 0, 160, 90));
        window->setContentView(root);
        root->release();
        NSView* control = kind.make(NSMakeRect(10, 10, 140, 70));
        root->addSubview(control);
        control->release();
        window->display();
        EXPECT_TRUE(window->standInDirtyRects().empty()) << kind.name << ": a full draw leaves nothing to draw";
        // Counted from the root down, because a subview drawn again by itself would not show in
        // the root's own count.
        const int draws = DrawsIn(root);
        window->displayIfNeeded();
        EXPECT_EQ(DrawsIn(root), draws) << kind.name << ": a second pass draws nothing";
        // The same after the control alone was drawn again.
        control->setNeedsDisplay(true);
        window->displayIfNeeded();
        EXPECT_TRUE(window->standInDirtyRects().empty()) << kind.name;
        window->release();
        pool->drain();
    }
}

TEST(AppKitControlLook, TextTooLongForItsBoxEndsInAnEllipsisAndKeepsItsStart)
{
    const std::string text = "Output gain and trim of the left channel";
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 20);
    cairo_t* cr = cairo_create(surface);
    // Gives, for each column from `from` up to but not including `to`, the number of pixels whose
    // alpha is above half. The surface starts transparent, so alpha alone tells ink from
    // background. Cairo needs the flush before its pixels are read directly.
    const auto darkColumns = [&](int from, int to)
    {
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        std::vector<int> columns;
        for (int x = from; x < to; ++x)
        {
            int dark = 0;
            for (int y = 0; y < 20; ++y)
                dark += (reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] >> 24) > 0x80 ? 1 : 0;
            columns.push_back(dark);
        }
        return columns;
    };
    const AppKitStandIn::CRGB black{0, 0, 0};
    const double elided = AppKitStandIn::DrawText(cr, text, 0, 0, 80, 20, 1, nullptr, black);
    EXPECT_LE(elided, 80) << "fits its box";
    const std::vector<int> shown = darkColumns(0, 400);
    cairo_surface_write_to_png(surface, OutputPath("elided_text.png").c_str());
    // The shortened text is centred in its 80 pixels, so half the leftover lies to its left: at a
    // width of 75, floor(2.5) = 2. The whole text is drawn from this column to line up with it.
    const int left = static_cast<int>(std::floor((80 - elided) / 2));
    EXPECT_TRUE(std::all_of(shown.begin() + 80, shown.end(), [](int dark) { return dark == 0; }));
    // The start is the text's own, not cut: the same columns as the whole text drawn there.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    // Left on CLEAR, the next text would erase instead of leaving ink.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    const double whole = AppKitStandIn::DrawText(cr, text, left, 0, 400 - left, 20, 0, nullptr, black);
    // Shows that the text really is too wide for the box; otherwise the checks above would prove
    // nothing about shortening.
    EXPECT_GT(whole, 80);
    // Compares only the first 30 columns from the text's start, as further right the ellipsis
    // makes the two pictures differ.
    EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + left + 30), darkColumns(0, left + 30));
    // Text being edited is drawn whole (clipped), never elided.
    EXPECT_GT(AppKitStandIn::DrawText(cr, text, 0, 0, 80, 20, 0, nullptr, black, false), 80);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
