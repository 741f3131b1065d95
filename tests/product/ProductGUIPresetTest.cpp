// The values of the skin the window shows go through the presets the user saves and loads.

#include "ProductGUITestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ProductGUIPresetTests
{
namespace
{

using namespace ProductGUITest;

// A skin keeping a value of its own, also in a group that holds itself (directly, or through
// another group that holds it).
std::string WriteSkin(const fs::path& folder, const char* groups)
{
    fs::create_directories(folder);
    const fs::path path = folder / "groups.xml";
    std::ofstream(path) << R"(<SKIN layout_type="row" margin="20">
  <MODEL>
    <PARAM id="level" min="0" max="1" default="0.5" persistent="true"/>
    )" << groups << R"(
  </MODEL>
  <TEXT value="Level" width="60" height="20"/>
</SKIN>)";
    return path.string();
}

TEST(ProductGUIPreset, TheSkinsValuesGoThroughASavedPresetAlsoInGroupsThatHoldThemselves)
{
    const char* const groups[] = {
        R"(<GROUP id="loop" object_ids="loop;level" persistent="true"/>)",
        R"(<GROUP id="a" object_ids="b;level" persistent="true"/><GROUP id="b" object_ids="a" persistent="true"/>)",
    };
    for (const char* group : groups)
    {
        SCOPED_TRACE(group);
        const fs::path folder =
            fs::temp_directory_path() / ("tessellar-skin-state-" + std::to_string(getpid()));
        {
            CProductGUI rig(WriteSkin(folder, group));
            ASSERT_TRUE(rig.IsOpen());
            auto* level = rig.Find<Velto::DataModel::ICaptureParam>("level");
            ASSERT_NE(level, nullptr);
            level->SetValue(0.8);
            rig.Run();
            const fs::path preset = folder / "Looped.preset";
            ASSERT_TRUE(rig.Core().SavePreset(preset.c_str()));

            level->SetValue(0.1);
            rig.Run();
            EXPECT_TRUE(rig.Core().LoadPreset(preset.c_str())) << "the preset saved a moment ago loads";
            rig.Run();
            EXPECT_DOUBLE_EQ(level->GetValue(), 0.8);
        }
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
}

} // namespace
} // namespace ProductGUIPresetTests
