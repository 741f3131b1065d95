/*
 * Checks that a slot's reference to a VST 3 plug-in survives being written, read and written
 * again, whether the plug-in loads, is missing or refuses its state. Helpers build record texts
 * and a temporary home folder whose .vst3 links to fixture modules; the tests read such a text
 * into a CVST3PluginPropertyValue, look at the plug-in, the reason or the log, and compare the
 * text it writes with the one it read. The home folder and the hosting log are process-wide
 * settings that a test replaces and puts back. The last test takes the same path through the slot
 * collection's reader and writer.
 */
#include "audio/vst3host/VST3PluginPropertyValue.h"

#include "VST3HostTestSupport.h"
#include "audio/vst3host/VST3AudioProcessor.h"
#include "audio/plugin/ProcessorIOMap.h"
#include "audio/plugin/HostingMessageLog.h"
#include "audio/plugin/InputObjectsSerializer.h"
#include "core/Collection.h"
#include "core/CriticalSection.h"
#include "core/MessageLog.h"
#include "core/ObjectsFactory.h"
#include "core/TypeSerializer.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/DynamicPropertyValue.h"
#include "datamodel/MTRefCountCaptureObjectFactory.h"
#include "platform/foundation/FoundationTesting.h"
#include "serialization/MemDataObject.h"
#include "serialization/XmlDataObject.h"
#include "support/RecordStreams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

using namespace VST3HostTest;
using Velto::Audio::DSP::CProcessorIOMap;
using Velto::Audio::VST3Host::CVST3PluginPropertyValue;
using Velto::Serialization::CMemDataObject;
using Velto::Serialization::CXmlDataObject;

// The bytes run 00, 11, 22 up to FF with no repeats, so a swapped or dropped byte shows in the
// text form.
const Steinberg::FUID kCountingId{0x00112233, 0x44556677, 0x8899AABB, 0xCCDDEEFF};

using TessellarTest::FromXml;
using TessellarTest::ReadString;
using TessellarTest::ToXml;

// What a plug-in writes as its state, with a key of another writer: kept as well.
struct CSavedState final : public Velto::Serialization::ISerialize
{
    // The writes are chained with &&, so the first one that fails ends the state and its failure
    // reaches the caller.
    bool SerializeTo(Velto::Serialization::IWriteDataStream& stream) const override
    {
        // The zero bytes inside the chunk would cut it short if it were handled as a C string; its
        // length is passed on its own.
        static const unsigned char chunk[] = {'T', 'F', 'X', '3', 0, 1, 250};
        static const unsigned char controller[] = {9, 8, 7};
        return stream.WriteInt("version", 1) && stream.WriteBool("bypassed", true) &&
               stream.WriteData("chunk", chunk, sizeof(chunk)) &&
               stream.WriteData("controllerChunk", controller, sizeof(controller)) &&
               stream.WriteString("editorWidth", "640");
    }
};

// A VST 3 record as a document holds it for a plug-in that is not here.
std::string MissingRecord(const char* path, const char* id)
{
    // The tests compare this text as a whole with what the value writes, so names, order and
    // content must match the value's own output. A field added to the value's record has to be
    // added here too.
    CXmlDataObject xml("Value");
    xml.WriteObject("ioMap", CProcessorIOMap());
    xml.WriteString("type", "vst3");
    xml.WriteString("path", path);
    xml.WriteString("pluginID", id);
    xml.WriteBool("savedState", true);
    // The state's key is "plugin" with the id appended. An empty id therefore gives the bare key
    // "plugin".
    xml.WriteObject((std::string("plugin") + id).c_str(), CSavedState());
    xml.WriteString("pluginName", "Gone Delay");
    char* text = nullptr;
    // SaveToString hands over an array the caller must free with delete[]; the text is copied into
    // a string first.
    EXPECT_TRUE(xml.SaveToString(text));
    std::string result = text;
    delete[] text;
    return result;
}

// A home folder of its own with ~/.vst3 holding links to fixture modules.
class CHomeWithModules
{
public:
    // Sets up the folder and makes it the home directory, so it has to be constructed before a
    // path is looked up. Tests declare it ahead of their values: locals are destroyed in reverse
    // order, so the plug-ins are gone before their links are.
    CHomeWithModules()
    {
        // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array and
        // not a string literal.
        char pattern[] = "/tmp/vst3home-XXXXXX";
        m_home = mkdtemp(pattern);
        m_folder = m_home + "/.vst3";
        mkdir(m_folder.c_str(), 0700);
        FoundationStandIn::SetHomeDirectoryForTesting(m_home.c_str());
    }
    // The home directory is reset first, while m_home still exists. Links go before the folders
    // because rmdir removes an empty folder and nothing else; unlink takes away the link and
    // leaves the fixture module it points to.
    ~CHomeWithModules()
    {
        FoundationStandIn::SetHomeDirectoryForTesting(nullptr);
        for (const std::string& link : m_links)
            unlink(link.c_str());
        rmdir(m_folder.c_str());
        rmdir(m_home.c_str());
    }
    // Makes a module available under another name and returns the link's full path. Records follow
    // the link's name: VST3FixtureEffect linked as Effect.vst3 is written with the path "Effect".
    std::string Link(const char* module, const char* name)
    {
        const std::string link = m_folder + "/" + name;
        EXPECT_EQ(symlink(ModulePath(module).c_str(), link.c_str()), 0);
        m_links.push_back(link);
        return link;
    }
    const std::string& Folder() const { return m_folder; }

private:
    std::string m_home;
    std::string m_folder;
    std::vector<std::string> m_links;
};

// Follows a class id from its binary form to the text in a record, through the value, and back to
// text. It appears twice in what is written: as the "pluginID" field and as the tail of the
// state's key.
TEST(VST3PluginPropertyValue, ClassIdIsWrittenAsItsHexTextAndReadBack)
{
    char text[Steinberg::FUID::kStringSize] = {};
    kCountingId.toString(text);
    EXPECT_STREQ(text, "00112233445566778899AABBCCDDEEFF");
    const std::string record = MissingRecord("Gone/Delay", text);
    CVST3PluginPropertyValue value;
    EXPECT_TRUE(FromXml(value, record));
    EXPECT_EQ(value.GetClassId(), kCountingId);
    CXmlDataObject xml("Value");
    const std::string written = ToXml(value);
    ASSERT_TRUE(xml.Parse(written.c_str(), written.size()));
    EXPECT_EQ(ReadString(xml, "pluginID"), "00112233445566778899AABBCCDDEEFF");
    EXPECT_TRUE(xml.HasValue("plugin00112233445566778899AABBCCDDEEFF"));

    // Lower case reads too; anything but 32 digits names no class, and the record is kept as it
    // came for a plug-in that is missing, never dropped.
    struct Case
    {
        const char* id;
        bool idRead;
    };
    // In turn: valid digits in lower case, 16 digits in place of 32, the right length but ending
    // in G, and no text.
    const Case cases[] = {{"00112233445566778899aabbccddeeff", true},
                          {"0011223344556677", false},
                          {"00112233445566778899AABBCCDDEEFG", false},
                          {"", false}};
    for (const Case& c : cases)
    {
        CVST3PluginPropertyValue other;
        const std::string kept = MissingRecord("Gone/Delay", c.id);
        EXPECT_TRUE(FromXml(other, kept)) << c.id;
        // Both sides are booleans, so this also fails when an id that should be rejected is taken
        // for the counting id.
        EXPECT_EQ(other.GetClassId() == kCountingId, c.idRead) << c.id;
        EXPECT_EQ(other.GetPlugin(), nullptr);
        if (!c.idRead)
        {
            EXPECT_STREQ(other.GetMissingReason(), "its class id is not 32 hexadecimal digits") << c.id;
            if (c.id[0] != '\0') // "plugin" + "" is the fallback key, read but not written
            {
                EXPECT_EQ(ToXml(other), kept) << c.id;
            }
        }
    }
}

// A record of a plug-in that is here but lacks a piece still loads it, with what could be read.
TEST(VST3PluginPropertyValue, RecordsReadInPartStillLoadTheirPlugin)
{
    CHomeWithModules home;
    const std::string link = home.Link("VST3FixtureEffect", "Effect.vst3");
    CManualTimers timers;
    CVST3PluginPropertyValue source;
    source.Init(StereoInitInfo());
    ASSERT_TRUE(source.LoadPlugin(link.c_str(), kEffectCid));
    source.GetPlugin()->Get().GetAudioProcessor()->GetParams().GetAt(1).SetValue(7.0); // Mode
    std::string text = ToXml(source);
    // The search starts at the state element, which passes over a version attribute further up,
    // such as one in an XML header. If there is no state element, the inner search yields npos,
    // the outer one does as well, and the assertion stops the test before the erase.
    const std::string::size_type version = text.find(" version=\"", text.find("<plugin"));
    ASSERT_NE(version, std::string::npos);
    // Cuts the attribute with its leading space. For version="1" with that space, the opening
    // quote is at offset 9 and the closing one at 11, so 11 + 1 = 12 characters go.
    text.erase(version, text.find('"', text.find('"', version) + 1) + 1 - version);

    Velto::CoreUtilities::CMemMessageLog log;
    // The call returns the log that was in place. It is put back right after the read, since the
    // local log goes away with the test.
    Velto::Core::IMessageLog* previous = Velto::Audio::Plugin::SetHostingMessageLog(&log);
    CVST3PluginPropertyValue target;
    EXPECT_TRUE(FromXml(target, text)) << "a VST 3 record without \"version\" is not dropped";
    Velto::Audio::Plugin::SetHostingMessageLog(previous);
    ASSERT_NE(target.GetPlugin(), nullptr);
    // The mode of 7 set in the source arrives, so the state chunk was applied although a field
    // beside it was absent.
    EXPECT_DOUBLE_EQ(target.GetPlugin()->Get().GetAudioProcessor()->GetParams().GetAt(1).GetValue(), 7.0);
    ASSERT_EQ(log.GetEntryCount(), 1);
    EXPECT_EQ(std::string(log.GetEntry(0)->GetText()),
              link + ": the slot record was read in part; what it lacks keeps the plug-in's own values");
}

// A record with a state of the effect fixture: its component reads "TFX3", version 1 and three
// doubles (refusing less), its controller "TFC3" and a double (refusing anything else).
std::string RefusableRecord(const char* path, bool wholeComponentState, bool goodControllerState)
{
    struct CState final : public Velto::Serialization::ISerialize
    {
        bool whole;
        bool goodController;
        bool SerializeTo(Velto::Serialization::IWriteDataStream& stream) const override
        {
            const double values[3] = {0.25, 0.0, 0.0};
            // Four bytes of tag and four of version come first, so the doubles start at offset 8
            // and the chunk is full at 8 + 3 * 8 = 32 bytes.
            unsigned char chunk[32] = {'T', 'F', 'X', '3', 1, 0, 0, 0};
            std::memcpy(chunk + 8, values, sizeof(values));
            static const unsigned char controller[] = {'T', 'F', 'C', '3', 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
            static const unsigned char stranger[] = {'X', 'X', 'X', 'X', 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
            // Cut to 16 bytes, the chunk keeps its header and one double of the three. The two
            // controller arrays are both 12 bytes long, so one size serves for either.
            return stream.WriteInt("version", 1) && stream.WriteBool("bypassed", false) &&
                   stream.WriteData("chunk", chunk, whole ? 32 : 16) &&
                   stream.WriteData("controllerChunk", goodController ? controller : stranger, sizeof(controller));
        }
    } state;
    state.whole = wholeComponentState;
    state.goodController = goodControllerState;
    char id[Steinberg::FUID::kStringSize] = {};
    kEffectCid.toString(id);
    CXmlDataObject xml("Value");
    xml.WriteObject("ioMap", CProcessorIOMap());
    xml.WriteString("type", "vst3");
    xml.WriteString("path", path);
    xml.WriteString("pluginID", id);
    xml.WriteBool("savedState", true);
    xml.WriteObject((std::string("plugin") + id).c_str(), state);
    xml.WriteString("pluginName", "Fixture Effect");
    char* text = nullptr;
    EXPECT_TRUE(xml.SaveToString(text));
    // A failed EXPECT does not stop the function, and building a string from a null pointer is
    // undefined, hence the check.
    const std::string record = text != nullptr ? text : "";
    delete[] text;
    return record;
}

// The record's state child, as written.
std::string StateChild(const std::string& record)
{
    // Takes the text from "<plugin" through the first "/>", the 2 counting those two characters.
    // This relies on a state element without children: with one, the cut would end at the child. A
    // record without a state gives an empty string.
    const std::string::size_type at = record.find("<plugin");
    return at == std::string::npos ? "" : record.substr(at, record.find("/>", at) + 2 - at);
}

// A plug-in that refuses the state a record holds for it (the effect fixture's component given its
// state cut short, as a state truncated on the way; its controller given a state of another
// plug-in) runs with its own values, and the log names it. The record is not lost to them: it is
// written back as it came, save after save, until the plug-in is changed; then its own state is.
// The same holds for a plug-in found again for a missing slot's record that it refuses.
TEST(VST3PluginPropertyValue, AStateThePluginRefusesIsKeptWhileItRunsWithItsOwnValues)
{
    CHomeWithModules home;
    const std::string link = home.Link("VST3FixtureEffect", "Effect.vst3");
    CManualTimers timers;
    struct SCase
    {
        const char* name;
        bool wholeComponentState;
        double gain; // after the refusal (plain, twice the normalized value): its own, or the state its
                     // component took
        const char* refusal;
    };
    // In the first case the component turns down its cut chunk and gain stays at the plug-in's own
    // 1.0. In the second the component takes the normalized 0.25, which is 2 * 0.25 = 0.5 plain,
    // before the controller refuses.
    const SCase cases[] = {
        {"component", false, 1.0, "its component refused its saved state (setState answered kResultFalse)"},
        {"controller", true, 0.5, "its controller refused its saved state (setState answered kResultFalse)"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The controller's state is a stranger's in both cases, yet the log expected for the first
        // names the component alone: one message per refused record, not one per half.
        const std::string record = RefusableRecord("Effect", c.wholeComponentState, false);
        CProbe probe("VST3FixtureEffect");
        Velto::CoreUtilities::CMemMessageLog log;
        Velto::Core::IMessageLog* previous = Velto::Audio::Plugin::SetHostingMessageLog(&log);
        CVST3PluginPropertyValue value;
        value.Init(StereoInitInfo());
        EXPECT_TRUE(FromXml(value, record));
        ASSERT_NE(value.GetPlugin(), nullptr) << "it runs";
        EXPECT_STREQ(value.GetMissingReason(), "");
        // This reference points into the running plug-in and is used again further down, so saving
        // must not replace the plug-in.
        auto& gain = value.GetPlugin()->Get().GetAudioProcessor()->GetParams().GetAt(0);
        EXPECT_DOUBLE_EQ(gain.GetValue(), c.gain);
        EXPECT_EQ(ToXml(value), record) << "written back as it came";
        EXPECT_EQ(ToXml(value), record) << "and again: a save keeps it";

        // Found again for a missing slot's record (as the slot menu relocates it): the same.
        const std::string missing = RefusableRecord("Elsewhere/Effect", c.wholeComponentState, false);
        // No module lies at "Elsewhere/Effect", so this value starts out missing and ReloadFrom
        // then gives it the linked one. Its path changes with that, which is why just the state
        // elements are compared.
        CVST3PluginPropertyValue relocated;
        relocated.Init(StereoInitInfo());
        EXPECT_TRUE(FromXml(relocated, missing));
        ASSERT_EQ(relocated.GetPlugin(), nullptr);
        EXPECT_TRUE(relocated.ReloadFrom(link.c_str()));
        ASSERT_NE(relocated.GetPlugin(), nullptr);
        EXPECT_EQ(StateChild(ToXml(relocated)), StateChild(missing));
        // The log is put back here, before the gain is changed and reread, so messages from those
        // later steps are not in the count of three.
        Velto::Audio::Plugin::SetHostingMessageLog(previous);
        const std::string said = std::string("Fixture Effect: ") + c.refusal +
                                 "; it runs with its own values, and the slot keeps the state it refused as it "
                                 "came until the plug-in is changed";
        ASSERT_EQ(log.GetEntryCount(), 3) << "the refusal, the missing slot, the refusal when found";
        EXPECT_EQ(std::string(log.GetEntry(0)->GetText()), said);
        EXPECT_EQ(std::string(log.GetEntry(2)->GetText()), said);

        // Changed by the user: its own state is saved from then on.
        gain.SetValue(0.75);
        // The new gain of 0.75 differs from the 1.0 and the 0.5 the two cases started with, so it
        // is a real change in both and the refused state stops being written.
        const std::string changed = ToXml(value);
        EXPECT_NE(StateChild(changed), StateChild(record));
        CVST3PluginPropertyValue reread;
        reread.Init(StereoInitInfo());
        EXPECT_TRUE(FromXml(reread, changed));
        ASSERT_NE(reread.GetPlugin(), nullptr);
        // The state now saved is one the plug-in accepts: gain comes back as 0.75, and the next
        // save gives the same text.
        EXPECT_DOUBLE_EQ(reread.GetPlugin()->Get().GetAudioProcessor()->GetParams().GetAt(0).GetValue(), 0.75);
        EXPECT_EQ(ToXml(reread), changed);
    }
}

// A plug-in that announces new buses (restartComponent with kIoChanged, here from stereo to a mono
// output) is set up anew by its value's upkeep, off the audio thread and apart from its blocks:
// its configurations are found again and the one closest to the slot's channels is chosen.
TEST(VST3PluginPropertyValue, AnnouncedBusesAreTakenByTheNextSetUp)
{
    // Takes an announcement through its stages: Upkeep returns true while a set-up is waiting,
    // FollowAnnouncements carries it out, and Upkeep then returns false again.
    CHomeWithModules home;
    const std::string link = home.Link("VST3FixtureSingle", "Single.vst3");
    CManualTimers timers;
    CProbe probe("VST3FixtureSingle");
    CVST3PluginPropertyValue value;
    value.Init(StereoInitInfo());
    ASSERT_TRUE(value.LoadPlugin(link.c_str(), kSingleCid));
    // The same pointer is used after FollowAnnouncements, so the set-up must work on this
    // processor and not put another in its place.
    auto* processor =
        dynamic_cast<Velto::Audio::VST3Host::CVST3AudioProcessor*>(value.GetPlugin()->Get().GetAudioProcessor());
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(processor->GetIOConfiguration().GetOutputs().GetCount(), 2);
    EXPECT_FALSE(processor->Upkeep()) << "nothing announced";

    // Changed before the announcement, so that the fixture already offers just a mono output when
    // its configurations are searched again.
    probe.Settings().monoOutputOnly = true;
    EXPECT_EQ(probe.Restart(Steinberg::Vst::kIoChanged), Steinberg::kResultOk);
    EXPECT_TRUE(processor->Upkeep()) << "waits for a set-up";
    EXPECT_EQ(processor->GetIOConfiguration().GetOutputs().GetCount(), 2) << "not before it";
    // Until this call the processor keeps its two outputs, although the plug-in has announced one.
    // The change of channel count happens here, not in Restart and not in Upkeep.
    value.FollowAnnouncements();
    EXPECT_FALSE(processor->Upkeep());
    EXPECT_EQ(processor->GetIOConfiguration().GetOutputs().GetCount(), 1);
    // The host has to tell the plug-in as well: the arrangement it last asked for is mono, and the
    // output bus is active again after the set-up.
    EXPECT_EQ(probe.Log().lastOutputArrangements[0], Steinberg::Vst::SpeakerArr::kMono);
    EXPECT_EQ(probe.Log().outputBusActive[0], true);
}

// Checks both directions: ToPortablePath takes off the folder and the extension, and
// FromPortablePath puts them back.
TEST(VST3PluginPropertyValue, PortablePathsAreRelativeToTheVST3Folders)
{
    CHomeWithModules home;
    struct Case
    {
        std::string path;
        std::string written;
    };
    // Subfolders below a VST 3 folder are kept and .so is dropped like .vst3. The Mac's folder is
    // recognized here in either letter case. A path outside these folders stays absolute and loses
    // just its extension; an empty one stays empty.
    const Case cases[] = {
        {"/Library/Audio/Plug-Ins/VST3/Delays/Echo.vst3", "Delays/Echo"},
        {"/library/audio/plug-ins/vst3/Echo.vst3", "Echo"},
        {"/usr/lib/vst3/Gain.vst3", "Gain"},
        {"/usr/local/lib/vst3/Sub/Gain.so", "Sub/Gain"},
        {home.Folder() + "/Mine.vst3", "Mine"},
        {"/opt/other/Echo.vst3", "/opt/other/Echo"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CVST3PluginPropertyValue::ToPortablePath(c.path.c_str()).GetString(), c.written.c_str())
            << c.path;

    // Read form: found in a folder standing for the VST 3 folder, else placed in the VST 3 folder.
    const std::string link = home.Link("VST3FixtureEffect", "Linked.vst3");
    // The link exists in the user's folder, so that folder is chosen over the default one.
    EXPECT_EQ(CVST3PluginPropertyValue::FromPortablePath("Linked").GetString(), link);
    // With no such module to be found, the result still names a full path, in /usr/lib/vst3.
    EXPECT_STREQ(CVST3PluginPropertyValue::FromPortablePath("Nowhere/Echo").GetString(),
                 "/usr/lib/vst3/Nowhere/Echo.vst3");
    // An absolute path gets its extension and no folder, even though nothing exists there.
    EXPECT_STREQ(CVST3PluginPropertyValue::FromPortablePath("/abs/Echo").GetString(), "/abs/Echo.vst3");
    EXPECT_STREQ(CVST3PluginPropertyValue::FromPortablePath("").GetString(), "");
}

// A record whose plug-in is not here is reported with where it was looked for: a relative path
// in every VST 3 folder of this system (never the Mac's folder, which nothing here looks in), an
// absolute one where it says. The record is written back as it came.
TEST(VST3PluginPropertyValue, AMissingPluginsReasonNamesTheFoldersLookedIn)
{
    CHomeWithModules home;
    // The user's folder comes last in the message, after the two system folders, and is the
    // temporary one set for this test.
    const std::string folders =
        "in none of the VST 3 folders: /usr/lib/vst3, /usr/local/lib/vst3, " + home.Folder();
    struct Case
    {
        const char* path;
        const char* id;
        // The path the message starts with. For a relative path it is the one in /usr/lib/vst3,
        // although the reason lists three folders.
        std::string where;
        std::string reason;
    };
    // The last case has both an absent module and a bad id; the id is the reason given, ahead of
    // the folders.
    const Case cases[] = {
        {"Nowhere/Echo", "00112233445566778899AABBCCDDEEFF", "/usr/lib/vst3/Nowhere/Echo.vst3", folders},
        {"TessellarAbsentEcho", "00112233445566778899AABBCCDDEEFF", "/usr/lib/vst3/TessellarAbsentEcho.vst3",
         folders},
        {"/opt/nowhere/Echo", "00112233445566778899AABBCCDDEEFF", "/opt/nowhere/Echo.vst3", "no such file"},
        {"Nowhere/Echo", "0011223344556677", "/usr/lib/vst3/Nowhere/Echo.vst3",
         "its class id is not 32 hexadecimal digits"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + " " + c.id);
        const std::string record = MissingRecord(c.path, c.id);
        Velto::CoreUtilities::CMemMessageLog log;
        Velto::Core::IMessageLog* previous = Velto::Audio::Plugin::SetHostingMessageLog(&log);
        CVST3PluginPropertyValue value;
        EXPECT_TRUE(FromXml(value, record));
        Velto::Audio::Plugin::SetHostingMessageLog(previous);
        EXPECT_EQ(value.GetPlugin(), nullptr);
        EXPECT_EQ(value.GetMissingReason(), c.reason);
        // An id that does not read leaves the record read in part as well: that comes second.
        ASSERT_GE(log.GetEntryCount(), 1);
        const std::string said = log.GetEntry(0)->GetText();
        EXPECT_EQ(said, c.where + ": plug-in missing (" + c.reason + "); the slot keeps its record");
        // Guards the whole message, so the Mac's folder must not slip in through the path or
        // through the reason.
        EXPECT_EQ(said.find("/Library"), std::string::npos);
        EXPECT_EQ(ToXml(value), record);
    }
}

// Runs the ordinary case: a plug-in is loaded, changed, saved as text and loaded from it by a
// second value.
TEST(VST3PluginPropertyValue, RoundTripsWithAModuleInTheUsersFolder)
{
    CHomeWithModules home;
    const std::string link = home.Link("VST3FixtureEffect", "Effect.vst3");
    CManualTimers timers;
    // Declared outside the block below, so it can still count the fixture's objects once the
    // values are destroyed.
    CProbe probe("VST3FixtureEffect");
    {
        CVST3PluginPropertyValue source;
        ASSERT_TRUE(source.LoadPlugin(link.c_str(), kEffectCid));
        source.GetPlugin()->Get().GetAudioProcessor()->GetParams().GetAt(1).SetValue(7.0); // Mode
        bool answer = false;
        const std::string text = ToXml(source, &answer);
        EXPECT_TRUE(answer);
        CXmlDataObject xml("Value");
        ASSERT_TRUE(xml.Parse(text.c_str(), text.size()));
        EXPECT_EQ(ReadString(xml, "type"), "vst3");
        EXPECT_EQ(ReadString(xml, "path"), "Effect");
        EXPECT_EQ(ReadString(xml, "pluginName"), "Fixture Effect");

        CVST3PluginPropertyValue target;
        EXPECT_TRUE(FromXml(target, text));
        ASSERT_NE(target.GetPlugin(), nullptr);
        // The text holds the short "Effect", while the value read from it holds the full path of
        // the link again.
        EXPECT_EQ(target.GetPath().GetString(), link);
        EXPECT_EQ(target.GetClassId(), kEffectCid);
        EXPECT_EQ(ToXml(target), text);

        // The same reference again only hands the state to the running plug-in.
        auto* const running = target.GetSharedPlugin();
        // Reading the same path and class must not load the module anew; the pointer comparison
        // would show a replaced instance.
        EXPECT_TRUE(FromXml(target, text));
        EXPECT_EQ(target.GetSharedPlugin(), running);
    }
    // Both values are gone by now, so an object left over would mean that a reference to the
    // plug-in was not released.
    EXPECT_EQ(probe.LiveObjects(), 0);
}

// A module named by an absolute path outside the VST 3 folders, as the plain shared object a
// relative path may also name.
TEST(VST3PluginPropertyValue, ASharedObjectOutsideTheFoldersRoundTrips)
{
    char pattern[] = "/tmp/vst3elsewhere-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const std::string module = folder + "/Elsewhere.so";
    std::string inner;
    // The shared object sits in a subfolder of the module named after the architecture. Searching
    // the tree by extension finds it without naming that folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ModulePath("VST3FixtureEffect")))
        if (entry.path().extension() == ".so")
            inner = entry.path().string();
    ASSERT_FALSE(inner.empty());
    ASSERT_EQ(symlink(inner.c_str(), module.c_str()), 0);
    CManualTimers timers;
    CProbe probe("VST3FixtureEffect");
    {
        CVST3PluginPropertyValue source;
        ASSERT_TRUE(source.LoadPlugin(module.c_str(), kEffectCid));
        const std::string text = ToXml(source);
        CXmlDataObject xml("Value");
        ASSERT_TRUE(xml.Parse(text.c_str(), text.size()));
        // The extension is not in the record, so the reader has to find out for itself that the
        // module is an .so file and not a .vst3 folder.
        EXPECT_EQ(ReadString(xml, "path"), folder + "/Elsewhere");

        CVST3PluginPropertyValue target;
        EXPECT_TRUE(FromXml(target, text));
        EXPECT_NE(target.GetPlugin(), nullptr) << target.GetMissingReason();
        EXPECT_EQ(target.GetPath().GetString(), module);
        EXPECT_EQ(ToXml(target), text);
    }
    EXPECT_EQ(probe.LiveObjects(), 0);
    // Removed after the values' block has closed, so the module's link is there as long as a value
    // uses it.
    unlink(module.c_str());
    rmdir(folder.c_str());
}

// Covers a relative path, an absolute one and one that climbs upward; for each, the value must
// give back the text it was read from.
TEST(VST3PluginPropertyValue, MissingPluginIsWrittenBackByteIdentical)
{
    const std::string records[] = {
        MissingRecord("Gone/Delay", "00112233445566778899AABBCCDDEEFF"),
        MissingRecord("/no/such/folder/Delay", "54465833454646010000000000000001"),
        // A relative path that climbs out of the folder is never loaded.
        MissingRecord("../../tmp/Delay", "54465833454646010000000000000001"),
    };
    for (const std::string& record : records)
    {
        CVST3PluginPropertyValue value;
        EXPECT_TRUE(FromXml(value, record));
        EXPECT_EQ(value.GetPlugin(), nullptr);
        ASSERT_NE(value.GetSavedState(), nullptr);
        EXPECT_STREQ(value.GetPluginName().GetString(), "Gone Delay");
        EXPECT_EQ(ToXml(value), record);
        // Reading into a value that already keeps this record must neither lose nor double what it
        // holds.
        EXPECT_TRUE(FromXml(value, record));
        EXPECT_EQ(ToXml(value), record);
    }

    // Under the fallback key "plugin" alone.
    std::string record = records[0];
    const std::string key = "plugin00112233445566778899AABBCCDDEEFF";
    // Each pass searches from the start, and the loop ends because the shorter key lacks the
    // digits. The "pluginID" field is untouched: its digits follow an equals sign and a quote, not
    // the word "plugin".
    for (std::string::size_type at = record.find(key); at != std::string::npos; at = record.find(key))
        record.replace(at, key.size(), "plugin");
    CVST3PluginPropertyValue fallback;
    EXPECT_TRUE(FromXml(fallback, record));
    ASSERT_NE(fallback.GetSavedState(), nullptr);
    // The state is found under the bare key although the record's id is a valid one.
    EXPECT_TRUE(fallback.GetSavedState()->GetRecord().HasValue("controllerChunk"));

    // A value that never held a plug-in writes no state.
    CVST3PluginPropertyValue empty;
    CXmlDataObject xml("Value");
    const std::string written = ToXml(empty);
    ASSERT_TRUE(xml.Parse(written.c_str(), written.size()));
    // Starts as true, so the false checked below must come from the record.
    bool saved = true;
    EXPECT_TRUE(xml.ReadBool("savedState", saved));
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadString(xml, "pluginID"), "00000000000000000000000000000000");
}

// Separates two questions: whether a path has an acceptable form, and whether what lies there
// loads.
TEST(VST3PluginPropertyValue, OnlyExistingModulesAreLoaded)
{
    char pattern[] = "/tmp/vst3ref-XXXXXX";
    const std::string temp = mkdtemp(pattern);
    const std::string fakeSo = temp + "/Fake.so";
    FILE* file = std::fopen(fakeSo.c_str(), "w");
    std::fputs("not a module", file);
    std::fclose(file);
    const std::string folderSo = temp + "/Folder.so";
    mkdir(folderSo.c_str(), 0700);
    const std::string fileVst3 = temp + "/File.vst3";
    file = std::fopen(fileVst3.c_str(), "w");
    std::fclose(file);

    struct Case
    {
        const char* name;
        std::string path;
        bool acceptable;
    };
    // A .vst3 must be a folder and an .so must be a file. Paths with "." or ".." are refused even
    // though they lead to a fixture that exists. The text file passes this check, as its content
    // is not looked at.
    const Case cases[] = {
        {"module folder", ModulePath("VST3FixtureEffect"), true},
        {"text file named like a module", fakeSo, true},
        {"folder named like a shared object", folderSo, false},
        {"file named like a module folder", fileVst3, false},
        {"path through ..", FixtureFolder() + "/../vst3_plugins/VST3FixtureEffect.vst3", false},
        {"path through .", FixtureFolder() + "/./VST3FixtureEffect.vst3", false},
        {"missing", temp + "/Missing.vst3", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CVST3PluginPropertyValue::IsAcceptablePluginPath(c.path.c_str()), c.acceptable);
        // The real module would load, so it is left out of the failures below. The text file goes
        // on: its path is acceptable, but LoadPlugin must fail on it.
        if (c.acceptable && std::strcmp(c.name, "module folder") == 0)
            continue;
        CVST3PluginPropertyValue value;
        EXPECT_FALSE(value.LoadPlugin(c.path.c_str(), kEffectCid));
        EXPECT_EQ(value.GetPlugin(), nullptr);
        // A failed load still leaves a reference that can be saved: path, class id and a state
        // record are there although no plug-in ever ran in this value.
        EXPECT_NE(value.GetSavedState(), nullptr);
        EXPECT_EQ(value.GetPath().GetString(), c.path);
        EXPECT_EQ(value.GetClassId(), kEffectCid);
        EXPECT_FALSE(value.ReloadFrom(c.path.c_str()));
    }
    unlink(fakeSo.c_str());
    unlink(fileVst3.c_str());
    rmdir(folderSo.c_str());
    rmdir(temp.c_str());
}

// Contrasts the two ways to change a module: a ReloadFrom that fails leaves the running plug-in
// alone, while a LoadPlugin that fails drops it and keeps its settings.
TEST(VST3PluginPropertyValue, ReloadKeepsTheClassAndFailedLoadKeepsSettings)
{
    CManualTimers timers;
    CVST3PluginPropertyValue value;
    const std::string effect = ModulePath("VST3FixtureEffect");
    ASSERT_TRUE(value.LoadPlugin(effect.c_str(), kEffectCid));
    auto* const running = value.GetSharedPlugin();

    // A module without the class: refused, value unchanged.
    EXPECT_FALSE(value.ReloadFrom(ModulePath("VST3FixtureSingle").c_str()));
    // Compared by pointer, so reloading the same effect in a fresh instance would fail here too.
    EXPECT_EQ(value.GetSharedPlugin(), running);
    EXPECT_EQ(value.GetPath().GetString(), effect);

    // A failed load of the same class keeps the settings as the saved state, applied when found.
    EXPECT_FALSE(value.LoadPlugin("/no/such/Effect.vst3", kEffectCid));
    ASSERT_NE(value.GetSavedState(), nullptr);
    EXPECT_TRUE(value.GetSavedState()->GetRecord().HasValue("chunk"));
    EXPECT_STREQ(value.GetPluginName().GetString(), "Fixture Effect");
    EXPECT_TRUE(value.ReloadFrom(effect.c_str()));
    // Once the plug-in is found, the kept state has been handed to it and the value holds none of
    // its own.
    EXPECT_EQ(value.GetSavedState(), nullptr);

    // Another class: the name goes, whether or not it loads.
    EXPECT_FALSE(value.LoadPlugin("/no/such/Other.vst3", kSingleCid));
    // The class differs from the one before, so "Fixture Effect" no longer applies and the file's
    // name stands in for it.
    EXPECT_STREQ(value.GetPluginName().GetString(), "Other");
}

TEST(VST3PluginPropertyValue, SerializeToReportsAFailedWrite)
{
    CManualTimers timers;
    CVST3PluginPropertyValue value;
    ASSERT_TRUE(value.LoadPlugin(ModulePath("VST3FixtureEffect").c_str(), kEffectCid));
    char id[Steinberg::FUID::kStringSize] = {};
    kEffectCid.toString(id);
    // The state's key depends on the class id, so it is put together here; the string has to
    // outlive the loop, which holds a pointer into it.
    const std::string child = std::string("plugin") + id;
    // Fails one field at a time, so a result ignored for a single write is reported with its key.
    // A field added to the value's record needs its key in this list.
    for (const char* key : {"ioMap", "type", "path", "pluginID", "savedState", child.c_str(), "pluginName"})
    {
        TessellarTest::CFailingStream stream(key);
        EXPECT_FALSE(value.SerializeTo(stream)) << key;
    }
    // The counterpart: no field has this key, so no write fails and the same value must report
    // success.
    TessellarTest::CFailingStream none("none");
    EXPECT_TRUE(value.SerializeTo(none));
}

// Three separate checks share the loaded effect: comparing a clone, reading into a copy, and
// creating the value by its registered id.
TEST(VST3PluginPropertyValue, EqualityReadCopyAndRegistration)
{
    CManualTimers timers;
    CVST3PluginPropertyValue first;
    ASSERT_TRUE(first.LoadPlugin(ModulePath("VST3FixtureEffect").c_str(), kEffectCid));
    std::unique_ptr<Velto::DataModel::Objects::IDynamicPropertyValue> second(first.Clone());
    EXPECT_TRUE(first.IsEqual(*second));
    CProcessorIOMap map;
    // The clone differs in its channel map alone, with path, class and state as before, and that
    // must be enough to make the two unequal.
    map.SetInputsCount(1);
    dynamic_cast<CVST3PluginPropertyValue&>(*second).SetIOMap(map);
    EXPECT_FALSE(first.IsEqual(*second));

    // ReadCopy leaves the published value alone.
    CVST3PluginPropertyValue other;
    ASSERT_TRUE(other.LoadPlugin(ModulePath("VST3FixtureSingle").c_str(), kSingleCid));
    CMemDataObject record;
    ASSERT_TRUE(other.SerializeTo(record));
    auto* const running = first.GetSharedPlugin();
    const std::string before = ToXml(first);
    bool complete = false;
    // Returns a new value that the caller owns. The record belongs to another plug-in, so had it
    // been read into the published value, the checks on its pointer and text below would fail.
    std::unique_ptr<CVST3PluginPropertyValue> copy(first.ReadCopy(record, complete));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(complete);
    EXPECT_EQ(copy->GetClassId(), kSingleCid);
    EXPECT_EQ(first.GetSharedPlugin(), running);
    EXPECT_EQ(ToXml(first), before);

    const char* classId = Velto::Runtime::TTypeInfo<CVST3PluginPropertyValue>::TypeId;
    // This id is written into documents as a slot's type, so changing it would leave saved slots
    // without a class to create.
    EXPECT_STREQ(classId, "{F3E2022D-A285-4F68-9D9A-9BD01C3C1479}");
    EXPECT_STREQ(first.GetTypeId(), classId);
    // The second id selects the interface the returned pointer stands for. A void pointer carries
    // no type to adjust from, so it must be cast to exactly that interface before it is deleted.
    void* dynamic = Velto::Runtime::CreateObject(classId, "{DED55871-A4C3-4ccf-856E-9EBFB0637FD9}");
    ASSERT_NE(dynamic, nullptr);
    delete static_cast<Velto::DataModel::Objects::IDynamicPropertyValue*>(dynamic);
    void* hosted = Velto::Runtime::CreateObject(classId, "{1CB9A905-C305-400d-8779-1D74B17255AB}");
    ASSERT_NE(hosted, nullptr);
    delete static_cast<Velto::Audio::PluginHost::IAudioPluginPropertyValue*>(hosted);
}

} // namespace

namespace
{

using Velto::DataModel::Objects::CCustomPropertyInfo;
using Velto::DataModel::Objects::IConstCustomPropertyInfo;
using Velto::DataModel::Objects::IDynamicPropertyValue;
using SlotFactories = Velto::Audio::Plugin::TMTRefCountCaptureObjectFactories<const IDynamicPropertyValue&,
                                                                              IConstCustomPropertyInfo,
                                                                              CCustomPropertyInfo>;

// Writes the fields a lambda writes.
struct CFields final : public Velto::Serialization::ISerialize
{
    // Inside the parentheses the name means the parameter, outside them the member. A lambda that
    // captures by reference needs its locals to live until the last write.
    explicit CFields(std::function<bool(Velto::Serialization::IWriteDataStream&)> write) : write(std::move(write)) {}
    bool SerializeTo(Velto::Serialization::IWriteDataStream& stream) const override { return write(stream); }
    std::function<bool(Velto::Serialization::IWriteDataStream&)> write;
};

// A missing plug-in's slot, saved as the chain saves its slots (one typed record per slot among the
// custom properties) by a version that wrote more than this one reads: an attribute and a child
// element beside the reference, and a child element inside the plug-in's state. Read and saved
// again where the plug-in is missing, the slot gives all of it back.
TEST(VST3PluginPropertyValue, AMissingPluginsSlotKeepsWhatSurroundsItsKeys)
{
    const char* classId = Velto::Runtime::TTypeInfo<CVST3PluginPropertyValue>::TypeId;
    // The slot's content is stored under a key derived from the class id; the array returned
    // belongs to the caller.
    const std::unique_ptr<char[]> contentKey(Velto::Serialization::MakeContentKey(classId));
    const char* const id = "00112233445566778899AABBCCDDEEFF";
    const CFields stateWithEditor(
        [](Velto::Serialization::IWriteDataStream& stream)
        {
            // Adds a child element to the plain state, so the plug-in's record is nested and not
            // just a row of attributes.
            return CSavedState().SerializeTo(stream) &&
                   stream.WriteObject("editor", CFields([](Velto::Serialization::IWriteDataStream& editor)
                                                        { return editor.WriteInt("width", 400); }));
        });
    const CFields content(
        [&](Velto::Serialization::IWriteDataStream& stream)
        {
            // The known fields come in the order the value writes them, followed by the unknown
            // "future" and "notes". The text is compared whole at the end, so the unknown ones
            // must come back in these places as well.
            return stream.WriteObject("ioMap", CProcessorIOMap()) && stream.WriteString("type", "vst3") &&
                   stream.WriteString("path", "Gone/Delay") && stream.WriteString("pluginID", id) &&
                   stream.WriteBool("savedState", true) &&
                   stream.WriteObject((std::string("plugin") + id).c_str(), stateWithEditor) &&
                   stream.WriteString("pluginName", "Gone Delay") && stream.WriteString("future", "kept") &&
                   stream.WriteObject("notes", CFields([](Velto::Serialization::IWriteDataStream& notes)
                                                       { return notes.WriteString("text", "warm"); }));
        });
    // The layout of a slot list: a count, then one object per slot, here obj0, holding a null
    // flag, the type's id and the content under its key.
    CXmlDataObject written("inputCustomProperties");
    written.WriteInt("count", 1);
    written.WriteObject("obj0", CFields(
                                    [&](Velto::Serialization::IWriteDataStream& stream)
                                    {
                                        return stream.WriteBool("isNull", false) && stream.WriteString("type", classId) &&
                                               stream.WriteObject(contentKey.get(), content);
                                    }));
    char* text = nullptr;
    ASSERT_TRUE(written.SaveToString(text));
    const std::string document(text);
    delete[] text;

    Velto::CoreUtilities::TCollection<CCustomPropertyInfo, IConstCustomPropertyInfo> infos;
    infos.Reset(1);
    auto* info = new CCustomPropertyInfo();
    info->SetName("slot0");
    // The slot starts with an empty value, so the reader must create the plug-in reference from
    // the type's id in the document.
    info->SetDefaultValue(Velto::DataModel::Objects::CEmptyDynamicPropertyValue());
    infos.SetItem(0, info);
    // The slots are given this lock by address; declared before them, it is destroyed after them.
    Velto::System::CCriticalSection lock;
    SlotFactories slots(infos, &lock);

    Velto::CoreUtilities::CMemMessageLog log;
    Velto::Core::IMessageLog* previous = Velto::Audio::Plugin::SetHostingMessageLog(&log);
    CXmlDataObject read("inputCustomProperties");
    ASSERT_TRUE(read.Parse(document.c_str(), document.size()));
    Velto::Audio::Plugin::TInputObjectsDeSerializer<const IDynamicPropertyValue&, SlotFactories> reader(slots);
    EXPECT_TRUE(reader.DeSerializeFrom(read));
    Velto::Audio::Plugin::SetHostingMessageLog(previous);
    // The cast succeeds just when the slot holds a VST 3 reference, so a reader that gave up on
    // the missing plug-in and left the empty value is caught here.
    const auto* slot = dynamic_cast<const CVST3PluginPropertyValue*>(&slots.GetFactory(0).GetCurrentItem()->Get());
    ASSERT_NE(slot, nullptr) << "the slot holds the missing plug-in's reference";
    EXPECT_EQ(slot->GetPlugin(), nullptr);

    // Needs the same root name as the document that was read, since the texts are compared with
    // their root elements.
    CXmlDataObject saved("inputCustomProperties");
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument in two.
    EXPECT_TRUE((Velto::Audio::Plugin::TInputObjectsSerializer<const IDynamicPropertyValue&, SlotFactories>(slots)
                     .SerializeTo(saved)));
    char* savedText = nullptr;
    ASSERT_TRUE(saved.SaveToString(savedText));
    const std::string again(savedText);
    delete[] savedText;
    // A difference in a single character fails, which covers the unknown fields, the nested editor
    // element and the order of them all.
    EXPECT_EQ(again, document);
}

} // namespace
