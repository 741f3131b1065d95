/*
 * Tests how the default settings of a plug-in are held in memory, stored in a global XML file and
 * read back. The fixture works out the file's path, and Make creates settings objects over that
 * same path, so one object can save and a second one can load like a later session. Other tests
 * write the file by hand to pin down what older versions, missing entries and unusable values turn
 * into. CC lists are sized by the caller before the settings fill them. The last tests cover
 * change events, failed saves and having no path at all.
 */
#include "audio/plugin/AudioPluginDataPath.h"
#include "audio/plugin/AudioPluginDefaultSettings.h"
#include "audio/plugin/PackageInfo.h"
#include "core/Command.h"
#include "core/MessageLog.h"
#include "serialization/XmlDataObject.h"

#include "PluginTestSupport.h"
#include "support/CountingCommand.h"

#include <clocale>
#include <cmath>
#include <vector>

namespace
{

using namespace Velto::Audio::Plugin;
using namespace PluginTest;
using Velto::DataModel::Objects::CParamInfo;
using Velto::DataModel::Objects::IConstParamInfo;
using Velto::DataModel::Objects::kParamTypeReal;

using ParamInfos = Velto::CoreUtilities::TCollection<CParamInfo, IConstParamInfo>;
using Settings = CAudioPluginDefaultSettings::CCSettings;

// Parameter i ranges from i to i + 10.
void MakeRangedParams(ParamInfos& params, int count)
{
    params.Reset(count);
    for (int i = 0; i < count; ++i)
        params.SetItem(i, new CParamInfo(kParamTypeReal, i, i + 10.0, i, "p"));
}

// The tests size a list to the parameter count before the getters fill it, so GetAt has an element
// for each parameter.
void Size(Settings& settings, int count)
{
    settings.GetVector().SetSize(count, true);
}

using TessellarTest::CCounter;

class DefaultSettings : public CTempHomeTest
{
protected:
    // The base set-up has to run first, because the paths below are built from m_root.
    void SetUp() override
    {
        CTempHomeTest::SetUp();
        m_paths = std::make_unique<CAudioPluginDllFilePaths>(&m_package, (m_root / "F").c_str());
        m_file = m_paths->GetGlobalSettingsFilePath();
    }

    // Returns a new settings object over the shared path, so calling it again after a Save gives
    // an object that knows nothing but the file. The parameter infos are refilled on each call,
    // and InitParameters must come before Load or the CC getters, as the CC defaults depend on the
    // parameter count.
    std::unique_ptr<CAudioPluginDefaultSettings> Make(int inputs, int outputs)
    {
        auto settings = std::make_unique<CAudioPluginDefaultSettings>(*m_paths);
        MakeRangedParams(m_inputs, inputs);
        MakeRangedParams(m_outputs, outputs);
        settings->InitParameters(m_inputs, m_outputs);
        return settings;
    }

    // Declared before m_paths, which is given a pointer to it: members are destroyed in reverse
    // order, so the package outlives the paths.
    CPackageInfo m_package{"Maker", "Package", ""};
    std::unique_ptr<CAudioPluginDllFilePaths> m_paths;
    fs::path m_file;
    ParamInfos m_inputs;
    ParamInfos m_outputs;
};

TEST_F(DefaultSettings, CCDefaultsFollowTheParameterCount)
{
    // Inputs above 128 use channel index / 128 % 16 + 1 and number index % 128: index 199 gives
    // channel 2, number 71, and index 2048 wraps round to channel 1, number 0. Outputs are shifted
    // by one and never use channel 0: index 126 gives channel 1, number 127, while index 127
    // counts as 128 and gives channel 2, number 0.
    const struct
    {
        bool input;
        int count;
        int index;
        int channel;
        int number;
    } cases[] = {
        {true, 128, 0, 0, 0},    {true, 128, 127, 0, 127}, // up to 128: any channel
        {true, 129, 0, 1, 0},    {true, 129, 127, 1, 127},    {true, 129, 128, 2, 0},
        {true, 200, 199, 2, 71}, {true, 2049, 2047, 16, 127}, {true, 2049, 2048, 1, 0},
        {false, 1, 0, 1, 1},     {false, 128, 127, 2, 0},     {false, 200, 126, 1, 127},
        {false, 200, 127, 2, 0}, {false, 200, 199, 2, 72},
    };
    for (const auto& c : cases)
    {
        // Parameters go to the side under test alone, so the count that picks the numbering scheme
        // is the one in the case.
        auto settings = Make(c.input ? c.count : 0, c.input ? 0 : c.count);
        Settings list;
        Size(list, c.count);
        if (c.input)
            settings->GetInputCCSettings(list);
        else
            settings->GetOutputCCSettings(list);
        const IMIDICCSetting& s = list.GetAt(c.index);
        const std::string where =
            (c.input ? "input " : "output ") + std::to_string(c.count) + "/" + std::to_string(c.index);
        EXPECT_EQ(s.GetChannel(), c.channel) << where;
        EXPECT_EQ(s.GetNumber(), c.number) << where;
        EXPECT_FALSE(s.IsMIDIEnabled()) << where;
        // Automation starts on for inputs and off for outputs, while MIDI starts off for both.
        EXPECT_EQ(s.IsAutomationEnabled(), c.input) << where;
        // The range comes from the parameter info, so index 127 must give 127 to 137.
        EXPECT_EQ(s.GetMin(), c.index) << where;
        EXPECT_EQ(s.GetMax(), c.index + 10.0) << where;
    }
}

TEST_F(DefaultSettings, GlobalPrefRoundTripsInItsLayout)
{
    auto written = Make(3, 2);
    // This path lies inside the data folder, so the file must hold just the part below it,
    // Skins/Blue/blue.xml, and loading must join the folder on again.
    const std::string skin = std::string(written->GetPluginDataFolder()) + "/Skins/Blue/blue.xml";
    written->SetSkinFile(skin.c_str());

    Settings inputs;
    Size(inputs, 3);
    written->GetInputCCSettings(inputs);
    // Element 1 gets values unlike its defaults while elements 0 and 2 stay as they were, so the
    // comparison after loading covers both kinds.
    inputs.GetAt(1).SetMIDIEnabled(true);
    inputs.GetAt(1).SetChannel(5);
    inputs.GetAt(1).SetNumber(74);
    inputs.GetAt(1).SetCurve(2);
    inputs.GetAt(1).SetMin(1.5);
    written->SetInputCCSettings(inputs);
    Settings outputs;
    Size(outputs, 2);
    written->GetOutputCCSettings(outputs);
    outputs.GetAt(0).SetMIDIEnabled(true);
    written->SetOutputCCSettings(outputs);
    // 30.25 has an exact binary form, so the value read back can be compared without a tolerance.
    written->SetOutputRefreshRate(30.25);
    written->SetProgramChangeChannel(7);
    ASSERT_TRUE(written->Save());

    const std::string text = ReadFile(m_file);
    // Looks for fragments rather than the whole text, so attribute order does not matter. The rate
    // has no closing quote here, which allows further digits after 30.25. Items are numbered from
    // 0, so item2 is the last of three.
    for (const char* expected :
         {"<GlobalSettings ", "version=\"4\"", "skinFile=\"Skins/Blue/blue.xml\"",
          "outputRefreshRate=\"30.25", "programChangeChannel=\"7\"", "<inputCCSettings itemCount=\"3\"",
          "<item2 ", "<outputCCSettings itemCount=\"2\""})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

    // A second object with the same parameter counts, so what it returns after Load can't be left
    // over from the one that saved.
    auto read = Make(3, 2);
    ASSERT_TRUE(read->Load());
    char* readSkin = nullptr;
    read->GetSkinFile(readSkin);
    EXPECT_EQ(Take(readSkin), skin);
    EXPECT_EQ(read->GetOutputRefreshRate(), 30.25);
    EXPECT_EQ(read->GetProgramChangeChannel(), 7);
    Settings back;
    Size(back, 3);
    read->GetInputCCSettings(back);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(back.GetVector()[i], inputs.GetVector()[i]) << i;
    Settings backOut;
    Size(backOut, 2);
    read->GetOutputCCSettings(backOut);
    EXPECT_TRUE(backOut.GetAt(0).IsMIDIEnabled());
    EXPECT_FALSE(backOut.GetAt(1).IsMIDIEnabled());
}

// A locale with a decimal comma would turn 12.5 into 12,5 in the file, or stop the parse at the
// point. Both saving and loading run under it here.
TEST_F(DefaultSettings, NumbersIgnoreTheProcessLocale)
{
    // Returns null when the locale isn't installed. The locale then stays as it was and the test
    // still runs; the failure message tells the two situations apart.
    const char* german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    auto written = Make(1, 0);
    written->SetOutputRefreshRate(12.5);
    ASSERT_TRUE(written->Save());
    auto read = Make(1, 0);
    read->Load();
    // Put back before the checks, as the locale belongs to the whole process and would carry over
    // into later tests.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(read->GetOutputRefreshRate(), 12.5) << (german != nullptr ? "de_DE" : "no German locale");
    EXPECT_NE(ReadFile(m_file).find("outputRefreshRate=\"12.5\""), std::string::npos);
}

TEST_F(DefaultSettings, OlderFilesKeepDefaultsForWhatTheyLack)
{
    // The file always carries both attributes and the version decides which ones count: the rate
    // is read from version 3 on and the channel from version 4 on. Version 2 therefore ends with
    // the defaults 50 and -1 although the file says 25 and 9.
    const struct
    {
        int version;
        double rate;
        int channel;
    } cases[] = {{2, 50.0, -1}, {3, 25.0, -1}, {4, 25.0, 9}};
    for (const auto& c : cases)
    {
        WriteFile(m_file, "<GlobalSettings version=\"" + std::to_string(c.version) +
                              "\" outputRefreshRate=\"25\" programChangeChannel=\"9\"/>");
        auto settings = Make(1, 1);
        // Starting from values that are neither the defaults nor those in the file shows that Load
        // resets what it doesn't read: 5 becomes -1, not 5.
        settings->SetProgramChangeChannel(5);
        settings->SetOutputRefreshRate(40.0);
        EXPECT_TRUE(settings->Load());
        EXPECT_EQ(settings->GetOutputRefreshRate(), c.rate) << c.version;
        EXPECT_EQ(settings->GetProgramChangeChannel(), c.channel) << c.version;
        char* skin = nullptr;
        settings->GetSkinFile(skin);
        EXPECT_EQ(Take(skin), (m_root / "F" / "Skins" / "default.xml").string())
            << "no entry: the default skin";
    }

    // With no file, Load fails and treats the two values differently: the rate returns to its
    // default of 50, but the channel stays at 5.
    fs::remove(m_file);
    auto settings = Make(1, 1);
    settings->SetProgramChangeChannel(5);
    settings->SetOutputRefreshRate(40.0);
    EXPECT_FALSE(settings->Load());
    EXPECT_EQ(settings->GetProgramChangeChannel(), 5) << "a missing file keeps the channel";
    EXPECT_EQ(settings->GetOutputRefreshRate(), 50.0);
}

// Records written before the automation flag existed hold only "enabled" (MIDI). Their inputs took
// the automation default of a plain setting, off, and every core copied that: automation was
// switched off for all its inputs.
TEST_F(DefaultSettings, OlderCCRecordsKeepTheAutomationDefaults)
{
    // Covers both older record versions, 2 with a type and 1 without. The single flag "enabled"
    // must set MIDI and leave automation at the default of the side the record is on.
    WriteFile(m_file, R"(<GlobalSettings version="2">
    <inputCCSettings itemCount="2">
        <item0 channel="3" version="2" number="9" enabled="1" curve="Linear" min="0" max="1" type="CC"/>
        <item1 channel="0" version="1" number="1" enabled="0" curve="Linear" min="0" max="1"/>
    </inputCCSettings>
    <outputCCSettings itemCount="1">
        <item0 channel="2" version="2" number="4" enabled="1" curve="Linear" min="0" max="1" type="CC"/>
    </outputCCSettings>
</GlobalSettings>)");
    auto settings = Make(2, 1);
    ASSERT_TRUE(settings->Load());
    Settings inputs;
    Size(inputs, 2);
    settings->GetInputCCSettings(inputs);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(inputs.GetAt(i).IsAutomationEnabled()) << "input " << i;
    EXPECT_TRUE(inputs.GetAt(0).IsMIDIEnabled());
    EXPECT_EQ(inputs.GetAt(0).GetNumber(), 9);
    Settings outputs;
    Size(outputs, 1);
    settings->GetOutputCCSettings(outputs);
    // The same kind of record on an output must leave automation off, so the default can't simply
    // be on everywhere.
    EXPECT_FALSE(outputs.GetAt(0).IsAutomationEnabled());
    EXPECT_TRUE(outputs.GetAt(0).IsMIDIEnabled());
}

// A negative rate and a channel of 99 are replaced by the defaults, 50 and -1, and are not clamped
// to the nearest usable value.
TEST_F(DefaultSettings, UnusableStoredValuesFallBack)
{
    WriteFile(m_file, "<GlobalSettings version=\"4\" outputRefreshRate=\"-3\" programChangeChannel=\"99\"/>");
    auto settings = Make(1, 1);
    settings->Load();
    EXPECT_EQ(settings->GetOutputRefreshRate(), 50.0);
    EXPECT_EQ(settings->GetProgramChangeChannel(), -1);
}

// A path that isn't below the data folder can't be shortened, so it is stored in full and must
// come back unchanged.
TEST_F(DefaultSettings, SkinOutsideTheDataFolderStaysAbsolute)
{
    auto written = Make(0, 0);
    written->SetSkinFile("/elsewhere/skins/mine.xml");
    ASSERT_TRUE(written->Save());
    EXPECT_NE(ReadFile(m_file).find("skinFile=\"/elsewhere/skins/mine.xml\""), std::string::npos);
    auto read = Make(0, 0);
    read->Load();
    char* skin = nullptr;
    read->GetSkinFile(skin);
    EXPECT_EQ(Take(skin), "/elsewhere/skins/mine.xml");
}

TEST_F(DefaultSettings, CCItemsAreReadIntoTheExistingSettingsOnly)
{
    WriteFile(m_file, R"(<GlobalSettings version="4">
    <inputCCSettings itemCount="3">
        <item0 channel="3" version="3" number="9" midiEnabled="1" automationEnabled="0" curve="Exp" min="0" max="1" type="CC"/>
        <item2 channel="4" version="3" number="8" midiEnabled="1" automationEnabled="0" curve="Exp" min="0" max="1" type="CC"/>
    </inputCCSettings>
</GlobalSettings>)");
    // Two inputs against a file that claims three items: item2 has no element to go to and is
    // ignored, and the absent item1 leaves input 1 at channel 0, number 1.
    auto settings = Make(2, 0);
    settings->Load();
    Settings list;
    Size(list, 2);
    settings->GetInputCCSettings(list);
    EXPECT_EQ(list.GetAt(0).GetChannel(), 3);
    EXPECT_EQ(list.GetAt(0).GetNumber(), 9);
    EXPECT_EQ(list.GetAt(1).GetChannel(), 0) << "a missing item keeps the default";
    EXPECT_EQ(list.GetAt(1).GetNumber(), 1);
}

TEST_F(DefaultSettings, RefreshRateNotifiesOnlyOnChange)
{
    auto settings = Make(0, 0);
    CCounter changed;
    settings->GetOutputRefreshRateChangedEvent().AddListener(changed);
    // 50 is already the default rate, so setting it is no change and raises no event.
    settings->SetOutputRefreshRate(50.0);
    EXPECT_EQ(changed.count, 0);
    settings->SetOutputRefreshRate(60.0);
    EXPECT_EQ(changed.count, 1);

    CCounter input;
    settings->GetInputCCSettingsChangedEvent().AddListener(input);
    Settings empty;
    // Unlike the rate, the CC setter notifies even when nothing differs: with no inputs, the empty
    // list equals what the settings already hold.
    settings->SetInputCCSettings(empty);
    EXPECT_EQ(input.count, 1);
    // The counters are declared after the settings and so are destroyed first; detaching them
    // keeps the events from holding listeners that are gone.
    settings->GetOutputRefreshRateChangedEvent().DetachListener(&changed);
    settings->GetInputCCSettingsChangedEvent().DetachListener(&input);
}

// Saves used to overwrite the file in place and drop failures.
TEST_F(DefaultSettings, FailedSaveIsLoggedAndLeavesTheOldFile)
{
    auto settings = Make(1, 1);
    Velto::CoreUtilities::CMemMessageLog log;
    settings->SetMessageLog(&log);
    // A folder with the file's name blocks the save, and the file inside it shows whether the
    // failed attempt touched what was there.
    fs::create_directories(m_file);
    WriteFile(m_file / "keep", "old");
    EXPECT_FALSE(settings->Save());
    EXPECT_EQ(log.GetMessageCount(Velto::Core::kSeverityError), 1);
    EXPECT_EQ(ReadFile(m_file / "keep"), "old");
    ASSERT_EQ(log.GetEntryCount(), 1);
    // The logged text must name the path, so that a user can find the file that could not be
    // written.
    EXPECT_NE(std::string(log.GetEntry(0)->GetText()).find(m_file.string()), std::string::npos);

    fs::remove_all(m_file);
    WriteFile(m_file, "<GlobalSettings version=\"4\" programChangeChannel=\"3\"/>");
    settings->SetProgramChangeChannel(11);
    EXPECT_TRUE(settings->Save());
    // Still one error in total: the successful save adds none.
    EXPECT_EQ(log.GetMessageCount(Velto::Core::kSeverityError), 1);
    EXPECT_NE(ReadFile(m_file).find("programChangeChannel=\"11\""), std::string::npos);
    for (const auto& entry : fs::directory_iterator(m_file.parent_path()))
        EXPECT_EQ(entry.path().filename(), "global.pref") << "no temporary file is left behind";
    // The log is destroyed before the settings, so the pointer to it is cleared first.
    settings->SetMessageLog(nullptr);
}

TEST_F(DefaultSettings, WithoutAGlobalSettingsPathNothingIsReadOrWritten)
{
    // Must come before the paths below are built. The fixture's m_paths already has a usable file
    // path, which is why this test makes its own.
    FoundationStandIn::SetHomeDirectoryForTesting("");
    const CAudioPluginDllFilePaths paths(&m_package, (m_root / "F").c_str());
    CAudioPluginDefaultSettings settings(paths);
    Velto::CoreUtilities::CMemMessageLog log;
    settings.SetMessageLog(&log);
    EXPECT_FALSE(settings.Load());
    EXPECT_FALSE(settings.Save());
    // Having no path makes both calls return false but is not reported as an error, unlike a save
    // that fails.
    EXPECT_EQ(log.GetMessageCount(), 0);
}

} // namespace
