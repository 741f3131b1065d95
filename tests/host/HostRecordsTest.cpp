// Records of plug-ins that are not on this machine, as a user's tessellar-host loads and saves
// them (--save-preset): what the product does not read goes back as it came, and saved again it
// stays so; a missing plug-in is named by what its record holds.

#include "HostTestSettings.h"
#include "core/TypeSerializer.h"
#include "support/RunProgram.h"
#include "support/ScopedEnvironment.h"
#include "host/SoundFile.h"
#include "serialization/XmlDataObject.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace HostRecordsTests
{

using HostTest::CRun;
using HostTest::CScratch;
using HostTest::MakePreset;
using HostTest::Ramp;
using HostTest::RunHost;
using HostTest::Says;
using Velto::Serialization::CXmlDataObject;

constexpr const char* kVST2Class = "{37B3E375-2258-4189-8507-350088B68F4C}";
constexpr const char* kVST3Class = "{F3E2022D-A285-4F68-9D9A-9BD01C3C1479}";
constexpr const char* kAUClass = "{79935EFF-4C1D-46F0-8D57-A07A821A3345}";

// Slot 0 holding a record of the class: `content` goes inside the record's element, `attributes`
// on it.
std::string SlotZero(const char* classId, const std::string& attributes, const std::string& content)
{
    const std::unique_ptr<char[]> key(Velto::Serialization::MakeContentKey(classId));
    return std::string("<obj0 isNull=\"0\" type=\"") + classId + "\"><" + key.get() + " " + attributes + ">" +
           content + "</" + key.get() + "></obj0>";
}

// The element of slot 0 of a preset text, as the product's XML writer prints it compactly.
std::string SlotZeroOf(const std::string& preset)
{
    CXmlDataObject xml("Preset");
    if (!xml.Parse(preset.data(), preset.size()))
        return "(no document)";
    char* text = nullptr;
    xml.SaveToString(text);
    const std::string printed(text);
    delete[] text;
    const std::size_t from = printed.find("<obj0 ");
    const std::size_t to = printed.find("</obj0>");
    return from == std::string::npos || to == std::string::npos ? "(no slot 0)"
                                                                 : printed.substr(from, to + 7 - from);
}

// What nothing here reads, in a plug-in's state: a remark, repeated elements (also inside another),
// text, a CDATA section, text of white space alone (an element's whole content, between elements
// after text, on a line between or before elements, and all of it where xml:space="preserve"
// asks), processing instructions, values with a tab, a line feed and a carriage return, numbers as
// a user wrote them, and an order of its own.
const std::string kForeignState =
    "<!-- the user's remark --><zeta/><twin n=\"1\"/><twin n=\"2\"/><alpha>some text</alpha>"
    "<raw><![CDATA[<not markup> & more]]></raw><state><bank i=\"1\"/><bank i=\"2\"/><bank i=\"3\"/></state>"
    "<sp> </sp><lines>\n\t</lines><mixed>a <b/> <c/></mixed><?app-state  keep me ?><pi><?inner -- x?></pi>"
    "<between><b>x</b> <i>y</i></between><before> <b/></before>"
    "<kept xml:space=\"preserve\">\n  <b/>\n  <i> </i>\n</kept>";
const std::string kForeignValues = "p0=\"0.1\" p1=\"1e-3\" note=\"tab&#9;newline&#10;cr&#xD;end\"";
// Beside the reference, and in its I/O map.
const std::string kForeignMap = "<ioMap inputsCount=\"-1\" outputsCount=\"-1\"><routing kind=\"later\"/></ioMap>";
const std::string kForeignBeside = "<extra k=\"1\"/><extra k=\"2\"/>";

TEST(HostRecords, AMissingPlugInsRecordIsSavedAsItCameAndStaysSo)
{
    struct SCase
    {
        const char* kind;
        std::string record;
    };
    const SCase cases[] = {
        {"VST 2",
         SlotZero(kVST2Class,
                  "type=\"vst\" path=\"/nonexistent/folder/Missing\" pluginID=\"42\" savedState=\"1\" "
                  "pluginName=\"Gone\" future=\"yes\"",
                  kForeignMap + "<plugin42 version=\"2\" bypassed=\"0\" uniqueID=\"42\" " + kForeignValues +
                      " programNumber=\"0\" programName=\"A&#9;B\">" + kForeignState + "</plugin42>" +
                      kForeignBeside)},
        // A Mac's absolute path goes back as it was written too, not as a path in a VST 3 folder
        // here.
        {"VST 3",
         SlotZero(kVST3Class,
                  "type=\"vst3\" path=\"/Library/Audio/Plug-Ins/VST3/MacOnly.vst3\" "
                  "pluginID=\"00112233445566778899AABBCCDDEEFF\" savedState=\"1\" pluginName=\"Mac Only\"",
                  kForeignMap + "<plugin00112233445566778899AABBCCDDEEFF version=\"1\" bypassed=\"0\" " +
                      kForeignValues + ">" + kForeignState + "</plugin00112233445566778899AABBCCDDEEFF>" +
                      kForeignBeside)},
        {"Audio Unit",
         SlotZero(kAUClass,
                  "type=\"au\" pluginName=\"Mac Delay\" pluginID.type=\"1635083896\" "
                  "pluginID.subType=\"1684368505\" pluginID.manufacturer=\"1634758764\" savedState=\"1\"",
                  kForeignMap +
                      "<plugin1635083896_1634758764_1684368505 version=\"0\" bypassed=\"0\" "
                      "auId.type=\"1635083896\" auId.subType=\"1684368505\" auId.manufacturer=\"1634758764\" " +
                      kForeignValues + ">" + kForeignState + "</plugin1635083896_1634758764_1684368505>" +
                      kForeignBeside)},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.kind);
        CScratch scratch;
        std::string error;
        ASSERT_TRUE(Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.02), error))
            << error;
        const std::string input = MakePreset("p1=\"1\" p2=\"1\"", c.record);
        scratch.Write("preset.xml", input);
        const CRun first = RunHost({"--save-preset", "saved.xml", "input.wav", "out.wav", "preset.xml"}, scratch.Path());
        EXPECT_EQ(first.status, 1) << "a plug-in is missing\n" << first.out << first.err;
        EXPECT_TRUE(Says(first.out, "0 plug-ins running, 1 missing")) << first.out;
        const std::string saved = HostTest::ReadText(scratch.File("saved.xml"));
        EXPECT_EQ(SlotZeroOf(saved), SlotZeroOf(input)) << saved;
        // A reader that turns white space in values into spaces reads what was written.
        EXPECT_TRUE(Says(saved, "note=\"tab&#9;newline&#10;cr&#xD;end\"")) << saved;
        // White space that is no indentation goes as text, which every reader keeps.
        for (const char* kept : {"<b>x</b>&#32;<i>y</i>", "<before>&#32;<b/></before>",
                                 "<kept xml:space=\"preserve\">&#10;&#32;&#32;<b/>\n  <i> </i>\n</kept>"})
            EXPECT_TRUE(Says(saved, kept)) << kept << "\n" << saved;

        const CRun second = RunHost({"--save-preset", "again.xml", "input.wav", "out.wav", "saved.xml"}, scratch.Path());
        EXPECT_EQ(second.status, 1) << second.out << second.err;
        EXPECT_EQ(HostTest::ReadText(scratch.File("again.xml")), saved);
    }
}

// SlotZero with `inObject` after the record, directly in obj0.
std::string SlotZeroWith(const char* classId, const std::string& attributes, const std::string& content,
                         const std::string& inObject)
{
    const std::string record = SlotZero(classId, attributes, content);
    return record.substr(0, record.rfind("</obj0>")) + inObject + "</obj0>";
}

// Saves the state of a run of `preset` and saves what it saved again: the two saves, with the first
// run's report.
struct SSaves
{
    CRun first;
    std::string saved;
    std::string again;
};

SSaves SaveTwice(const std::string& preset)
{
    SSaves saves;
    CScratch scratch;
    std::string error;
    EXPECT_TRUE(Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.02), error)) << error;
    scratch.Write("preset.xml", preset);
    saves.first = RunHost({"--save-preset", "saved.xml", "input.wav", "out.wav", "preset.xml"}, scratch.Path());
    saves.saved = HostTest::ReadText(scratch.File("saved.xml"));
    RunHost({"--save-preset", "again.xml", "input.wav", "out.wav", "saved.xml"}, scratch.Path());
    saves.again = HostTest::ReadText(scratch.File("again.xml"));
    // Another XML reader reads what was saved.
    EXPECT_EQ(Velto::Tests::RunProgram({"/usr/bin/xmllint", "--noout", "--nonet", scratch.File("saved.xml")}), 0)
        << saves.saved.substr(0, 2000);
    return saves;
}

// Slot `slot`'s record of a VST 2 plug-in that is missing, as the plug-in writes one.
std::string MissingVST2(int slot, const std::string& path, const std::string& name, const std::string& state)
{
    const std::unique_ptr<char[]> key(Velto::Serialization::MakeContentKey(kVST2Class));
    const std::string obj = "obj" + std::to_string(slot);
    return "<" + obj + " isNull=\"0\" type=\"" + kVST2Class + "\"><" + key.get() + " type=\"vst\" path=\"" + path +
           "\" pluginID=\"42\" savedState=\"1\" pluginName=\"" + name +
           "\"><ioMap inputsCount=\"-1\" outputsCount=\"-1\"/>" + state + "</" + key.get() + "></" + obj + ">";
}

// A preset declared in another encoding is read in it: its missing plug-in's record is saved in
// UTF-8, under the UTF-8 declaration, with the same characters; a Windows path comes back as it
// was written.
TEST(HostRecords, APresetsEncodingAndAWindowsPathComeBackAsTheyWere)
{
    const std::string latin1 =
        std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") +
        MakePreset("p1=\"1\" p2=\"1\"", MissingVST2(0, "/nonexistent/Caf\xE9", "Caf\xE9",
                                                   "<plugin42 note=\"na\xEFve\"><t>\xE9t\xE9</t></plugin42>"));
    const std::string utf8 =
        MakePreset("p1=\"1\" p2=\"1\"", MissingVST2(0, "/nonexistent/Caf\xC3\xA9", "Caf\xC3\xA9",
                                                   "<plugin42 note=\"na\xC3\xAFve\"><t>\xC3\xA9t\xC3\xA9</t></plugin42>"));
    const SSaves encoded = SaveTwice(latin1);
    EXPECT_EQ(encoded.first.status, 1) << encoded.first.err;
    EXPECT_EQ(SlotZeroOf(encoded.saved), SlotZeroOf(utf8)) << encoded.saved.substr(0, 2000);
    EXPECT_EQ(encoded.again, encoded.saved);

    const std::string windows =
        MakePreset("p1=\"1\" p2=\"1\"", MissingVST2(0, "C:\\VST\\Win.dll", "Win", "<plugin42 p0=\"0.5\"/>"));
    const SSaves path = SaveTwice(windows);
    EXPECT_TRUE(Says(path.first.err, "the preset names \"C:\\VST\\Win.dll\"")) << path.first.err;
    EXPECT_EQ(SlotZeroOf(path.saved), SlotZeroOf(windows)) << path.saved.substr(0, 2000);
    EXPECT_EQ(path.again, path.saved);
}

// A preset whose bytes are not UTF-8, the encoding it declares or the one a preset declaring none
// is in, is refused with the reason and where: nothing is rendered, and nothing saved that no XML
// reader would read.
TEST(HostRecords, APresetThatIsNotUTF8IsRefusedWithItsReason)
{
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const struct
    {
        const char* what;
        std::string preset;
        const char* said;
    } cases[] = {
        {"a byte 0xFF", MakePreset("p1=\"1\" p2=\"1\"", MissingVST2(0, "/nonexistent/\xFF", "Gone", "")),
         "its bytes are not UTF-8 text, which a document that declares no encoding must be (byte %, 0xFF)"},
        {"a Latin-1 e acute under the UTF-8 declaration",
         declaration + MakePreset("p1=\"1\" p2=\"1\"", MissingVST2(0, "/nonexistent/Caf\xE9", "Caf\xE9", "")),
         "its bytes are not UTF-8 text, the encoding it declares (byte %, 0xE9)"},
        {"a sequence cut short at the end", MakePreset("p1=\"1\" p2=\"1\"", "") + "\xE2\x82",
         "its bytes are not UTF-8 text, which a document that declares no encoding must be (byte %, 0xE2)"},
        {"an overlong form", MakePreset("p1=\"1\" p2=\"1\"", MissingVST2(0, "/nonexistent/\xC0\xAF", "Gone", "")),
         "its bytes are not UTF-8 text, which a document that declares no encoding must be (byte %, 0xC0)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CScratch scratch;
        std::string error;
        ASSERT_TRUE(Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.02), error))
            << error;
        scratch.Write("preset.xml", c.preset);
        const CRun run = RunHost({"--save-preset", "saved.xml", "input.wav", "out.wav", "preset.xml"}, scratch.Path());
        EXPECT_EQ(run.status, 1);
        // The place is the first byte that is not ASCII, counted from 1.
        std::string said = c.said;
        const auto first = std::find_if(c.preset.begin(), c.preset.end(), [](char b) { return (b & 0x80) != 0; });
        said.replace(said.find('%'), 1, std::to_string(first - c.preset.begin() + 1));
        EXPECT_TRUE(Says(run.err, "tessellar-host: cannot read the preset preset.xml: " + said)) << run.err;
        EXPECT_EQ(scratch.Names(), (std::vector<std::string>{"input.wav", "preset.xml"})) << "nothing written";
    }
}

// What a preset holds that XML does not carry (control characters, a surrogate and a non-character
// named by references, in a missing plug-in's record) is saved as U+FFFD: another XML reader reads
// the preset saved, and saved again it stays the same.
TEST(HostRecords, WhatXmlDoesNotCarryIsSavedSoThatXmlReadersReadIt)
{
    const SSaves saves = SaveTwice(MakePreset(
        "p1=\"1\" p2=\"1\"",
        MissingVST2(0, "/nonexistent/Odd", "Odd&#1;", "<plugin42 a=\"&#xD800;\" b=\"x&#xFFFE;\"><t>&#31;\x01</t></plugin42>")));
    EXPECT_EQ(saves.first.status, 1) << saves.first.err;
    EXPECT_TRUE(Says(saves.saved, "<plugin42 a=\"\xEF\xBF\xBD\" b=\"x\xEF\xBF\xBD\">")) << saves.saved.substr(0, 3000);
    EXPECT_TRUE(Says(saves.saved, "<t>\xEF\xBF\xBD\xEF\xBF\xBD</t>")) << saves.saved.substr(0, 3000);
    EXPECT_TRUE(Says(saves.saved, "pluginName=\"Odd\xEF\xBF\xBD\"")) << saves.saved.substr(0, 3000);
    EXPECT_EQ(saves.again, saves.saved);
}

// A comment or a processing instruction that is all a missing plug-in's record holds that nothing
// here reads, in the record, in its I/O map or directly in the slot's obj0, comes back where it
// came, as what is kept beside an unknown element does, for every kind of record.
TEST(HostRecords, ACommentOrInstructionAloneInAMissingPlugInsRecordComesBack)
{
    const std::string vst2 =
        "type=\"vst\" path=\"/nonexistent/Missing\" pluginID=\"42\" savedState=\"1\" pluginName=\"Missing\"";
    const std::string state = "<plugin42 version=\"2\" bypassed=\"0\" uniqueID=\"42\" p0=\"0.5\"/>";
    const std::string au = "type=\"au\" pluginName=\"Mac Delay\" pluginID.type=\"1635083896\" "
                           "pluginID.subType=\"1684368505\" pluginID.manufacturer=\"1634758764\" savedState=\"1\"";
    const struct
    {
        const char* where;
        std::string record;
    } cases[] = {
        {"a comment in the record", SlotZero(kVST2Class, vst2, kForeignMap + state + "<!-- the user's remark -->")},
        {"an instruction in the record", SlotZero(kVST2Class, vst2, kForeignMap + state + "<?app keep me?>")},
        {"a comment in the I/O map",
         SlotZero(kVST2Class, vst2, "<ioMap inputsCount=\"-1\" outputsCount=\"-1\"><!--map--></ioMap>" + state)},
        {"a comment in obj0", SlotZeroWith(kVST2Class, vst2, kForeignMap + state, "<!--beside the record-->")},
        {"an instruction and an element in obj0",
         SlotZeroWith(kVST2Class, vst2, kForeignMap + state, "<?app beside?><later kind=\"2\"/>")},
        {"a comment in an Audio Unit's obj0",
         SlotZeroWith(kAUClass, au, kForeignMap + "<plugin1635083896_1634758764_1684368505/>", "<!--beside the unit-->")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.where);
        const std::string preset = MakePreset("p1=\"1\" p2=\"1\"", c.record);
        const SSaves saves = SaveTwice(preset);
        EXPECT_EQ(saves.first.status, 1) << saves.first.err;
        EXPECT_EQ(SlotZeroOf(saves.saved), SlotZeroOf(preset)) << saves.saved.substr(0, 3000);
        EXPECT_EQ(saves.again, saves.saved);
    }
}

// A record nested deeper than a preset is read keeps what lies within reach and the rest of the
// preset: the run names the record, and the preset saved keeps every other slot as it came.
TEST(HostRecords, ARecordNestedTooDeepIsKeptAsFarAsItIsReadAndNamed)
{
    std::string deep;
    for (int i = 0; i < 100; ++i)
        deep += "<d" + std::to_string(i) + ">";
    for (int i = 99; i >= 0; --i)
        deep += "</d" + std::to_string(i) + ">";
    const SSaves saves = SaveTwice(
        MakePreset("p1=\"3\" p2=\"1\"", MissingVST2(0, "/nonexistent/Deep", "Deep", "<plugin42>" + deep + "</plugin42>") +
                                            MissingVST2(8, "/nonexistent/Other", "Other", "<plugin42 p0=\"1\"/>")));
    EXPECT_EQ(saves.first.status, 1) << "two plug-ins are missing\n" << saves.first.err;
    EXPECT_TRUE(Says(saves.first.err, "warning: the preset's <Preset><inputCustomProperties><obj0>...<d92> holds "
                                      "elements nested deeper than 98 levels: they are left out, and the rest is read"))
        << saves.first.err;
    EXPECT_TRUE(Says(saves.first.out, "0 plug-ins running, 2 missing")) << saves.first.out;
    EXPECT_TRUE(Says(saves.saved, "<d92/>")) << "kept as far as it is read";
    EXPECT_FALSE(Says(saves.saved, "<d93")) << saves.saved.substr(0, 2000);
    EXPECT_TRUE(Says(saves.saved, "path=\"/nonexistent/Other\" pluginID=\"42\"")) << saves.saved.substr(0, 2000);
    EXPECT_EQ(saves.again, saves.saved);
}

// A missing VST 3 plug-in is looked for where its record says, saved or not, and an Audio Unit
// is named by what its record holds: its name and its component's codes.
TEST(HostRecords, AMissingPlugInIsNamedByWhatItsRecordHolds)
{
    struct SCase
    {
        const char* kind;
        std::string record;
        std::string said;
    };
    const SCase cases[] = {
        {"VST 3",
         SlotZero(kVST3Class,
                  "type=\"vst3\" path=\"/Library/Audio/Plug-Ins/VST3/MacOnly.vst3\" "
                  "pluginID=\"00112233445566778899AABBCCDDEEFF\" savedState=\"0\" pluginName=\"Mac Only\"",
                  "<ioMap inputsCount=\"-1\" outputsCount=\"-1\"/>"),
         "plug-in missing: Mac Only (no such file); the preset names "
         "\"/Library/Audio/Plug-Ins/VST3/MacOnly.vst3\" (VST 3); looked for "
         "/Library/Audio/Plug-Ins/VST3/MacOnly.vst3.vst3"},
        {"Audio Unit",
         SlotZero(kAUClass,
                  "type=\"au\" pluginName=\"Mac Delay\" pluginID.type=\"1635083896\" "
                  "pluginID.subType=\"1684368505\" pluginID.manufacturer=\"-2\" savedState=\"0\"",
                  "<ioMap inputsCount=\"-1\" outputsCount=\"-1\"/>"),
         "plug-in missing: Mac Delay (failed to load); the preset names the Audio Unit \"Mac Delay\" "
         "(type 'aufx', subtype 'dely', manufacturer 4294967294)"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.kind);
        CScratch scratch;
        std::string error;
        ASSERT_TRUE(Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.02), error))
            << error;
        scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", c.record));
        const CRun first = RunHost({"--save-preset", "saved.xml", "input.wav", "out.wav", "preset.xml"}, scratch.Path());
        EXPECT_TRUE(Says(first.err, c.said)) << first.err;
        const CRun again = RunHost({"input.wav", "out.wav", "saved.xml"}, scratch.Path());
        EXPECT_TRUE(Says(again.err, c.said)) << "saved and loaded again\n" << again.err;
    }
}

// A skin that loaded shows, whatever its load report says: the picture is taken, the report
// printed, and the run does not fail for it (a refused skin, which leaves nothing to picture, does).
TEST(HostRecords, APictureOfASkinThatLoadedWithWarningsEndsTheRunWell)
{
    CScratch scratch;
    std::string error;
    ASSERT_TRUE(Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.05), error))
        << error;
    const std::string skin =
        scratch.Write("own.xml", R"(<SKIN width="200px" height="100" background_color="#203040"/>)");
    scratch.Write("preset.xml", "<Preset version=\"4\" progName=\"Own\"><inputParams count=\"88\"/>"
                                "<inputCustomProperties count=\"66\"/><GUI version=\"1\" useDefault=\"0\" skinFile=\"" +
                                    skin + "\" changedSincePresetLoaded=\"0\"/></Preset>");
    const CRun run = RunHost({"--gui-png", "window.png", "input.wav", "output.wav", "preset.xml"}, scratch.Path());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(Says(run.out, "skin: Warning: ")) << run.out;
    EXPECT_TRUE(Says(run.out, "width=\"200px\"")) << run.out;
    cairo_surface_t* picture = cairo_image_surface_create_from_png(scratch.File("window.png").c_str());
    EXPECT_EQ(cairo_image_surface_get_width(picture), 200);
    cairo_surface_destroy(picture);
}

// A MIDI file that is a pipe no program writes to is refused at once, as a preset that is one is,
// instead of holding the run until a writer comes.
TEST(HostRecords, AMIDIFileThatIsAPipeIsRefusedAtOnce)
{
    CScratch scratch;
    std::string error;
    ASSERT_TRUE(Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.05), error))
        << error;
    scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ""));
    ASSERT_EQ(mkfifo(scratch.File("pipe.mid").c_str(), 0600), 0);
    HostTest::CLaunch launch;
    launch.arguments = {"--midi", "pipe.mid", "input.wav", "out.wav", "preset.xml"};
    launch.where = scratch.Path();
    HostTest::CHostProcess host;
    ASSERT_TRUE(host.Start(launch));
    ASSERT_TRUE(host.Wait(60.0)) << "the run waits on the pipe";
    const CRun run = host.Result();
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Says(run.err, "cannot open the MIDI file pipe.mid: it is not a regular file")) << run.err;
    EXPECT_FALSE(std::filesystem::exists(scratch.File("out.wav")));
}

// An input of more channels than any effect type takes ends the run at once, and what the bundle
// made as it loaded is not lost with it (under LeakSanitizer, nothing leaks).
TEST(HostRecords, ARunThatFindsNoEffectTypeEndsCleanly)
{
    for (const int channels : {9, 32})
    {
        SCOPED_TRACE(channels);
        CScratch scratch;
        std::string error;
        ASSERT_TRUE(
            Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(channels, 0.01), error))
            << error;
        scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ""));
        const CRun run = RunHost({"input.wav", "out.wav", "preset.xml"}, scratch.Path());
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(Says(run.err, "no effect type for " + std::to_string(channels) + " channels")) << run.err;
        EXPECT_FALSE(Says(run.err, "LeakSanitizer")) << run.err.substr(0, 4000);
    }
}

// A test program started by hand, from a shell whose environment leaves Mesa's shader cache on,
// still keeps its GL contexts (and the host it starts) from the user's cache.
TEST(HostRecords, ATestProgramStartedByHandTurnsTheShaderCacheOff)
{
    if (const char* probe = std::getenv("TESSELLAR_SHADER_CACHE_PROBE"))
    {
        const char* value = std::getenv("MESA_SHADER_CACHE_DISABLE");
        std::ofstream(probe, std::ios::binary) << (value != nullptr ? value : "(unset)");
        return;
    }
    CScratch scratch;
    const std::string answer = scratch.File("answer");
    {
        const TessellarTest::CScopedEnvironment on("MESA_SHADER_CACHE_DISABLE", "false");
        const TessellarTest::CScopedEnvironment probe("TESSELLAR_SHADER_CACHE_PROBE", answer);
        // The one test runs, whichever shard of the suite starts it.
        const TessellarTest::CScopedEnvironment shards("GTEST_TOTAL_SHARDS", "1");
        const TessellarTest::CScopedEnvironment shard("GTEST_SHARD_INDEX", "0");
        ASSERT_EQ(Velto::Tests::RunProgram({std::filesystem::read_symlink("/proc/self/exe").string(),
                                            "--gtest_filter=HostRecords.ATestProgramStartedByHandTurnsTheShaderCacheOff"}),
                  0);
    }
    EXPECT_EQ(HostTest::ReadText(answer), "true");
}

} // namespace HostRecordsTests
