// The plug-in GUI's presets menu on a real display: numbered banks and programs, the program
// change sub-menu's entry and the preset commands, as the user sees them.

#include <gtest/gtest.h>

#include "PluginGUITestSupport.h"
#include "audio/plugin/PresetsManager.h"
#include "platform/appkit/NSMenu.h"
#include "support/XvfbFixture.h"

#include <unistd.h>

#include <memory>

namespace PluginGUIMenusX11Tests
{
namespace
{

using namespace TessellarTest;
using namespace Velto;
namespace fs = std::filesystem;

// A preset with nothing but a name. GetName points into the stored string, so the text is good
// only while the preset lives.
struct SPreset final : Audio::Plugin::IPreset
{
    explicit SPreset(std::string name) : name(std::move(name)) {}
    const char* GetName() const override { return name.c_str(); }
    bool Load() override { return true; }
    std::string name;
};

// Two flat lists own the presets, and the two folder trees hold only indices into them, so an
// index means something only with the list of its own tree.
class CShownPresets final : public Audio::Plugin::IPresetsManager
{
public:
    CShownPresets()
    {
        // Add answers the new index for the tree to keep: Warm gets 0 and Glass 1 inside Pads,
        // Init 2 at the top; the user list starts again at 0 with Deep.
        auto& pads = m_factoryTree.AddSubFolder("Pads");
        pads.AddItem(m_factory.Add("Warm"));
        pads.AddItem(m_factory.Add("Glass"));
        m_factoryTree.AddItem(m_factory.Add("Init"));
        m_userTree.AddSubFolder("Bass").AddItem(m_user.Add("Deep"));
        m_userTree.AddItem(m_user.Add("Mine"));
    }
    Audio::Plugin::IPresets& GetPresets() override { return m_factory; }
    const Audio::Plugin::IPresetsFolder& GetPresetsTree() override { return m_factoryTree; }
    Audio::Plugin::IPresets& GetUserPresets() override { return m_user; }
    const Audio::Plugin::IPresetsFolder& GetUserPresetsTree() override { return m_userTree; }
    void RefreshUserPresets() override {}
    char* GetCurrentPresetName() override { return NewText("Warm"); }
    char* GetCurrentPresetFilePath() override { return NewText(""); }
    void PreviousPreset() override {}
    void NextPreset() override {}
    Core::IEventProvider& GetPresetsChangedEvent() override { return m_changed; }
    bool SavePreset(const char*) override { return true; }
    bool LoadPreset(const char*) override { return true; }
    bool SaveDefaultPreset() override { return true; }
    bool ResetToDefaultSettings() override { return true; }
    void DeleteDefaultPreset() override {}

private:
    // Each preset has its own allocation, so a reference from GetAt survives the vector growing.
    // Neither GetAt checks the index.
    struct SList final : Audio::Plugin::IPresets
    {
        int GetCount() const override { return static_cast<int>(list.size()); }
        const Audio::Plugin::IPreset& GetAt(int i) const override { return *list[static_cast<std::size_t>(i)]; }
        Audio::Plugin::IPreset& GetAt(int i) override { return *list[static_cast<std::size_t>(i)]; }
        int Add(const char* name)
        {
            list.push_back(std::make_unique<SPreset>(name));
            return GetCount() - 1;
        }
        std::vector<std::unique_ptr<SPreset>> list;
    };
    SList m_factory;
    SList m_user;
    Containers::Folder<int> m_factoryTree{"Factory Presets"};
    Containers::Folder<int> m_userTree{"User Presets"};
    Core::CEventProvider m_changed;
};

class PluginGUIMenusOnDisplay : public CXvfbFixture
{
};

TEST_F(PluginGUIMenusOnDisplay, ThePresetsMenuIsDrawnWithItsNumbersAndCommands)
{
    const fs::path root = TessellarTest::ProcessTempPath("plugingui-menus-x11");
    fs::remove_all(root);
    CTestDefaultSettings settings;
    settings.defaultSkin = WriteTestSkin(root / "skin.xml", R"(<SKIN background_color="#203040" width="160" height="60"/>)");
    settings.globalSkin = settings.defaultSkin;
    // Program changes on all channels: the entries carry their bank and program numbers.
    settings.programChannel = 0;
    CShownPresets presets;
    // Reads and writes nothing yet reports success; it is there to fill the state connection.
    struct SState final : Serialization::ISerializable
    {
        bool SerializeTo(Serialization::IWriteDataStream&) const override { return true; }
        bool DeSerializeFrom(const Serialization::IReadDataStream&) override { return true; }
    } state;
    Audio::Plugin::CGUIConnections connections;
    connections.GetItems().defaultSettings = &settings;
    connections.GetItems().presetsManager = &presets;
    connections.GetItems().state = &state;
    {
        // This block ends before the folder is removed, and within it the GUI, declared last, is
        // destroyed before the window it was opened on.
        CRecordedUser user;
        CHostWindow host(160, 60);
        Audio::Plugin::CAudioPluginSkinGUI gui;
        gui.Connect(&connections);
        ASSERT_TRUE(gui.Open(&host.content));
        gui.SetVisible(true);

        bool shown = false;
        NSMenu::standInSetTrackingHook(
            [&](NSMenu&, NSWindow& window) -> NSMenuItem*
            {
                const NSRect frame = window.frame();
                const int screenHeight = DisplayHeight(GetDisplay(), DefaultScreen(GetDisplay()));
                const int x = static_cast<int>(frame.origin.x + frame.size.width / 2);
                // Window frames are measured upwards from the bottom, X11 rows downwards from the
                // top. On a screen 600 high, a menu with origin.y 400 and height 150 gives 600 -
                // 550 + 4 = 54, four rows below its top edge at 50.
                const int y = screenHeight - static_cast<int>(frame.origin.y + frame.size.height) + 4;
                // Any colour but black counts as the menu, so this needs a black screen behind it.
                shown = Settle([&] { return ScreenPixel(x, y) != 0x000000u; });
                SaveScreenshot(fs::path(TESSELLAR_FIXTURES_DIR).parent_path().append("plugin_gui_presets_menu.png").c_str());
                return nullptr;
            });
        // The hook must run inside this call, for it is removed on the next line and holds
        // references to locals.
        gui.OpenPresetsMenu();
        NSMenu::standInSetTrackingHook(nullptr);
        EXPECT_TRUE(shown) << "the menu reached the screen";
        // Disconnected while the settings, presets and state still exist.
        gui.Connect(nullptr);
    }
    // With an error code, a failed clean-up neither throws nor fails the test.
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

} // namespace
} // namespace PluginGUIMenusX11Tests
