// Native text boxes bound to a parameter and to a string: when typed text reaches the model, and
// what a refused text leaves in the field.

#include <gtest/gtest.h>

#include "WidgetsTestSupport.h"
#include "datamodel/CaptureString.h"
#include "gui/mac/WidgetTestSupport.h"
#include "gui/widgets/GUISysBoundTextWidgets.h"

#include <memory>
#include <string>

using namespace TessellarTest;
using Velto::DataModel::GUIWidgets::CGUISysParamTextEditBox;
using Velto::DataModel::GUIWidgets::CGUISysParamTooltip;
using Velto::DataModel::GUIWidgets::CGUISysStringEditBox;

namespace BoundTextTest
{

// A window with a plain content widget in which a box is created.
struct CBoxScene
{
    // Order counts here: the native window is created before root is created inside it, and it is
    // shown only once root is in place. The boxes come later, through Place.
    CBoxScene() : root(log, "root", Velto::Graphics::CColor(236, 236, 236)), window(log)
    {
        window.SetPosition(C2DPoint(40, 40));
        window.SetSize(C2DSize(200, 60 + 22));
        window.Create(nullptr);
        root.SetSize(C2DSize(200, 60));
        root.Create(window);
        window.SetVisible(true);
    }
    // Hands back the result of Create, so a test can stop with ASSERT_TRUE before FieldText uses
    // the box's handle.
    bool Place(Velto::GUI::Widgets::CTextEditBoxBase& box)
    {
        box.SetPosition(C2DPoint(20, 18));
        box.SetSize(C2DSize(160, 24));
        return box.Create(root);
    }
    NSWindow* Native() { return window.GetHandle(); }
    void Type(const char* characters)
    {
        SendKey(Native(), NSKeyDown, characters);
        SendKey(Native(), NSKeyUp, characters);
    }
    void Focus()
    {
        // (100, 30) is the middle of the box as Place lays it out: 20 + 160 / 2 and 18 + 24 / 2.
        // Moving or resizing the box there means changing this point too.
        SendMouse(Native(), NSLeftMouseDown, 100, 30);
        SendMouse(Native(), NSLeftMouseUp, 100, 30);
    }
    const char* FieldText(Velto::GUI::Widgets::CTextEditBoxBase& box)
    {
        return static_cast<NSTextField*>(box.GetHandle())->stringValue();
    }

    // Members are built from the top down and destroyed from the bottom up. The log must exist
    // before root and window, which are constructed with it, and the pool scope outlives them all.
    CPoolScope pool;
    std::vector<std::string> log;
    CTestWidget root;
    CTestFrameWindow window;
};

} // namespace BoundTextTest

using namespace BoundTextTest;

TEST(GUISysBoundTextWidgets, AParameterBoxSetsItsParameterOnceWhenEditingEnds)
{
    auto param = WidgetsTest::MakeParam(Velto::DataModel::Objects::kParamTypeReal, 0.0, 10.0, 2.0);
    WidgetsTest::CEventLog log;
    log.Listen(param->GetValueChangedEvent(), "value");
    CBoxScene scene;
    // Declared after the scene, so the box is destroyed while its window still exists.
    CGUISysParamTextEditBox box(*param);
    ASSERT_TRUE(scene.Place(box));
    const std::string shown = scene.FieldText(box);
    scene.Focus();
    // The deletes have to cover the whole shown text. A character left over would join the 7 and
    // the value read at the end would not be exactly 7.0.
    for (const char* key : {"\x7F", "\x7F", "\x7F", "\x7F", "\x7F", "\x7F", "7"})
        scene.Type(key);
    EXPECT_EQ(log.Count("value"), 0) << "nothing reaches the parameter while typing";
    // Return ends the edit. The event count goes from 0 to 1 here, which shows that the whole edit
    // arrives as a single write.
    scene.Type("\r");
    EXPECT_EQ(param->GetValue(), 7.0);
    EXPECT_EQ(log.Count("value"), 1);

    // A text the parameter cannot read leaves it unchanged and brings its text back.
    scene.Focus();
    for (const char* key : {"\x7F", "\x7F", "\x7F", "\x7F", "\x7F", "\x7F", "x"})
        scene.Type(key);
    scene.Type("\r");
    EXPECT_EQ(param->GetValue(), 7.0);
    // Compared as text, since two raw char pointers would be compared by address. The restored
    // text must also differ from the one kept in shown, which belongs to the starting value 2.0.
    EXPECT_STRNE(scene.FieldText(box), "x");
    EXPECT_NE(shown, scene.FieldText(box)) << "the field shows 7 now";
}

TEST(GUISysBoundTextWidgets, AStringBoxChangesItsStringAtEveryKeystrokeInOneCapture)
{
    Velto::DataModel::Objects::CCaptureString text;
    // Set before the log listens, so this first write is not among the two value changes counted
    // at the end.
    text.SetValue("ab");
    WidgetsTest::CEventLog log;
    log.Listen(text.GetValueChangedEvent(), "value");
    log.Listen(text.GetCaptureStartedEvent(), "start");
    log.Listen(text.GetCaptureEndedEvent(), "end");
    CBoxScene scene;
    CGUISysStringEditBox box(text);
    ASSERT_TRUE(scene.Place(box));
    scene.Focus();
    // The box opens with "ab" and the typed character is expected behind it, so focusing by a
    // click must leave the insertion point at the end with nothing selected.
    scene.Type("c");
    EXPECT_STREQ(text.GetValue(), "abc");
    scene.Type("d");
    EXPECT_STREQ(text.GetValue(), "abcd");
    scene.Type("\r");
    EXPECT_EQ(log.Count("start"), 1);
    EXPECT_EQ(log.Count("end"), 1);
    EXPECT_EQ(log.Count("value"), 2) << "each keystroke; the end sends the same text again, unchanged";
}

TEST(GUISysBoundTextWidgets, AParameterTooltipShowsTheValueTextWithOrWithoutBalloon)
{
    auto param = WidgetsTest::MakeParam(Velto::DataModel::Objects::kParamTypeReal, 0.0, 10.0, 2.5);
    CGUISysParamTooltip plain(*param, false);
    CGUISysParamTooltip balloon(*param, true);
    EXPECT_STREQ(plain.GetViewer().GetValue(), balloon.GetViewer().GetValue());
    param->SetValue(4.0);
    EXPECT_STREQ(plain.GetViewer().GetValue(), balloon.GetViewer().GetValue());
    // Equal texts alone would also pass if neither tooltip followed the parameter. Looking for the
    // digit 4 shows that the new value arrived, without fixing the number format.
    EXPECT_NE(std::string(plain.GetViewer().GetValue()).find('4'), std::string::npos);
}
