// The elements whose text the user changes, through a whole skin: native fields over a parameter
// and a string, a parameter's tooltip, a value text dragged like a knob and a string field that
// opens its panel and resets on a right press.

#include <gtest/gtest.h>

#include "SkinUITestSupport.h"
#include "appengine/model/SkinModel.h"
#include "appengine/ui/GUISkinWidget.h"
#include "appengine/ui/SkinUIStandardElements.h"
#include "graphics/toolkit/BitmapLightWidget.h"
#include "gui/CustomWidget.h"
#include "gui/mac/OSXGUIUtils.h"
#include "gui/mac/TextEditBox.h"
#include "gui/mac/WidgetTestSupport.h"
#include "gui/mac/Window.h"
#include "gui/widgets/GUIParamTextControl.h"
#include "platform/appkit/AppKit.h"
#include "platform/foundation/NSAutoreleasePool.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using Velto::AppEngine::CSkinUIElementRegistry;
using Velto::Core::C2DPoint;
using Velto::Core::C2DSize;

namespace TextEditElementsTest
{

// A skin in a frame window that is driven by synthetic mouse and key events. The members are
// destroyed in reverse order: skin, content, window.
struct CTextEditSkinScene
{
    CTextEditSkinScene()
    {
        CSkinUIElementRegistry& registry = CSkinUIElementRegistry::GetInstance();
        TessellarTest::RegisterTestElements(registry);
        Velto::AppEngine::RegisterLayoutElements(registry);
        Velto::AppEngine::RegisterTextElements(registry);
        Velto::AppEngine::RegisterTextEditElements(registry);
        window.SetPosition(C2DPoint(100, 100));
        // The extra 22 pixels are the title bar, so the 182 pixel high window leaves the content
        // its 160.
        window.SetSize(C2DSize(200, 160 + 22));
        window.Create(nullptr);
        content.SetSize(C2DSize(200, 160));
        content.Create(window);
        window.SetVisible(true);
        window.SetFocus(true);
    }
    ~CTextEditSkinScene()
    {
        // The skin goes while its content widget and window still exist. The pool is drained here,
        // before the member destructors run.
        skin.Destroy();
        pool->drain();
    }
    bool Open(const std::string& text)
    {
        const auto path = TessellarTest::ProcessTempPath("text-edit-elements.xml");
        // The temporary stream is closed at the end of this statement, so the whole text is
        // written out before the skin reads it. Each call overwrites the same file.
        std::ofstream(path) << text;
        return skin.Open(content, path.string().c_str(), true);
    }
    // Looks an object up by its id in the model of the open skin; the tests assert that the result
    // is not null before they use it.
    Velto::DataModel::ICaptureParam* Param(const char* id)
    {
        return Velto::AppEngine::FindTypedObject<Velto::DataModel::ICaptureParam>(
            skin.GetSkinUI().GetSkinModel().GetObjects(), id, false);
    }
    Velto::DataModel::ICaptureString* String(const char* id)
    {
        return Velto::AppEngine::FindTypedObject<Velto::DataModel::ICaptureString>(
            skin.GetSkinUI().GetSkinModel().GetObjects(), id, false);
    }
    // The skin's light widgets, or native widgets, of one type in the order the skin made them.
    template <class T> std::vector<T*> LightWidgets()
    {
        std::vector<T*> found;
        auto& data = skin.GetSkinData();
        for (std::size_t i = 0; i < data.GetLightWidgetCount(); ++i)
            if (auto* widget = dynamic_cast<T*>(data.GetLightWidget(i)))
                found.push_back(widget);
        return found;
    }
    // The dynamic_cast also matches derived classes, so T may be a common base such as
    // CTextEditBoxBase.
    template <class T> std::vector<T*> Widgets()
    {
        std::vector<T*> found;
        auto& data = skin.GetSkinData();
        for (std::size_t i = 0; i < data.GetWidgetCount(); ++i)
            if (auto* widget = dynamic_cast<T*>(data.GetWidget(i)))
                found.push_back(widget);
        return found;
    }
    std::vector<NSTextField*> Fields()
    {
        // A depth-first walk of the native views, parents before children; std::function is needed
        // because the lambda calls itself. For kTextEditSkin, index 0 is the parameter box and
        // index 1 the string box.
        std::vector<NSTextField*> fields;
        std::function<void(NSView*)> walk = [&](NSView* view)
        {
            if (auto* field = dynamic_cast<NSTextField*>(view))
                fields.push_back(field);
            for (NSView* child : view->subviews())
                walk(child);
        };
        walk(content.GetHandle());
        return fields;
    }
    NSWindow* Native() { return window.GetHandle(); }
    // Positions are counted from the top left of the content. In kTextEditSkin a row starts every
    // 20 + 4 = 24 pixels, so the middles of the rows are at y 10, 34, 58, 82 and 106.
    void Click(int x, int y)
    {
        TessellarTest::SendMouse(Native(), NSLeftMouseDown, x, y);
        TessellarTest::SendMouse(Native(), NSLeftMouseUp, x, y);
    }
    // The keys go to the window, not to a field, so a click has to choose the field first.
    void Type(const char* characters)
    {
        TessellarTest::SendKey(Native(), NSKeyDown, characters);
        TessellarTest::SendKey(Native(), NSKeyUp, characters);
    }

    // Declared first, so the pool exists before the window, content and skin are constructed.
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    Velto::GUI::CFrameWindow window;
    Velto::GUI::CCustomWidget content{false};
    Velto::AppEngine::CGUISkinWidget skin;
};

// Rows of 20 pixels, 4 apart: the parameter box, the string box, a box with the parameter's
// tooltip, the value text control and the string field.
const char* const kTextEditSkin = R"(<SKIN background_color="#203040" spacing="4">
  <MODEL>
    <PARAM id="gain" min="0" max="10" default="2"/>
    <STRING id="name" default="Init"/>
  </MODEL>
  <PARAM_TEXT_EDIT_BOX param_id="gain"/>
  <TEXT_EDIT_BOX string_id="name" change_on_type="true" width="80" background_color="#FFFF00"/>
  <BOX color="#FF0000" width="40" height="20"><PARAM_TOOLTIP param_id="gain"/></BOX>
  <PARAM_TEXT_CONTROL param_id="gain" pixel_range="50" width="60" height="20"/>
  <TEXT_FIELD string_id="name" width="60" height="20"/>
</SKIN>)";

} // namespace TextEditElementsTest

using namespace TextEditElementsTest;

TEST(SkinUITextEditElements, NativeFieldsWriteTheirObjectsWhenTheSkinAsks)
{
    CTextEditSkinScene scene;
    ASSERT_TRUE(scene.Open(kTextEditSkin));
    Velto::DataModel::ICaptureParam* gain = scene.Param("gain");
    Velto::DataModel::ICaptureString* name = scene.String("name");
    ASSERT_NE(gain, nullptr);
    ASSERT_NE(name, nullptr);
    const std::vector<NSTextField*> fields = scene.Fields();
    // Only the two edit boxes make native text fields; the value text control and the string field
    // add none to the view tree.
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0]->frame().size.width, 100) << "the default width";
    EXPECT_EQ(fields[0]->frame().size.height, 20);
    EXPECT_EQ(fields[1]->frame().size.width, 80);
    // Only the digit is searched for, so the number format of the field may change without
    // breaking the test.
    EXPECT_NE(std::string(fields[0]->stringValue()).find('2'), std::string::npos) << fields[0]->stringValue();

    // The parameter box commits when editing ends.
    scene.Click(50, 10);
    // Twelve delete characters empty the field without the test knowing how long the shown number
    // is; the 7 typed next then stands alone.
    for (int i = 0; i < 12; ++i)
        scene.Type("\x7F");
    scene.Type("7");
    EXPECT_EQ(gain->GetValue(), 2.0);
    scene.Type("\r");
    EXPECT_EQ(gain->GetValue(), 7.0);
    // The commit must also end its capture, or the parameter would stay in an unfinished gesture.
    EXPECT_FALSE(gain->IsCapturing());

    // "change_on_type" "true": the string follows every keystroke.
    scene.Click(40, 34);
    scene.Type("X");
    // Passes whether the click selected Init or only put the cursor into it, since X may stand
    // anywhere in the text.
    EXPECT_NE(std::string(name->GetValue()).find('X'), std::string::npos) << name->GetValue();
    scene.Type("\r");
}

TEST(SkinUITextEditElements, TheValueTextDragsAndTheStringFieldResetsAndOpensItsPanel)
{
    CTextEditSkinScene scene;
    ASSERT_TRUE(scene.Open(kTextEditSkin));
    Velto::DataModel::ICaptureParam* gain = scene.Param("gain");
    Velto::DataModel::ICaptureString* name = scene.String("name");
    ASSERT_NE(gain, nullptr);
    ASSERT_NE(name, nullptr);

    // The value text drags like a knob: 25 of its 50 pixels down is half the range down.
    TessellarTest::SendMouse(scene.Native(), NSLeftMouseDown, 30, 82);
    // The drag arrives in 25 steps of one pixel, from 82 to 107. With a pixel_range of 50 that
    // asks for 25 / 50 * 10 = 5 less, and 2 - 5 = -3 stops at the minimum 0.
    for (int y = 83; y <= 107; ++y)
        TessellarTest::SendMouse(scene.Native(), NSLeftMouseDragged, 30, y);
    TessellarTest::SendMouse(scene.Native(), NSLeftMouseUp, 30, 107);
    EXPECT_NEAR(gain->GetValue(), 0.0, 1e-9) << "2 less half of 0..10, clamped";
    EXPECT_FALSE(gain->IsCapturing());

    // The string field: a right press resets the string, a click opens its panel at the mouse.
    name->SetValue("Changed");
    TessellarTest::SendMouse(scene.Native(), NSRightMouseDown, 30, 106);
    TessellarTest::SendMouse(scene.Native(), NSRightMouseUp, 30, 106);
    EXPECT_STREQ(name->GetValue(), "Init");
    // Counted before the click and compared as a difference, because the scene's own window is in
    // the list already.
    const std::size_t windows = NSWindow::standInAllWindows().size();
    scene.Click(30, 106);
    ASSERT_EQ(NSWindow::standInAllWindows().size(), windows + 1) << "the panel is open";
    NSWindow* panel = NSWindow::standInAllWindows().back();
    EXPECT_TRUE(panel->isKeyWindow());
    EXPECT_TRUE(name->IsCapturing()) << "the open panel is one gesture";
    // Sent to the panel, which is the key window now, and not to the scene's window.
    TessellarTest::SendKey(panel, NSKeyDown, "\x1b");
    EXPECT_FALSE(name->IsCapturing()) << "Escape closed the panel";
}

TEST(SkinUITextEditElements, AParameterTooltipShowsTheValueTextAndFollowsIt)
{
    CTextEditSkinScene scene;
    ASSERT_TRUE(scene.Open(R"(<SKIN background_color="#203040" spacing="4">
  <MODEL><PARAM id="gain" min="0" max="10" default="2"/></MODEL>
  <BOX color="#FF0000" width="40" height="20"><PARAM_TOOLTIP param_id="gain" tip_style="balloon"/></BOX>
</SKIN>)"));
    Velto::DataModel::ICaptureParam* gain = scene.Param("gain");
    ASSERT_NE(gain, nullptr);
    // The tooltip shows the parameter's value text and follows it.
    ASSERT_NE(scene.skin.GetHandle(), nullptr);
    // The skin view has one child here, the view that holds the light widgets, and the tooltips
    // are asked from it.
    ASSERT_EQ(scene.skin.GetHandle()->subviews().size(), 1u);
    NSView* lights = scene.skin.GetHandle()->subviews().front();
    // The point is converted from skin coordinates to those of the view. A missing tip becomes
    // (none), which keeps null out of std::string and contains neither digit searched for.
    auto tipAt = [lights](int x, int y)
    {
        const char* shown =
            lights->standInToolTipAt(Velto::GUI::OSXGUIUtils::PointToView(lights, C2DPoint(x, y)));
        return std::string(shown != nullptr ? shown : "(none)");
    };
    EXPECT_NE(tipAt(20, 10).find('2'), std::string::npos) << tipAt(20, 10);
    // The tip is asked for again without a mouse move or a reload, so it has to follow the value
    // by itself.
    gain->SetValue(4.0);
    EXPECT_NE(tipAt(20, 10).find('4'), std::string::npos) << tipAt(20, 10);
}

TEST(SkinUITextEditElements, ColoursFallBackInTheirOrderAndImagesTakeTheMouseByTheirMask)
{
    namespace State = Velto::DataModel::GUIWidgets::PushableWidget;
    using Velto::Graphics::CColor;
    CTextEditSkinScene scene;
    const std::string dir = TessellarTest::SkinPictures();
    ASSERT_TRUE(scene.Open(R"(<SKIN background_color="#203040" text_color="#FFFFFF">
  <MODEL><PARAM id="gain" min="0" max="10" default="2"/><STRING id="name" default="Init"/></MODEL>
  <IMAGE image=")" + dir + R"(knob.png" mouse_sensitive="true"/>
  <PARAM_TEXT_CONTROL param_id="gain" text_color_hover="#FF0000"/>
  <PARAM_TEXT_CONTROL param_id="gain" text_color_focus="#00FF00" text_color_disabled="#0000FF"/>
  <TEXT_EDIT_BOX string_id="name" background_color="#FFFF00"/>
  <TEXT_EDIT_BOX string_id="name" background_color="#FFFF00" background_edit_color="#00FFFF"/>
</SKIN>)"));

    // knob.png's mouse mask lets only its right half take the mouse.
    const auto images = scene.LightWidgets<Velto::GUI::LightWidgets::CBitmapLightWidget>();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_FALSE(images[0]->HitTest(C2DPoint(4, 4)));
    EXPECT_TRUE(images[0]->HitTest(C2DPoint(12, 4)));

    const CColor white(255, 255, 255);
    const CColor red(255, 0, 0);
    const CColor green(0, 255, 0);
    const CColor blue(0, 0, 255);
    struct CColours
    {
        // The rows of expected fill these by position, so the order here must match theirs.
        CColor normal, disabled, hover, focused, pushed;
    };
    // Read together, the rows give the order: disabled and hover fall back to normal, focused to
    // hover, pushed to focused. Normal is white in both, from the skin's text_color.
    const CColours expected[] = {
        {white, white, red, red, red},      // only hover: focused and pushed follow it
        {white, blue, white, green, green}, // focus and disabled: pushed follows focus
    };
    // Found in the order the skin made them, so texts[i] belongs to expected[i]; SCOPED_TRACE
    // names the index when a check fails.
    const auto texts = scene.LightWidgets<Velto::DataModel::GUIWidgets::CGUIParamTextControl>();
    ASSERT_EQ(texts.size(), 2u);
    for (std::size_t i = 0; i < texts.size(); ++i)
    {
        SCOPED_TRACE(i);
        const auto& graphics = texts[i]->GetTextGraphics();
        EXPECT_EQ(graphics.GetStateTextColor(State::kNormal), expected[i].normal);
        EXPECT_EQ(graphics.GetStateTextColor(State::kDisabled), expected[i].disabled);
        EXPECT_EQ(graphics.GetStateTextColor(State::kHovered), expected[i].hover);
        EXPECT_EQ(graphics.GetStateTextColor(State::kFocused), expected[i].focused);
        EXPECT_EQ(graphics.GetStateTextColor(State::kPushed), expected[i].pushed);
    }

    // The colour while editing falls back to the background colour.
    const auto boxes = scene.Widgets<Velto::GUI::Widgets::CTextEditBoxBase>();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0]->GetBackgroundColor(), CColor(255, 255, 0));
    EXPECT_EQ(boxes[0]->GetEditingBackgroundColor(), CColor(255, 255, 0));
    EXPECT_EQ(boxes[1]->GetEditingBackgroundColor(), CColor(0, 255, 255));
}
