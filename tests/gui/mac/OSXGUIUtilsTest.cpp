/*
 * Checks the macOS GUI helpers and the native event wrappers against expected numbers, mostly by
 * calling them on live Cocoa objects. The helpers count y downwards from the top while Cocoa
 * counts upwards from the bottom, so many expectations are flipped values. Modal calls return only
 * once their run has ended, so those tests look at the panel, advance the clock or choose an
 * answer from callbacks installed beforehand. These callbacks and the manual clock outlive a
 * single call, and each test that sets one puts it back before it ends. Objects obtained through
 * alloc are released by hand, apart from the window that is closed.
 */
#include <gtest/gtest.h>

#include "DesktopTestSupport.h"
#include "WidgetTestSupport.h"
#include "gui/mac/OSXGUIUtils.h"
#include "gui/mac/OSXNativeEvent.h"
#include "platform/corefoundation/CoreFoundationTesting.h"
#include "platform/foundation/NSString.h"
#include "support/CountingCommand.h"

using namespace TessellarTest;
namespace Utils = Velto::GUI::OSXGUIUtils;

TEST(OSXGUIUtils, FlippingAgainstAReferenceHeight)
{
    // A point names a pixel row, so it flips as height - 1 - y: 100 - 1 - 99 = 0, and back again
    // 100 - 1 - 0 = 99.
    EXPECT_EQ(Utils::FlipPointFromNative(100, NSMakePoint(10, 99)), C2DPoint(10, 0));
    const NSPoint native = Utils::FlipPointToNative(100, C2DPoint(10, 0));
    EXPECT_EQ(native.y, 99);
    // A rectangle flips by its far edge, without the - 1 of a point: 100 - 0 - 10 = 90. Its origin
    // moves from the top-left to the bottom-left corner and its size is unchanged.
    const NSRect rect = Utils::FlipRectToNative(100, C2DRectangle(C2DPoint(0, 0), C2DSize(20, 10)));
    EXPECT_EQ(rect.origin.y, 90);
    EXPECT_EQ(rect.size.height, 10);
    EXPECT_EQ(Utils::FlipRectFromNative(100, rect), C2DRectangle(C2DPoint(0, 0), C2DSize(20, 10)));
    // With a height of 0 the point formula would start from -1 and give y = -1; the expected 0
    // shows that the last row is held at 0 or above.
    EXPECT_EQ(Utils::FlipPointFromNative(0, NSMakePoint(3, 0)), C2DPoint(3, 0)) << "h' is never negative";
    EXPECT_EQ(Utils::Nearest(10.4), 10);
    // A half goes up. Plain conversion to int would give 10 here, and so would rounding halves to
    // even.
    EXPECT_EQ(Utils::Nearest(10.5), 11);
}

TEST(OSXGUIUtils, KeyTranslation)
{
    CPoolScope pool;
    struct Case
    {
        NSEventType type;
        const char* characters;
        NSUInteger flags;
        int code;
    };
    // Characters are counted after UTF-8 decoding: the two bytes of é are one character and give
    // 0, while "ab" is two and gives 15, the same answer as for no character at all. The
    // function-key flag alone separates 13 from 14 for the same 0x7f. For a change of modifiers
    // the flags decide, and Alternate outranks Shift: both held give 6, Shift alone 5.
    const Case cases[] = {
        {NSKeyDown, "a", 0, 0},
        {NSKeyDown, "ab", 0, 15},
        {NSKeyDown, "", 0, 15},
        {NSKeyDown, "\r", 0, 1},
        {NSKeyDown, " ", 0, 2},
        {NSKeyDown, "\t", 0, 3},
        {NSKeyDown, "\x1b", 0, 4},
        {NSKeyUp, "\xef\x9c\x80", 0, 7},           // U+F700 up arrow
        {NSKeyUp, "\xef\x9c\x83", 0, 10},          // U+F703 right arrow
        {NSKeyDown, "\xef\x9c\xac", 0, 11},        // U+F72C page up
        {NSKeyDown, "\x7f", 0, 14},
        {NSKeyDown, "\x7f", NSFunctionKeyMask, 13},
        {NSKeyDown, "\xef\x9c\xb6", 0, 15},        // U+F736, unrecognised function key
        {NSKeyDown, "\xc3\xa9", 0, 0},             // é
        {NSFlagsChanged, "", NSShiftKeyMask, 5},
        {NSFlagsChanged, "", NSShiftKeyMask | NSAlternateKeyMask, 6},
        {NSFlagsChanged, "", NSControlKeyMask, 15},
        {NSMouseMoved, "", 0, 15},
    };
    for (const Case& c : cases)
    {
        NSEvent* event = NSEvent::keyEvent(c.type, c.flags, nullptr, c.characters, 0);
        EXPECT_EQ(Utils::TranslateKey(event), c.code) << c.characters << " " << c.type;
    }
}

TEST(OSXGUIUtils, AMessageBoxTimeOutEndsTheModalRunWithNoButton)
{
    CPoolScope pool;
    // With the clock set by hand the three-second time-out takes no real time and ends on a
    // predictable pass.
    CFStandIn::SetManualClock(true, 500.0);
    int idle = 0;
    // Each idle pass of the modal run moves the clock on by one second, from 500 to 503 in three
    // passes, which is why idle must be exactly 3 afterwards. Returning false stops the run.
    NSApp->standInSetModalIdleHook(
        [&]
        {
            ++idle;
            CFStandIn::AdvanceManualClock(1.0);
            return idle < 100; // a run the time-out never ends would stop here and fail below
        });
    Velto::GUI::CMessageBoxParams params;
    params.text = "Scanning plug-ins";
    params.title = "Please wait";
    params.buttons[0] = "Cancel";
    params.buttonCount = 1;
    params.timeoutSeconds = 3;
    EXPECT_EQ(Utils::ShowMessageBox(params), -1);
    EXPECT_EQ(idle, 3);
    // The hook captures the local idle by reference, so it must be removed before this test
    // returns; a later modal run would otherwise write to a dead variable.
    NSApp->standInSetModalIdleHook(nullptr);
    CFStandIn::SetManualClock(false);
}

TEST(OSXGUIUtils, MessageBoxAnswersMapToButtonIndexes)
{
    CPoolScope pool;
    std::size_t buttonsShown = 0;
    NSInteger answer = 0;
    // Both locals are captured by reference, so assigning answer before a call is enough to choose
    // what the next alert returns.
    NSAlert::standInSetResponder(
        [&](NSAlert& alert)
        {
            buttonsShown = alert.buttonTitles().size();
            return answer;
        });
    Velto::GUI::CMessageBoxParams params;
    // The count is deliberately larger than the four titles filled in below, to show that it is
    // capped rather than followed.
    params.buttonCount = 6;
    const char* titles[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i)
    {
        params.buttons[i] = titles[i];
    }
    // Button answers count up from 1000 (NSAlertFirstButtonReturn), so 1002 is index 2.
    answer = 1002;
    EXPECT_EQ(Utils::ShowMessageBox(params), 2);
    EXPECT_EQ(buttonsShown, 4u) << "at most four buttons";
    // 1004 would be index 4, but four buttons end at index 3, so the answer maps to no button, -1.
    answer = 1004;
    EXPECT_EQ(Utils::ShowMessageBox(params), -1);
    params.buttonCount = 0;
    answer = 1000;
    EXPECT_EQ(Utils::ShowMessageBox(params), 0);
    EXPECT_EQ(buttonsShown, 1u) << "the alert's default button";

    std::string shown;
    NSAlert::standInSetResponder(
        [&](NSAlert& alert)
        {
            // The title ends up in the alert's message text and the body in its informative text,
            // hence the order title, text, style in the expected strings. A null title shows as
            // empty.
            shown = alert.messageText() + "|" + alert.informativeText() + "|" + std::to_string(alert.alertStyle());
            return NSAlertFirstButtonReturn;
        });
    Utils::ShowErrorMessage(nullptr, "The plug-in could not be loaded.", nullptr);
    EXPECT_EQ(shown, "|The plug-in could not be loaded.|2");
    Utils::ShowWarningMessage(nullptr, "text", "Title");
    EXPECT_EQ(shown, "Title|text|0");
    NSAlert::standInSetResponder(nullptr);
}

TEST(OSXGUIUtils, AnAlertStaysOnTheScreenWithItsButtonAndALongTextScrolls)
{
    // A skin with many faults reports them all in one alert: the list may be far taller than the
    // screen, and its OK button must stay where the user can click it.
    CPoolScope pool;
    // Three hundred lines give a text that is sure to need scrolling.
    std::string many;
    for (int i = 0; i < 300; ++i)
        many += "\n- error: /some/skin/folder/Images/picture" + std::to_string(i) + ".png: file does not exist";
    struct Case
    {
        const char* name;
        std::string text;
        bool scrolls;
    };
    const Case cases[] = {
        {"short", "The plug-in could not be loaded.", false},
        {"long", "There were errors while loading the skin:" + many, true},
    };
    const NSRect screen = NSScreen::mainScreen()->visibleFrame();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool seen = false;
        // ShowErrorMessage blocks until its panel is dismissed, so every check on the panel has to
        // run in here. The first pass inspects the panel and clicks OK; a second pass happens only
        // if that click left the run going.
        NSApp->standInSetModalIdleHook(
            [&]
            {
                if (seen)
                    return false; // the OK button did not end the run
                seen = true;
                NSWindow* panel = NSApp->modalWindow();
                if (panel == nullptr)
                    return false;
                const NSRect frame = panel->frame();
                // Screen coordinates grow upwards: origin.y is the panel's bottom edge and NSMaxY
                // its top, so these two checks keep both edges within the visible frame.
                EXPECT_GE(frame.origin.y, screen.origin.y);
                EXPECT_LE(NSMaxY(frame), NSMaxY(screen)) << "the alert fits the screen";
                NSView* content = panel->contentView();
                NSButton* button = FindButton(content, "OK");
                auto* scroll = FindView<NSScrollView>(content, [](NSScrollView&) { return true; });
                EXPECT_EQ(scroll != nullptr, c.scrolls);
                if (scroll != nullptr)
                {
                    NSClipView* clip = scroll->contentView();
                    // The part of the text that does not fit: document height less the height of
                    // the clip view's window onto it. It is also the largest offset scrolling may
                    // reach.
                    const double hidden = clip->documentView()->frame().size.height - clip->bounds().size.height;
                    EXPECT_GT(hidden, 0.0);
                    // Far more lines than the text has, so the offset must stop exactly at the end
                    // rather than run past it.
                    scroll->standInScrollLines(0, 1e6);
                    EXPECT_EQ(clip->scrollOffset().y, hidden) << "the text's end can be reached";
                    panel->displayIfNeeded();
                    EXPECT_TRUE(panel->standInWritePNG(BuildOutputPath("alert_long_text.png").c_str()));
                }
                if (button == nullptr)
                    return false;
                // The content is flipped: the button's frame is measured from its top.
                const NSRect b = button->frame();
                EXPECT_GE(b.origin.y, 0.0);
                EXPECT_LE(NSMaxY(b), content->bounds().size.height) << "the button lies inside the alert";
                // The button's centre. SendMouse also takes y from the top, so the flipped frame
                // needs no conversion.
                const int x = static_cast<int>(b.origin.x + b.size.width / 2);
                const int y = static_cast<int>(b.origin.y + b.size.height / 2);
                SendMouse(panel, NSLeftMouseDown, x, y);
                SendMouse(panel, NSLeftMouseUp, x, y);
                return true;
            });
        Utils::ShowErrorMessage(nullptr, c.text.c_str(), "VUIML Loading Error");
        NSApp->standInSetModalIdleHook(nullptr);
        EXPECT_TRUE(seen) << "the alert ran on its own panel";
        EXPECT_EQ(NSApp->modalWindow(), nullptr) << "a click on its button ended it";
    }
}

TEST(NativeEvents, PortableEventsOverCocoaMessages)
{
    CPoolScope pool;
    using namespace Velto::GUI::Private;
    NSView* view = NSView::alloc()->initWithFrame(NSMakeRect(0, 0, 10, 10));
    struct WheelCase
    {
        double delta;
        int expected;
    };
    // Fractions are cut off towards zero, not rounded: 0.6 gives 0 and -1.7 gives -1, where
    // rounding would give 1 and -2.
    for (const WheelCase& c : {WheelCase{0.6, 0}, WheelCase{-1.7, -1}, WheelCase{3.2, 3}})
    {
        COSXNativeNSEvent native(view, sel_registerName("scrollWheel:"),
                                 NSEvent::scrollEvent(NSMakePoint(0, 0), 0, nullptr, c.delta));
        EXPECT_EQ(COSXMouseWheelEvent(native).GetDelta(), c.expected) << c.delta;
    }
    COSXNativeNSEvent empty(view, sel_registerName("mouseDown:"), nullptr);
    COSXMouseEvent mouse(empty, true, true, true);
    EXPECT_EQ(mouse.GetPosition(), C2DPoint(0, 0));
    EXPECT_FALSE(mouse.IsButtonPressed(0)) << "no NSEvent: every query is false";
    EXPECT_FALSE(mouse.IsAnyButtonPressed());

    // Two characters in one key event have no single character code, so both wrappers answer -1.
    COSXNativeNSEvent key(view, sel_registerName("keyDown:"), NSEvent::keyEvent(NSKeyDown, 0, nullptr, "ab", 0));
    EXPECT_EQ(COSXKeyEvent(key).GetCharacter(), -1);
    EXPECT_EQ(COSXModifierKeyEvent(key, 5).GetCharacter(), -1);
    EXPECT_EQ(COSXPositionEvent(C2DPoint(120, 45)).GetPosition(), C2DPoint(120, 45));

    // A superclass that does not answer the message leaves the results as they were.
    COSXNativeBoolReturnEvent answer(view, sel_registerName("noSuchQuestion"));
    answer.CallSuper(NSView::classObject());
    EXPECT_FALSE(answer.GetResult());
    // This result starts as true, unlike the plain boolean one above, so an unanswered question
    // lets the window close.
    COSXNativeShouldCloseEvent shouldClose(view, sel_registerName("noSuchQuestion:"), nullptr);
    shouldClose.CallSuper(NSView::classObject());
    EXPECT_TRUE(shouldClose.GetResult());
    view->release();
}

TEST(OSXGUIUtils, ViewPlacementEdgeCases)
{
    // Declared first and so destroyed last, after the window below.
    CPoolScope pool;
    std::vector<std::string> log;
    CTestFrameWindow window(log);
    window.SetPosition(C2DPoint(40, 30));
    // The 22 points above the content are the title bar, which leaves a content view 200 wide and
    // 100 high.
    window.SetSize(C2DSize(200, 122));
    window.Create(nullptr);
    NSView* content = window.GetHandle()->contentView();
    NSView* a = NSView::alloc()->initWithFrame(NSMakeRect(0, 0, 50, 20));
    NSView* b = NSView::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 60));
    content->addSubview(a);
    content->addSubview(b);
    // The superview retains its subviews, so a and b stay valid after the test gives up its own
    // references.
    a->release();
    b->release();
    // Top-down y = 5 for a view 20 high in a content 100 high is a native origin of 100 - 5 - 20 =
    // 75.
    Utils::SetViewPosition(a, C2DPoint(10, 5));
    EXPECT_EQ(Utils::GetViewPosition(a), C2DPoint(10, 5));

    // Drawing first clears what is already marked dirty, so anything found afterwards comes from
    // OffsetView.
    window.GetHandle()->displayIfNeeded();
    Utils::OffsetView(a, Velto::Core::C2DVector(0, 0));
    EXPECT_TRUE(window.GetHandle()->standInDirtyRects().empty()) << "no move, no redisplay";
    Utils::OffsetView(a, Velto::Core::C2DVector(3, 4));
    EXPECT_EQ(Utils::GetViewPosition(a), C2DPoint(13, 9));

    Utils::SetViewPosition(content, C2DPoint(7, 7));
    EXPECT_EQ(content->frame().origin.x, 0) << "a content view stays put";

    Utils::SetViewParent(a, content);
    EXPECT_EQ(content->subviews().front(), a) << "same parent: nothing moves, not even in z-order";
    // The native origin has to change to keep the same top-down place: at y = 9 it is 100 - 9 - 20
    // = 71 in the content, but 60 - 9 - 20 = 31 in b.
    Utils::SetViewParent(a, b);
    EXPECT_EQ(a->superview(), b);
    EXPECT_EQ(Utils::GetViewPosition(a), C2DPoint(13, 9)) << "the same top-down position in the new parent";
    Utils::BringViewToFront(b);
    EXPECT_EQ(content->subviews().back(), b);

    C2DPoint point(0, 0);
    Utils::ViewToScreenPoint(a, point);
    // Content top-left at (40, 30 + 22); b, 60 high at the bottom of the 100-high content, at
    // (0, 40) in it; a at (13, 9) in b.
    EXPECT_EQ(point, C2DPoint(53, 101));
    Utils::ScreenToViewPoint(a, point);
    EXPECT_EQ(point, C2DPoint(0, 0));
    EXPECT_TRUE(Utils::IsPointInView(a, C2DPoint(2, 2)));
    // The point is in the view's own coordinates, and a is only 50 wide.
    EXPECT_FALSE(Utils::IsPointInView(a, C2DPoint(60, 2)));
    EXPECT_EQ(Utils::GetParentView(content), nullptr);
}

TEST(OSXGUIUtils, CursorsColoursAndRunTimeHelpers)
{
    CPoolScope pool;
    EXPECT_EQ(Utils::GetSystemCursor(3), NSCursor::arrowCursor());
    EXPECT_EQ(Utils::GetSystemCursor(12), NSCursor::IBeamCursor());
    EXPECT_EQ(Utils::GetSystemCursor(6), NSCursor::resizeLeftRightCursor());
    EXPECT_EQ(Utils::LoadCustomCursor("hand.cur"), nullptr);
    NSColor* color = Utils::MakeColor(Velto::Graphics::CColor(255, 128, 0));
    EXPECT_EQ(Utils::ColorToRGB(color), Velto::Graphics::CColor(255, 128, 0));
    // MakeColor hands its caller a reference to release.
    color->release();
    EXPECT_EQ(Utils::GetSystemColor(99), Velto::Graphics::CColor(0, 0, 0));

    objc_class* flipped = Utils::GetFlippedSubclass(NSView::classObject());
    EXPECT_EQ(Utils::GetFlippedSubclass(NSView::classObject()), flipped) << "made once";
    auto* view = static_cast<NSView*>(class_createInstance(flipped, 0));
    EXPECT_TRUE(view->isFlipped());
    view->release();

    TessellarTest::CCounter command;
    // The target calls the command through this pointer, so command must live for as long as a
    // click can arrive.
    NSObject* target = Utils::CreateActionTarget(&command);
    NSButton* button = static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(0, 0, 10, 10)));
    button->setTarget(target);
    button->setAction(sel_registerName("onAction:"));
    button->nativeClick();
    EXPECT_EQ(command.count, 1);
    // A control does not retain its target, so the button goes first and never holds a dangling
    // one.
    button->release();
    target->release();
}

namespace
{
// A method implementation is a plain function that can capture nothing, so the call is recorded in
// a global.
BOOL g_askedNotToMove = NO;
// The first two parameters are the receiver and the selector that the runtime passes to every
// method. Together with the BOOL they match the type string "v@:c" used at registration.
void AskedNotToMove(id, SEL, BOOL value) { g_askedNotToMove = value; }
} // namespace

TEST(OSXGUIUtils, WindowsOnTopHostWindowRequestsAndStrings)
{
    CPoolScope pool;
    NSWindow* window = NSWindow::alloc()->initWithContentRect(NSMakeRect(10, 10, 200, 100), NSTitledWindowMask,
                                                              NSBackingStoreBuffered, true);
    Utils::ShowWindowOnTop(window);
    EXPECT_EQ(window->level(), 1000) << "the screen-saver level";
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isKeyWindow());
    Utils::ShowWindowOnTop(nullptr);

    // A host window that offers the request gets it; others are left alone.
    Utils::SetShouldNotMoveWhileResize(window);
    EXPECT_FALSE(g_askedNotToMove);
    // Adds the optional method in a subclass made at run time, so NSWindow itself stays without
    // it. Allocation gives null if the name is already taken, which is why the class is disposed
    // of at the end.
    Class hostClass = objc_allocateClassPair(NSWindow::classObject(), "TessellarTestHostWindow", 0);
    ASSERT_NE(hostClass, nullptr);
    class_addMethod(hostClass, sel_registerName("twaExtSetShouldNotMoveWhileResize:"), objc_imp(&AskedNotToMove),
                    "v@:c");
    objc_registerClassPair(hostClass);
    // Changes the class of the existing window. This works because the subclass adds no instance
    // variables, so the object's layout is the same.
    Class previous = object_setClass(window, hostClass);
    Utils::SetShouldNotMoveWhileResize(window);
    EXPECT_TRUE(g_askedNotToMove);
    // The window must get its old class back before the pair is disposed of: a class may not be
    // destroyed while an instance still uses it.
    object_setClass(window, previous);
    objc_disposeClassPair(hostClass);
    window->close();

    NSString* text = Utils::MakeNSString("d\xC3\xA9j\xC3\xA0");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->UTF8String(), "d\xC3\xA9j\xC3\xA0");
    text->release();
    // Null text gives an empty string object, whereas the malformed text below gives null.
    NSString* empty = Utils::MakeNSString(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty->UTF8String(), "");
    empty->release();
    // The byte 0xFF never occurs in UTF-8, so no string can be made and there is nothing to
    // release.
    EXPECT_EQ(Utils::MakeNSString("\xFF"), nullptr);
}
