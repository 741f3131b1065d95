// What the host tells a user about a preset's slots: read from the insert it renders (nothing
// loaded a second time), which slots the arrangement runs at all, where a plug-in was looked for
// and the forms a preset may name it by, why a preset cannot be read, the plug-ins a preset can
// name, and the line written when a plug-in takes the process down.

#include "HostTestSettings.h"
#include "core/Bundle.h"
#include "core/TypeSerializer.h"
#include "datamodel/ParamInfo.h"
#include "host/ChainLayout.h"
#include "host/FatalSignal.h"
#include "host/PluginListing.h"
#include "host/PresetFile.h"
#include "host/ProToolsSession.h"
#include "host/SoundFile.h"
#include "platform/foundation/FoundationTesting.h"
#include "serialization/XmlDataObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace Velto::OfflineHost;
using HostTest::CScratch;
using HostTest::FixturePath;
using HostTest::MakePreset;
using HostTest::SlotRecord;
using Velto::Serialization::CXmlDataObject;

// How many effects a fixture module has made so far (its module stays loaded, so the count lives
// on between loads).
int EffectsMade(const char* file)
{
    CFBundleRef bundle = Velto::System::LoadBundle(FixturePath(file).c_str());
    auto log = reinterpret_cast<VST2FixtureEntryLogProc>(
        Velto::System::GetBundleFunction(bundle, "VST2FixtureEntryLog"));
    Velto::System::ReleaseBundle(bundle);
    return log != nullptr ? log()->entryCalls : -1;
}

TEST(SlotReport, ReadsTheInsertItselfAndLoadsNothing)
{
    // Three columns, one row: the effect fixture first, a missing plug-in in the middle, the
    // effect fixture again in row 2 of the middle (beyond the one row) and last.
    const std::string preset = MakePreset(
        "p1=\"3\" p2=\"1\"", SlotRecord(0, FixturePath("VST2FixtureEffect"), kFixtureEffectID, 0.25) +
                                 SlotRecord(8, "/nonexistent/folder/Missing", kFixtureEffectID, 0.5) +
                                 SlotRecord(9, FixturePath("VST2FixtureEffect"), kFixtureEffectID, 0.5) +
                                 SlotRecord(56, FixturePath("VST2FixtureEffect"), kFixtureEffectID, 0.5));
    CProToolsSession session;
    const int insert = HostTest::OpenInsertWithState(session, preset);
    ASSERT_GE(insert, 0);
    ASSERT_NE(session.GetProductInfo(), nullptr);
    const int made = EffectsMade("VST2FixtureEffect.so");

    struct SCase
    {
        int slot;
        ESlot state;
        const char* name;
    };
    const SCase cases[] = {
        {0, ESlot::kLoaded, "Fixture Effect"},
        {8, ESlot::kMissing, "(no such file)"},
        {9, ESlot::kLoaded, "Fixture Effect"},
        {56, ESlot::kLoaded, "Fixture Effect"},
        {1, ESlot::kEmpty, ""},
        {64, ESlot::kEmpty, ""},
    };
    for (const SCase& c : cases)
    {
        std::string name;
        Velto::Audio::Plugin::IAudioPlugin* plugin = nullptr;
        EXPECT_EQ(session.DescribeSlot(insert, c.slot, name, &plugin), c.state) << c.slot;
        EXPECT_NE(name.find(c.name), std::string::npos) << c.slot << ": " << name;
        EXPECT_EQ(plugin != nullptr, c.state == ESlot::kLoaded) << c.slot;
        if (plugin != nullptr)
        {
            // The running plug-in's parameters, as --params shows them.
            const auto& params = plugin->GetAudioProcessor()->GetParams();
            ASSERT_EQ(params.GetCount(), kFixtureParams);
            EXPECT_STREQ(params.GetAt(0).GetInfo().GetName(), "Gain");
            EXPECT_FLOAT_EQ(static_cast<float>(params.GetAt(0).GetValue()), c.slot == 0 ? 0.25f : 0.5f);
        }
    }
    EXPECT_EQ(EffectsMade("VST2FixtureEffect.so"), made) << "the report made no effect of its own";

    // Slot 9 lies in row 2, which the arrangement does not run.
    CChainLayout layout;
    ASSERT_TRUE(ReadChainLayout(session.GetControls(insert), layout));
    EXPECT_TRUE(layout.IsSlotInUse(0));
    EXPECT_FALSE(layout.IsSlotInUse(9));
    std::string none;
    EXPECT_EQ(session.DescribeSlot(insert + 1, 0, none), ESlot::kEmpty) << "no such insert";
}

TEST(ChainLayout, TheArrangementRunsTheRowsAndColumnsItHas)
{
    struct SCase
    {
        int columns;
        int rows;
        int slot;
        bool inUse;
    };
    const SCase cases[] = {
        {3, 2, 0, true},   {3, 2, 1, true},   {3, 2, 2, false},  {3, 2, 8, true},   {3, 2, 9, true},
        {3, 2, 10, false}, {3, 2, 16, false}, {3, 2, 56, true},  {3, 2, 58, false}, {8, 8, 63, true},
        {8, 8, 55, true},  {2, 1, 8, false},  {2, 1, 56, true},  {1, 1, 56, true},  {5, 1, 24, true},
        {5, 1, 32, false}, {3, 0, 0, false},  {8, 8, 64, false}, {8, 8, -1, false},
    };
    for (const SCase& c : cases)
    {
        CChainLayout layout;
        layout.columns = c.columns;
        layout.rows = c.rows;
        EXPECT_EQ(layout.IsSlotInUse(c.slot), c.inUse) << c.columns << "x" << c.rows << " slot " << c.slot;
    }
    EXPECT_EQ(SlotPlace(0), "first column, row 1");
    EXPECT_EQ(SlotPlace(10), "column 2, row 3");
    EXPECT_EQ(SlotPlace(63), "last column, row 8");
}

TEST(PresetFile, SaysWhyAPresetCannotBeRead)
{
    CScratch scratch;
    std::filesystem::create_directory(scratch.File("folder"));
    scratch.Write("empty.xml", "");
    scratch.Write("text.xml", "not a preset at all");
    scratch.Write("broken.xml", "<Preset><inputParams p1=\"3\"></Preset>");
    std::string deep;
    for (int i = 0; i < 200; ++i)
        deep += "<a>";
    scratch.Write("deep.xml", "<Preset>" + deep + "</Preset>");
    scratch.Write("large.xml", "");
    std::filesystem::resize_file(scratch.File("large.xml"), CXmlDataObject::kMaxDocumentBytes + 1);
    struct SCase
    {
        std::string file;
        const char* said;
    };
    const SCase cases[] = {
        {"absent.xml", "No such file or directory"},
        {"folder", "it is a folder"},
        {"empty.xml", "it is empty"},
        {"text.xml", "not well-formed XML"},
        {"broken.xml", "not well-formed XML"},
        {"deep.xml", "nest deeper than"},
        {"large.xml", "larger than 64 MiB"},
    };
    for (const SCase& c : cases)
    {
        CXmlDataObject preset("Preset");
        std::string error;
        EXPECT_FALSE(ReadPresetFile(scratch.File(c.file), preset, error)) << c.file;
        EXPECT_NE(error.find(c.said), std::string::npos) << c.file << ": " << error;
        EXPECT_NE(error.find(scratch.File(c.file)), std::string::npos) << "names the file: " << error;
    }
    {
        // A pipe no one writes to is refused at once rather than waited on.
        const std::string pipe = scratch.File("pipe.xml");
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        auto reading = std::async(std::launch::async,
                                  [&]
                                  {
                                      CXmlDataObject preset("Preset");
                                      std::string error;
                                      ReadPresetFile(pipe, preset, error);
                                      return error;
                                  });
        if (reading.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        {
            ADD_FAILURE() << "the read waits for a writer to the pipe";
            // A writer arriving lets the open return.
            close(open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        }
        const std::string error = reading.get();
        EXPECT_NE(error.find("it is not a regular file"), std::string::npos) << error;
    }
    CXmlDataObject preset("Preset");
    std::string error;
    EXPECT_TRUE(ReadPresetFile(scratch.Write("good.xml", MakePreset("p1=\"3\"", "")), preset, error))
        << error;
    EXPECT_TRUE(FindPresetGaps(preset).empty());

    // What the plug-in needs to read a preset written by hand.
    const std::string bare = "<Preset><inputParams p1=\"3\"/></Preset>";
    ASSERT_TRUE(preset.Parse(bare.c_str(), bare.size()));
    const std::vector<std::string> gaps = FindPresetGaps(preset);
    ASSERT_EQ(gaps.size(), 2u);
    EXPECT_NE(gaps[0].find("version=\"4\""), std::string::npos) << gaps[0];
    EXPECT_NE(gaps[1].find("count=\"88\""), std::string::npos) << gaps[1];

    // The count written after all 88 parameters is still found.
    std::string late = "<Preset version=\"4\"><inputParams";
    for (int i = 0; i < 88; ++i)
        late += " p" + std::to_string(i) + "=\"0\"";
    late += " count=\"88\"/></Preset>";
    ASSERT_TRUE(preset.Parse(late.c_str(), late.size()));
    EXPECT_TRUE(FindPresetGaps(preset).empty());
}

// A preset may name a plug-in by the portable form, by its file name with the extension, or by an
// absolute path with or without it; what exists is found where the plug-in finds it, and the form
// it keeps named where the record's is another. The record is the plug-in's to read as it stands.
class SlotRecordPaths : public testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(home.File(".vst"));
        std::filesystem::create_symlink(FixturePath("VST2FixtureEffect.so"), home.File(".vst/Effect.so"));
        FoundationStandIn::SetHomeDirectoryForTesting(home.Path().c_str());
    }
    void TearDown() override { FoundationStandIn::SetHomeDirectoryForTesting(nullptr); }

    CScratch home;
};

TEST_F(SlotRecordPaths, AreReadInEveryFormAndKeptPortable)
{
    const std::string absolute = FixturePath("VST2FixtureEffect");
    struct SCase
    {
        std::string path;
        std::string file;
        std::string portable;
    };
    const SCase cases[] = {
        {"Effect", home.File(".vst/Effect.so"), ""},
        {"Effect.so", home.File(".vst/Effect.so"), "Effect"},
        {absolute, absolute + ".so", ""},
        {absolute + ".so", absolute + ".so", absolute},
        {FixturePath("VST2FixtureBundle.vst"), FixturePath("VST2FixtureBundle.vst"),
         FixturePath("VST2FixtureBundle")},
        {"Missing.so", "", ""},
    };
    std::string records;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        records += SlotRecord(static_cast<int>(i), cases[i].path, kFixtureEffectID, 0.5);
    CXmlDataObject preset("Preset");
    const std::string text = MakePreset("", records);
    ASSERT_TRUE(preset.Parse(text.c_str(), text.size()));
    const std::vector<CSlotRecord> found = ResolveSlotRecords(preset);
    ASSERT_EQ(found.size(), std::size(cases));
    const tinyxml2::XMLElement* object =
        preset.GetElement()->FirstChildElement("inputCustomProperties")->FirstChildElement();
    for (std::size_t i = 0; i < std::size(cases); ++i, object = object->NextSiblingElement())
    {
        const SCase& c = cases[i];
        EXPECT_EQ(found[i].slot, static_cast<int>(i));
        EXPECT_EQ(found[i].kind, "VST 2");
        EXPECT_EQ(found[i].file, c.file) << c.path;
        EXPECT_EQ(found[i].portable, c.portable) << c.path;
        EXPECT_STREQ(object->FirstChildElement()->Attribute("path"), c.path.c_str()) << "what the insert reads";
    }
    // Where a missing plug-in was looked for: the portable reading in every plug-in folder first.
    const std::vector<std::string>& tried = found.back().tried;
    ASSERT_GE(tried.size(), 3u);
    EXPECT_EQ(tried[0], "/usr/lib/vst/Missing.so.vst");
    EXPECT_EQ(tried[1], "/usr/lib/vst/Missing.so.so");
    EXPECT_NE(std::find(tried.begin(), tried.end(), home.File(".vst/Missing.so")), tried.end());
}

TEST_F(SlotRecordPaths, TheListingGivesWhatARecordNeeds)
{
    // Only the folder the test made is listed, by the program's scanner.
    CScanOptions scan;
    scan.scanner = TESSELLAR_HOST_PROGRAM;
    scan.vst2Folders = {home.File(".vst")};
    const CPluginListing listing = ListPlugins(scan);
    EXPECT_TRUE(listing.unusable.empty());
    const auto found =
        std::find_if(listing.plugins.begin(), listing.plugins.end(),
                     [&](const CListedPlugin& p) { return p.file == home.File(".vst/Effect.so"); });
    ASSERT_NE(found, listing.plugins.end());
    EXPECT_EQ(found->kind, "VST 2");
    EXPECT_EQ(FormatSlotRecordFields(*found),
              "type=\"vst\" path=\"Effect\" pluginID=\"" + std::to_string(kFixtureEffectID) + "\"");
    const std::vector<std::string> folders = GetVST2Folders();
    EXPECT_NE(std::find(folders.begin(), folders.end(), home.File(".vst")), folders.end())
        << "the path is read against the plug-in folders";

    // The record --list shows, filled in, is one the insert runs.
    CProToolsSession session;
    const std::string record =
        FormatSlotRecord("VST 2", 56, FixturePath("VST2FixtureEffect"), std::to_string(kFixtureEffectID));
    const int insert = HostTest::OpenInsertWithState(session, MakePreset("p1=\"1\" p2=\"1\"", record));
    ASSERT_GE(insert, 0);
    std::string name;
    EXPECT_EQ(session.DescribeSlot(insert, 56, name), ESlot::kLoaded) << record << ": " << name;
}

TEST(FatalSignal, NamesThePlugInWhoseCodeFaulted)
{
    CFBundleRef bundle = Velto::System::LoadBundle(FixturePath("VST2FixtureEffect.so").c_str());
    const auto entry =
        reinterpret_cast<std::uintptr_t>(Velto::System::GetBundleFunction(bundle, "VST2FixtureEntryLog"));
    std::vector<FatalSignal::CCodeRange> ranges =
        FatalSignal::FindLoadedCode(FixturePath("VST2FixtureEffect.so"));
    Velto::System::ReleaseBundle(bundle);
    ASSERT_FALSE(ranges.empty());
    for (FatalSignal::CCodeRange& range : ranges)
        range.line = "in slot 8";
    FatalSignal::SetRanges(ranges);
    FatalSignal::SetLine("while rendering");
    EXPECT_EQ(FatalSignal::LineFor(entry), "in slot 8");
    EXPECT_EQ(FatalSignal::LineFor(reinterpret_cast<std::uintptr_t>(&FatalSignal::LineFor)),
              "while rendering");
    EXPECT_EQ(FatalSignal::LineFor(0), "while rendering");
    FatalSignal::SetRanges({});
    EXPECT_EQ(FatalSignal::LineFor(entry), "while rendering");
    FatalSignal::SetLine("");
}

TEST(FatalSignalDeathTest, WritesThePreparedLineAndDiesAsBefore)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            FatalSignal::Install();
            FatalSignal::SetLine("while loading slot 8 (column 2, row 1): /usr/lib/vst/Crash.so");
            std::raise(SIGABRT);
        },
        "tessellar-host: SIGABRT while loading slot 8 \\(column 2, row 1\\): /usr/lib/vst/Crash.so");
}

// A slot's typed record: `type` beside the record, the content stored under the key of
// `contentType` with `content` (its attributes, then its children).
std::string TypedRecord(int slot, const std::string& type, const std::string& contentType,
                        const std::string& content)
{
    const std::unique_ptr<char[]> key(Velto::Serialization::MakeContentKey(contentType.c_str()));
    const std::string obj = "obj" + std::to_string(slot);
    return "<" + obj + " isNull=\"0\" type=\"" + type + "\"><" + key.get() + content + "</" + key.get() +
           "></" + obj + ">";
}

// The content of a VST 2 record of a fixture whose state child is named for `stateId`.
std::string FixtureContent(VstInt32 stateId, const char* file = "VST2FixtureEffect",
                           VstInt32 pluginId = kFixtureEffectID)
{
    const std::string id = std::to_string(pluginId);
    const std::string state = std::to_string(stateId);
    return " type=\"vst\" path=\"" + FixturePath(file) + "\" pluginID=\"" + id +
           "\" savedState=\"1\" pluginName=\"Fixture\"><ioMap inputsCount=\"-1\" "
           "outputsCount=\"-1\"/><plugin" +
           state + " version=\"2\" bypassed=\"0\" uniqueID=\"" + state +
           "\" p0=\"0.125\" p1=\"0\" p2=\"0\" programNumber=\"0\" programName=\"A\"/>";
}

// Every slot record that cannot be used as it stands (a type that does not match its content, a
// type no kind answers to, a VST 2 state stored for another plug-in id) is kept whole, written
// back by the next save exactly as it came, and reported missing with why, by the insert and by
// the offline host.
TEST(SlotReport, RecordsNotUsedAsTheyStandAreKeptAndReportedMissing)
{
    const std::string vst2 = HostTest::kVSTValueClass;
    const std::string vst3 = "{F3E2022D-A285-4F68-9D9A-9BD01C3C1479}";
    const std::string unknown = "{0F0E0D0C-0B0A-0908-0706-050403020100}";
    std::string lowerVST2 = vst2;
    std::transform(lowerVST2.begin(), lowerVST2.end(), lowerVST2.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    const std::string vst3Content =
        " type=\"vst3\" path=\"Gone/Synth\" pluginID=\"00112233445566778899AABBCCDDEEFF\" savedState=\"1\" "
        "pluginName=\"Synth Three\"><ioMap inputsCount=\"-1\" outputsCount=\"-1\"/>"
        "<plugin00112233445566778899AABBCCDDEEFF version=\"1\" chunk=\"AAEC\"/>";
    const std::string mismatch = "does not match its content, which is stored for ";
    struct SCase
    {
        const char* what;
        int slot;
        std::string record;
        const char* name;
        std::string reason;
    };
    const SCase cases[] = {
        {"VST 2 type with VST 3 content", 16, TypedRecord(16, vst2, vst3, vst3Content), "Synth Three",
         "its type " + vst2 + " " + mismatch + vst3 + " (CVST3PluginPropertyValue)"},
        {"type id in lower case", 24, TypedRecord(24, lowerVST2, vst2, FixtureContent(kFixtureEffectID)),
         "Fixture", "its type " + lowerVST2 + " " + mismatch + vst2 + " (CVSTPluginPropertyValue)"},
        {"unknown type, content under the VST 2 key", 32,
         TypedRecord(32, unknown, vst2, FixtureContent(kFixtureEffectID)), "Fixture",
         "its type " + unknown + " " + mismatch + vst2 + " (CVSTPluginPropertyValue)"},
        {"a class id of no known kind", 40,
         TypedRecord(40, unknown, unknown, FixtureContent(kFixtureEffectID)), "Fixture",
         "its type " + unknown + " names no known kind"},
        {"VST 2 state named for another plug-in id", 48,
         TypedRecord(48, vst2, vst2, FixtureContent(kFixtureEffectID + 1)), "Fixture",
         "its state is stored under plugin" + std::to_string(kFixtureEffectID + 1) + ", not plugin" +
             std::to_string(kFixtureEffectID)},
        // Refused as it loads, with the loader's reason, instead of ending the host at its first block.
        {"a plug-in missing a symbol", 56,
         TypedRecord(
             56, vst2, vst2,
             FixtureContent(kFixtureMissingSymbolID, "VST2FixtureMissingSymbol", kFixtureMissingSymbolID)),
         "Fixture", "undefined symbol: TessellarFixtureAbsentFunction"},
    };
    std::string records = SlotRecord(0, FixturePath("VST2FixtureEffect"), kFixtureEffectID, 0.25);
    for (const SCase& c : cases)
        records += c.record;
    // Eight columns, one row: every record's slot runs.
    const std::string preset = MakePreset("p1=\"8\" p2=\"1\"", records);

    CProToolsSession session;
    const int insert = HostTest::OpenInsertWithState(session, preset);
    ASSERT_GE(insert, 0);
    std::string name;
    EXPECT_EQ(session.DescribeSlot(insert, 0, name), ESlot::kLoaded) << name;
    std::string saved;
    int size = 0;
    ASSERT_TRUE(session.GetState(insert, saved, size));
    std::vector<std::string> names;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(session.DescribeSlot(insert, c.slot, name), ESlot::kMissing);
        EXPECT_EQ(name.rfind(std::string(c.name) + " (", 0), 0u) << name;
        EXPECT_NE(name.find(c.reason + ")"), std::string::npos) << name;
        names.push_back(name);
        EXPECT_NE(saved.find(c.record), std::string::npos) << "written back unchanged:\n" << saved;
    }
    // Restored from what it saved, the insert saves the same again.
    ASSERT_TRUE(session.SetState(insert, saved));
    std::string again;
    ASSERT_TRUE(session.GetState(insert, again, size));
    EXPECT_EQ(again, saved);

    // The offline host counts them missing, says why, and fails the run.
    CScratch scratch;
    scratch.Write("preset.xml", preset);
    CAudioBuffer silence;
    silence.sampleRate = HostTest::kRate;
    silence.Resize(2, 480);
    std::string error;
    ASSERT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), silence, error)) << error;
    const HostTest::CRun run = HostTest::RunHost({"input.wav", "output.wav", "preset.xml"}, scratch.Path());
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("1 plug-in running, 6 missing"), std::string::npos) << run.out;
    ASSERT_EQ(names.size(), std::size(cases));
    for (std::size_t k = 0; k < names.size(); ++k)
    {
        const int slot = cases[k].slot;
        const std::string place = slot == 56 ? "last column" : "column " + std::to_string(slot / 8 + 1);
        EXPECT_NE(run.err.find("slot " + std::to_string(slot) + " (" + place +
                               ", row 1): plug-in missing: " + names[k]),
                  std::string::npos)
            << cases[k].what << "\n"
            << run.err;
    }
}

} // namespace
