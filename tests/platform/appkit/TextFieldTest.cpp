// Text fields and the key-view loop of the AppKit stand-in, headless: what keys and clicks do to
// the text, what a narrow field shows at rest, and Tab bringing a field of a scrolled list into
// view.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/appkit/AppKit.h"
#include "platform/appkit/ControlLook.h"
#include "platform/foundation/NSAutoreleasePool.h"

namespace
{

constexpr const char* kForwardDelete = "\xEF\x9C\xA8";
constexpr const char* kLeft = "\xEF\x9C\x82";
constexpr const char* kRight = "\xEF\x9C\x83";
constexpr const char* kHome = "\xEF\x9C\xA9";

class CPool
{
public:
    CPool() : m_pool(new NSAutoreleasePool()) {}
    ~CPool() { m_pool->drain(); }
    CPool(const CPool&) = delete;
    CPool& operator=(const CPool&) = delete;

private:
    NSAutoreleasePool* m_pool;
};

// A titled window (top-down content of 300 x 200) with one text field being edited at (20, 20).
struct SFieldScene
{
    explicit SFieldScene(const char* text, NSRect frame = NSMakeRect(20, 200 - 20 - 24, 160, 24))
    {
        window = NSWindow::alloc()->initWithContentRect(NSMakeRect(100, 100, 300, 200), NSTitledWindowMask,
                                                        NSBackingStoreBuffered, true);
        window->setReleasedWhenClosed(false);
        field = static_cast<NSTextField*>(NSTextField::alloc()->initWithFrame(frame));
        field->setStringValue(text);
        window->contentView()->addSubview(field);
        field->release();
        window->makeKeyAndOrderFront();
        window->makeFirstResponder(field);
    }
    ~SFieldScene()
    {
        window->orderOut();
        window->release();
    }
    SFieldScene(const SFieldScene&) = delete;
    SFieldScene& operator=(const SFieldScene&) = delete;

    void Key(const char* characters, NSUInteger flags = 0)
    {
        window->sendEvent(NSEvent::keyEvent(NSKeyDown, flags, window, characters, 0));
        window->sendEvent(NSEvent::keyEvent(NSKeyUp, flags, window, characters, 0));
    }
    // A press (or release) at x pixels into the field, in its middle.
    void Mouse(NSEventType type, double x, NSInteger clicks)
    {
        const NSRect f = field->frame();
        window->sendEvent(NSEvent::mouseEvent(type, NSMakePoint(f.origin.x + x, NSMidY(f)), 0, window, clicks));
    }
    std::string Text() const { return field->stringValue(); }

    CPool pool;
    NSWindow* window = nullptr;
    NSTextField* field = nullptr;
};

// Key steps as the user types them: characters and modifier flags.
struct SKey
{
    const char* characters;
    NSUInteger flags;
};

TEST(TextField, KeysEditTheSelectionAsTheyDoOnTheMac)
{
    struct SCase
    {
        const char* name;
        std::vector<SKey> keys;
        const char* expected;
    } const cases[] = {
        {"Command-A selects all, typing replaces it", {{"a", NSCommandKeyMask}, {"x", 0}}, "x"},
        {"forward Delete removes the whole selection", {{"a", NSCommandKeyMask}, {kForwardDelete, 0}}, ""},
        {"forward Delete removes a selection made with Shift-arrows",
         {{kHome, 0}, {kRight, NSShiftKeyMask}, {kRight, NSShiftKeyMask}, {kForwardDelete, 0}},
         "pha beta"},
        {"Backspace removes a selection made with Shift-arrows",
         {{kHome, 0}, {kRight, NSShiftKeyMask}, {"\x7F", 0}},
         "lpha beta"},
        {"forward Delete without a selection removes the character after the caret",
         {{kHome, 0}, {kForwardDelete, 0}},
         "lpha beta"},
        {"an arrow collapses the selection to its end", {{"a", NSCommandKeyMask}, {kLeft, 0}, {"<", 0}}, "<alpha beta"},
        {"Command-C copies the selection, Command-V pastes it at the caret",
         {{kHome, 0}, {kRight, NSShiftKeyMask}, {kRight, NSShiftKeyMask}, {"c", NSCommandKeyMask}, {"\xEF\x9C\xAB", 0},
          {"v", NSCommandKeyMask}},
         "alpha betaal"},
        {"Command-X cuts the selection", {{"a", NSCommandKeyMask}, {"x", NSCommandKeyMask}}, ""},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SFieldScene scene("alpha beta");
        for (const SKey& key : c.keys)
            scene.Key(key.characters, key.flags);
        EXPECT_EQ(scene.Text(), c.expected);
    }
}

TEST(TextField, AKeyEquivalentIsTheFieldsOnlyWhileItHasTheFocus)
{
    SFieldScene scene("alpha");
    const auto answer = [&](const char* characters)
    {
        NSEvent* event = NSEvent::keyEvent(NSKeyDown, NSCommandKeyMask, scene.window, characters, 0);
        return objc_send<BOOL, NSEvent*>(scene.field, "performKeyEquivalent:", event) == YES;
    };
    EXPECT_TRUE(answer("a"));
    EXPECT_FALSE(answer("q"));
    scene.window->makeFirstResponder(nullptr);
    EXPECT_FALSE(answer("a")) << "another view's Command-A is not the field's";
}

// Without a window manager the keys go to the window under the pointer: the window they reach
// becomes the key window, so that what it shows and opens follows the keyboard.
TEST(TextField, TheWindowTheKeysReachBecomesTheKeyWindow)
{
    SFieldScene first("alpha");
    SFieldScene second("beta");
    ASSERT_TRUE(second.window->isKeyWindow());
    first.Key("x");
    EXPECT_TRUE(first.window->isKeyWindow());
    EXPECT_FALSE(second.window->isKeyWindow());
    EXPECT_EQ(first.Text(), "alphax");
    second.window->orderOut();
    first.window->makeKeyWindow();
    second.Key("y");
    EXPECT_TRUE(first.window->isKeyWindow()) << "a window not on the screen takes no keys";
}

// Where in "alpha beta gamma" a press at a given boundary lands: `at` characters in, a pixel
// right of the boundary (still in the left half of the next character).
double XOf(const char* text, std::size_t at)
{
    return 4 + AppKitStandIn::MeasureText(std::string(text).substr(0, at), nullptr) + 1;
}

TEST(TextField, AClickPlacesTheCaretADragSelectsAndDoubleAndTripleClicksSelectAWordAndAll)
{
    const char* const text = "alpha beta gamma";
    struct SPress
    {
        NSEventType type;
        std::size_t at; // characters in
        NSInteger clicks;
    };
    struct SCase
    {
        const char* name;
        std::vector<SPress> presses;
        const char* expected; // after typing "X"
    } const cases[] = {
        {"a click puts the caret where it falls", {{NSLeftMouseDown, 6, 1}, {NSLeftMouseUp, 6, 1}}, "alpha Xbeta gamma"},
        {"a drag selects from the press to the pointer",
         {{NSLeftMouseDown, 6, 1}, {NSLeftMouseDragged, 8, 1}, {NSLeftMouseDragged, 10, 1}, {NSLeftMouseUp, 10, 1}},
         "alpha X gamma"},
        {"a drag leftward selects too", {{NSLeftMouseDown, 16, 1}, {NSLeftMouseDragged, 11, 1}, {NSLeftMouseUp, 11, 1}},
         "alpha beta X"},
        {"a double-click selects the word",
         {{NSLeftMouseDown, 7, 1}, {NSLeftMouseUp, 7, 1}, {NSLeftMouseDown, 7, 2}, {NSLeftMouseUp, 7, 2}},
         "alpha X gamma"},
        {"a double-click whose press went elsewhere selects the word on its release",
         {{NSLeftMouseDown, 1, 1}, {NSLeftMouseUp, 1, 1}, {NSLeftMouseUp, 1, 2}},
         "X beta gamma"},
        {"a triple-click selects everything",
         {{NSLeftMouseDown, 7, 1}, {NSLeftMouseUp, 7, 1}, {NSLeftMouseDown, 7, 2}, {NSLeftMouseUp, 7, 2},
          {NSLeftMouseDown, 7, 3}, {NSLeftMouseUp, 7, 3}},
         "X"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SFieldScene scene(text);
        scene.window->makeFirstResponder(nullptr); // the field is not being edited yet
        for (const SPress& press : c.presses)
            scene.Mouse(press.type, XOf(text, press.at), press.clicks);
        ASSERT_TRUE(scene.field->standInIsEditing());
        scene.Key("X");
        EXPECT_EQ(scene.Text(), c.expected);
    }
}

// A field's content pixels, top-down, as 0xRRGGBB.
std::uint32_t Pixel(NSWindow* window, int x, int y)
{
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = window->standInPixels(&width, &height);
    return pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF;
}

// Columns of the field with dark ink, between its borders.
std::vector<bool> InkColumns(NSWindow* window, NSRect frameTopDown)
{
    std::vector<bool> ink;
    for (int x = static_cast<int>(frameTopDown.origin.x) + 1; x < NSMaxX(frameTopDown) - 1; ++x)
    {
        bool dark = false;
        for (int y = static_cast<int>(frameTopDown.origin.y) + 2; y < NSMaxY(frameTopDown) - 2; ++y)
        {
            const std::uint32_t p = Pixel(window, x, y);
            dark = dark || ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) < 3 * 128;
        }
        ink.push_back(dark);
    }
    return ink;
}

// A number field as narrow as the settings' CC fields shows three digits whole at rest, with no
// ellipsis: the same ink as the digits drawn alone, and as while being edited (less the caret).
TEST(TextField, ANarrowNumberFieldShowsItsDigitsWholeAtRestAndWhileEdited)
{
    // The settings tables' font: 14 pixels high.
    CFStringRef family = CFStringCreateWithCString(nullptr, "DejaVu Sans", kCFStringEncodingUTF8);
    CTFontRef font = CTFontCreateWithName(family, 10.5, nullptr);
    CFRelease(family);
    const std::vector<std::string> texts = {"127", "100", "8"};
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(text);
        SFieldScene scene(text.c_str(), NSMakeRect(20, 200 - 20 - 20, 30, 20));
        scene.field->setFont(font);
        ASSERT_LE(AppKitStandIn::MeasureText(text, font), 28) << "three digits fit inside the border";
        scene.window->makeFirstResponder(nullptr);
        scene.window->display();
        const NSRect topDown = NSMakeRect(20, 20, 30, 20);
        const std::vector<bool> atRest = InkColumns(scene.window, topDown);

        // The text alone, on white, as wide as it is.
        SFieldScene reference(text.c_str(), NSMakeRect(20, 200 - 20 - 20, 80, 20));
        reference.field->setFont(font);
        reference.window->makeFirstResponder(nullptr);
        reference.window->display();
        std::vector<bool> whole = InkColumns(reference.window, NSMakeRect(20, 20, 80, 20));
        const auto inked = [](const std::vector<bool>& columns)
        {
            int count = 0;
            for (bool dark : columns)
                count += dark ? 1 : 0;
            return count;
        };
        EXPECT_EQ(inked(atRest), inked(whole)) << "every column of the digits shows, none of an ellipsis";

        scene.window->makeFirstResponder(scene.field);
        scene.Key("\xEF\x9C\xAB"); // End: editing, the caret after the text
        scene.window->display();
        EXPECT_GE(inked(InkColumns(scene.window, topDown)), inked(whole)) << "nothing scrolled away while edited";
    }
    CFRelease(font);
}

// A flipped view, as the widget layer's document views are.
BOOL AnswerYes(id, SEL)
{
    return YES;
}

Class FlippedViewClass()
{
    static Class cls = []
    {
        Class made = objc_allocateClassPair(NSView::classObject(), "TextFieldTestFlippedView", 0);
        class_addMethod(made, sel_registerName("isFlipped"), objc_imp(&AnswerYes), "c@:");
        objc_registerClassPair(made);
        return made;
    }();
    return cls;
}

// Tab through a list of fields taller than its scroll view: each field taking the focus is
// scrolled into view, the last one at the bottom, then Tab round to the first shows the top.
TEST(TextField, TabScrollsTheFieldTakingTheFocusIntoView)
{
    for (const bool flipped : {true, false})
    {
        SCOPED_TRACE(flipped ? "flipped document" : "bottom-up document");
        CPool pool;
        NSWindow* window = NSWindow::alloc()->initWithContentRect(NSMakeRect(100, 100, 300, 200), NSTitledWindowMask,
                                                                  NSBackingStoreBuffered, true);
        window->setReleasedWhenClosed(false);
        auto* scroll =
            static_cast<NSScrollView*>(NSScrollView::alloc()->initWithFrame(NSMakeRect(0, 0, 300, 200)));
        scroll->setHasVerticalScroller(true);
        window->contentView()->addSubview(scroll);
        scroll->release();
        constexpr int kRows = 30;
        constexpr double kRowHeight = 30;
        NSView* document = flipped ? static_cast<NSView*>(class_createInstance(FlippedViewClass(), 0)) : NSView::alloc();
        document->initWithFrame(NSMakeRect(0, 0, 280, kRows * kRowHeight));
        std::vector<NSTextField*> fields;
        for (int row = 0; row < kRows; ++row)
        {
            const double top = row * kRowHeight + 3;
            const double y = flipped ? top : kRows * kRowHeight - top - 24;
            auto* field = static_cast<NSTextField*>(NSTextField::alloc()->initWithFrame(NSMakeRect(10, y, 60, 24)));
            field->setStringValue(std::to_string(row).c_str());
            document->addSubview(field);
            field->release();
            fields.push_back(field);
        }
        scroll->setDocumentView(document);
        document->release();
        scroll->tile();
        window->makeKeyAndOrderFront();
        window->makeFirstResponder(fields.front());

        const NSRect visible = scroll->contentView()->convertRectToView(scroll->contentView()->bounds(), nullptr);
        const auto shows = [&](NSTextField* field)
        {
            const NSRect r = field->convertRectToView(field->bounds(), nullptr);
            return r.origin.y >= visible.origin.y && NSMaxY(r) <= NSMaxY(visible);
        };
        // The scroll view takes the focus too (its arrow keys scroll): Tab passes it on the way.
        const auto tabTo = [&](NSTextField* wanted, NSUInteger flags)
        {
            for (int tab = 0; tab < 4 && window->firstResponder() != wanted; ++tab)
                window->sendEvent(NSEvent::keyEvent(NSKeyDown, flags, window, "\t", 0));
            return window->firstResponder() == wanted;
        };
        for (std::size_t row = 1; row < fields.size(); ++row)
        {
            ASSERT_TRUE(tabTo(fields[row], 0)) << "row " << row;
            EXPECT_TRUE(shows(fields[row])) << "row " << row;
        }
        EXPECT_DOUBLE_EQ(scroll->contentView()->scrollOffset().y, (kRows - 1) * kRowHeight + 3 + 24 - 200)
            << "the last field's row at the bottom, scrolled no further than it needs";
        ASSERT_TRUE(tabTo(fields.front(), 0));
        EXPECT_TRUE(shows(fields.front())) << "round to the first field, at the top";
        EXPECT_DOUBLE_EQ(scroll->contentView()->scrollOffset().y, 3) << "no further than the field";
        ASSERT_TRUE(tabTo(fields.back(), NSShiftKeyMask));
        EXPECT_TRUE(shows(fields.back())) << "Shift-Tab back to the last one";
        window->orderOut();
        window->release();
    }
}

} // namespace
