// A right click and a Control-click in the product's window, with light widgets on and off: on the
// background and on a text that takes no click they run the skin's right-click action (here the
// main menu, which a skin naming none gets too, and one naming "" does not); a control that takes
// right clicks itself (a value reset) keeps them, Control-clicks alike.

#include "ProductGUITestSupport.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/TextLightWidget.h"
#include "gui/widgets/GUIParamTextControl.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ProductGUIRightClickTests
{
namespace
{

using namespace ProductGUITest;
using Velto::Core::C2DPoint;
using Velto::DataModel::GUIWidgets::CGUIParamTextControl;

constexpr int kMix = 3;

// `action` null: the skin names no right-click action.
std::string WriteSkin(const fs::path& folder, bool lightMode, const char* action)
{
    fs::create_directories(folder);
    const fs::path path = folder / (lightMode ? "light.xml" : "native.xml");
    const std::string named = action != nullptr ? std::string(" right_click_action=\"") + action + "\"" : "";
    std::ofstream(path) << "<SKIN" << named << R"( light_mode=")" << (lightMode ? "true" : "false")
                        << R"(" layout_type="row" background_color="#203040" margin="20" spacing="20"
      font_face="DejaVu Sans" font_size="12" text_color="#E8ECF0">
  <TEXT value="Mix" width="60" height="20"/>
  <PARAM_TEXT_CONTROL param_id="dsp.input3" width="80" height="20"/>
</SKIN>)";
    return path.string();
}

enum class EPlace
{
    kBackground,
    kText,
    kControl,
};

struct SCase
{
    const char* name;
    const char* action; // the skin's right_click_action (null: none named)
    EPlace place;
    bool control; // a Control-click instead of a right click
    bool menu;    // the main menu opens
    bool reset;   // Mix goes back to its default
};

const SCase kCases[] = {
    {"right click on the background", "OpenMenu", EPlace::kBackground, false, true, false},
    {"Control-click on the background", "OpenMenu", EPlace::kBackground, true, true, false},
    {"right click on a text", "OpenMenu", EPlace::kText, false, true, false},
    {"Control-click on a text", "OpenMenu", EPlace::kText, true, true, false},
    {"right click on a control that resets", "OpenMenu", EPlace::kControl, false, false, true},
    {"Control-click on a control that resets", "OpenMenu", EPlace::kControl, true, false, true},
    {"right click on a skin naming no action", nullptr, EPlace::kBackground, false, true, false},
    {"right click on a skin naming none", "", EPlace::kBackground, false, false, false},
};

C2DPoint Where(CProductGUI& rig, EPlace place)
{
    // Light widgets of the skin's tree, or each in a native adapter of its own.
    Velto::AppEngine::CGUISkinData& data = rig.GUI().GetSkinWidget().GetSkinData();
    std::vector<Velto::GUI::CLightWidget*> widgets;
    for (std::size_t i = 0; i < data.GetLightWidgetCount(); ++i)
        widgets.push_back(data.GetLightWidget(i));
    for (std::size_t i = 0; i < data.GetWidgetCount(); ++i)
        if (auto* adapter = dynamic_cast<Velto::GUI::CLightWidgetAdapter*>(data.GetWidget(i)))
            widgets.push_back(&adapter->GetLightWidget());
    for (Velto::GUI::CLightWidget* widget : widgets)
    {
        if (place == EPlace::kText &&
            dynamic_cast<Velto::GUI::LightWidgets::CTextLightWidget*>(widget) != nullptr)
            return rig.Centre(*widget);
        if (place == EPlace::kControl && dynamic_cast<CGUIParamTextControl*>(widget) != nullptr)
            return rig.Centre(*widget);
    }
    if (place != EPlace::kBackground)
        ADD_FAILURE() << "no such widget in the skin";
    // Inside the skin's margin, left of everything.
    return C2DPoint(6, 30);
}

TEST(ProductGUIRightClick, RunsTheSkinsActionWhereNothingElseTakesTheClick)
{
    for (const bool lightMode : {true, false})
    {
        for (const SCase& c : kCases)
        {
            SCOPED_TRACE(std::string(c.name) + (lightMode ? ", light widgets" : ", native widgets"));
            const fs::path folder =
                fs::temp_directory_path() / ("tessellar-right-click-" + std::to_string(getpid()));
            CProductGUI rig(WriteSkin(folder, lightMode, c.action));
            ASSERT_TRUE(rig.IsOpen());
            rig.Param(kMix).SetValue(40.0);
            rig.Run();
            int menus = 0;
            NSMenu::standInSetTrackingHook(
                [&](NSMenu& menu, NSWindow&) -> NSMenuItem*
                {
                    menus += FindMenuItem(menu, "Undo") != nullptr ? 1 : 0;
                    return nullptr;
                });
            const C2DPoint at = Where(rig, c.place);
            if (c.control)
            {
                rig.Click(at, NSControlKeyMask);
            }
            else
            {
                rig.Mouse(NSRightMouseDown, at);
                rig.Mouse(NSRightMouseUp, at);
            }
            rig.Run();
            NSMenu::standInSetTrackingHook(nullptr);
            EXPECT_EQ(menus, c.menu ? 1 : 0) << "the main menu opened";
            EXPECT_EQ(rig.Values()[kMix], c.reset ? 100.0 : 40.0);
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    }
}

} // namespace
} // namespace ProductGUIRightClickTests
