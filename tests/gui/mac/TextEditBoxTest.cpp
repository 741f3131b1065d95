#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "datamodel/CaptureString.h"
#include "graphics/Font.h"
#include "gui/mac/OSXGUIUtils.h"
#include "gui/mac/TextEditBox.h"
#include "platform/appkit/ControlLook.h"
#include "support/CountingCommand.h"
#include "support/GoldenImage.h"

using namespace TessellarTest;
using Velto::DataModel::Objects::CCaptureString;
using Velto::Graphics::CColor;
using Velto::GUI::Widgets::CTextEditBoxBase;

namespace
{

struct EditScene
{
    EditScene() : root(log, "root", CColor(236, 236, 236)), window(log), box(text)
    {
        text.SetValue("abc");
        text.GetValueChangedEvent().AddListener(&changes);
        text.GetCaptureStartedEvent().AddListener(&starts);
        text.GetCaptureEndedEvent().AddListener(&ends);
        window.SetPosition(C2DPoint(40, 40));
        window.SetSize(C2DSize(200, 60 + 22));
        window.Create(nullptr);
        root.SetSize(C2DSize(200, 60));
        root.Create(window);
        box.SetPosition(C2DPoint(20, 18));
        box.SetSize(C2DSize(160, 24));
        created = box.Create(root);
        window.SetVisible(true);
    }
    ~EditScene()
    {
        text.GetValueChangedEvent().DetachListener(&changes);
        text.GetCaptureStartedEvent().DetachListener(&starts);
        text.GetCaptureEndedEvent().DetachListener(&ends);
    }
    NSWindow* Native() { return window.GetHandle(); }
    NSTextField* Field() { return static_cast<NSTextField*>(box.GetHandle()); }
    void Type(const char* characters, NSUInteger flags = 0)
    {
        SendKey(Native(), NSKeyDown, characters, flags);
        SendKey(Native(), NSKeyUp, characters, flags);
    }
    // A click in the field right of a short text: the caret goes to the end.
    void Focus()
    {
        SendMouse(Native(), NSLeftMouseDown, 170, 30);
        SendMouse(Native(), NSLeftMouseUp, 170, 30);
    }

    CPoolScope pool;
    std::vector<std::string> log;
    CCaptureString text;
    CCounter changes;
    CCounter starts;
    CCounter ends;
    CTestWidget root;
    CTestFrameWindow window;
    CTextEditBoxBase box;
    bool created = false;
};

// The other window (or view) taking the first responder ends editing.
void EndEditing(EditScene& scene)
{
    scene.Native()->makeFirstResponder(scene.Native());
}

} // namespace

TEST(NativeTextEdit, WithChangeOnTypeEachKeystrokeReachesTheTextObject)
{
    EditScene scene;
    ASSERT_TRUE(scene.created);
    EXPECT_STREQ(scene.Field()->stringValue(), "abc");
    scene.Focus();
    EXPECT_EQ(scene.starts.count, 1);
    scene.Type("d");
    EXPECT_STREQ(scene.text.GetValue(), "abcd");
    scene.Type("\x7F");
    scene.Type("\xC3\xA9"); // é, one character of two bytes
    EXPECT_STREQ(scene.text.GetValue(), "abc\xC3\xA9");
    EXPECT_EQ(scene.changes.count, 3) << "one per keystroke";
    EndEditing(scene);
    EXPECT_EQ(scene.ends.count, 1);
}

TEST(NativeTextEdit, WithoutChangeOnTypeOnlyTheEndOfAnEditingThatChangedSomethingSends)
{
    EditScene scene;
    scene.box.SetChangeOnType(false);
    scene.Focus();
    scene.Type("x");
    scene.Type("y");
    EXPECT_STREQ(scene.text.GetValue(), "abc");
    scene.Type("\r"); // Return ends editing
    EXPECT_STREQ(scene.text.GetValue(), "abcxy");
    EXPECT_EQ(scene.ends.count, 1);

    // An editing without a change sends nothing, and still ends the capture it started.
    const int changes = scene.changes.count;
    scene.Focus();
    EXPECT_TRUE(scene.text.IsCapturing());
    EndEditing(scene);
    EXPECT_EQ(scene.changes.count, changes);
    EXPECT_EQ(scene.ends.count, 2);
    EXPECT_FALSE(scene.text.IsCapturing());
}

TEST(NativeTextEdit, TheTextObjectUpdatesTheFieldWithoutRecursing)
{
    EditScene scene;
    scene.text.SetValue("from the model");
    EXPECT_STREQ(scene.Field()->stringValue(), "from the model");
    // While typing with change on type, the model's echo finds the field equal and sends nothing.
    scene.Focus();
    const int changes = scene.changes.count;
    scene.Type("!");
    EXPECT_EQ(scene.changes.count, changes + 1);
    EXPECT_STREQ(scene.Field()->stringValue(), "from the model!");
}

TEST(NativeTextEdit, ReturnKeyUpNotifiesOnceAndCommandKeysReachTheFieldEditor)
{
    EditScene scene;
    CCounter returns;
    scene.box.GetReturnKeyEvent().AddListener(&returns);
    scene.Focus();
    scene.Type("\r");
    EXPECT_EQ(returns.count, 1);
    scene.Type("a");
    EXPECT_EQ(returns.count, 1);

    // Command-A selects all, Command-C copies, typing replaces, Command-V pastes.
    scene.Focus();
    scene.Type("a", NSCommandKeyMask);
    scene.Type("c", NSCommandKeyMask);
    scene.Type("z");
    EXPECT_STREQ(scene.text.GetValue(), "z");
    scene.Type("v", NSCommandKeyMask);
    EXPECT_STREQ(scene.text.GetValue(), "zabca");
    // Command-Shift-C is not ours: the field's own handling leaves the text as it is.
    scene.Type("c", NSCommandKeyMask | NSShiftKeyMask);
    EXPECT_STREQ(scene.text.GetValue(), "zabca");
    scene.box.GetReturnKeyEvent().DetachListener(&returns);
}

TEST(NativeTextEdit, ColoursAndFontReachTheFieldOnlyWhenTheyChange)
{
    EditScene scene;
    NSColor* before = scene.Field()->backgroundColor();
    scene.box.SetBackgroundColor(Velto::GUI::OSXGUIUtils::GetSystemColor(1));
    EXPECT_EQ(scene.Field()->backgroundColor(), before) << "the stored colour sends nothing";
    scene.box.SetBackgroundColor(CColor(255, 250, 205));
    EXPECT_NEAR(scene.Field()->backgroundColor()->blueComponent(), 205 / 255.0, 1e-6);

    Velto::Graphics::CFontDescription description;
    description.SetFaceName("DejaVu Sans");
    description.SetHeight(14);
    scene.box.SetFont(Velto::Graphics::CFont(description));
    scene.box.SetFont(*scene.box.GetFont()); // the held font again: copied before it goes
    ASSERT_NE(scene.box.GetFont(), nullptr);
    EXPECT_EQ(scene.box.GetFont()->GetHeight(), 14);
    EXPECT_NE(scene.Field()->font(), nullptr);
}

TEST(NativeTextEdit, AFieldBeingEditedDrawsInThePlainLook)
{
    EditScene scene;
    scene.text.SetValue("Preset 1");
    scene.Focus();
    scene.Native()->displayIfNeeded();
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = scene.Native()->standInPixels(&width, &height);
    EXPECT_TRUE(MatchesGolden(CopyPixels(pixels, width, height, width), "gui/mac/native_text_edit", 8));
}

// A text longer than the field scrolls sideways while it is edited, so that the caret and what is
// typed there stay in view: the end with the caret there, the start after Home. The text starts
// with dots and ends in capitals, so the ink in a part of the field tells which part of the text
// shows there.
TEST(NativeTextEdit, ALongTextScrollsToKeepTheCaretInView)
{
    EditScene scene;
    scene.text.SetValue(std::string(60, '.').c_str());
    scene.Focus();
    scene.Type("\xEF\x9C\xAB"); // End
    for (int k = 0; k < 6; ++k)
        scene.Type("M");
    ASSERT_EQ(scene.text.GetValue(), std::string(60, '.') + "MMMMMM");
    // The inner part of the field (160 x 24 at 20, 18), away from its border: dark pixels in the
    // left and the right third.
    const auto ink = [&](int left, int right)
    {
        scene.Native()->displayIfNeeded();
        int count = 0;
        for (int y = 23; y < 38; ++y)
            for (int x = left; x < right; ++x)
            {
                const std::uint32_t p = PixelAt(scene.Native(), x, y);
                count += ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) < 3 * 110 ? 1 : 0;
            }
        return count;
    };
    const auto leftInk = [&] { return ink(25, 70); };
    const auto rightInk = [&] { return ink(130, 175); };
    struct SStep
    {
        const char* key;
        bool capitalsAtRight;
    };
    const SStep steps[] = {{nullptr, true}, {"\xEF\x9C\xA9", false}, {"\xEF\x9C\xAB", true}}; // -, Home, End
    for (const SStep& step : steps)
    {
        if (step.key != nullptr)
            scene.Type(step.key);
        const int left = leftInk();
        const int right = rightInk();
        EXPECT_LT(left, 60) << (step.key != nullptr ? "after a key" : "after typing") << ": dots at the left";
        if (step.capitalsAtRight)
            EXPECT_GT(right, 3 * left + 60) << "the capitals and the caret show at the right";
        else
            EXPECT_LT(right, 60) << "the start shows, dots throughout";
    }
    EXPECT_EQ(scene.text.GetValue(), std::string(60, '.') + "MMMMMM") << "moving the caret changes nothing";
}

// Through the widget's view, which passes on only the odd presses of a click sequence: a click
// puts the caret where it falls, a double-click selects the word under it, a drag selects.
TEST(NativeTextEdit, ClicksAndDragsInTheBoxPlaceTheCaretAndSelect)
{
    EditScene scene;
    struct SCase
    {
        const char* name;
        std::vector<std::pair<NSEventType, NSInteger>> presses; // at the middle of "beta"
        const char* expected;                                    // after typing "X"
    } const cases[] = {
        {"click", {{NSLeftMouseDown, 1}, {NSLeftMouseUp, 1}}, "alpha beXta"},
        {"double-click", {{NSLeftMouseDown, 1}, {NSLeftMouseUp, 1}, {NSLeftMouseDown, 2}, {NSLeftMouseUp, 2}},
         "alpha X"},
    };
    // The field is 160 wide at 20; its text starts 4 pixels in. "be|ta": a pixel past the boundary.
    const int x = 20 + 4 + static_cast<int>(AppKitStandIn::MeasureText("alpha be", nullptr)) + 1;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        scene.text.SetValue("alpha beta");
        for (const auto& [type, clicks] : c.presses)
            SendMouse(scene.Native(), type, x, 30, clicks);
        scene.Type("X");
        EXPECT_STREQ(scene.text.GetValue(), c.expected);
        scene.Type("\r");
    }
    // A drag from the start of the text to the pointer.
    scene.text.SetValue("alpha beta");
    SendMouse(scene.Native(), NSLeftMouseDown, 21, 30);
    SendMouse(scene.Native(), NSLeftMouseDragged, x, 30);
    SendMouse(scene.Native(), NSLeftMouseUp, x, 30);
    scene.Type("X");
    EXPECT_STREQ(scene.text.GetValue(), "Xta");
}
