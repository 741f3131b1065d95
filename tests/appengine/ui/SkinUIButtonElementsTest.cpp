// The button, switch, menu button and pad elements: the attributes each reads into its widget,
// the objects it publishes, its warnings, and a menu button's menu on a window.

#include <gtest/gtest.h>

#include "SkinUITestSupport.h"
#include "appengine/model/SkinModel.h"
#include "appengine/ui/GUISkinData.h"
#include "appengine/ui/GUISkinWidget.h"
#include "appengine/ui/SkinUIButtonElements.h"
#include "core/MessageLog.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/mac/Window.h"
#include "gui/widgets/ImageActionButton.h"
#include "gui/widgets/ImageParamButton.h"
#include "gui/widgets/ImageParamDropDownList.h"
#include "gui/widgets/ParamMouseCoordinates.h"
#include "gui/widgets/ParamScratchPad.h"
#include "gui/widgets/WidgetInputEvents.h"
#include "gui/widgets/XYZoomSelector.h"
#include "platform/appkit/AppKit.h"
#include "platform/appkit/NSMenu.h"
#include "platform/foundation/NSAutoreleasePool.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ButtonElementsTest
{

using namespace TessellarTest;
using namespace Velto::DataModel::GUIWidgets;
using Velto::Core::C2DPoint;
using Velto::Core::C2DSize;

// A window with a plain content widget in which a skin is opened.
struct CScene
{
    // The element registry is one shared instance, so a new scene registers the elements again on
    // it; this has to come before a skin is opened, since the loader looks its tags up there.
    CScene()
    {
        auto& registry = Velto::AppEngine::CSkinUIElementRegistry::GetInstance();
        RegisterTestElements(registry);
        Velto::AppEngine::RegisterButtonAndPadElements(registry);
        window.SetPosition(C2DPoint(100, 100));
        // The window is 22 taller than the content's 60, which leaves the strip for the title bar
        // above it.
        window.SetSize(C2DSize(200, 60 + 22));
        // The window is created before the content, which takes it as its parent.
        window.Create(nullptr);
        content.SetSize(C2DSize(200, 60));
        content.Create(window);
        window.SetVisible(true);
    }
    ~CScene()
    {
        // This body runs before any member is destroyed, so the loader and the skin's objects let
        // go while the content and the window they were built on still exist.
        skin.GetLoader().Reset();
        skin.GetSkinData().Release();
        // The pool is held by a plain pointer and no member destructor would release it; draining
        // it also disposes of the pool object itself.
        pool->drain();
    }

    // Wraps the body in a SKIN root and returns the path of the file. The stream is a temporary
    // that closes at the end of its statement, so the text is on disk before a loader reads it. A
    // name used twice overwrites the earlier file.
    static std::string Write(const std::string& name, const std::string& body)
    {
        const auto path = TessellarTest::ProcessTempPath("buttons-" + name + ".xml");
        std::ofstream(path) << "<SKIN>" + body + "</SKIN>";
        return path.string();
    }
    // Builds the skin into the content widget, which the tests that look at widgets need; Load
    // goes through the loader alone and serves the tests that look at messages.
    void Open(const std::string& name, const std::string& body)
    {
        skin.SetShowLoadingReport(false);
        EXPECT_TRUE(skin.Open(content, Write(name, body).c_str(), true));
    }
    // Loads the skin and answers the texts of its load report.
    std::vector<std::string> Load(const std::string& name, const std::string& body)
    {
        skin.SetShowLoadingReport(false);
        // The load is expected to succeed even for the bodies that warn: an unbound pad is
        // reported but does not refuse the skin.
        EXPECT_TRUE(skin.GetLoader().LoadFile(Write(name, body).c_str(), nullptr));
        std::vector<std::string> texts;
        Velto::CoreUtilities::CMemMessageLog& log = skin.GetLog();
        for (int i = 0; i < log.GetEntryCount(); ++i)
            texts.emplace_back(log.GetEntry(i)->GetText());
        return texts;
    }
    // Gives null when the skin's model holds no such parameter, which the tests also use to show
    // that an object was not published.
    Velto::DataModel::ICaptureParam* Param(const char* id)
    {
        return Velto::AppEngine::FindTypedObject<Velto::DataModel::ICaptureParam>(
            skin.GetSkinUI().GetSkinModel().GetObjects(), id, false);
    }

    // The light widgets of the type, in the order of the skin.
    template <class T> std::vector<T*> Widgets()
    {
        // The pointers found belong to the skin and are good while it stays open. Widgets that are
        // not adapters around a light widget are passed over.
        std::vector<T*> found;
        const Velto::AppEngine::CGUISkinData& data = skin.GetSkinData();
        for (std::size_t i = 0; i < data.GetWidgetCount(); ++i)
            if (auto* adapter = dynamic_cast<Velto::GUI::CLightWidgetAdapter*>(data.GetWidget(i)))
                Collect(&adapter->GetLightWidget(), found);
        return found;
    }
    // Walks depth first, a parent before its children, and goes on below a match. The cast accepts
    // derived types too, so asking for CActionButtonBase finds both the image and the invisible
    // action button.
    template <class T> static void Collect(Velto::GUI::CLightWidget* widget, std::vector<T*>& found)
    {
        if (auto* typed = dynamic_cast<T*>(widget))
            found.push_back(typed);
        for (std::size_t i = 0; i < widget->GetChildCount(); ++i)
            Collect(&widget->GetChild(i), found);
    }

    // Members are built in this order and destroyed in reverse: the pool exists before any widget
    // is made, and the skin goes before the content and the window.
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    Velto::GUI::CFrameWindow window;
    Velto::GUI::CCustomWidget content{false};
    Velto::AppEngine::CGUISkinWidget skin;
};

// Compares whole texts, so a warning must match to the last character.
bool Contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(SkinUIButtonElements, ButtonsReadTheirFlagsExactly)
{
    CScene scene;
    scene.Open("flags", R"(<MODEL><PARAM id="p" min="0" max="1" default="0"/></MODEL><ROW>
  <IMAGE_PARAM_BUTTON param_id="p"/>
  <IMAGE_PARAM_BUTTON param_id="p" loop="False" reset_modifier_key="ctrl"/>
  <IMAGE_PARAM_BUTTON param_id="p" loop="false" reset_modifier_key="shift"/>
  <INVISIBLE_PARAM_BUTTON param_id="p" loop="false" width="40"/>
  <INVISIBLE_PARAM_BUTTON param_id="p" width="40" height="20"/>
  <IMAGE_ACTION_BUTTON execute_on_mouse_down="TRUE"/>
  <INVISIBLE_ACTION_BUTTON execute_on_mouse_down="true" width="10" height="10"/>
</ROW>)");
    const auto buttons = scene.Widgets<CGUIImageParamButton>();
    ASSERT_EQ(buttons.size(), 3u);
    // The first button gives the defaults. The second keeps looping because "False" is not the
    // exact word "false", but its "ctrl" is taken. The third stops looping, and its "shift" is not
    // accepted, so the reset key stays Option.
    const struct
    {
        bool loop;
        int reset;
    } expected[] = {{true, kModifierOption}, {true, kModifierControl}, {false, kModifierOption}};
    for (std::size_t i = 0; i < buttons.size(); ++i)
    {
        EXPECT_EQ(buttons[i]->IsLoop(), expected[i].loop) << i;
        EXPECT_EQ(buttons[i]->GetUserControl().GetResetModifierKey(), expected[i].reset) << i;
        EXPECT_EQ(buttons[i]->GetControl().GetPositionsCount(), 2) << "two frames, two positions";
    }
    const auto invisible = scene.Widgets<CGUIInvisibleParamButton>();
    ASSERT_EQ(invisible.size(), 2u);
    EXPECT_FALSE(invisible[0]->IsLoop());
    EXPECT_EQ(invisible[0]->GetSize().GetWidth(), 40) << "the layout chooses only the height";
    EXPECT_TRUE(invisible[1]->IsLoop());
    EXPECT_EQ(invisible[1]->GetSize(), C2DSize(40, 20));
    // The area is half open: with a size of 40 x 20 the last point inside is (39, 19), and x = 40
    // is already outside.
    EXPECT_TRUE(invisible[1]->HitTest(C2DPoint(39, 19)));
    EXPECT_FALSE(invisible[1]->HitTest(C2DPoint(40, 0)));
    EXPECT_EQ(invisible[1]->GetControl().GetPositionsCount(), -1) << "a real parameter: no positions";
    const auto actions = scene.Widgets<CActionButtonBase>();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_FALSE(actions[0]->GetUserControl().IsExecuteOnMouseDown()) << "only the exact word counts";
    EXPECT_TRUE(actions[1]->GetUserControl().IsExecuteOnMouseDown());
}

TEST(SkinUIButtonElements, TheLoopFlagIsPublished)
{
    CScene scene;
    // The second button binds to "b1.loop", an object that the first button provides; this
    // reference is what gets it published.
    scene.Open("loop", R"(<MODEL><PARAM id="p" min="0" max="1" default="0"/></MODEL><ROW>
  <IMAGE_PARAM_BUTTON id="b1" param_id="p"/>
  <INVISIBLE_PARAM_BUTTON param_id="b1.loop" width="10" height="10"/>
</ROW>)");
    Velto::DataModel::ICaptureParam* loop = scene.Param("b1.loop");
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->GetInfo().GetDefault(), 1.0) << "the element loops";
    EXPECT_EQ(std::string(loop->GetInfo().GetName()), "Loop");
    const auto buttons = scene.Widgets<CGUIImageParamButton>();
    ASSERT_EQ(buttons.size(), 1u);
    // Writing to the published parameter must reach the button itself, not just a copy of the
    // flag.
    loop->SetValue(0.0);
    EXPECT_FALSE(buttons[0]->IsLoop());
}

TEST(SkinUIButtonElements, PadsWarnWhenNothingIsBound)
{
    // One bound axis is enough to silence the warning, and the zoom pad gives none even with
    // nothing bound.
    struct
    {
        const char* body;
        const char* warning; // null: none
    } const cases[] = {
        {R"(<XYZ_PARAM_SCRATCH_PAD width="20" height="20"/>)",
         "XYZ_PARAM_SCRATCH_PAD, not connected to any parameter (x, y or z)"},
        {R"(<XYZ_PARAM_SCRATCH_PAD x_param_id="p" width="20" height="20"/>)", nullptr},
        {R"(<XY_PARAM_PAD width="20" height="20"/>)",
         "XY_PARAM_PAD, not connected to any parameter (x or y)"},
        {R"(<XY_PARAM_PAD y_param_id="p" width="20" height="20"/>)", nullptr},
        {R"(<XY_ZOOM_SELECT_PAD width="20" height="20"/>)", nullptr},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // A fresh scene for every case keeps the messages of one skin out of the next one's log.
        CScene scene;
        const auto texts =
            scene.Load("warn" + std::to_string(n++),
                       std::string(R"(<MODEL><PARAM id="p" min="0" max="1"/></MODEL>)") + c.body);
        bool anyWarning = false;
        // Searches for a part of the text, so that a warning worded for another element would also
        // fail the cases that expect none.
        for (const std::string& text : texts)
            anyWarning |= text.find("not connected") != std::string::npos;
        if (c.warning != nullptr)
            EXPECT_TRUE(Contains(texts, c.warning)) << c.body;
        else
            EXPECT_FALSE(anyWarning) << c.body;
    }
}

TEST(SkinUIButtonElements, TheScratchPadReadsAndPublishesItsRanges)
{
    CScene scene;
    scene.Open("scratch", R"(<MODEL><PARAM id="p" min="0" max="1" default="0.5"/></MODEL>
  <XYZ_PARAM_SCRATCH_PAD id="pad" x_param_id="p" y_param_id="p" x_pixel_range="0" y_pixel_range="80"
     width="50" height="30"/>
  <INVISIBLE_PARAM_BUTTON param_id="pad.y_pixel_range" width="1" height="1"/>
  <INVISIBLE_PARAM_BUTTON param_id="pad.z_pixel_range" width="1" height="1"/>)");
    const auto pads = scene.Widgets<CParamScratchPad>();
    ASSERT_EQ(pads.size(), 1u);
    CParamScratchPad& pad = *pads[0];
    EXPECT_EQ(pad.GetSize(), C2DSize(50, 30));
    EXPECT_EQ(pad.GetXPixelRange(), 0) << "only -1 keeps the pad's own range";
    EXPECT_EQ(pad.GetYPixelRange(), 80);
    // The skin gives no z_pixel_range, so 40 is the pad's own value.
    EXPECT_EQ(pad.GetZPixelRange(), 40);
    EXPECT_FALSE(pad.GetMouseControl().IsFineEditEnabled()) << "no z, no fine-edit dialog";
    Velto::DataModel::ICaptureParam* y = scene.Param("pad.y_pixel_range");
    Velto::DataModel::ICaptureParam* z = scene.Param("pad.z_pixel_range");
    ASSERT_TRUE(y != nullptr && z != nullptr);
    // The default of the published range is the value read from the skin, and its upper limit is
    // the largest 32-bit int.
    EXPECT_EQ(y->GetInfo().GetDefault(), 80.0);
    EXPECT_EQ(z->GetInfo().GetMax(), 2147483647.0);
    z->SetValue(10.0);
    EXPECT_EQ(pad.GetZPixelRange(), 10);
    EXPECT_EQ(scene.Param("pad.x_pixel_range"), nullptr) << "published only when referred to";
}

TEST(SkinUIButtonElements, AMenuButtonListsThePositionsAndMovesToTheChoice)
{
    CScene scene;
    scene.Open("menu", R"(<MODEL><PARAM id="n" type="integer" min="0" max="3" default="2"/></MODEL>
  <INVISIBLE_PARAM_MENU_BUTTON param_id="n" value_suffix=" dB" width="30" height="20"/>)");
    const auto lists = scene.Widgets<CGUIInvisibleParamDropDownList>();
    ASSERT_EQ(lists.size(), 1u);
    CGUIInvisibleParamDropDownList& list = *lists[0];
    std::vector<std::string> titles;
    int checked = -1;
    // Takes the place of the user's choice in the menu: the hook sees the menu as built and
    // returns the item to pick. It has to be set before the click that opens the menu.
    NSMenu::standInSetTrackingHook(
        [&](NSMenu& menu, NSWindow&)
        {
            for (long i = 0; i < menu.numberOfItems(); ++i)
            {
                titles.emplace_back(menu.itemAtIndex(i)->title());
                if (menu.itemAtIndex(i)->state() != 0)
                    checked = static_cast<int>(i);
            }
            // Items follow the integer range 0 to 3, so index 3 stands for the value 3, while the
            // default of 2 is the item found checked.
            return menu.itemAtIndex(3);
        });
    Velto::GUI::IMouseTarget& mouse = list.GetLightMouseTarget();
    mouse.OnMouseEnter(Velto::GUI::CEvent());
    mouse.OnLeftButtonDown(WidgetsTest::CMouse(5, 5));
    mouse.OnLeftButtonUp(WidgetsTest::CMouse(5, 5));
    // The hook holds references to locals of this test, so it is removed before they go out of
    // scope.
    NSMenu::standInSetTrackingHook(nullptr);
    EXPECT_EQ(titles.size(), 4u);
    EXPECT_EQ(checked, 2);
    EXPECT_EQ(scene.Param("n")->GetValue(), 3.0);
    // The choice must also end the capture it began, or the parameter would stay held after the
    // menu closes.
    EXPECT_FALSE(scene.Param("n")->IsCapturing());
}

} // namespace ButtonElementsTest
