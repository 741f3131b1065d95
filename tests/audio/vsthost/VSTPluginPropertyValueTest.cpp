/*
 * Checks the property value that refers to a VST 2 plug-in: how it finds and loads the effect,
 * writes itself to a stream and reads itself back. A load ends either with a running plug-in or
 * with a kept saved state and a reason why the plug-in is missing. Many tests read an XML record
 * into a value, inspect it, and compare what it writes with what came in. Preferences are
 * connected before a read, because relative paths in a record are resolved against their folder.
 * The hosting log and the home directory are replaced only for as long as a test needs them.
 */
#include "audio/vsthost/VSTPluginPropertyValue.h"

#include "VSTHostTestSupport.h"
#include "audio/plugin/ProcessorIOMap.h"
#include "audio/plugin/HostingMessageLog.h"
#include "audio/plugin/InputObjectsSerializer.h"
#include "core/Collection.h"
#include "core/CriticalSection.h"
#include "core/MessageLog.h"
#include "core/ObjectsFactory.h"
#include "core/SystemFolders.h"
#include "core/TypeSerializer.h"
#include "datamodel/CaptureString.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/DynamicPropertyValue.h"
#include "datamodel/MTRefCountCaptureObjectFactory.h"
#include "datamodel/NamedObjectsFactory.h"
#include "serialization/MemDataObject.h"
#include "serialization/XmlDataObject.h"
#include "platform/foundation/FoundationTesting.h"
#include "support/RecordStreams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

using Velto::Audio::DSP::CProcessorIOMap;
using Velto::Audio::VSTHost::CVSTPluginPropertyValue;
using Velto::Serialization::CMemDataObject;
using Velto::Serialization::CXmlDataObject;

// Preferences with the VST folder under the given name; hands out a new string object per request.
class CPreferences final : public Velto::Runtime::INamedObjectsFactory
{
public:
    CPreferences(const char* name, std::string folder) : m_name(name), m_folder(std::move(folder)) {}
    // Answers only when both the name and the type match. Null for any other name lets a test
    // offer a single preference and see what the value does without the rest.
    void* GetObject(const char* name, const char* typeId) override
    {
        if (std::strcmp(name, m_name) != 0 ||
            std::strcmp(typeId, Velto::Runtime::TTypeInfo<Velto::DataModel::ICaptureString>::TypeId) != 0)
            return nullptr;
        auto* text = new Velto::DataModel::Objects::CCaptureString();
        text->SetValue(m_folder.c_str());
        // The cast has to come before the conversion to void*: the caller turns the pointer back
        // into this interface, so it must be the interface's address and not that of the whole
        // object.
        return static_cast<Velto::DataModel::ICaptureString*>(text);
    }

private:
    // Kept as a bare pointer, so the name passed in must outlive this object, as a string literal
    // does. The folder is copied.
    const char* m_name;
    std::string m_folder;
};

std::string FixtureFolder()
{
    return std::string(TESSELLAR_FIXTURES_DIR) + "/vst2_plugins";
}

using TessellarTest::FromXml;
using TessellarTest::ReadString;
using TessellarTest::ToXml;

// Catches what the slot references report while it lives.
class CHostingLog
{
public:
    CHostingLog() : m_previous(Velto::Audio::Plugin::SetHostingMessageLog(&m_log)) {}
    // Puts back the log that was installed before, so nested instances must end in the reverse
    // order of their creation, as locals do.
    ~CHostingLog() { Velto::Audio::Plugin::SetHostingMessageLog(m_previous); }
    // A copy would put the previous log back when it is destroyed, while the original is still
    // meant to be catching messages.
    CHostingLog(const CHostingLog&) = delete;
    CHostingLog& operator=(const CHostingLog&) = delete;
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (int i = 0; i < m_log.GetEntryCount(); ++i)
            texts.emplace_back(m_log.GetEntry(i)->GetText());
        return texts;
    }

private:
    // Must stay declared before m_previous: members are initialised in this order, and the
    // initialiser of m_previous already hands out the address of this log.
    Velto::CoreUtilities::CMemMessageLog m_log;
    Velto::Core::IMessageLog* m_previous;
};

// What an effect writes as its state: a chunk, or parameters p0 to p(params - 1); or, for a
// record no effect of ours wrote, the parameters `indices` beside a chunk or not, and a key of
// another writer.
struct CSavedEffectState final : public Velto::Serialization::ISerialize
{
    // With a chunk the loop condition fails at once and no parameters are listed, whatever params
    // says. Without one, the default of 12 gives p0 to p11, which includes names with two digits.
    CSavedEffectState(std::int32_t id, bool withChunk, int params = 12) : id(id), withChunk(withChunk)
    {
        for (int i = 0; i < params && !withChunk; ++i)
            indices.push_back(i);
    }
    // Takes the indices as they are, so they may have gaps, lack p0 or stand beside a chunk. A
    // null extra adds no further key.
    CSavedEffectState(std::int32_t id, bool withChunk, std::vector<int> indices, const char* extra)
        : id(id), withChunk(withChunk), indices(std::move(indices)), extra(extra)
    {
    }
    bool SerializeTo(Velto::Serialization::IWriteDataStream& stream) const override
    {
        static const unsigned char chunk[] = {1, 2, 3, 250};
        // Each write runs only while the ones before it succeeded, so a stream that fails at one
        // key is asked for nothing more and the failure reaches the caller.
        bool ok = stream.WriteInt("version", 2) && stream.WriteBool("bypassed", true) &&
                  stream.WriteInt("uniqueID", id);
        if (withChunk)
            ok = ok && stream.WriteData("chunk", chunk, 4);
        for (const int i : indices)
            ok = ok && stream.WriteDouble(("p" + std::to_string(i)).c_str(), i / 11.0);
        ok = ok && stream.WriteInt("programNumber", 3) && stream.WriteString("programName", "Long Tail");
        return ok && (extra == nullptr || stream.WriteString(extra, "kept"));
    }
    std::int32_t id;
    bool withChunk;
    std::vector<int> indices;
    const char* extra = nullptr;
};

// A VST 2 record as a document would hold it for a plug-in that is not here.
std::string MissingRecord(const char* path, const CSavedEffectState& state)
{
    // The keys go in the order in which the value is expected to write them back, because the
    // tests compare both texts byte for byte.
    CXmlDataObject xml("Value");
    xml.WriteObject("ioMap", CProcessorIOMap());
    xml.WriteString("type", "vst");
    xml.WriteString("path", path);
    xml.WriteInt("pluginID", state.id);
    xml.WriteBool("savedState", true);
    // The child's key holds the id as an unsigned number while pluginID holds it signed: an id of
    // -1 gives "pluginID" -1 but the child "plugin4294967295".
    xml.WriteObject(("plugin" + std::to_string(static_cast<std::uint32_t>(state.id))).c_str(), state);
    xml.WriteString("pluginName", "Echo Deluxe");
    // SaveToString hands over an array that the caller must free with delete[], hence the copy
    // into a std::string first.
    char* text = nullptr;
    EXPECT_TRUE(xml.SaveToString(text));
    std::string result = text;
    delete[] text;
    return result;
}

// Short form for an ordinary state. The parameter count matters only when withChunk is false.
std::string MissingRecord(const char* path, std::int32_t id, bool withChunk = true, int params = 12)
{
    return MissingRecord(path, CSavedEffectState(id, withChunk, params));
}

TEST(VSTPluginPropertyValue, PortablePathsAreRelativeToTheFolderAndWithoutExtension)
{
    struct Case
    {
        const char* path;
        const char* folder;
        const char* written;
    };
    // The folder is matched without regard to case or a trailing slash. A path outside it stays
    // absolute and loses only its extension. Backslashes become slashes, and only a dot in the
    // last part counts as an extension, so "Dir.v2" keeps its own.
    const Case cases[] = {
        {"/Library/Audio/Plug-ins/VST/Delays/Echo.vst", "/Library/Audio/Plug-ins/VST", "Delays/Echo"},
        {"/library/audio/plug-ins/vst/Echo.vst", "/Library/Audio/Plug-ins/VST/", "Echo"},
        {"/Users/me/VST/Echo.vst", "/Library/Audio/Plug-ins/VST", "/Users/me/VST/Echo"},
        {"/usr/lib/vst/3BandEQ-vst.so", "/usr/lib/vst", "3BandEQ-vst"},
        {"C:\\VST\\Dir.v2\\Echo.vst", "/Library/Audio/Plug-ins/VST", "C:/VST/Dir.v2/Echo"},
        {"", "/usr/lib/vst", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CVSTPluginPropertyValue::ToPortablePath(c.path, c.folder).GetString(), c.written) << c.path;

    // Read form: a missing plug-in stays a bundle path inside the folder.
    EXPECT_STREQ(CVSTPluginPropertyValue::FromPortablePath("Delays/Echo", "/nowhere/VST").GetString(),
                 "/nowhere/VST/Delays/Echo.vst");
    EXPECT_STREQ(CVSTPluginPropertyValue::FromPortablePath("/abs/Echo", "/nowhere/VST").GetString(),
                 "/abs/Echo.vst");
    // A shared object is found when no bundle of that name exists.
    EXPECT_EQ(CVSTPluginPropertyValue::FromPortablePath("VST2FixtureEffect", FixtureFolder().c_str()).GetString(),
              FixtureFolder() + "/VST2FixtureEffect.so");
    EXPECT_EQ(CVSTPluginPropertyValue::FromPortablePath("VST2FixtureBundle", FixtureFolder().c_str()).GetString(),
              FixtureFolder() + "/VST2FixtureBundle.vst");
}

TEST(VSTPluginPropertyValue, NameAndFolderWithoutPluginOrPreferences)
{
    // The Mac's folder, from the default or from a preference, stands for this system's folder.
    char* mapped = nullptr;
    Velto::System::FindMappedSystemFolder("/Library/Audio/Plug-ins/VST", mapped);
    // The folder comes back as an array owned by the caller; the smart pointer frees it even if an
    // ASSERT leaves the test.
    const std::unique_ptr<char[]> systemFolder(mapped);
    ASSERT_NE(systemFolder, nullptr);
    // Searching backwards from position 0 can match only at the very start, so this says that the
    // folder does not begin with "/Library".
    EXPECT_EQ(std::string(systemFolder.get()).rfind("/Library", 0), std::string::npos);
    {
        CVSTPluginPropertyValue fromPreference;
        CPreferences mac("vst_plugins_path", "/Library/Audio/Plug-ins/VST");
        fromPreference.ConnectPreferences(mac);
        EXPECT_STREQ(fromPreference.GetPluginsFolder().GetString(), systemFolder.get());
    }

    CVSTPluginPropertyValue value;
    EXPECT_STREQ(value.GetPluginsFolder().GetString(), systemFolder.get());
    // A failed load still records what was asked for: the name is taken from the file name, as
    // there is no effect to ask, and a saved state exists from then on.
    EXPECT_FALSE(value.LoadPlugin("/A/B/Reverb.vst", 0));
    EXPECT_STREQ(value.GetPluginName().GetString(), "Reverb");
    ASSERT_NE(value.GetSavedState(), nullptr);

    // Only the "_x86" name exists: it is taken, and a second connection keeps the first.
    CPreferences x86("vst_plugins_path_x86", "/opt/vst");
    value.ConnectPreferences(x86);
    CPreferences other("vst_plugins_path", "/other");
    value.ConnectPreferences(other);
    EXPECT_STREQ(value.GetPluginsFolder().GetString(), "/opt/vst");
    // A connected value ignores further preferences, so the old ones have to be released before
    // the others can take effect.
    value.DisconnectPreferences();
    value.ConnectPreferences(other);
    EXPECT_STREQ(value.GetPluginsFolder().GetString(), "/other");
}

TEST(VSTPluginPropertyValue, NeverLoadedValueWritesNoState)
{
    CVSTPluginPropertyValue value;
    bool answer = false;
    const std::string text = ToXml(value, &answer);
    EXPECT_TRUE(answer);
    CXmlDataObject xml("Value");
    ASSERT_TRUE(xml.Parse(text.c_str(), text.size()));
    // Starts as true, so that the false checked below must have come from the record.
    bool saved = true;
    EXPECT_TRUE(xml.ReadBool("savedState", saved));
    EXPECT_FALSE(saved);
    // The id is still 0, so this is the key under which a state would have been written.
    EXPECT_FALSE(xml.HasValue("plugin0"));
    EXPECT_EQ(ReadString(xml, "type"), "vst");

    // Read back, it loads nothing and stays without a saved state.
    CVSTPluginPropertyValue copy;
    EXPECT_TRUE(FromXml(copy, text));
    EXPECT_EQ(copy.GetSavedState(), nullptr);
    EXPECT_STREQ(copy.GetPath().GetString(), "");
    EXPECT_EQ(ToXml(copy), text);
}

struct RoundTripCase
{
    const char* name;
    std::string folder;
    std::string file;
    // The path expected in the record: relative to the folder and without its extension.
    std::string written;
};

TEST(VSTPluginPropertyValue, RoundTripsThroughXmlWithFixturesAndTheRealPlugin)
{
    const RoundTripCase cases[] = {
        {"fixture file", FixtureFolder(), FixtureFolder() + "/VST2FixtureEffect.so", "VST2FixtureEffect"},
        {"fixture bundle", FixtureFolder(), FixtureFolder() + "/VST2FixtureBundle.vst", "VST2FixtureBundle"},
        {"real plug-in", "/usr/lib/vst", "/usr/lib/vst/3BandEQ-vst.so", "3BandEQ-vst"},
    };
    // Counts the cases whose file exists; the end of the test uses it to tell a full run from a
    // partial one.
    int ran = 0;
    for (const RoundTripCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (!VSTHostTest::FileExists(c.file))
            continue;
        ++ran;
        CPreferences preferences("vst_plugins_path", c.folder);
        CVSTPluginPropertyValue source;
        source.ConnectPreferences(preferences);
        ASSERT_TRUE(source.LoadPlugin(c.file.c_str(), 0));
        ASSERT_NE(source.GetPlugin(), nullptr);
        // The load asked for id 0, yet the value now reports the effect's own id. The key of the
        // state in the record is built from it.
        const std::int32_t id = source.GetPluginId();
        EXPECT_NE(id, 0);

        bool answer = false;
        const std::string text = ToXml(source, &answer);
        EXPECT_TRUE(answer);
        CXmlDataObject xml("Value");
        ASSERT_TRUE(xml.Parse(text.c_str(), text.size()));
        EXPECT_EQ(ReadString(xml, "path"), c.written);
        EXPECT_TRUE(xml.HasValue(("plugin" + std::to_string(static_cast<std::uint32_t>(id))).c_str()));

        CVSTPluginPropertyValue target;
        // Needed before the read: the record holds only a relative path, which is looked for in
        // the preferred folder.
        target.ConnectPreferences(preferences);
        EXPECT_TRUE(FromXml(target, text));
        ASSERT_NE(target.GetPlugin(), nullptr);
        EXPECT_STREQ(target.GetPath().GetString(), c.file.c_str());
        EXPECT_EQ(target.GetPluginId(), id);
        // Writing, reading and writing again must settle at once, which covers the path, the id
        // and the state of the effect together.
        EXPECT_EQ(ToXml(target), text);

        // The same reference again only hands the state to the running plug-in.
        auto* const running = target.GetSharedPlugin();
        EXPECT_TRUE(FromXml(target, text));
        // Comparing the addresses shows that no second instance was created for a record that
        // names the plug-in already running.
        EXPECT_EQ(target.GetSharedPlugin(), running);
    }
    // Comes after the loop, so that the cases whose files exist have been checked in full before
    // the test is marked as skipped.
    if (ran < 3)
        GTEST_SKIP() << "real VST 2 plug-in /usr/lib/vst/3BandEQ-vst.so missing: install dpf-plugins-vst";
}

TEST(VSTPluginPropertyValue, MissingPluginIsWrittenBackByteIdentical)
{
    // None of these plug-ins can be found, so every record takes the path on which the value keeps
    // what it read. The id -1 also covers the unsigned form of the state's key.
    const std::string records[] = {
        MissingRecord("Gone/Echo", 42),
        MissingRecord("/no/such/folder/Echo", -1),
        MissingRecord("Gone/Params", 7, false),
        // Far more parameters than an element keeps itself: read and written in linear time.
        MissingRecord("Gone/Wide", 9, false, 40000),
        // Every key, whatever it is: parameters after a gap, without the first, beside a chunk,
        // and a key no effect writes.
        MissingRecord("Gone/Gap", CSavedEffectState(5, false, {0, 3}, nullptr)),
        MissingRecord("Gone/Second", CSavedEffectState(5, false, {1}, nullptr)),
        MissingRecord("Gone/Both", CSavedEffectState(5, true, {0, 1, 2, 10}, nullptr)),
        MissingRecord("Gone/Other", CSavedEffectState(5, false, {0}, "editorWidth")),
    };
    for (const std::string& record : records)
    {
        CVSTPluginPropertyValue value;
        EXPECT_TRUE(FromXml(value, record));
        EXPECT_EQ(value.GetPlugin(), nullptr);
        ASSERT_NE(value.GetSavedState(), nullptr);
        // The name comes from the record. Derived from the path it would have been "Echo" or
        // "Params", not "Echo Deluxe".
        EXPECT_STREQ(value.GetPluginName().GetString(), "Echo Deluxe");
        EXPECT_EQ(ToXml(value), record);
        // Reading it again (no load) still writes it back unchanged.
        EXPECT_TRUE(FromXml(value, record));
        EXPECT_EQ(ToXml(value), record);
    }
}

TEST(VSTPluginPropertyValue, StateUnderTheFallbackKeyIsRead)
{
    std::string record = MissingRecord("Gone/Echo", 42);
    // Finds the element of the state and not the pluginID attribute, where the number does not
    // directly follow the word "plugin".
    const std::string::size_type at = record.find("plugin42");
    ASSERT_NE(at, std::string::npos);
    record.replace(at, 8, "plugin");
    // A second match exists only if the element was written with a separate end tag, which must be
    // renamed as well for the XML to stay well formed.
    std::string::size_type end = record.find("plugin42");
    if (end != std::string::npos)
        record.replace(end, 8, "plugin");
    CVSTPluginPropertyValue value;
    EXPECT_TRUE(FromXml(value, record));
    ASSERT_NE(value.GetSavedState(), nullptr);
    // A saved state alone would not prove much; its chunk shows that the contents of the renamed
    // element were read.
    EXPECT_TRUE(value.GetSavedState()->GetRecord().HasValue("chunk"));
}

class CTempFolder
{
public:
    CTempFolder()
    {
        // Has to be a writable array, because mkdtemp replaces the six X characters in place and
        // returns the same buffer, which is then copied into m_path.
        char pattern[] = "/tmp/vstref-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    // Removes only what File and Folder made. Anything a test puts there by other means must be
    // gone by now, since rmdir refuses a folder that is not empty.
    ~CTempFolder()
    {
        for (const std::string& path : m_made)
        {
            // rmdir fails on a plain file, which std::remove then deletes, so the list need not
            // say which entries are folders.
            if (rmdir(path.c_str()) != 0)
                std::remove(path.c_str());
        }
        rmdir(m_path.c_str());
    }
    std::string File(const char* name, const char* content)
    {
        const std::string path = m_path + "/" + name;
        FILE* file = std::fopen(path.c_str(), "w");
        std::fputs(content, file);
        std::fclose(file);
        // Newest first, so that the destructor reaches the contents of a folder before the folder
        // itself.
        m_made.insert(m_made.begin(), path);
        return path;
    }
    std::string Folder(const char* name)
    {
        const std::string path = m_path + "/" + name;
        mkdir(path.c_str(), 0700);
        m_made.insert(m_made.begin(), path);
        return path;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::vector<std::string> m_made;
};

TEST(VSTPluginPropertyValue, BadPathsAreTreatedAsMissing)
{
    CTempFolder temp;
    const std::string effect = FixtureFolder() + "/VST2FixtureEffect.so";
    ASSERT_TRUE(VSTHostTest::FileExists(effect));
    ASSERT_TRUE(CVSTPluginPropertyValue::IsAcceptablePluginPath(effect.c_str()));

    struct Case
    {
        const char* name;
        std::string path;
        std::string reason;
    };
    const char* const notAPlugin = "not a plug-in of that format";
    // The reasons fall into groups: a path refused for its "." or ".." parts, something present
    // that is not a plug-in by its kind or extension, something that only the loader can turn
    // down, and a file that does not exist.
    const Case cases[] = {
        {"text file", temp.File("notes.txt", "not a plug-in"), notAPlugin},
        // The loader's own reason: the dynamic loader's message for a file that is no library.
        {"text file named like a plug-in", temp.File("Fake.so", "not a plug-in"),
         temp.Path() + "/Fake.so: file too short"},
        {"bundle folder without an executable", temp.Folder("Empty.vst"), "not a plug-in bundle"},
        // A record naming a folder with its extension is read with another added: what is there
        // under the name as written is no plug-in, not a missing one.
        {"folder named in a record with its extension", temp.Folder("Named.so") + ".vst", notAPlugin},
        {"folder named like a shared object", temp.Folder("Folder.so"), notAPlugin},
        {"folder of another kind", temp.Folder("Plain"), notAPlugin},
        {"file named like a bundle", temp.File("File.vst", "x"), notAPlugin},
        {"path through ..", FixtureFolder() + "/../vst2_plugins/VST2FixtureEffect.so", "refused path"},
        {"path through .", FixtureFolder() + "/./VST2FixtureEffect.so", "refused path"},
        {"missing", temp.Path() + "/Missing.so", "no such file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // These two have the extension and the kind of a real plug-in, a file ending in .so and a
        // folder ending in .vst. What is wrong with them shows only when they are loaded, so the
        // path check is not asked about them.
        if (std::strcmp(c.name, "text file named like a plug-in") != 0 &&
            std::strcmp(c.name, "bundle folder without an executable") != 0)
        {
            EXPECT_FALSE(CVSTPluginPropertyValue::IsAcceptablePluginPath(c.path.c_str()));
        }
        CHostingLog log;
        CVSTPluginPropertyValue value;
        // The id 7 is that of no effect; it is there to show below that the value keeps the id it
        // was asked for although nothing was loaded.
        EXPECT_FALSE(value.LoadPlugin(c.path.c_str(), 7));
        EXPECT_EQ(value.GetPlugin(), nullptr);
        EXPECT_NE(value.GetSavedState(), nullptr);
        EXPECT_STREQ(value.GetPath().GetString(), c.path.c_str());
        EXPECT_EQ(value.GetPluginId(), 7);
        EXPECT_EQ(value.GetMissingReason(), c.reason);
        // Comparing the whole list also shows that the failure was reported once and not several
        // times.
        EXPECT_EQ(log.Texts(), std::vector<std::string>{c.path + ": plug-in missing (" + c.reason +
                                                        "); the slot keeps its record"});
        EXPECT_FALSE(value.ReloadFrom(c.path.c_str()));
    }

    // A record whose relative path climbs out of the folder is kept as a missing plug-in.
    const std::string record = MissingRecord("../vst2_plugins/VST2FixtureEffect", kFixtureEffectID);
    CPreferences preferences("vst_plugins_path", FixtureFolder());
    CVSTPluginPropertyValue value;
    value.ConnectPreferences(preferences);
    EXPECT_TRUE(FromXml(value, record));
    EXPECT_EQ(value.GetPlugin(), nullptr);
    EXPECT_EQ(ToXml(value), record);
}

// A record of the effect fixture as a document would hold it, with the state keys given.
std::string EffectRecord(const std::vector<std::pair<std::string, std::string>>& stateKeys,
                         const char* pluginName = "Fixture Effect", const char* path = "VST2FixtureEffect")
{
    std::string state;
    // Values go into the text as they are, without escaping, so the callers must pass only what
    // may stand inside an XML attribute.
    for (const auto& [key, value] : stateKeys)
        state += " " + key + "=\"" + value + "\"";
    // The id is printed as a signed number here, which agrees with the unsigned key that the value
    // uses as long as the id is not negative.
    return std::string("<Value type=\"vst\" path=\"") + path + "\" pluginID=\"" + std::to_string(kFixtureEffectID) +
           "\" savedState=\"1\" pluginName=\"" + pluginName + "\"><ioMap/><plugin" +
           std::to_string(kFixtureEffectID) + state + "/></Value>";
}

// A slot record is never dropped: read in part it still loads its plug-in with what could be
// read; what no plug-in can take is kept and written back as it came. Either way it is reported.
TEST(VSTPluginPropertyValue, RecordsReadInPartAreKeptAndReported)
{
    using Keys = std::vector<std::pair<std::string, std::string>>;
    const Keys head = {{"version", "2"}, {"bypassed", "0"}, {"uniqueID", std::to_string(kFixtureEffectID)}};
    // Works on a copy of the common keys, so each case starts from the same three and adds its
    // own.
    auto with = [&head](Keys more) {
        Keys keys = head;
        keys.insert(keys.end(), more.begin(), more.end());
        return keys;
    };
    struct Case
    {
        const char* what;
        std::string record;
        float params[3];   // what the effect holds afterwards (its own are 0.5, 0.25, 0)
        // True when nothing needs to be reported: the log must be empty in exactly these cases.
        bool whole;
    };
    // A parameter left out keeps the effect's own value, so p1 stays 0.25. NaN is ignored and p0
    // stays 0.5, while the infinities end up at the limits 1 and 0, and neither counts as a
    // partial read. A program number out of range is reported, but the parameters are still taken.
    // A state without a version is read like any other.
    const Case cases[] = {
        {"whole", EffectRecord(with({{"p0", "0.125"}, {"p1", "0.75"}, {"p2", "1"}, {"programNumber", "1"},
                                     {"programName", "B"}})),
         {0.125f, 0.75f, 1.0f}, true},
        {"p1 left out", EffectRecord(with({{"p0", "0.125"}, {"p2", "1"}, {"programNumber", "1"},
                                           {"programName", "B"}})),
         {0.125f, 0.25f, 1.0f}, false},
        {"NaN and infinities", EffectRecord(with({{"p0", "nan"}, {"p1", "inf"}, {"p2", "-inf"},
                                                  {"programNumber", "1"}, {"programName", "B"}})),
         {0.5f, 1.0f, 0.0f}, true},
        {"program out of range", EffectRecord(with({{"p0", "0.125"}, {"p1", "0.75"}, {"p2", "1"},
                                                    {"programNumber", "2147483647"}, {"programName", "B"}})),
         {0.125f, 0.75f, 1.0f}, false},
        {"no version", EffectRecord({{"bypassed", "0"}, {"uniqueID", std::to_string(kFixtureEffectID)},
                                     {"p0", "0.125"}, {"p1", "0.75"}, {"p2", "1"}}),
         {0.125f, 0.75f, 1.0f}, true},
    };
    CPreferences preferences("vst_plugins_path", FixtureFolder());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CHostingLog log;
        CVSTPluginPropertyValue value;
        value.ConnectPreferences(preferences);
        EXPECT_TRUE(FromXml(value, c.record)) << "a record that names a plug-in is never dropped";
        ASSERT_NE(value.GetPlugin(), nullptr);
        // The cast to a reference throws if the plug-in is of another kind, so the test fails
        // there and does not go on with a wrong object.
        auto& adapter = dynamic_cast<Velto::Audio::VSTHost::CVSTPluginAdapter&>(value.GetPlugin()->Get());
        const SVST2FixtureProbe* probe = GetFixtureProbe(adapter.GetEffect());
        ASSERT_NE(probe, nullptr);
        // Exact comparison is right here, because values such as 0.125 and 0.75 have an exact
        // binary form.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(probe->params[i], c.params[i]) << "p" << i;
        // 2147483647 must not reach the effect as its program number; the other cases use program
        // 1 or leave it alone.
        EXPECT_LT(probe->program, kFixturePrograms);
        EXPECT_EQ(log.Texts().empty(), c.whole);
        // What was used is what is saved.
        bool saved = false;
        const std::string again = ToXml(value, &saved);
        EXPECT_TRUE(saved);
        // A second value reads what the first one wrote. It must arrive at the same parameters,
        // including those that the original record lacked.
        CVSTPluginPropertyValue copy;
        copy.ConnectPreferences(preferences);
        EXPECT_TRUE(FromXml(copy, again));
        ASSERT_NE(copy.GetPlugin(), nullptr);
        auto& copied = dynamic_cast<Velto::Audio::VSTHost::CVSTPluginAdapter&>(copy.GetPlugin()->Get());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(GetFixtureProbe(copied.GetEffect())->params[i], c.params[i]) << "p" << i;
    }
}

TEST(VSTPluginPropertyValue, AStateThatDoesNotDecodeIsKeptAsItCame)
{
    CPreferences preferences("vst_plugins_path", FixtureFolder());
    // "@" does not occur in the base64 alphabet, so the chunk cannot be decoded, although the
    // plug-in it belongs to is there and can be loaded.
    const std::string record =
        "<Value type=\"vst\" path=\"VST2FixtureChunk\" pluginID=\"" + std::to_string(kFixtureChunkID) +
        "\" savedState=\"1\" pluginName=\"Fixture Chunk\"><ioMap/><plugin" + std::to_string(kFixtureChunkID) +
        " version=\"2\" bypassed=\"0\" uniqueID=\"" + std::to_string(kFixtureChunkID) +
        "\" chunk=\"@@not base64@@\" programNumber=\"0\" programName=\"A\"/></Value>";
    CHostingLog log;
    CVSTPluginPropertyValue value;
    value.ConnectPreferences(preferences);
    EXPECT_TRUE(FromXml(value, record));
    // No plug-in is left running on a state it never received; the value treats it as missing,
    // with the reason below.
    EXPECT_EQ(value.GetPlugin(), nullptr);
    EXPECT_STREQ(value.GetMissingReason(), "its saved state does not decode");
    EXPECT_FALSE(log.Texts().empty());
    // The chunk comes back as the very text that was read, and the keys around it are kept too.
    const std::string again = ToXml(value);
    EXPECT_NE(again.find("chunk=\"@@not base64@@\""), std::string::npos) << again;
    EXPECT_NE(again.find("programName=\"A\""), std::string::npos) << again;
}

// Effects that read their chunk as a C string stay inside it: every chunk is handed over with one
// spare zero byte after it, not counted in its size.
TEST(VSTPluginPropertyValue, ChunksAreHandedOverWithASpareZeroByte)
{
    CPreferences preferences("vst_plugins_path", FixtureFolder());
    const std::string id = std::to_string(kFixtureTextChunkID);
    // "gain=0.25": nine bytes, no terminator.
    const std::string record = "<Value type=\"vst\" path=\"VST2FixtureTextChunk\" pluginID=\"" + id +
                               "\" savedState=\"1\" pluginName=\"Fixture Text Chunk\"><ioMap/><plugin" + id +
                               " version=\"2\" bypassed=\"0\" uniqueID=\"" + id +
                               "\" chunk=\"Z2Fpbj0wLjI1\" programNumber=\"0\" programName=\"A\"/></Value>";
    CVSTPluginPropertyValue value;
    value.ConnectPreferences(preferences);
    EXPECT_TRUE(FromXml(value, record));
    ASSERT_NE(value.GetPlugin(), nullptr);
    auto& adapter = dynamic_cast<Velto::Audio::VSTHost::CVSTPluginAdapter&>(value.GetPlugin()->Get());
    const SVST2FixtureProbe* probe = GetFixtureProbe(adapter.GetEffect());
    ASSERT_NE(probe, nullptr);
    // The size told to the effect leaves the spare byte out. The text length is what the effect
    // finds when it looks for the end of the string, so both must be 9.
    EXPECT_EQ(probe->chunkSizeSet, 9);
    EXPECT_EQ(probe->chunkTextLength, 9) << "the effect read past its chunk";
    EXPECT_STREQ(reinterpret_cast<const char*>(probe->chunk), "gain=0.25");
    // The chunk it gives back is the same nine bytes.
    const std::string again = ToXml(value);
    EXPECT_NE(again.find("chunk=\"Z2Fpbj0wLjI1\""), std::string::npos) << again;
}

// Names that XML cannot carry come in storable, so that what restores also saves.
TEST(VSTPluginPropertyValue, NamesWithControlCharactersSaveAsTheyRestore)
{
    const std::string record = MissingRecord("Gone/Echo", 42);
    std::string damaged = record;
    const std::string::size_type at = damaged.find("Echo Deluxe");
    ASSERT_NE(at, std::string::npos);
    // Replaces the eleven characters of the name. The tab is written as a character reference,
    // which XML allows; the raw 0x01 is a character that XML 1.0 does not allow. The escape ends
    // at the "l", which is no hexadecimal digit.
    damaged.replace(at, 11, "Echo&#x9;De\x01luxe");
    CVSTPluginPropertyValue value;
    CXmlDataObject xml("Value");
    // The document parser takes the raw control character; so may any other source of records.
    if (!xml.Parse(damaged.c_str(), damaged.size()))
        GTEST_SKIP() << "the parser refuses the raw control character";
    EXPECT_TRUE(value.DeSerializeFrom(xml));
    // The tab survives, and the control character has become U+FFFD, the three bytes EF BF BD in
    // UTF-8. This happens on reading, before any save.
    EXPECT_STREQ(value.GetPluginName().GetString(), "Echo\tDe\xEF\xBF\xBDluxe");
    bool saved = false;
    const std::string again = ToXml(value, &saved);
    EXPECT_TRUE(saved) << "the next save fails no more";
    CVSTPluginPropertyValue restored;
    // The cleaned name must pass through another save and read without changing again.
    EXPECT_TRUE(FromXml(restored, again));
    EXPECT_STREQ(restored.GetPluginName().GetString(), "Echo\tDe\xEF\xBF\xBDluxe");
}

// The Mac folder stands for every VST 2 folder of this system, searched in order; the stored path
// is relative to whichever holds the plug-in.
TEST(VSTPluginPropertyValue, RelativePathsAreLookedForInEveryMappedFolder)
{
    CTempFolder home;
    // Exists but stays empty, so the search has to go on past it to .lxvst, the last folder of the
    // list.
    home.Folder(".vst");
    const std::string lxvst = home.Folder(".lxvst");
    const std::string link = lxvst + "/VST2FixtureEffect.so";
    ASSERT_EQ(symlink((FixtureFolder() + "/VST2FixtureEffect.so").c_str(), link.c_str()), 0);
    // Must come before the folders are asked for below, since the last two of them are built from
    // the home directory.
    FoundationStandIn::SetHomeDirectoryForTesting(home.Path().c_str());

    CVSTPluginPropertyValue value;
    const auto folders = value.GetPluginsFolders();
    ASSERT_EQ(folders.size(), 6u);
    EXPECT_EQ(folders[1], "/usr/lib/lxvst");
    EXPECT_EQ(folders[5], home.Path() + "/.lxvst");
    EXPECT_TRUE(FromXml(value, MissingRecord("VST2FixtureEffect", kFixtureEffectID, false)));
    EXPECT_NE(value.GetPlugin(), nullptr);
    // The path is that of the link in the home directory and not that of the file it points to.
    // Only so can it be written relative to .lxvst further down.
    EXPECT_EQ(std::string(value.GetPath().GetString()), link);
    CXmlDataObject xml("Value");
    ASSERT_TRUE(value.SerializeTo(xml));
    EXPECT_EQ(ReadString(xml, "path"), "VST2FixtureEffect");

    // The folder passed last is used when no folder of the list holds the plug-in: "Gone" becomes
    // "/nowhere/vst/Gone.vst". In the other direction the path is shortened by whichever folder
    // contains it, here the second.
    const std::vector<std::string> list = {"/nowhere/vst", FixtureFolder()};
    EXPECT_EQ(std::string(CVSTPluginPropertyValue::FromPortablePath("VST2FixtureBundle", list, "/nowhere/vst")
                              .GetString()),
              FixtureFolder() + "/VST2FixtureBundle.vst");
    EXPECT_STREQ(CVSTPluginPropertyValue::FromPortablePath("Gone", list, "/nowhere/vst").GetString(),
                 "/nowhere/vst/Gone.vst");
    EXPECT_STREQ(
        CVSTPluginPropertyValue::ToPortablePath((FixtureFolder() + "/Sub/Echo.vst").c_str(), list).GetString(),
        "Sub/Echo");

    FoundationStandIn::SetHomeDirectoryForTesting(nullptr);
    // The temporary folder knows nothing of the link, and .lxvst can be removed only when it is
    // empty, so the link has to go before the destructor runs.
    unlink(link.c_str());
}

// A record whose plug-in is not here is reported with where it was looked for: a relative path
// in every VST 2 folder of this system (or the user's folder, when one is set), an absolute one
// where it says. The record is written back as it came.
TEST(VSTPluginPropertyValue, AMissingPluginsReasonNamesTheFoldersLookedIn)
{
    CTempFolder home;
    // Resets the home directory even when an ASSERT leaves the test. Being declared after the
    // temporary folder it is destroyed first, so the override ends before the folder disappears.
    struct SHome
    {
        explicit SHome(const std::string& path) { FoundationStandIn::SetHomeDirectoryForTesting(path.c_str()); }
        ~SHome() { FoundationStandIn::SetHomeDirectoryForTesting(nullptr); }
    } rehomed(home.Path());
    // An existing folder without plug-ins: the search can enter it and still finds nothing.
    CTempFolder own;
    const std::string folders = "in none of the VST 2 folders: /usr/lib/vst, /usr/lib/lxvst, /usr/local/lib/vst, "
                                "/usr/local/lib/lxvst, " +
                                home.Path() + "/.vst, " + home.Path() + "/.lxvst";
    struct Case
    {
        const char* path;
        const char* preference; // the user's VST folder; null: none
        std::string reason;
    };
    // Without a preference the reason names all six folders in search order; with one it names
    // that folder alone. An absolute path is looked for in one place only, so no folders are
    // named.
    const Case cases[] = {
        {"Nowhere/Echo", nullptr, folders},
        {"TessellarAbsentEcho", nullptr, folders},
        {"TessellarAbsentEcho", own.Path().c_str(), "in none of the VST 2 folders: " + own.Path()},
        {"/opt/nowhere/Echo", nullptr, "no such file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + (c.preference != nullptr ? " with the user's folder" : ""));
        const std::string record = MissingRecord(c.path, 42);
        CPreferences preferences("vst_plugins_path", c.preference != nullptr ? c.preference : "");
        CHostingLog log;
        CVSTPluginPropertyValue value;
        if (c.preference != nullptr)
            value.ConnectPreferences(preferences);
        EXPECT_TRUE(FromXml(value, record));
        EXPECT_EQ(value.GetPlugin(), nullptr);
        EXPECT_EQ(value.GetMissingReason(), c.reason);
        // Where the value says the plug-in should be. An absolute path just gets the bundle
        // extension; a relative one is put under the main plug-ins folder, so "Nowhere/Echo" ends
        // as that folder plus "/Nowhere/Echo.vst".
        const std::string where =
            c.path[0] == '/' ? std::string(c.path) + ".vst"
                             : std::string(value.GetPluginsFolder().GetString()) + "/" + c.path + ".vst";
        EXPECT_EQ(value.GetPath().GetString(), where);
        EXPECT_EQ(log.Texts(), std::vector<std::string>{where + ": plug-in missing (" + c.reason +
                                                        "); the slot keeps its record"});
        EXPECT_EQ(ToXml(value), record);
    }
}

TEST(VSTPluginPropertyValue, ReloadKeepsTheIdAndFailedLoadKeepsSettings)
{
    const std::string effect = FixtureFolder() + "/VST2FixtureEffect.so";
    CVSTPluginPropertyValue value;
    ASSERT_TRUE(value.LoadPlugin(effect.c_str(), 0));
    EXPECT_EQ(value.GetPluginId(), kFixtureEffectID);

    // Another effect: refused, value unchanged.
    auto* const running = value.GetSharedPlugin();
    // The file is a working plug-in, but its effect has another id than the one this value refers
    // to. The same address afterwards shows that the running instance was not replaced.
    EXPECT_FALSE(value.ReloadFrom((FixtureFolder() + "/VST2FixtureChunk.so").c_str()));
    EXPECT_EQ(value.GetSharedPlugin(), running);
    EXPECT_STREQ(value.GetPath().GetString(), effect.c_str());
    // The same effect from a bundle: accepted.
    const std::string bundle = FixtureFolder() + "/VST2FixtureBundle.vst";
    EXPECT_TRUE(value.ReloadFrom(bundle.c_str()));
    EXPECT_STREQ(value.GetPath().GetString(), bundle.c_str());

    // A failed load of the same id keeps the settings as the saved state.
    EXPECT_FALSE(value.LoadPlugin("/no/such/Effect.vst", kFixtureEffectID));
    ASSERT_NE(value.GetSavedState(), nullptr);
    // The saved state was taken from the effect that had been running, and this key shows that it
    // is not empty.
    EXPECT_TRUE(value.GetSavedState()->GetRecord().HasValue("version"));
    // Found again: the saved state is applied and dropped.
    EXPECT_TRUE(value.LoadPlugin(effect.c_str(), kFixtureEffectID));
    EXPECT_EQ(value.GetSavedState(), nullptr);

    // A shell with id 0 stores the id of the effect it made.
    CVSTPluginPropertyValue shell;
    ASSERT_TRUE(shell.LoadPlugin((FixtureFolder() + "/VST2FixtureShell.so").c_str(), 1002));
    EXPECT_EQ(shell.GetPluginId(), 1002);
}

using TessellarTest::CFailingStream;

TEST(VSTPluginPropertyValue, SerializeToReportsAFailedWrite)
{
    CVSTPluginPropertyValue value;
    ASSERT_TRUE(value.LoadPlugin((FixtureFolder() + "/VST2FixtureEffect.so").c_str(), 0));
    const std::string child = "plugin" + std::to_string(static_cast<std::uint32_t>(kFixtureEffectID));
    // The keys the value writes, each made to fail in turn. A key added to the value's record
    // belongs in this list too, or a failure to write it would go untested. The child's text must
    // live as long as the loop, as the array holds only a pointer to it.
    const char* keys[] = {"ioMap", "type", "path", "pluginID", "savedState", child.c_str(), "pluginName"};
    for (const char* key : keys)
    {
        CFailingStream stream(key);
        EXPECT_FALSE(value.SerializeTo(stream)) << key;
    }
    // The value writes no key of this name, so nothing fails. This shows that the refusals above
    // come from the failing key and not from the stream as such.
    CFailingStream none("none");
    EXPECT_TRUE(value.SerializeTo(none));
}

TEST(VSTPluginPropertyValue, ReadCopyLeavesThePublishedValueAlone)
{
    CVSTPluginPropertyValue published;
    ASSERT_TRUE(published.LoadPlugin((FixtureFolder() + "/VST2FixtureEffect.so").c_str(), 0));
    auto* const running = published.GetSharedPlugin();
    const std::string before = ToXml(published);

    CPreferences preferences("vst_plugins_path", FixtureFolder());
    CVSTPluginPropertyValue other;
    other.ConnectPreferences(preferences);
    // Another effect than the published one, so that any mixing of the two would show in the id or
    // in the text.
    ASSERT_TRUE(other.LoadPlugin((FixtureFolder() + "/VST2FixtureChunk.so").c_str(), 0));
    CMemDataObject record;
    ASSERT_TRUE(other.SerializeTo(record));

    bool complete = false;
    // The result is a new object that the caller owns, while the flag says whether the record was
    // read in full. The published value must keep its instance and its text, as checked below.
    std::unique_ptr<CVSTPluginPropertyValue> copy(published.ReadCopy(record, complete));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(complete);
    EXPECT_EQ(copy->GetPluginId(), kFixtureChunkID);
    EXPECT_EQ(published.GetSharedPlugin(), running);
    EXPECT_EQ(ToXml(published), before);
}

TEST(VSTPluginPropertyValue, RegisteredUnderBothInterfaces)
{
    const char* classId = Velto::Runtime::TTypeInfo<CVSTPluginPropertyValue>::TypeId;
    // The id is written out here because saved slots carry it as their type: a changed id would
    // leave existing documents pointing at an unknown class.
    EXPECT_STREQ(classId, "{37B3E375-2258-4189-8507-350088B68F4C}");
    const char* interfaces[] = {"{DED55871-A4C3-4ccf-856E-9EBFB0637FD9}", "{1CB9A905-C305-400d-8779-1D74B17255AB}"};
    for (const char* id : interfaces)
    {
        void* object = Velto::Runtime::CreateObject(classId, id);
        ASSERT_NE(object, nullptr) << id;
        // The object arrives as a void pointer to the interface that was asked for. It has to be
        // cast to that same interface before it is deleted, since the two may lie at different
        // addresses in the object.
        if (std::strcmp(id, interfaces[0]) == 0)
            delete static_cast<Velto::DataModel::Objects::IDynamicPropertyValue*>(object);
        else
            delete static_cast<Velto::Audio::PluginHost::IAudioPluginPropertyValue*>(object);
    }
}

} // namespace

namespace
{

// An undo step's incremental snapshot: only changed keys, missing ones mean "unchanged".
class CIncrementalSnapshot final : public Velto::Serialization::IReadDataStream
{
public:
    explicit CIncrementalSnapshot(const CMemDataObject& data) : m_data(data) {}
    // The one answer that differs from a plain record. It tells the reader to take an absent key
    // as "unchanged"; the read calls simply pass on whether the key is there.
    bool IsIncremental() const override { return true; }
    bool ReadBool(const char* k, bool& v) const override { return m_data.ReadBool(k, v); }
    bool ReadInt(const char* k, std::int32_t& v) const override { return m_data.ReadInt(k, v); }
    bool ReadInt64(const char* k, std::int64_t& v) const override { return m_data.ReadInt64(k, v); }
    bool ReadFloat(const char* k, float& v) const override { return m_data.ReadFloat(k, v); }
    bool ReadDouble(const char* k, double& v) const override { return m_data.ReadDouble(k, v); }
    bool ReadString(const char* k, char*& v) const override { return m_data.ReadString(k, v); }
    bool ReadData(const char* k, unsigned char*& d, std::int32_t& n) const override
    {
        return m_data.ReadData(k, d, n);
    }
    bool ReadData(const char* k, unsigned char*& d, std::uint32_t& n) const override
    {
        return m_data.ReadData(k, d, n);
    }
    bool ReadObject(const char* k, Velto::Serialization::IDeSerialize& o) const override
    {
        return m_data.ReadObject(k, o);
    }
    bool ReadDataInto(const char* k, void* b, std::uint32_t& n) const override { return m_data.ReadDataInto(k, b, n); }
    const Velto::Serialization::IConstNamedAttributes* GetContext() const override { return nullptr; }

private:
    // Only refers to the record, so the record must outlive this view.
    const CMemDataObject& m_data;
};

// Writes a memory record's entries as the object's own fields.
struct CRecordFields final : public Velto::Serialization::ISerialize
{
    explicit CRecordFields(const CMemDataObject& record) : record(record) {}
    bool SerializeTo(Velto::Serialization::IWriteDataStream& stream) const override { return record.CopyTo(stream); }
    const CMemDataObject& record;
};

TEST(VSTPluginPropertyValue, IncrementalSnapshotChangesOnlyThePluginState)
{
    CPreferences preferences("vst_plugins_path", FixtureFolder());
    CVSTPluginPropertyValue value;
    value.ConnectPreferences(preferences);
    ASSERT_TRUE(value.LoadPlugin((FixtureFolder() + "/VST2FixtureEffect.so").c_str(), 0));
    auto* const running = value.GetSharedPlugin();
    const std::string key = "plugin" + std::to_string(static_cast<std::uint32_t>(kFixtureEffectID));

    CMemDataObject state;
    ASSERT_TRUE(value.GetPlugin()->Get().SerializeTo(state));
    // The state is the running effect's own with one difference, the bypass, so that a change
    // found later can come only from the snapshot.
    state.WriteBool("bypassed", true);
    // Holds no type, path or plug-in id. The value must go on using its own and still find the
    // state under the key built from its current id.
    CMemDataObject snapshot;
    snapshot.WriteBool("savedState", true);
    snapshot.WriteObject(key.c_str(), CRecordFields(state));

    EXPECT_TRUE(value.DeSerializeFrom(CIncrementalSnapshot(snapshot)));
    // The state went to the instance already running; no plug-in was created again for a snapshot
    // that does not name one.
    EXPECT_EQ(value.GetSharedPlugin(), running);
    EXPECT_NE(value.GetPluginName().GetLength(), 0);

    CXmlDataObject xml("Value");
    ASSERT_TRUE(value.SerializeTo(xml));
    EXPECT_EQ(ReadString(xml, "path"), "VST2FixtureEffect");
    // Reads the one field of interest from the nested state. The flag starts as false, so true can
    // come only from the record.
    struct CBypassReader final : public Velto::Serialization::IDeSerialize
    {
        bool DeSerializeFrom(const Velto::Serialization::IReadDataStream& stream) override
        {
            return stream.ReadBool("bypassed", bypassed);
        }
        bool bypassed = false;
    } written;
    ASSERT_TRUE(xml.ReadObject(key.c_str(), written));
    EXPECT_TRUE(written.bypassed);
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
    // The callable is stored by value, but lambdas that capture by reference still need the things
    // they refer to when SerializeTo runs.
    explicit CFields(std::function<bool(Velto::Serialization::IWriteDataStream&)> write) : write(std::move(write)) {}
    bool SerializeTo(Velto::Serialization::IWriteDataStream& stream) const override { return write(stream); }
    std::function<bool(Velto::Serialization::IWriteDataStream&)> write;
};

// A missing plug-in's slot, saved as the chain saves its slots (one typed record per slot among the
// custom properties) by a version that wrote more than this one reads: an attribute and a child
// element beside the reference, and a child element inside the effect's state. Read and saved
// again where the plug-in is missing, the slot gives all of it back.
TEST(VSTPluginPropertyValue, AMissingPluginsSlotKeepsWhatSurroundsItsKeys)
{
    const char* classId = Velto::Runtime::TTypeInfo<CVSTPluginPropertyValue>::TypeId;
    // The key under which a typed record nests the content of this class. It is an array owned by
    // the caller, so the smart pointer frees it.
    const std::unique_ptr<char[]> contentKey(Velto::Serialization::MakeContentKey(classId));
    const CSavedEffectState state(42, true);
    // The usual state with a child element added at its end, one level deeper than the additions
    // made to the reference itself.
    const CFields stateWithEditor(
        [&state](Velto::Serialization::IWriteDataStream& stream)
        {
            return state.SerializeTo(stream) &&
                   stream.WriteObject("editor", CFields([](Velto::Serialization::IWriteDataStream& editor)
                                                        { return editor.WriteInt("width", 400); }));
        });
    // The known keys come first in their usual order, followed by an attribute and an element that
    // the value does not know. The comparison at the end covers their places as well as their
    // contents.
    const CFields content(
        [&](Velto::Serialization::IWriteDataStream& stream)
        {
            return stream.WriteObject("ioMap", CProcessorIOMap()) && stream.WriteString("type", "vst") &&
                   stream.WriteString("path", "Gone/Echo") && stream.WriteInt("pluginID", 42) &&
                   stream.WriteBool("savedState", true) && stream.WriteObject("plugin42", stateWithEditor) &&
                   stream.WriteString("pluginName", "Echo Deluxe") && stream.WriteString("future", "kept") &&
                   stream.WriteObject("notes", CFields([](Velto::Serialization::IWriteDataStream& notes)
                                                       { return notes.WriteString("text", "warm"); }));
        });
    CXmlDataObject written("inputCustomProperties");
    written.WriteInt("count", 1);
    // The frame around one slot: a null flag, the class id that tells the reader what to create,
    // and then the content under its own key.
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
    // An empty value as the default, so a slot that was not filled from the record would fail the
    // cast below instead of passing unnoticed.
    info->SetDefaultValue(Velto::DataModel::Objects::CEmptyDynamicPropertyValue());
    infos.SetItem(0, info);
    // Declared before the factories, which receive its address, so it is destroyed after them.
    Velto::System::CCriticalSection lock;
    SlotFactories slots(infos, &lock);

    CHostingLog log;
    CXmlDataObject read("inputCustomProperties");
    ASSERT_TRUE(read.Parse(document.c_str(), document.size()));
    Velto::Audio::Plugin::TInputObjectsDeSerializer<const IDynamicPropertyValue&, SlotFactories> reader(slots);
    ASSERT_TRUE(reader.DeSerializeFrom(read));
    // Gives null if the slot holds some other kind of value, for instance the empty default.
    const auto* slot = dynamic_cast<const CVSTPluginPropertyValue*>(&slots.GetFactory(0).GetCurrentItem()->Get());
    ASSERT_NE(slot, nullptr) << "the slot holds the missing plug-in's reference";
    EXPECT_EQ(slot->GetPlugin(), nullptr);

    CXmlDataObject saved("inputCustomProperties");
    // The extra parentheses are required: without them the preprocessor would take the comma
    // between the template arguments as a separator of macro arguments.
    EXPECT_TRUE((Velto::Audio::Plugin::TInputObjectsSerializer<const IDynamicPropertyValue&, SlotFactories>(slots)
                     .SerializeTo(saved)));
    char* savedText = nullptr;
    ASSERT_TRUE(saved.SaveToString(savedText));
    const std::string again(savedText);
    delete[] savedText;
    // One comparison of the whole text covers the frame, the known keys and the additions at both
    // levels.
    EXPECT_EQ(again, document);
}

} // namespace
