// The values of the skin the window shows go through the presets the user saves and loads.

#include "ProductGUITestSupport.h"
#include "platform/appkit/NSAlert.h"
#include "platform/corefoundation/CFRunLoop.h"
#include "platform/corefoundation/CoreFoundationTesting.h"
#include "serialization/XmlDataObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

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

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string PresetName(CProductGUI& rig)
{
    char* name = rig.Core().GetCurrentPresetName();
    std::string text = name != nullptr ? name : "";
    delete[] name;
    return text;
}

// "Save As..." in the factory skin's presets menu, the save panel answering the names in turn
// (an empty one cancels it) and the question before a replace answered `replace`; what the panel
// and the question were asked is kept.
struct SSaveAs
{
    int panels = 0;
    std::vector<std::string> questions;
};

SSaveAs SaveAs(CProductGUI& rig, std::vector<std::string> names, bool replace)
{
    SSaveAs seen;
    NSSavePanel::standInSetAnswerHook(
        [&](const NSSavePanel::Request&)
        {
            NSSavePanel::Answer answer;
            if (seen.panels < static_cast<int>(names.size()) &&
                !names[static_cast<std::size_t>(seen.panels)].empty())
            {
                answer.ok = true;
                answer.path = (rig.Folder() / names[static_cast<std::size_t>(seen.panels)]).string();
            }
            ++seen.panels;
            return answer;
        });
    NSAlert::standInSetResponder(
        [&](NSAlert& alert) -> NSInteger
        {
            seen.questions.push_back(alert.messageText());
            const std::vector<std::string> buttons = alert.buttonTitles();
            for (std::size_t i = 0; i < buttons.size(); ++i)
                if (buttons[i] == (replace ? "Replace" : "Cancel"))
                    return NSAlertFirstButtonReturn + static_cast<NSInteger>(i);
            return NSAlertFirstButtonReturn;
        });
    EXPECT_TRUE(rig.ChooseInMenu([&] { rig.GUI().OpenPresetsMenu(); }, "Save As..."));
    NSAlert::standInSetResponder(nullptr);
    NSSavePanel::standInSetAnswerHook(nullptr);
    return seen;
}

// The preset file keeps the type the presets menu and the load dialog list, whatever dot the
// name holds; a file that only the added extension names is replaced only once the user agreed,
// and declining takes them back to the panel.
TEST(ProductGUIPreset, SaveAsGivesEveryNameThePresetTypeAndAsksBeforeReplacingAFile)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> answers;
        bool replace;
        const char* file;  // where the state lands, in the rig's folder ("" nowhere)
        int panels;        // panels shown
        int questions;     // replace questions asked
        const char* shown; // the preset name then shown (with a file)
    };
    const Case cases[] = {
        {"a dot in the name", {"Lead v1.5"}, true, "Lead v1.5.preset", 1, 0, "Lead v1.5"},
        {"another type's extension", {"Warm.xml"}, true, "Warm.xml.preset", 1, 0, "Warm.xml"},
        {"the type given", {"Bright.preset"}, true, "Bright.preset", 1, 0, "Bright"},
        {"an existing preset, replaced", {"Kept"}, true, "Kept.preset", 1, 1, "Kept"},
        {"declined, then cancelled", {"Kept", ""}, false, "", 2, 1, ""},
        {"declined, then another name", {"Kept", "Other"}, false, "Other.preset", 2, 1, "Other"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CProductGUI rig;
        ASSERT_TRUE(rig.IsOpen());
        const fs::path kept = rig.Folder() / "Kept.preset";
        const std::string old = "<?xml version=\"1.0\"?>\n<Preset version=\"4\" progName=\"Kept\"/>\n";
        std::ofstream(kept) << old;
        rig.Param(3).SetValue(42.0);
        rig.Run();
        const std::string before = PresetName(rig);

        const SSaveAs seen = SaveAs(rig, c.answers, c.replace);
        rig.Run();
        EXPECT_EQ(seen.panels, c.panels);
        ASSERT_EQ(static_cast<int>(seen.questions.size()), c.questions);
        if (c.questions > 0)
        {
            EXPECT_EQ(seen.questions[0],
                      "\u201cKept.preset\u201d already exists. Do you want to replace it?");
        }
        if (*c.file != '\0')
        {
            const fs::path saved = rig.Folder() / c.file;
            ASSERT_TRUE(fs::exists(saved));
            EXPECT_NE(ReadFile(saved).find("p3=\"42\""), std::string::npos) << "the file holds the state";
            EXPECT_EQ(PresetName(rig), c.shown);
        }
        else
        {
            EXPECT_EQ(PresetName(rig), before);
        }
        const bool replacing = std::string(c.file) == "Kept.preset";
        if (!replacing)
        {
            EXPECT_EQ(ReadFile(kept), old) << "the existing preset is left as it was";
        }
        int files = 0;
        for (const auto& entry : fs::directory_iterator(rig.Folder()))
            files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, *c.file != '\0' && !replacing ? 2 : 1) << "no file lands anywhere else";
    }
}

// The name a state brings (a session, a preset from anywhere) proposes one file in the user
// presets folder to "Save As...", never a path that leads out of it.
TEST(ProductGUIPreset, SaveAsProposesAFileInTheUserPresetsFolderWhateverTheNameHolds)
{
    const struct
    {
        const char* name;
        const char* file;
    } cases[] = {
        {"Warm Pad", "Warm Pad"},
        {"../../../../../../tmp/Evil", "..-..-..-..-..-..-tmp-Evil"},
        {"Bass/Lead", "Bass-Lead"},
        {"..", "Preset File"},
        {"/", "-"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CProductGUI rig;
        ASSERT_TRUE(rig.IsOpen());
        Velto::Serialization::CXmlDataObject chunk("Preset");
        chunk.WriteInt("version", 4);
        chunk.WriteString("progName", c.name);
        ASSERT_TRUE(rig.Core().DeSerializePresetState(chunk));
        rig.Run();
        ASSERT_EQ(PresetName(rig), c.name);

        NSSavePanel::Request asked;
        NSSavePanel::standInSetAnswerHook(
            [&](const NSSavePanel::Request& request)
            {
                asked = request;
                return NSSavePanel::Answer{};
            });
        EXPECT_TRUE(rig.ChooseInMenu([&] { rig.GUI().OpenPresetsMenu(); }, "Save As..."));
        NSSavePanel::standInSetAnswerHook(nullptr);
        const fs::path folder = rig.Core().GetStaticSettings().GetDataPath().GetUserPresetsFolder();
        EXPECT_EQ((fs::path(asked.directory) / "").lexically_normal(), (folder / "").lexically_normal());
        EXPECT_EQ(asked.file, c.file);
    }
}

// "Save" right after another preset was loaded (by the host, a program change), before the
// window's poll has seen it, saves to that preset's file: the one before keeps its own.
TEST(ProductGUIPreset, SaveRightAfterAnotherPresetLoadedWritesThatPresetsFile)
{
    CProductGUI rig;
    ASSERT_TRUE(rig.IsOpen());
    const fs::path first = rig.Folder() / "First.preset";
    const fs::path second = rig.Folder() / "Second.preset";
    rig.Param(3).SetValue(10.0);
    ASSERT_TRUE(rig.Core().SavePreset(first.c_str()));
    rig.Param(3).SetValue(20.0);
    ASSERT_TRUE(rig.Core().SavePreset(second.c_str()));
    ASSERT_TRUE(rig.Core().LoadPreset(first.c_str()));
    // The window's poll takes the first preset in.
    const auto polled = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < polled)
        rig.Run();
    const std::string firstFile = ReadFile(first);

    // The window's timers stand still from here: no poll sees the second preset come.
    CFStandIn::SetManualClock(true, 0.0);
    ASSERT_TRUE(rig.Core().LoadPreset(second.c_str()));
    rig.Param(3).SetValue(30.0);
    EXPECT_TRUE(rig.ChooseInMenu([&] { rig.GUI().OpenPresetsMenu(); }, "Save"));
    CFStandIn::SetManualClock(false);

    EXPECT_TRUE(ReadFile(first) == firstFile) << "the preset before keeps its file";
    EXPECT_NE(ReadFile(second).find("p3=\"30\""), std::string::npos) << "the preset loaded now is saved";
}

// "Load..." of the presets menu reads a preset that names its plug-ins by any form a preset may
// (a file name with its extension, a whole path with it): the slots run them.
TEST(ProductGUIPreset, LoadFindsThePlugInsOfAPresetInEveryFormItNamesThem)
{
    CProductGUI rig;
    ASSERT_TRUE(rig.IsOpen());
    const fs::path vst = rig.Folder() / "home" / ".vst";
    fs::create_directories(vst);
    fs::create_symlink(std::string(TESSELLAR_FIXTURES_DIR) + "/vst2_plugins/VST2FixtureEffect.so", vst / "Effect.so");
    const std::string paths[] = {"Effect.so", (vst / "Effect.so").string(),
                                 std::string(TESSELLAR_FIXTURES_DIR) + "/vst2_plugins/VST2FixtureEffect.so"};
    const std::string key = "Y29udGVudHszN0IzRTM3NS0yMjU4LTQxODktODUwNy0zNTAwODhCNjhGNEN9";
    std::string records;
    for (int slot = 0; slot < static_cast<int>(std::size(paths)); ++slot)
        records += "<obj" + std::to_string(slot) +
                   " isNull=\"0\" type=\"{37B3E375-2258-4189-8507-350088B68F4C}\"><" + key +
                   " type=\"vst\" path=\"" + paths[slot] + "\" pluginID=\"" + std::to_string(0x54667845) +
                   "\" savedState=\"0\"/></obj" + std::to_string(slot) + ">";
    const fs::path preset = rig.Folder() / "Named.preset";
    std::ofstream(preset) << "<Preset version=\"4\" progName=\"Named\"><inputParams count=\"88\" p1=\"1\" p2=\"3\"/>"
                             "<inputCustomProperties count=\"66\">"
                          << records << "</inputCustomProperties></Preset>";
    rig.AnswerFileDialog(preset.string());
    ASSERT_TRUE(rig.ChooseInMenu([&] { rig.GUI().OpenPresetsMenu(); }, "Load..."));
    for (int slot = 0; slot < static_cast<int>(std::size(paths)); ++slot)
    {
        auto* item = rig.Core().GetInputCustomProperties().GetFactory(slot).GetCurrentItem();
        ASSERT_NE(item, nullptr) << paths[slot];
        EXPECT_NE(item->Get().GetInterface(Velto::Runtime::TTypeInfo<Audio::Plugin::IAudioPlugin>::TypeId), nullptr)
            << paths[slot] << " runs";
    }
}

} // namespace
} // namespace ProductGUIPresetTests
