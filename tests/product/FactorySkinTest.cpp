// The factory skin as a user meets it, in the product's own window: every item of a slot's menu,
// chosen from the slot's face, offered and doing what it says (a remapped slot is heard remapped);
// the faces of slots in every state the chain gives them; the main menu on a right click; the
// about box. The pictures are written into the build folder for a person to look at.

#include "FactorySkinSupport.h"

#include "appengine/plugingui/GeneralSettingsPane.h"
#include "appengine/plugingui/PluginSettingsDialog.h"
#include "appengine/ui/GUISkinAboutDialog.h"
#include "audio/pluginhost/gui/AudioPluginIOWindow.h"
#include "audio/vsthost/VSTPluginAdapter.h"
#include "gui/widgets/GUISysBoundTextWidgets.h"
#include "gui/widgets/GUISysParamCheckBox.h"
#include "gui/widgets/WidgetInputEvents.h"
#include "platform/appkit/NSPopUpButton.h"

#include <cmath>

namespace FactorySkinTest
{
namespace
{

using Audio::PluginHost::CAudioPluginIOWindow;

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The user picks an item of a drop-down list in a dialog.
void ChooseListItem(GUI::Widgets::CDropDownListWidgetBase& list, int index)
{
    NSMenu::standInSetTrackingHook([index](NSMenu& menu, NSWindow&) { return menu.itemAtIndex(index); });
    static_cast<NSPopUpButton*>(list.GetHandle())->standInOpenMenu();
    NSMenu::standInSetTrackingHook(nullptr);
}

std::string Titles(const std::vector<SShownItem>& items)
{
    std::string text;
    for (const SShownItem& item : items)
        text += (item.separator ? std::string("-") : "\"" + item.title + "\"") + " ";
    return text;
}

bool IsLit(std::uint32_t pixel)
{
    const int r = static_cast<int>(pixel >> 16 & 0xFF);
    const int g = static_cast<int>(pixel >> 8 & 0xFF);
    const int b = static_cast<int>(pixel & 0xFF);
    return std::max({r, g, b}) > 0x90;
}

class FactorySkin : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv("TESSELLAR_HEADLESS", "1", 1);
        ASSERT_TRUE(product.Open());
        ASSERT_TRUE(TessellarTest::Reports().empty()) << Joined(TessellarTest::Reports());
    }
    void TearDown() override { unsetenv("TESSELLAR_HEADLESS"); }

    CProductWindow product;
};

// ---------------------------------------------------------------------------------------------
// The slot menu, item by item

struct SItem
{
    // Where the user clicks and what the user chooses there.
    int slot;
    const char* path;
    // What the user answers the dialogs with, set before the click.
    std::function<void(CProductWindow&)> answer;
    // What the choice did.
    std::function<void(CProductWindow&)> check;
};

// The remap of the audio I/O window: both outputs chosen by hand, the plug-in's first output to
// the slot's second channel and its second output to the first.
void SwapOutputs(CAudioPluginIOWindow& window)
{
    ChooseListItem(*window.GetOutputsCountList(), 3); // "Automatic (2)", "0 Outputs", "1 Output", "2 Outputs"
    ChooseListItem(window.GetOutputChannelList(0), 2); // "None", "Channel 1", "Channel 2"
    ChooseListItem(window.GetOutputChannelList(1), 1);
    window.GetOkButton().PerformClick();
}

// The editor window of a slot's plug-in, on screen: its title ends with the plug-in's name.
NSWindow* ShownEditor(const std::string& plugin)
{
    for (NSWindow* window : NSApp->windows())
    {
        const std::string& title = window->title();
        if (window->isVisible() && title.size() >= plugin.size() &&
            title.compare(title.size() - plugin.size(), plugin.size(), plugin) == 0)
            return window;
    }
    return nullptr;
}

// The generic editor's first slider: the topmost row of its track's colours, lit or not, with
// its rightmost such pixel and how many of them are lit (how far up the parameter stands).
struct SSliderRow
{
    int y = -1;
    int right = -1;
    int lit = 0;
};

SSliderRow FirstSliderRow(NSWindow& editor)
{
    constexpr std::uint32_t kTrack = 0x15181C;
    constexpr std::uint32_t kLit = 0x4FA3E0;
    editor.displayIfNeeded();
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = editor.standInPixels(&width, &height);
    SSliderRow row;
    for (int y = 0; pixels != nullptr && y < height && row.y < 0; ++y)
        for (int x = 0; x < width; ++x)
        {
            const std::uint32_t colour = pixels[y * width + x] & 0xFFFFFF;
            if (colour != kTrack && colour != kLit)
                continue;
            row.y = y;
            row.right = x;
            row.lit += colour == kLit ? 1 : 0;
        }
    return row;
}

// Clicks the right end of the generic editor's first slider: the user's way to turn a parameter
// all the way up.
bool ClickFirstSliderEnd(NSWindow& editor)
{
    const SSliderRow row = FirstSliderRow(editor);
    if (row.y < 0)
        return false;
    TessellarTest::SendMouse(&editor, NSLeftMouseDown, row.right - 1, row.y);
    TessellarTest::SendMouse(&editor, NSLeftMouseUp, row.right - 1, row.y);
    return true;
}

int FixtureProgram(CProductWindow& product, int slot)
{
    auto* adapter = dynamic_cast<Audio::VSTHost::CVSTPluginAdapter*>(product.Hosted(slot));
    const SVST2FixtureProbe* probe = adapter != nullptr ? GetFixtureProbe(adapter->GetEffect()) : nullptr;
    return probe != nullptr ? probe->program : -1;
}

TEST_F(FactorySkin, EverySlotMenuItemIsOfferedAndDoesItsJob)
{
    // Input (0.5, 0.25); the effect in slot 0 (the series column, row 1) is set to half gain once
    // loaded, so that the output tells what ran: (0.25, 0.125) through it, the input bypassed.
    constexpr float kLeft = 0.5f;
    constexpr float kRight = 0.25f;
    std::string ioTitle;
    std::string renameTitle;
    const std::vector<std::string> allPorts = {"p0>s0@0",  "p1>s0@0",  "p2>s0@0",  "p3>s0@0",  "p4>s0@0",
                                               "p5>s0@0",  "p6>s0@0",  "p7>s0@0",  "p8>s0@0",  "p9>s0@0",
                                               "p10>s0@0", "p11>s0@0", "p12>s0@0", "p13>s0@0", "p14>s0@0",
                                               "p15>s0@0", "p16>s0@0"};
    const SItem items[] = {
        {0, "Load VST...", [](CProductWindow& p) { p.user.chosen = FixtureEffect(); },
         [&](CProductWindow& p)
         {
             EXPECT_EQ(p.user.dialogs.back(), "Open VST Plug-In (32-bit)");
             EXPECT_EQ(p.Text("slot0.name"), "Fixture Effect");
             EXPECT_EQ(p.SlotState(0), 1) << "running";
             ASSERT_NE(p.Hosted(0), nullptr);
             // The fixture has no editor of its own: the factory skin's generic one shows.
             EXPECT_EQ(p.Value("slot0.show_editor"), 1.0);
             EXPECT_NE(ShownEditor("Fixture Effect"), nullptr) << "the generic editor came up with the plug-in";
             p.Hosted(0)->GetAudioProcessor()->GetParams().GetAt(0).SetValue(0.25);
             const SHeard heard = p.Render(kLeft, kRight);
             EXPECT_FLOAT_EQ(heard.left, 0.25f);
             EXPECT_FLOAT_EQ(heard.right, 0.125f);
         }},
        {0, "Rename...",
         [&](CProductWindow& p)
         {
             p.ArmModal(
                 [&](NSWindow& panel)
                 {
                     renameTitle = panel.title();
                     TessellarTest::SendKey(&panel, NSKeyDown, "Lows");
                     TessellarTest::SendKey(&panel, NSKeyDown, "\r");
                 });
         },
         [&](CProductWindow& p)
         {
             EXPECT_EQ(p.modalRuns, 1) << "the rename field came up";
             EXPECT_EQ(renameTitle, "Plug-in Name") << "the panel says what is typed";
             EXPECT_EQ(p.Text("slot0.custom_name"), "Lows");
             EXPECT_EQ(p.Text("slot0.name"), "Lows") << "the face shows the custom name";
             EXPECT_EQ(p.Text("slot0.status"), "Lows (Fixture Effect)");
         }},
        {0, "Bypass", nullptr,
         [&](CProductWindow& p)
         {
             EXPECT_EQ(p.SlotState(0), 2) << "bypassed";
             EXPECT_EQ(p.Text("slot0.status"), "Lows (Fixture Effect), bypassed");
             const SHeard heard = p.Render(kLeft, kRight);
             EXPECT_FLOAT_EQ(heard.left, kLeft);
             EXPECT_FLOAT_EQ(heard.right, kRight);
         }},
        {0, "Bypass", nullptr,
         [&](CProductWindow& p)
         {
             const SShownItem* shown = FindShown(p.shown, "Bypass");
             ASSERT_NE(shown, nullptr);
             EXPECT_TRUE(shown->checked) << "checked while bypassed";
             EXPECT_EQ(p.SlotState(0), 1);
             EXPECT_FLOAT_EQ(p.Render(kLeft, kRight).left, 0.25f);
         }},
        {0, "Presets|Second", nullptr, [](CProductWindow& p) { EXPECT_EQ(FixtureProgram(p, 0), 1); }},
        {0, "Params Map|Map All Params", nullptr,
         [](CProductWindow& p) { EXPECT_EQ(p.MappedParameters(0), (std::vector<int>{0, 1, 2})); }},
        {0, "MIDI Input|All Inputs", nullptr, [&](CProductWindow& p) { EXPECT_EQ(p.Routes(0), allPorts); }},
        {0, "MIDI Input|None", nullptr,
         [](CProductWindow& p)
         {
             const SShownItem* input = FindShown(p.shown, "MIDI Input");
             ASSERT_NE(input, nullptr);
             EXPECT_TRUE(input->checked);
             EXPECT_EQ(input->items.size(), 3u + 17u) << "None, All Inputs, a separator and the 17 ports";
             EXPECT_TRUE(p.Routes(0).empty());
         }},
        {0, "MIDI Output|Bus 1", nullptr,
         [](CProductWindow& p) { EXPECT_EQ(p.Routes(0), (std::vector<std::string>{"s0>p1@0"})); }},
        {0, "Audio I/O...",
         [&](CProductWindow& p)
         {
             p.ArmModal(
                 [&](NSWindow& shown)
                 {
                     auto* window = dynamic_cast<CAudioPluginIOWindow*>(GUI::CWindowBase::GetWindowFromHandle(&shown));
                     ASSERT_NE(window, nullptr);
                     ioTitle = window->GetTitle();
                     shown.displayIfNeeded();
                     EXPECT_TRUE(shown.standInWritePNG(TessellarTest::BuildOutputPath("factory_skin_audio_io.png").c_str()));
                     SwapOutputs(*window);
                 });
         },
         [&](CProductWindow& p)
         {
             EXPECT_EQ(p.modalRuns, 1) << "the audio I/O window came up";
             EXPECT_EQ(ioTitle, "Lows Audio I/O");
             EXPECT_EQ(p.Text("slot0.name"), "Lows") << "reopened with its custom name";
             const SHeard heard = p.Render(kLeft, kRight);
             EXPECT_FLOAT_EQ(heard.left, 0.125f) << "the right channel, heard on the left";
             EXPECT_FLOAT_EQ(heard.right, 0.25f);
         }},
        {0, "Copy", nullptr, [](CProductWindow& p) { EXPECT_EQ(p.SlotState(0), 1) << "the copied slot stays"; }},
        {1, "Paste", nullptr,
         [](CProductWindow& p)
         {
             EXPECT_EQ(p.Text("slot1.name"), "Lows");
             EXPECT_EQ(p.SlotState(1), 1);
             EXPECT_TRUE(p.MappedParameters(1).empty()) << "pasted without its map";
         }},
        {2, "Paste with Map", nullptr,
         [](CProductWindow& p)
         {
             EXPECT_EQ(p.MappedParameters(2), (std::vector<int>{0, 1, 2}));
             EXPECT_EQ(p.SlotState(2), 3) << "row 3 is beyond Rows: not run";
         }},
        {1, "Cut", nullptr,
         [](CProductWindow& p)
         {
             EXPECT_EQ(p.Text("slot1.name"), "No Plug-in");
             EXPECT_EQ(p.SlotState(1), 0);
         }},
        {2, "No Plug-in", nullptr,
         [](CProductWindow& p)
         {
             EXPECT_EQ(p.SlotState(2), 0);
             EXPECT_TRUE(p.MappedParameters(2).empty());
         }},
        {0, "Hide Editor", nullptr,
         [](CProductWindow& p)
         {
             EXPECT_EQ(p.Value("slot0.show_editor"), 0.0);
             EXPECT_EQ(ShownEditor("Fixture Effect"), nullptr);
         }},
        // The generic editor: each of the plug-in's parameters with a slider that moves it.
        {0, "Show Editor", nullptr,
         [](CProductWindow& p)
         {
             EXPECT_EQ(p.Value("slot0.show_editor"), 1.0);
             NSWindow* editor = ShownEditor("Fixture Effect");
             ASSERT_NE(editor, nullptr);
             EXPECT_EQ(editor->title(), "Tarnwick's Tessellar, series in, row 1: Lows / Fixture Effect");
             editor->displayIfNeeded();
             EXPECT_TRUE(editor->standInWritePNG(TessellarTest::BuildOutputPath("factory_skin_generic_editor.png").c_str()));
             const DataModel::ICaptureParam& gain = p.Hosted(0)->GetAudioProcessor()->GetParams().GetAt(0);
             ASSERT_EQ(gain.GetValue(), 0.25);
             ASSERT_TRUE(ClickFirstSliderEnd(*editor)) << "the editor shows a slider";
             p.Idle();
             EXPECT_GT(gain.GetValue(), 0.9) << "the first slider moves the plug-in's first parameter";
             EXPECT_GT(p.Render(kLeft, kRight).right, 0.2f) << "and the plug-in is heard turned up";
             // The plug-in turns the value down itself without telling (as a program it loads
             // does): the editor shows it all the same.
             const int litUp = FirstSliderRow(*editor).lit;
             auto* adapter = dynamic_cast<Audio::VSTHost::CVSTPluginAdapter*>(p.Hosted(0));
             ASSERT_NE(adapter, nullptr);
             AEffect* effect = adapter->GetEffect();
             effect->setParameter(effect, 0, 0.1f);
             p.Idle();
             EXPECT_LT(FirstSliderRow(*editor).lit, litUp / 2) << "the slider follows the plug-in's own change";
         }},
        {0, "Center Editor", nullptr, [](CProductWindow& p) { EXPECT_EQ(p.Value("slot0.show_editor"), 1.0); }},
        {0, "Track Undo", nullptr,
         [](CProductWindow& p)
         {
             const SShownItem* shown = FindShown(p.shown, "Track Undo");
             ASSERT_NE(shown, nullptr);
             EXPECT_TRUE(shown->checked) << "on until chosen";
         }},
        {3, "Load VST3...", nullptr,
         [](CProductWindow& p)
         {
             EXPECT_EQ(p.user.dialogs.back(), "Open VST3 Plug-In (32-bit)");
             EXPECT_EQ(p.SlotState(3), 0) << "cancelled";
         }},
        {3, "Load AU...", nullptr, [](CProductWindow& p) { EXPECT_EQ(p.user.dialogs.back(), "Open Audio Unit (32-bit)"); }},
    };
    for (const SItem& item : items)
    {
        SCOPED_TRACE(std::string("slot ") + std::to_string(item.slot) + ": " + item.path);
        if (item.answer)
            item.answer(product);
        product.ChooseFromSlotMenu(item.slot, item.path);
        ASSERT_EQ(product.menus, 1) << "a click on the slot opens its menu";
        const SShownItem* shown = FindShown(product.shown, item.path);
        ASSERT_NE(shown, nullptr) << "offered among " << Titles(product.shown);
        EXPECT_TRUE(shown->enabled);
        item.check(product);
    }
    // The custom name is kept with the plug-in's state: a preset saved now gives it back.
    const std::string saved = (product.Root() / "renamed.xml").string();
    ASSERT_TRUE(product.Core().SavePreset(saved.c_str()));
    product.ChooseFromSlotMenu(0, "No Plug-in");
    ASSERT_EQ(product.Text("slot0.name"), "No Plug-in");
    ASSERT_TRUE(product.Core().LoadPreset(saved.c_str()));
    product.Idle();
    EXPECT_EQ(product.Text("slot0.name"), "Lows");
    EXPECT_EQ(product.SlotState(0), 1);

    // "Track Undo" chosen once is unchecked the next time.
    product.ChooseFromSlotMenu(0, "");
    const SShownItem* trackUndo = FindShown(product.shown, "Track Undo");
    ASSERT_NE(trackUndo, nullptr);
    EXPECT_FALSE(trackUndo->checked);
    EXPECT_TRUE(product.user.alerts.empty()) << Joined(product.user.alerts);
    EXPECT_TRUE(product.WritePicture("factory_skin_after_menus.png"));
}

// ---------------------------------------------------------------------------------------------
// The slots' faces

TEST_F(FactorySkin, SlotFacesTellApartEmptyRunningBypassedNotRunAndMissing)
{
    // Three columns by two rows, row 1 powered, row 2 not.
    const std::string fixture = FixtureEffectPath();
    ASSERT_TRUE(product.LoadPreset(
        Preset("p1=\"3\" p2=\"2\" p8=\"1\" p9=\"0\"",
               FixtureRecord(0, fixture, 0.5) + FixtureRecord(1, fixture, 0.5, true) + FixtureRecord(2, fixture, 0.5) +
                   FixtureRecord(8, fixture, 0.5) + FixtureRecord(9, fixture, 0.5) + FixtureRecord(16, fixture, 0.5) +
                   FixtureRecord(17, "/nonexistent/folder/Gone", 0.5) +
                   FixtureRecord(24, fixture, 0.5, false, kFixtureEffectID + 1) + FixtureRecord(57, fixture, 0.5))));
    product.Idle();

    struct SFace
    {
        int slot;
        int state;
        const char* status; // the tooltip, from its start
        std::uint32_t lamp; // 0: not lit
    };
    const std::string kept = "Fixture is missing: its state is stored under plugin" +
                             std::to_string(kFixtureEffectID + 1) + ", not plugin" + std::to_string(kFixtureEffectID);
    const SFace faces[] = {
        {0, 1, "Fixture Effect", 0x40C060},            // series in, row 1
        {1, 2, "Fixture Effect, bypassed", 0xE0A83A},  // bypassed
        {2, 3, "Fixture Effect", 0},                   // row 3, beyond Rows
        {8, 1, "Fixture Effect", 0x40C060},            // column 2, row 1: powered
        {9, 3, "Fixture Effect", 0},                   // column 2, row 2: switched off
        {16, 3, "Fixture Effect", 0},                  // column 3, beyond Columns
        {17, 4, "Fixture is missing: no such file", 0xE04848},
        {24, 4, kept.c_str(), 0xE04848},               // a record kept as it stands
        {56, 0, "", 0},                                // empty
        {57, 1, "Fixture Effect", 0x40C060},           // series out, row 2
    };
    for (const SFace& face : faces)
    {
        SCOPED_TRACE("slot " + std::to_string(face.slot));
        EXPECT_EQ(product.SlotState(face.slot), face.state);
        EXPECT_EQ(product.Text("slot" + std::to_string(face.slot) + ".status").rfind(face.status, 0), 0u)
            << product.Text("slot" + std::to_string(face.slot) + ".status");
        const std::uint32_t lamp = product.Pixel(FaceX(face.slot) + kLampOffsetX, FaceY(face.slot));
        if (face.lamp != 0)
            EXPECT_EQ(lamp, face.lamp) << std::hex << lamp;
        else
            EXPECT_FALSE(IsLit(lamp)) << std::hex << lamp;
    }
    EXPECT_EQ(product.Text("slot17.name"), "Plug-In Missing!");
    EXPECT_EQ(product.Text("slot24.name"), "Plug-In Missing!");
    EXPECT_TRUE(product.WritePicture("factory_skin_faces.png"));

    // The faces follow the arrangement: a fourth column runs slot 16; a solo on row 1 leaves the
    // other middle rows out (row 2 is off anyway), never the series columns.
    struct SChange
    {
        int param; // "dsp.input<param>"
        double value;
        int slot;
        int state;
    };
    const SChange changes[] = {
        {1, 4.0, 16, 1},  // four columns: column 3 runs in the powered row 1
        {80, 1.0, 8, 1},  // row 1 soloed: its own middle slots still run
        {9, 1.0, 9, 3},   // row 2 switched on while row 1 is soloed: still not run
        {80, 0.0, 9, 1},  // solo off: row 2 runs
        {2, 1.0, 1, 3},   // one row: row 2 of the series column is beyond Rows
        {2, 1.0, 57, 3},
    };
    for (const SChange& change : changes)
    {
        SCOPED_TRACE("dsp.input" + std::to_string(change.param) + " = " + std::to_string(change.value));
        product.SetChainValue(change.param, change.value);
        EXPECT_EQ(product.SlotState(change.slot), change.state) << "slot " << change.slot;
    }
    EXPECT_TRUE(product.user.alerts.empty()) << Joined(product.user.alerts);
}

// A name longer than a slot's face holds shows as many whole lines as the face has room for, the
// last ending in "...": nothing of it is drawn over the face's edges or cut by them. Slot 9 below,
// with a short name, shows what the edges look like.
// A VST 3 plug-in with a bypass parameter of its own, switched from its editor: its slot's face
// shows what the plug-in does, not what the slot menu last set.
TEST_F(FactorySkin, APluginBypassedFromItsOwnEditorShowsBypassedOnItsSlot)
{
    product.user.chosen = std::string(TESSELLAR_FIXTURES_DIR) + "/vst3_plugins/VST3FixtureSingle.vst3";
    product.ChooseFromSlotMenu(0, "Load VST3...");
    product.Idle();
    Audio::Plugin::IAudioPlugin* plugin = product.Hosted(0);
    ASSERT_NE(plugin, nullptr);
    Audio::Plugin::IPluginParams& params = plugin->GetAudioProcessor()->GetParams();
    DataModel::ICaptureParam* bypass = nullptr;
    for (int i = 0; i < params.GetCount(); ++i)
        if (std::string(params.GetAt(i).GetInfo().GetName()) == "Bypass")
            bypass = &params.GetAt(i);
    ASSERT_NE(bypass, nullptr);
    ASSERT_EQ(product.SlotState(0), 1);

    struct SStep
    {
        const char* what;
        bool bypassed;
    };
    for (const SStep& step : {SStep{"on", true}, SStep{"off", false}, SStep{"on again", true}})
    {
        SCOPED_TRACE(std::string("the plug-in's Bypass ") + step.what);
        bypass->StartCapture();
        bypass->SetValue(step.bypassed ? bypass->GetInfo().GetMax() : bypass->GetInfo().GetMin());
        bypass->StopCapture();
        product.Idle();
        EXPECT_EQ(product.SlotState(0), step.bypassed ? 2 : 1);
        const std::string status = product.Text("slot0.status");
        EXPECT_EQ(status.find(", bypassed") != std::string::npos, step.bypassed) << status;
        const std::uint32_t lamp = product.Pixel(FaceX(0) + kLampOffsetX, FaceY(0));
        EXPECT_EQ(lamp, step.bypassed ? 0xE0A83Au : 0x40C060u) << std::hex << lamp;
    }
    // The slot menu's Bypass acts from where the plug-in stands: it switches the bypass off.
    product.ChooseFromSlotMenu(0, "Bypass");
    product.Idle();
    EXPECT_EQ(product.SlotState(0), 1);
    EXPECT_LE(bypass->GetValue(), bypass->GetInfo().GetMin());
}

TEST_F(FactorySkin, ALongSlotNameStaysInsideItsFace)
{
    const std::string fixture = FixtureEffectPath();
    ASSERT_TRUE(product.LoadPreset(Preset("p1=\"3\" p2=\"2\" p8=\"1\" p9=\"1\"",
                                          FixtureRecord(8, fixture, 0.5) + FixtureRecord(9, fixture, 0.5))));
    product.Idle();
    auto* name = AppEngine::FindTypedObject<DataModel::ICaptureString>(product.Model().GetObjects(),
                                                                       "slot8.custom_name", false);
    ASSERT_NE(name, nullptr);
    name->SetValue("The quick brown fox jumps over the lazy dog");
    product.Idle();
    ASSERT_EQ(product.Text("slot8.name"), "The quick brown fox jumps over the lazy dog");
    EXPECT_TRUE(product.WritePicture("factory_skin_long_slot_name.png"));
    // The face's three top and three bottom rows, right of the lamp.
    int differing = 0;
    for (const int dy : {-15, -14, -13, 12, 13, 14})
        for (int dx = -25; dx <= 44; ++dx)
            differing += product.Pixel(FaceX(8) + dx, FaceY(8) + dy) != product.Pixel(FaceX(9) + dx, FaceY(9) + dy);
    EXPECT_EQ(differing, 0);
}

// ---------------------------------------------------------------------------------------------
// The main menu and the about box

// The header's "Menu" button opens the main menu, whose "About" shows the about skin naming the
// product the instance is, in each of its two variants.
TEST(FactorySkinAbout, TheMenuButtonOpensTheMainMenuAndItsAboutBoxNamesTheProduct)
{
    struct SVariant
    {
        PluginsFilters::EProductVariant variant;
        const char* title;
        const char* picture;
    };
    const SVariant variants[] = {
        {PluginsFilters::EProductVariant::kFx, "About Tarnwick's Tessellar", "factory_skin_about.png"},
        {PluginsFilters::EProductVariant::kSynth, "About Tarnwick's Tessellar Synth", "factory_skin_about_synth.png"},
    };
    setenv("TESSELLAR_HEADLESS", "1", 1);
    for (const SVariant& v : variants)
    {
        SCOPED_TRACE(v.title);
        CProductWindow product(v.variant);
        ASSERT_TRUE(product.Open());
        std::string title;
        product.ArmModal(
            [&](NSWindow& shown)
            {
                auto* about =
                    dynamic_cast<AppEngine::CGUISkinAboutDialog*>(GUI::CWindowBase::GetWindowFromHandle(&shown));
                ASSERT_NE(about, nullptr) << "the about skin, not the plain message";
                title = about->GetTitle();
                shown.displayIfNeeded();
                EXPECT_TRUE(shown.standInWritePNG(TessellarTest::BuildOutputPath(v.picture).c_str()));
                // Its Close button.
                auto* close = AppEngine::FindTypedObject<DataModel::IConstAction>(
                    about->GetSkinWidget().GetSkinUI().GetSkinModel().GetObjects(), "CloseWindow", false);
                ASSERT_NE(close, nullptr);
                const_cast<DataModel::IConstAction*>(close)->Execute();
            });
        product.ArmMenu("About");
        product.Click(kMenuButtonX, kMenuButtonY);
        product.Idle();
        ASSERT_EQ(product.menus, 1) << "the Menu button opens the main menu";
        for (const char* item : {"Presets", "Preset Skin", "Preset Settings...", "Global Settings...", "About"})
            EXPECT_NE(FindShown(product.shown, item), nullptr) << item;
        EXPECT_EQ(product.modalRuns, 1);
        EXPECT_EQ(title, v.title);
        EXPECT_TRUE(TessellarTest::Reports().empty()) << Joined(TessellarTest::Reports());
    }
    unsetenv("TESSELLAR_HEADLESS");
}

// A preset whose slot record the chain cannot use (kept as it stands, the plug-in missing), loaded
// over a running plug-in and undone: the slot gets its plug-in back, and redo brings the kept
// record back. Undo hands the chain only what changed between the two states, and a kept record
// is never read into: the slot stayed missing, and the plug-in the user had was lost.
TEST_F(FactorySkin, UndoAndRedoOfAPresetWithAKeptRecordRestoreTheSlot)
{
    product.user.chosen = FixtureEffect();
    product.ChooseFromSlotMenu(0, "Load VST...");
    ASSERT_NE(product.Hosted(0), nullptr);
    ASSERT_EQ(product.SlotState(0), 1);

    const fs::path preset = product.Root() / "Kept.preset";
    std::ofstream(preset) << Preset("p1=\"3\" p2=\"1\"",
                                    FixtureRecord(0, FixtureEffectPath(), 0.5, false, kFixtureEffectID + 1));
    const auto fromMenu = [&](const std::string& path)
    {
        product.ArmMenu(path);
        product.Click(kMenuButtonX, kMenuButtonY);
        product.Idle();
        NSMenu::standInSetTrackingHook(nullptr);
    };
    product.user.chosen = preset.string();
    fromMenu("Presets|Load...");
    ASSERT_EQ(product.Hosted(0), nullptr);
    ASSERT_EQ(product.SlotState(0), 4) << "missing: the record is kept";

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        fromMenu("Undo");
        EXPECT_NE(product.Hosted(0), nullptr) << "the plug-in is back";
        EXPECT_EQ(product.SlotState(0), 1);
        EXPECT_EQ(product.Text("slot0.status").rfind("Fixture Effect", 0), 0u) << product.Text("slot0.status");
        fromMenu("Redo");
        EXPECT_EQ(product.Hosted(0), nullptr) << "the kept record is back";
        EXPECT_EQ(product.SlotState(0), 4);
        EXPECT_EQ(product.Text("slot0.status").rfind("Fixture is missing: ", 0), 0u) << product.Text("slot0.status");
    }
    // Saved now, the slot's record is written back as the preset held it.
    const fs::path saved = product.Root() / "Saved.preset";
    ASSERT_TRUE(product.Core().SavePreset(saved.c_str()));
    std::ifstream file(saved);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<plugin" + std::to_string(kFixtureEffectID + 1) + " "), std::string::npos) << text;
}

// A hosted parameter mapped from the slot's menu, the mapping undone and redone from the main menu
// while the host renders: the parameter stays where the user left it. The undo brings back the
// control's value and the table without the mapping at once, and the control's old value was
// sent through the mapping being taken back.
TEST_F(FactorySkin, UndoAndRedoOfAMappingLeaveTheMappedParameterWhereItWas)
{
    product.user.chosen = FixtureEffect();
    product.ChooseFromSlotMenu(0, "Load VST...");
    ASSERT_NE(product.Hosted(0), nullptr);
    const auto mix = [&] { return product.Hosted(0)->GetAudioProcessor()->GetParams().GetAt(1).GetValue(); };
    // Moved as its editor moves it: an edit the slot records as an undo step.
    DataModel::ICaptureParam& param = product.Hosted(0)->GetAudioProcessor()->GetParams().GetAt(1);
    param.StartCapture();
    param.SetValue(0.5);
    param.StopCapture();
    product.Idle();
    product.Render(0.5f, 0.25f);
    const double before = mix();
    ASSERT_EQ(before, 0.5);

    product.ChooseFromSlotMenu(0, "Params Map|Mix");
    ASSERT_EQ(product.MappedParameters(0), (std::vector<int>{1}));
    product.Render(0.5f, 0.25f);
    EXPECT_DOUBLE_EQ(mix(), before) << "mapping moves nothing";

    const auto fromMenu = [&](const std::string& path)
    {
        product.ArmMenu(path);
        product.Click(kMenuButtonX, kMenuButtonY);
        product.Idle();
        NSMenu::standInSetTrackingHook(nullptr);
    };
    fromMenu("Undo");
    product.Render(0.5f, 0.25f);
    EXPECT_TRUE(product.MappedParameters(0).empty());
    EXPECT_DOUBLE_EQ(mix(), before) << "undo leaves the parameter where it was";
    fromMenu("Redo");
    product.Render(0.5f, 0.25f);
    EXPECT_EQ(product.MappedParameters(0), (std::vector<int>{1}));
    EXPECT_DOUBLE_EQ(mix(), before);
}

// Return on the focused "Menu" button opens the main menu under the button, where the keys are;
// the click opened it where the mouse was. (Placed by the key's own event, which carries no place,
// it came up at the window's corner.)
TEST_F(FactorySkin, AMenuThatAKeyOpensComesUnderTheControlTheKeysAreOn)
{
    std::vector<NSPoint> corners;
    NSMenu::standInSetTrackingHook(
        [&](NSMenu&, NSWindow& shown) -> NSMenuItem*
        {
            const NSRect frame = shown.frame();
            corners.push_back(NSMakePoint(frame.origin.x, frame.origin.y + frame.size.height));
            return nullptr;
        });
    product.Click(kMenuButtonX, kMenuButtonY);
    product.Idle();
    TessellarTest::SendKey(product.Native(), NSKeyDown, "\r");
    TessellarTest::SendKey(product.Native(), NSKeyUp, "\r");
    product.Idle();
    NSMenu::standInSetTrackingHook(nullptr);
    ASSERT_EQ(corners.size(), 2u) << "the click and the key each opened the menu";
    const Core::C2DPoint under = FocusedLightWidgetBottomLeft(product.Native());
    const double screenHeight = NSScreen::mainScreen()->frame().size.height;
    EXPECT_EQ(corners[1].x, under.GetX());
    EXPECT_EQ(screenHeight - corners[1].y, under.GetY());
    EXPECT_NE(corners[1].x, corners[0].x) << "not where the mouse is";
}

// Where Tab takes the focus in a dialog, once round from the view that has it: each view that
// took it, that one first.
std::vector<id> TabStops(NSWindow& window)
{
    std::vector<id> stops{window.firstResponder()};
    for (int step = 0; step < 64; ++step)
    {
        window.sendEvent(NSEvent::keyEvent(NSKeyDown, 0, &window, "\t", 48));
        window.sendEvent(NSEvent::keyEvent(NSKeyUp, 0, &window, "\t", 48));
        if (window.firstResponder() == stops.front())
            break;
        stops.push_back(window.firstResponder());
    }
    return stops;
}

// Tab in the dialogs the factory skin opens goes from control to control, as they read, and
// round: the labels (drawn in views of their own that take the keyboard when clicked) are no
// stops. They were: Tab seemed to go nowhere once or twice between two controls, and the user lost
// the focus.
TEST_F(FactorySkin, TabInItsDialogsGoesFromControlToControl)
{
    product.user.chosen = FixtureEffect();
    product.ChooseFromSlotMenu(0, "Load VST...");
    ASSERT_NE(product.Hosted(0), nullptr);
    const auto handle = [](auto& widget) -> id { return widget.GetHandle(); };

    std::vector<id> ioStops;
    std::vector<id> ioControls;
    product.ArmModal(
        [&](NSWindow& shown)
        {
            auto* window = dynamic_cast<CAudioPluginIOWindow*>(GUI::CWindowBase::GetWindowFromHandle(&shown));
            ASSERT_NE(window, nullptr);
            ChooseListItem(*window->GetInputsCountList(), 3); // "2 Inputs": two channel rows with labels
            ioControls = {handle(*window->GetInputsCountList()),  handle(*window->GetOutputsCountList()),
                          handle(window->GetInputChannelList(0)), handle(window->GetInputChannelList(1)),
                          handle(window->GetOkButton()),          handle(window->GetCancelButton())};
            ASSERT_TRUE(shown.makeFirstResponder(ioControls.front()));
            ioStops = TabStops(shown);
            window->GetCancelButton().PerformClick();
        });
    product.ChooseFromSlotMenu(0, "Audio I/O...");
    ASSERT_EQ(product.modalRuns, 1) << "the audio I/O window came up";
    EXPECT_EQ(ioStops, ioControls) << "the counts, the channels of the inputs, Ok and Cancel";

    std::vector<id> settingsStops;
    std::vector<id> settingsControls;
    product.ArmModal(
        [&](NSWindow& shown)
        {
            auto* dialog = dynamic_cast<Audio::Plugin::CPluginSettingsDialog*>(
                GUI::CWindowBase::GetWindowFromHandle(&shown));
            ASSERT_NE(dialog, nullptr);
            dialog->GetTabs().SetCurrentTab(0);
            Audio::Plugin::CGeneralSettingsPane& general = dialog->GetGeneralPane();
            ASSERT_NE(general.GetRefreshField(), nullptr) << "the global settings";
            settingsControls = {handle(dialog->GetTabs()),         handle(general.GetPathField()),
                                handle(general.GetBrowseButton()), handle(*general.GetRefreshField()),
                                handle(dialog->GetOkButton()),     handle(dialog->GetCancelButton())};
            ASSERT_TRUE(shown.makeFirstResponder(settingsControls.front()));
            settingsStops = TabStops(shown);
            dialog->GetCancelButton().PerformClick();
        });
    product.ArmMenu("Global Settings...");
    product.Click(kMenuButtonX, kMenuButtonY);
    product.Idle();
    NSMenu::standInSetTrackingHook(nullptr);
    ASSERT_EQ(product.modalRuns, 1) << "the settings dialog came up";
    EXPECT_EQ(settingsStops, settingsControls) << "the tabs, the path and Browse, the rate, Ok and Cancel";
}

// Tab onto Ok, the audio I/O window's default button, shows it: the focus ring's blue edge was
// lost on the button's own blue face, and the user could not see where the focus was.
TEST_F(FactorySkin, TheFocusOnTheDefaultButtonShows)
{
    product.user.chosen = FixtureEffect();
    product.ChooseFromSlotMenu(0, "Load VST...");
    ASSERT_NE(product.Hosted(0), nullptr);
    std::uint32_t unfocused = 0;
    std::uint32_t focused = 0;
    std::uint32_t face = 0;
    product.ArmModal(
        [&](NSWindow& shown)
        {
            auto* window = dynamic_cast<CAudioPluginIOWindow*>(GUI::CWindowBase::GetWindowFromHandle(&shown));
            ASSERT_NE(window, nullptr);
            auto* ok = static_cast<NSView*>(window->GetOkButton().GetHandle());
            int width = 0;
            int height = 0;
            ASSERT_NE(shown.standInPixels(&width, &height), nullptr);
            // Just inside the edge at the middle of the top, and the face further in, above the
            // title.
            const NSRect place = ok->convertRectToView(ok->bounds(), nullptr);
            const int x = static_cast<int>(place.origin.x + place.size.width / 2);
            const int top = height - static_cast<int>(NSMaxY(place));
            const auto look = [&](id responder, int y)
            {
                EXPECT_TRUE(shown.makeFirstResponder(responder));
                shown.displayIfNeeded();
                return TessellarTest::PixelAt(&shown, x, y);
            };
            unfocused = look(window->GetCancelButton().GetHandle(), top + 3);
            face = look(window->GetCancelButton().GetHandle(), top + 5);
            focused = look(ok, top + 3);
            shown.displayIfNeeded();
            EXPECT_TRUE(shown.standInWritePNG(
                TessellarTest::BuildOutputPath("factory_skin_audio_io_ok_focused.png").c_str()));
            window->GetCancelButton().PerformClick();
        });
    product.ChooseFromSlotMenu(0, "Audio I/O...");
    ASSERT_EQ(product.modalRuns, 1) << "the audio I/O window came up";
    EXPECT_EQ(unfocused, face) << "not focused, the button is its face there";
    const auto light = [](std::uint32_t pixel)
    { return (pixel >> 16 & 0xFF) > 0xD0 && (pixel >> 8 & 0xFF) > 0xD0 && (pixel & 0xFF) > 0xD0; };
    EXPECT_FALSE(light(face)) << std::hex << face;
    EXPECT_TRUE(light(focused)) << "focused, a light line in from its edge: " << std::hex << focused;
}

// Once a right click reaches the skin widget, it opens the main menu (the skin names no menu of
// its own); a right click or a Control-click on the window where no control takes it gets there.
TEST_F(FactorySkin, ARightClickWhereNoControlTakesItOpensTheMainMenu)
{
    product.ArmMenu("");
    product.GUI().GetSkinWidget().GetMouseTarget()->OnRightClick(WidgetsTest::CMouse(4, 300));
    product.Idle();
    ASSERT_EQ(product.menus, 1) << "the skin widget's right click";
    EXPECT_NE(FindShown(product.shown, "Preset Skin"), nullptr) << "the main menu";

    struct SClick
    {
        const char* where;
        int x;
        int y;
        NSEventType button;
        NSUInteger flags;
    };
    const SClick clicks[] = {
        {"right click on the window's margin", 4, 300, NSRightMouseDown, 0},
        {"right click on a caption of the grid", kFirstFaceX, kFirstFaceY - 26, NSRightMouseDown, 0},
        {"Control-click on the margin", 4, 300, NSLeftMouseDown, NSControlKeyMask},
    };
    for (const SClick& click : clicks)
    {
        SCOPED_TRACE(click.where);
        product.ArmMenu("");
        product.Click(click.x, click.y, click.button, click.flags);
        product.Idle();
        ASSERT_EQ(product.menus, 1);
        EXPECT_NE(FindShown(product.shown, "Preset Skin"), nullptr) << "the main menu";
        EXPECT_NE(FindShown(product.shown, "About"), nullptr);
    }
}

} // namespace
} // namespace FactorySkinTest
