// The plug-in's skin GUI: which skin it shows when skins fail, what it keeps across close and
// reopen, how its state record stores a skin path, and its size notifications.

#include <gtest/gtest.h>

#include "PluginGUITestSupport.h"
#include "appengine/plugingui/PluginGUIFactory.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/wrappers/TypedObjectLookup.h"
#include "platform/corefoundation/CFRunLoop.h"
#include "serialization/MemDataObject.h"
#include "support/CountingCommand.h"

#include <functional>
#include <memory>

namespace PluginSkinGUITests
{
namespace
{

using namespace TessellarTest;
using Velto::Audio::Plugin::CAudioPluginSkinGUI;

namespace fs = std::filesystem;

// The good skin of these tests. "kept" is persistent and starts at 3, so a 7 read back after a
// reopen cannot be its default. The knob names dsp.input0, the skin's copy of the plug-in's first
// input. The reopen test looks for width="30" in this text and replaces ten characters there, so
// the box must stay the first place where it occurs.
const char* const kPluginSkin = R"(<SKIN background_color="#203040" margin="8">
  <MODEL><PARAM id="kept" min="0" max="10" default="3" persistent="true"/></MODEL>
  <ROW spacing="4">
    <BOX color="#FF0000" width="30" height="20"/>
    <IMAGE_PARAM_KNOB param_id="dsp.input0" color="#FFFFFF" width="20" height="20"/>
  </ROW>
</SKIN>)";

// One input parameter of the plug-in, as the core's record hands it.
struct SInputs final : Velto::Containers::IVector<Velto::DataModel::ICaptureParam>
{
    SInputs()
    {
        // Sets a range of 0 to 1, so the values the tests give the plug-in (0.25, 0.5 and 0.75)
        // lie well inside it and a comparison cannot be blurred by a limit.
        gain.GetParamInfo().Set(Velto::DataModel::Objects::CParamInfo(Velto::DataModel::Objects::kParamTypeReal, 0.0,
                                                                      1.0, 0.0, "Gain"));
    }
    int GetCount() const override { return 1; }
    // The index is ignored: with a count of one, 0 is the only valid index, and both overloads
    // hand out the same object that the tests change through inputs.gain.
    const Velto::DataModel::ICaptureParam& GetAt(int) const override { return gain; }
    Velto::DataModel::ICaptureParam& GetAt(int) override { return gain; }
    Velto::DataModel::Objects::CCaptureParam gain;
};

class PluginSkinGUI : public testing::Test
{
protected:
    // Builds the folder and the settings before a GUI exists. The global skin names a file that is
    // not there, so a test that does not set settings.globalSkin runs into the fallback when it
    // opens the GUI. The connections hold plain pointers to settings and inputs, so both must live
    // as long as a connected GUI uses them.
    PluginSkinGUI() : root(TessellarTest::ProcessTempPath("plugingui"))
    {
        fs::remove_all(root);
        goodSkin = WriteTestSkin(root / "skins" / "good.xml", kPluginSkin);
        // The text breaks off inside a tag, so the file exists but cannot be parsed; the missing
        // global skin covers the other way to fail.
        badSkin = WriteTestSkin(root / "skins" / "bad.xml", "<SKIN><BOX");
        settings.defaultSkin = goodSkin;
        settings.globalSkin = (root / "missing" / "global.xml").string();
        auto& items = connections.GetItems();
        items.defaultSettings = &settings;
        items.inputParams = &inputs;
    }
    ~PluginSkinGUI() override
    {
        // The GUI goes before its skin files are deleted. The error_code overload below keeps a
        // failed clean-up from throwing out of the destructor.
        gui.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Replaces the fixture's GUI by a new one. The new GUI is built before the old one is
    // destroyed, and a reference from an earlier call dangles afterwards, so take the returned one
    // again after each call.
    CAudioPluginSkinGUI& Make()
    {
        gui = std::make_unique<CAudioPluginSkinGUI>();
        gui->Connect(&connections);
        return *gui;
    }

    // Whether the GUI's container is shown in the host's view.
    bool InHostView(CAudioPluginSkinGUI& skinGUI)
    {
        // Compares native handles rather than widget pointers, so the answer does not depend on
        // which widget object stands for the host's view. A container without a parent counts as
        // not shown.
        Velto::GUI::IWidget* parent = skinGUI.GetContainer().GetParent();
        return parent != nullptr && parent->GetNativeHandle() == host.content.GetNativeHandle();
    }

    // Looks the parameter up anew on each call, because a reload may replace the model's objects;
    // do not keep the pointer across Open. It goes through gui, so Make must have run. The answer
    // is null when the skin's model has no parameter of that id.
    Velto::DataModel::ICaptureParam* SkinParam(const char* id)
    {
        return Velto::AppEngine::FindTypedObject<Velto::DataModel::ICaptureParam>(
            gui->GetSkinWidget().GetSkinData().GetSkinModel().GetObjects(), id, false);
    }

    fs::path root;
    std::string goodSkin;
    std::string badSkin;
    CTestDefaultSettings settings;
    SInputs inputs;
    Velto::Audio::Plugin::CGUIConnections connections;
    CRecordedUser user;
    CHostWindow host;
    // Declared last, so it would be destroyed first even without the reset in the destructor,
    // ahead of the connections, settings, inputs and host window it was given.
    std::unique_ptr<CAudioPluginSkinGUI> gui;
};

const std::string kError = "Error: ";

TEST_F(PluginSkinGUI, APresetSkinThatFailsFallsBackWithEachMessageInOrderToTheFactoryDefault)
{
    CAudioPluginSkinGUI& skinGUI = Make();
    // Choosing a file for the preset switches the GUI off the global skin, which the assertion
    // below checks. Opening then tries three skins in turn: the broken preset skin, the missing
    // global skin and the factory default, and only the last one loads.
    skinGUI.SetSkinFile(badSkin.c_str());
    ASSERT_FALSE(skinGUI.GetUseGlobalSkin());
    EXPECT_TRUE(skinGUI.Open(&host.content));
    EXPECT_EQ(user.alerts, (std::vector<std::string>{kError + CAudioPluginSkinGUI::kChooseSkinMessage,
                                                     std::string("Information: ") +
                                                         CAudioPluginSkinGUI::kLoadingGlobalSkinMessage,
                                                     kError + CAudioPluginSkinGUI::kGlobalSkinFailedMessage}));
    EXPECT_EQ(user.dialogs, std::vector<std::string>{"Choose skin for current preset"});
    EXPECT_TRUE(skinGUI.GetSkinWidget().IsLoaded());
    EXPECT_EQ(skinGUI.GetSkinFile(), goodSkin);
    EXPECT_TRUE(skinGUI.GetUseGlobalSkin()) << "the preset now shows the global skin";
    // The factory default stood in once: the user's global choice stays.
    EXPECT_EQ(settings.globalSkin, (root / "missing" / "global.xml").string());
    EXPECT_EQ(settings.saves, 0);
}

TEST_F(PluginSkinGUI, AChosenSkinBecomesTheGlobalSkinAndAFailedChoiceAsksAgain)
{
    CAudioPluginSkinGUI& skinGUI = Make();
    // The first choice fails to load, the second is taken.
    NSSavePanel::standInSetAnswerHook(
        [this](const NSSavePanel::Request& request)
        {
            // The title is recorded before the count is read, so the first request sees a size of
            // 1 and gets the broken skin, and the second sees 2 and gets the good one.
            user.dialogs.push_back(request.title);
            NSSavePanel::Answer answer;
            answer.ok = true;
            answer.path = user.dialogs.size() == 1 ? badSkin : goodSkin;
            return answer;
        });
    EXPECT_TRUE(skinGUI.Open(&host.content));
    EXPECT_EQ(user.alerts, (std::vector<std::string>{kError + CAudioPluginSkinGUI::kChooseSkinMessage,
                                                     kError + CAudioPluginSkinGUI::kChooseSkinMessage}));
    EXPECT_EQ(user.dialogs, (std::vector<std::string>{"Choose global skin", "Choose global skin"}));
    EXPECT_EQ(settings.globalSkin, goodSkin);
    // Two choices but one save: the settings are written for the choice that loaded, not for the
    // one that failed.
    EXPECT_EQ(settings.saves, 1);
}

TEST_F(PluginSkinGUI, AChosenGlobalSkinThatCannotBeSavedIsReported)
{
    CAudioPluginSkinGUI& skinGUI = Make();
    // The counter still reaches 1 because it counts attempts. The skin was loaded by then, so Open
    // succeeds and the failed save adds a second alert after the one about the missing skin.
    settings.saveSucceeds = false;
    user.chosen = goodSkin;
    EXPECT_TRUE(skinGUI.Open(&host.content));
    EXPECT_EQ(settings.saves, 1);
    EXPECT_EQ(user.alerts, (std::vector<std::string>{kError + CAudioPluginSkinGUI::kChooseSkinMessage,
                                                     kError + CAudioPluginSkinGUI::kGlobalSettingsNotSavedMessage}));
}

TEST_F(PluginSkinGUI, WhenEverySkinFailsTheGUIStaysOpenAndEmpty)
{
    // With the default broken as well, no skin is left to show. Open still answers true, since the
    // view itself is in place; it answers false below for a null host view.
    settings.defaultSkin = badSkin;
    CAudioPluginSkinGUI& skinGUI = Make();
    EXPECT_TRUE(skinGUI.Open(&host.content));
    EXPECT_EQ(user.alerts, (std::vector<std::string>{kError + CAudioPluginSkinGUI::kChooseSkinMessage,
                                                     kError + CAudioPluginSkinGUI::kDefaultSkinFailedMessage}));
    EXPECT_FALSE(skinGUI.GetSkinWidget().IsLoaded());
    EXPECT_FALSE(skinGUI.Open(nullptr));
}

TEST_F(PluginSkinGUI, CloseAndReopenKeepTheSkinsValuesAndItsPluginCopies)
{
    settings.globalSkin = goodSkin;
    inputs.gain.SetValue(0.5);
    CAudioPluginSkinGUI& skinGUI = Make();
    ASSERT_TRUE(skinGUI.Open(&host.content));
    EXPECT_TRUE(user.alerts.empty());
    ASSERT_NE(SkinParam("kept"), nullptr);
    SkinParam("kept")->SetValue(7.0);
    ASSERT_NE(SkinParam("dsp.input0"), nullptr);
    EXPECT_DOUBLE_EQ(SkinParam("dsp.input0")->GetValue(), 0.5);
    ASSERT_NE(LastBoundBox(), nullptr);
    EXPECT_EQ(LastBoundBox()->param, SkinParam("dsp.input0")) << "the skin's knob is bound to the plug-in's copy";

    skinGUI.Close();
    EXPECT_FALSE(InHostView(skinGUI));
    // The plug-in moves from 0.5 to 0.25 while the window is closed. The reopened skin must show
    // 0.25 without a timer tick, while its own "kept" value stays at the 7 set before closing.
    inputs.gain.SetValue(0.25);
    ASSERT_TRUE(skinGUI.Open(&host.content));
    EXPECT_TRUE(InHostView(skinGUI));
    EXPECT_DOUBLE_EQ(SkinParam("kept")->GetValue(), 7.0);
    EXPECT_DOUBLE_EQ(SkinParam("dsp.input0")->GetValue(), 0.25);
    EXPECT_TRUE(user.alerts.empty());
}

// A closed window keeps its loaded skin for the next open, its timers paused, while the files
// under the skin's folder stay as they were; any change there has the reopen load the skin anew
// (what it then shows is the new file's).
TEST_F(PluginSkinGUI, AReopenShowsTheKeptSkinOnlyWhileItsFilesAreUnchanged)
{
    // One change made between close and reopen. The name in change also picks the expected width
    // further down, so the text of the rewritten case must stay the same in both places.
    struct Case
    {
        const char* change;
        std::function<void(const fs::path&)> apply;
        bool kept;
    };
    const Case cases[] = {
        {"nothing", [](const fs::path&) {}, true},
        {"the skin file rewritten",
         [](const fs::path& skins)
         {
             std::string text = kPluginSkin;
             // width="30" is ten characters long, and so is its replacement. The box grows from 30
             // to 70, which makes the reopened GUI 40 wider.
             text.replace(text.find("width=\"30\""), 10, "width=\"70\"");
             WriteTestSkin(skins / "good.xml", text);
         },
         false},
        {"a picture added beside it", [](const fs::path& skins) { WriteTestSkin(skins / "Images" / "new.png", "x"); },
         false},
    };
    settings.globalSkin = goodSkin;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.change);
        // Puts the original skin back first, because an earlier round may have rewritten the file.
        WriteTestSkin(goodSkin, kPluginSkin);
        CAudioPluginSkinGUI& skinGUI = Make();
        ASSERT_TRUE(skinGUI.Open(&host.content));
        NSApp->standInRunPending();
        const int width = skinGUI.GetSize().GetWidth();
        CFStandIn::SetManualClock(true, 0.0);
        TessellarTest::CCounter loads;
        // Attached after the first open, so it counts only loads caused by the reopen: none when
        // the skin is kept.
        skinGUI.GetSkinWidget().GetLoadedEvent().AddListener(loads);

        skinGUI.Close();
        EXPECT_TRUE(skinGUI.GetSkinWidget().IsLoaded()) << "kept";
        const double shown = SkinParam("dsp.input0")->GetValue();
        // Picks a value that surely differs from the shown one: 0.75 gives 0.25, and 0.25 gives
        // 0.75. The parameter is shared by the rounds, so a fixed value could equal the shown one
        // and prove nothing about stopped timers.
        inputs.gain.SetValue(shown > 0.5 ? 0.25 : 0.75);
        CFStandIn::AdvanceManualClock(1.0);
        NSApp->standInRunPending();
        EXPECT_DOUBLE_EQ(SkinParam("dsp.input0")->GetValue(), shown) << "a closed window's timers stand still";

        c.apply(fs::path(goodSkin).parent_path());
        ASSERT_TRUE(skinGUI.Open(&host.content));
        EXPECT_TRUE(InHostView(skinGUI));
        EXPECT_EQ(loads.count == 0, c.kept);
        EXPECT_EQ(skinGUI.GetSize().GetWidth() - width, std::string(c.change) == "the skin file rewritten" ? 40 : 0);
        EXPECT_DOUBLE_EQ(SkinParam("dsp.input0")->GetValue(), inputs.gain.GetValue()) << "current at once";
        CFStandIn::SetManualClock(false);
        // The counter belongs to this round, while the GUI lives until the next Make, so it must
        // be detached before it goes out of scope.
        skinGUI.GetSkinWidget().GetLoadedEvent().DetachListener(&loads);
        fs::remove_all(fs::path(goodSkin).parent_path() / "Images");
    }
}

TEST_F(PluginSkinGUI, ABurstOfSkinResizesGivesOneSizeNotification)
{
    settings.globalSkin = goodSkin;
    CAudioPluginSkinGUI& skinGUI = Make();
    ASSERT_TRUE(skinGUI.Open(&host.content));
    // Runs what the open itself has posted, so the counter attached next starts with an empty
    // queue. Ten sizes from 60 to 69 follow; they end in one notification and the last size, 69 by
    // 40.
    NSApp->standInRunPending();
    struct SCounter final : Velto::Core::ICommand
    {
        void Execute() override { ++count; }
        int count = 0;
    } counter;
    skinGUI.GetSizeChangedEvent().AddListener(counter);
    for (int width = 60; width < 70; ++width)
        skinGUI.GetSkinWidget().SetSize(Velto::Core::C2DSize(width, 40));
    EXPECT_EQ(counter.count, 0) << "posted, not run at once";
    NSApp->standInRunPending();
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(skinGUI.GetContainer().GetSize(), Velto::Core::C2DSize(69, 40));
    skinGUI.GetSizeChangedEvent().DetachListener(&counter);
}

// How a skin path is stored: the folders of the installation become their macros, only at the
// front of the path.
TEST_F(PluginSkinGUI, SkinPathsAreStoredWithTheFolderMacrosAndReadBackOnAnotherInstallation)
{
    CTestDataPath here("/opt/one/Skins/", "/home/u/Skins/");
    connections.GetItems().dataPath = &here;
    CAudioPluginSkinGUI& skinGUI = Make();
    struct SCase
    {
        const char* path;
        const char* stored;
    };
    const SCase cases[] = {
        {"/opt/one/Skins/Dark.xml", "%FACTORY_SKINS_PATH%/Dark.xml"},
        {"/home/u/Skins/sub/Mine.xml", "%USER_SKINS_PATH%/sub/Mine.xml"},
        {"/elsewhere/Other.xml", "/elsewhere/Other.xml"},
        {"/backup/opt/one/Skins/Dark.xml", "/backup/opt/one/Skins/Dark.xml"},
    };
    // A second installation with other folders. The record written by the first GUI is read by one
    // connected here, so /opt/one/Skins/Dark.xml must come back as /usr/two/Skins/Dark.xml.
    CTestDataPath there("/usr/two/Skins/", "/home/v/Skins/");
    Velto::Audio::Plugin::CGUIConnections otherConnections;
    otherConnections.GetItems().dataPath = &there;
    CAudioPluginSkinGUI reader;
    reader.Connect(&otherConnections);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        skinGUI.SetSkinFile(c.path);
        Velto::Serialization::CMemDataObject record;
        ASSERT_TRUE(skinGUI.SerializeTo(record));
        char* stored = nullptr;
        ASSERT_TRUE(record.ReadString("skinFile", stored));
        EXPECT_STREQ(stored, c.stored);
        // ReadString hands over an array the caller has to free.
        delete[] stored;
        bool useDefault = true;
        EXPECT_TRUE(record.ReadBool("useDefault", useDefault));
        EXPECT_FALSE(useDefault);

        EXPECT_TRUE(reader.DeSerializeFrom(record));
        std::string expected = c.stored;
        // A search from position 0 that answers 0 means the text starts with the macro. The macro
        // with its slash is 21 characters long here and 18 in the user's case; the replacing
        // folder already ends in a slash, so the slash is cut too.
        if (expected.rfind("%FACTORY_SKINS_PATH%/", 0) == 0)
            expected = "/usr/two/Skins/" + expected.substr(21);
        else if (expected.rfind("%USER_SKINS_PATH%/", 0) == 0)
            expected = "/home/v/Skins/" + expected.substr(18);
        EXPECT_EQ(std::string(reader.GetSkinFile()), expected);
        EXPECT_FALSE(reader.GetUseGlobalSkin());
        EXPECT_TRUE(reader.IsPresetModified()) << "SetSkinFile marks the preset changed";
    }
}

TEST_F(PluginSkinGUI, TheGlobalSkinIsWrittenWithoutAPathAndARecordWithoutTheSkinReadsAsIncomplete)
{
    settings.globalSkin = goodSkin;
    CAudioPluginSkinGUI& skinGUI = Make();
    Velto::Serialization::CMemDataObject record;
    ASSERT_TRUE(skinGUI.SerializeTo(record));
    EXPECT_FALSE(record.HasValue("skinFile"));
    EXPECT_TRUE(record.HasValue("skin"));

    // A record that names a skin file but lacks the "skin" entry. Reading it reports failure and
    // still takes over the path, so a false answer does not mean the GUI is unchanged.
    Velto::Serialization::CMemDataObject partial;
    partial.WriteInt("version", 1);
    partial.WriteBool("useDefault", false);
    partial.WriteString("skinFile", "/x/Chosen.xml");
    CAudioPluginSkinGUI reader;
    EXPECT_FALSE(reader.DeSerializeFrom(partial)) << "no skin values in the record";
    EXPECT_STREQ(reader.GetSkinFile(), "/x/Chosen.xml") << "what was there is still read";
}

TEST(PluginGUIFactory, EachCallMakesAGUIOfItsOwn)
{
    std::unique_ptr<Velto::Audio::Plugin::ICustomPluginGUI> first(Velto::Audio::Plugin::CreatePluginGUI());
    std::unique_ptr<Velto::Audio::Plugin::ICustomPluginGUI> second(Velto::Audio::Plugin::CreatePluginGUI());
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first.get(), second.get());
    // The second GUI must still work after the first is gone, which shows that the two share no
    // state owned by the first. The caller owns what the factory returns.
    first.reset();
    Velto::Serialization::CMemDataObject record;
    EXPECT_TRUE(second->SerializeTo(record));
}

} // namespace
} // namespace PluginSkinGUITests
