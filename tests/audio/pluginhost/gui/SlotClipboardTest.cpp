// The slot clipboard: two slot actions of two GUIs exchange a plug-in with its saved state, custom
// name and parameter map; cut, paste, paste with map, their failures, and what is taken from a
// clipboard that another program may have filled.

#include "audio/pluginhost/gui/SlotClipboard.h"
#include "SlotTestSupport.h"
#include "audio/vsthost/VSTPluginPropertyValue.h"
#include "core/Clipboard.h"
#include "core/ConstBuffer.h"
#include "fixtures/vst2_plugins/VST2FixtureProbe.h"
#include "serialization/ContainerSerializers.h"
#include "serialization/ObjectClipboard.h"
#include "support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace SlotTest
{
namespace
{

// The format names are written out as literals and compared as an exact set, so a renamed, added
// or dropped format in what a copy writes fails the tests.
const std::string kReferenceFormat = "_TarnwickAudio_-[]-{1CB9A905-C305-400d-8779-1D74B17255AB}";
const std::string kNameFormat = "_TarnwickAudio_-[PluginName]-{A4DF3AE3-ED5B-4804-9290-FDBC9350A708}";
const std::string kMapFormat = "_TarnwickAudio_-[PluginParamsMap]-";

std::string EffectFixture()
{
    return std::string(TESSELLAR_FIXTURES_DIR) + "/vst2_plugins/VST2FixtureEffect.so";
}

// Collects the names in a set, so the order in which the clipboard lists them does not matter. The
// iterator belongs to the caller, hence the unique_ptr.
std::set<std::string> ClipboardFormats()
{
    std::set<std::string> formats;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> it(
        System::GetSystemClipboard().GetFormats());
    for (it->GoToFirst(); !it->IsEnd(); it->GoToNext())
        formats.insert(it->GetValue());
    return formats;
}

// The returned buffer belongs to the caller. A missing format and one without bytes both give an
// empty string, so use ClipboardFormats() to tell them apart.
std::string ClipboardBytes(const std::string& format)
{
    std::unique_ptr<Core::IConstBuffer> data(System::GetSystemClipboard().GetData(format.c_str()));
    return data != nullptr ? std::string(static_cast<const char*>(data->GetData()),
                                         static_cast<std::size_t>(data->GetSize()))
                           : std::string();
}

// Mapping entries as (slot, parameter) pairs, in control order.
std::vector<std::pair<int, int>> Entries(CMenuSlotRig& rig)
{
    std::vector<std::pair<int, int>> entries;
    // The table is asked for by its type and read in place within the property's value. If the
    // value holds no such table the pointer is null and the result is empty, not a list of free
    // controls.
    const auto* table = static_cast<const CParamsMappingTable*>(
        rig.Property("dsp.input_property64")
            .GetValue()
            .GetInterface(Runtime::TTypeInfo<CParamsMappingTable>::TypeId));
    for (int j = 0; table != nullptr && j < table->entries.GetCount(); ++j)
        entries.emplace_back(table->entries[j].pluginPropIndex, table->entries[j].paramIndex);
    return entries;
}

// Replaces the whole table: one pair per control, with {-1, -1} for a free one. The number of
// pairs becomes the length of the table, which may be less than the number of controls the rig
// has.
void SetEntries(CMenuSlotRig& rig, const std::vector<std::pair<int, int>>& entries)
{
    CParamsMappingTable table;
    table.entries.SetCount(static_cast<int>(entries.size()));
    for (std::size_t j = 0; j < entries.size(); ++j)
        table.entries[static_cast<int>(j)] =
            CParamsMappingTable::PluginParamIndex(entries[j].first, entries[j].second);
    rig.Property("dsp.input_property64").SetValue(table);
}

// A slot of one GUI holding the effect fixture, renamed, with parameter 1 at 7.
struct CSourceSlot
{
    // Loads through the slot's own menu, with the fixture's path as the answer to the file
    // question. The rig is declared below but is already built when this body runs.
    CSourceSlot()
    {
        rig.user.files = {EffectFixture()};
        rig.Choose({"Load VST..."});
        EXPECT_TRUE(rig.action.IsPluginLoaded());
        rig.String("slot.custom_name").SetValue("Lead");
        // The check above does not stop the constructor, so a failed load must not be followed
        // through a null pointer. The value 0.7 is what the tests look for in a pasted plug-in to
        // see that its state came along.
        if (Audio::Plugin::IAudioPlugin* plugin = rig.Plugin())
            plugin->GetAudioProcessor()->GetParams().GetAt(1).SetValue(0.7);
    }
    CMenuSlotRig rig{6};
};

// A clipboard of our own for the bounded reading of a name.
class CBytesClipboard : public System::IClipboard
{
public:
    // Holds its own copy of the bytes, so it stays valid after the clipboard is changed or
    // destroyed. Empty data gives a null pointer with size 0, an answer a reader has to cope with.
    class CBuffer : public Core::IConstBuffer
    {
    public:
        explicit CBuffer(std::string bytes) : m_bytes(std::move(bytes)) {}
        const void* GetData() const override { return m_bytes.empty() ? nullptr : m_bytes.data(); }
        int GetSize() const override { return static_cast<int>(m_bytes.size()); }

    private:
        std::string m_bytes;
    };
    bool Clear() override { return m_data.clear(), true; }
    bool SetData(const void* bytes, int size, const char* format) override
    {
        // Built from pointer and size, not as a C string, so NULs inside the data and a missing
        // NUL at its end are kept exactly as the test wrote them.
        m_data[format] = std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size));
        return true;
    }
    bool HasFormat(const char* format) const override { return m_data.count(format) > 0; }
    int GetChangeCount() const override { return 0; }
    // Makes a new buffer for each call, owned by the caller. Null means that the format is absent,
    // which differs from a buffer that is there but empty.
    Core::IConstBuffer* GetData(const char* format) const override
    {
        auto found = m_data.find(format);
        return found != m_data.end() ? new CBuffer(found->second) : nullptr;
    }
    Containers::IConstValueIterator<const char*>* GetFormats() const override { return nullptr; }

private:
    std::map<std::string, std::string> m_data;
};

} // namespace

TEST(SlotClipboard, TwoGUIsExchangeASlotWithItsStateNameAndMap)
{
    // The system clipboard is shared with the other tests, so it is emptied at both ends: a format
    // left behind would spoil the exact comparison of the set below.
    System::GetSystemClipboard().Clear();
    CSourceSlot source;
    // Parameters 2 and 0 on controls 0 and 5, another slot's between them.
    SetEntries(source.rig, {{3, 2}, {4, 0}, {-1, -1}, {-1, -1}, {-1, -1}, {3, 0}});
    source.rig.Choose({"Copy"});
    EXPECT_EQ(ClipboardFormats(), (std::set<std::string>{kReferenceFormat, kNameFormat, kMapFormat}));
    EXPECT_EQ(ClipboardBytes(kNameFormat), std::string("Lead", 5)) << "the name with its NUL";
    EXPECT_TRUE(source.rig.action.IsPluginLoaded()) << "copying leaves the slot as it was";

    // Another GUI where controls 0 and 1 are free.
    CMenuSlotRig other(6);
    // The copied parameters are 2 and 0, in that order; the entry {4, 0} belongs to another slot
    // and is not taken. Here they land on controls 0 and 1, and control 2 keeps {7, 1}. Both rigs
    // stand for slot 3, so the new entries carry a 3 as well.
    SetEntries(other, {{-1, -1}, {-1, -1}, {7, 1}});
    const CScriptedUser::MenuLines menu = other.Choose({"Paste with Map"});
    EXPECT_NE(std::find(menu.begin(), menu.end(), "Paste with Map"), menu.end()) << "enabled";

    ASSERT_TRUE(other.action.IsPluginLoaded());
    EXPECT_NE(other.Plugin(), source.rig.Plugin()) << "a plug-in of its own";
    EXPECT_NEAR(other.Plugin()->GetAudioProcessor()->GetParams().GetAt(1).GetValue(), 0.7, 1e-6)
        << "with the saved state";
    EXPECT_STREQ(other.String("slot.custom_name").GetValue(), "Lead");
    EXPECT_STREQ(other.String("slot.name").GetValue(), "Lead");
    EXPECT_EQ(Entries(other), (std::vector<std::pair<int, int>>{{3, 2}, {3, 0}, {7, 1}}))
        << "the map on the first free controls, in the source's control order";
    EXPECT_TRUE(other.user.alerts.empty());

    // A plain paste into a third takes the plug-in and the name, not the map.
    CMenuSlotRig third(6);
    // This mapping for slot 3 exists before the paste. It speaks of whatever the slot held
    // earlier, so the paste must free the control even though no map is taken over.
    SetEntries(third, {{3, 1}});
    third.Choose({"Paste"});
    EXPECT_TRUE(third.action.IsPluginLoaded());
    EXPECT_STREQ(third.String("slot.custom_name").GetValue(), "Lead");
    EXPECT_EQ(Entries(third), (std::vector<std::pair<int, int>>{{-1, -1}})) << "its own mappings are cleared";
    System::GetSystemClipboard().Clear();
}

TEST(SlotClipboard, CutEmptiesTheSlotAndPastingBringsItBack)
{
    System::GetSystemClipboard().Clear();
    CSourceSlot source;
    CMenuSlotRig& rig = source.rig;
    // An emptied custom name still puts the name format on the clipboard, as the set of three
    // formats below shows.
    rig.String("slot.custom_name").SetValue("");
    SetEntries(rig, {{3, 1}, {3, 2}});
    rig.Choose({"Cut"});
    EXPECT_FALSE(rig.action.HasPluginReference());
    EXPECT_EQ(ClipboardFormats(), (std::set<std::string>{kReferenceFormat, kNameFormat, kMapFormat}));
    // The cut frees the slot's controls but keeps the table at its length: two entries before, two
    // free entries after.
    EXPECT_EQ(Entries(rig), (std::vector<std::pair<int, int>>{{-1, -1}, {-1, -1}}));

    rig.Choose({"Paste"});
    ASSERT_TRUE(rig.action.IsPluginLoaded());
    EXPECT_NEAR(rig.Plugin()->GetAudioProcessor()->GetParams().GetAt(1).GetValue(), 0.7, 1e-6);
    EXPECT_EQ(Entries(rig), (std::vector<std::pair<int, int>>{{-1, -1}, {-1, -1}})) << "without the map";

    // Pasting does not use up the clipboard, so the same cut serves twice. This time the slot is
    // already filled, and the plug-in pasted first is replaced by another one with the map.
    rig.Choose({"Paste with Map"});
    EXPECT_EQ(Entries(rig), (std::vector<std::pair<int, int>>{{3, 1}, {3, 2}})) << "with it";
    System::GetSystemClipboard().Clear();
}

TEST(SlotClipboard, AFailedPasteLeavesTheSlotAndItsMappingsAlone)
{
    System::GetSystemClipboard().Clear();
    CSourceSlot source;
    SetEntries(source.rig, {{3, 0}, {3, 1}});
    source.rig.Choose({"Copy"});
    // The reference item names a class but carries no data to read.
    const std::string broken = "<ClipboardData DataType=\"{37B3E375-2258-4189-8507-350088B68F4C}\"/>";
    // Only the reference is overwritten; the name "Lead" and the map of parameters 0 and 1 from
    // the copy stay readable. A paste that applied either of them before it had the plug-in would
    // show in the checks below. The size counts the closing NUL.
    System::GetSystemClipboard().SetData(broken.c_str(), static_cast<int>(broken.size() + 1),
                                         kReferenceFormat.c_str());

    CMenuSlotRig other(6);
    // The address is kept to prove that the very same plug-in is still in the slot. It has four
    // parameters, so the entry {3, 3} set below maps its last one.
    auto* before = new CSlotPlugin(new CParamsProcessor(4), nullptr);
    other.Property().SetValue(*MakeSlotValue(before));
    SetEntries(other, {{3, 3}});
    other.String("slot.custom_name").SetValue("Mine");
    // Both commands run on the same rig without a reset, which works because a failed paste has to
    // leave everything as it was for the next one.
    for (const char* item : {"Paste", "Paste with Map"})
    {
        SCOPED_TRACE(item);
        other.Choose({item});
        EXPECT_EQ(other.Plugin(), before);
        EXPECT_EQ(Entries(other), (std::vector<std::pair<int, int>>{{3, 3}}))
            << "no parameter of the old plug-in is mapped or unmapped";
        EXPECT_STREQ(other.String("slot.custom_name").GetValue(), "Mine");
        // A reference that cannot be read fails silently, unlike a plug-in that is named but
        // cannot be loaded, which raises an alert.
        EXPECT_TRUE(other.user.alerts.empty());
    }
    System::GetSystemClipboard().Clear();
}

// A hand-made table may have two controls drive one parameter: the copy lists the parameter twice
// and the paste gives it two controls again.
TEST(SlotClipboard, PasteWithMapKeepsTwoControlsOnOneParameter)
{
    System::GetSystemClipboard().Clear();
    CSourceSlot source;
    SetEntries(source.rig, {{3, 1}, {-1, -1}, {3, 1}, {3, 2}});
    source.rig.Choose({"Copy"});

    CMenuSlotRig other(6);
    // The copy lists parameters 1, 1 and 2. Control 0 is free and takes the first, control 1 is
    // held by {7, 1}, and the other two go to controls 2 and 3. The table had two entries and
    // grows to four, which the rig's six controls allow.
    SetEntries(other, {{-1, -1}, {7, 1}});
    other.Choose({"Paste with Map"});
    ASSERT_TRUE(other.action.IsPluginLoaded());
    EXPECT_EQ(Entries(other), (std::vector<std::pair<int, int>>{{3, 1}, {7, 1}, {3, 1}, {3, 2}}));
    EXPECT_TRUE(other.user.alerts.empty());
    System::GetSystemClipboard().Clear();
}

TEST(SlotClipboard, PasteWithMapReportsControlsRunningOut)
{
    System::GetSystemClipboard().Clear();
    CSourceSlot source;
    SetEntries(source.rig, {{3, 0}, {3, 1}, {3, 2}});
    source.rig.Choose({"Copy"});

    CMenuSlotRig other(3);
    // One free control for three parameters: parameter 0 goes to control 1, then 1 and 2 find
    // nothing. The table already covers all three controls and cannot grow. One alert covers both
    // leftovers, and the paste itself still counts as done.
    SetEntries(other, {{5, 0}, {-1, -1}, {6, 0}});
    other.Choose({"Paste with Map"});
    EXPECT_TRUE(other.action.IsPluginLoaded());
    EXPECT_EQ(Entries(other), (std::vector<std::pair<int, int>>{{5, 0}, {3, 0}, {6, 0}}))
        << "what could be mapped stays mapped";
    EXPECT_EQ(other.user.alerts, std::vector<std::string>{"Incomplete Parameter Mapping: Could not map all "
                                                          "parameters: all controls are already assigned."});
    System::GetSystemClipboard().Clear();
}

// A pasted map holds one index per control at most. A longer one is refused as its count is read,
// and a paste of more bytes than the longest map takes is not parsed at all: 200,000 entries
// (3.5 MB) cost the copy of their bytes, not a document of them.
TEST(SlotClipboard, APastedMapLongerThanTheControlsIsRefusedBeforeItIsRead)
{
    struct Case
    {
        int entries;
        bool read;
    };
    // The cases stand on both sides of the limit: the smallest map, the longest one allowed, one
    // entry more, and a size far beyond it that has to be turned away without parsing.
    for (const Case& c : {Case{1, true}, Case{SlotClipboard::kMaxMappedParams, true},
                          Case{SlotClipboard::kMaxMappedParams + 1, false}, Case{200000, false}})
    {
        SCOPED_TRACE(c.entries);
        std::vector<int> written(static_cast<std::size_t>(c.entries));
        // The numbers run from 100000 to 299999 at most, so each has six digits and the size of
        // the data grows evenly with the number of entries.
        for (std::size_t i = 0; i < written.size(); ++i)
            written[i] = static_cast<int>(100000 + i);
        System::GetSystemClipboard().Clear();
        // Written with the item and scope names that the reader uses, but without a slot, because
        // a slot could not produce a map longer than its controls.
        Serialization::CObjectClipboard(System::GetSystemClipboard())
            .Copy(Serialization::TStdContainerSerializer<std::vector<int>>(written, SlotClipboard::kParamsMapItem),
                  nullptr, SlotClipboard::kParamsMapScope);
        const std::size_t bytes = ClipboardBytes(kMapFormat).size();
        // Without this check, a copy that wrote nothing would pass for a correct refusal in the
        // two long cases.
        ASSERT_GT(bytes, 0u);

        // Starts with an entry of its own, so the comparison below shows that a refusal empties
        // the vector instead of leaving the caller's old content in place.
        std::vector<int> read{7};
        std::size_t allocated = 0;
        {
            // The probe lives in a block of its own around the one call, and the total is taken
            // inside it, so the comparison after it, which allocates too, is not counted.
            Velto::Tests::CAllocationProbe probe;
            EXPECT_EQ(SlotClipboard::ReadParamsMap(read), c.read);
            allocated = probe.GetTotal();
        }
        EXPECT_EQ(read, c.read ? written : std::vector<int>{});
        // Checked for the largest case alone, as the fixed costs of a small map can outweigh its
        // bytes. With about 3.5 MB on the clipboard the limit is about 7 MB: one copy passes, and
        // a second copy of the bytes would already reach it.
        if (c.entries > 1000 && Velto::Tests::CAllocationProbe::Available())
        {
            EXPECT_LT(allocated, 2 * bytes) << "the bytes taken once from the clipboard, no more";
        }
    }
    System::GetSystemClipboard().Clear();
}

TEST(SlotClipboard, APastedPathThatIsNoPluginIsKeptAsMissing)
{
    System::GetSystemClipboard().Clear();
    // mkdtemp writes the name it picked over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/slot-clipboard-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    // Files that are no plug-in bundle of the format, one with a plug-in's extension.
    for (const char* file : {"evil.txt", "evil.so"})
        std::ofstream(folder + "/" + file) << "#!/bin/sh\ntouch " << folder << "/ran\n";
    for (const char* file : {"evil.txt", "evil.so"})
    {
        SCOPED_TRACE(file);
        // Made only to get a reference with this path and effect ID onto the clipboard. The result
        // of the load is not checked, since the file holds a shell script and no plug-in.
        auto reference = std::make_unique<Audio::VSTHost::CVSTPluginPropertyValue>();
        reference->LoadPlugin((folder + "/" + file).c_str(), kFixtureEffectID);
        Serialization::CObjectClipboard clipboard(System::GetSystemClipboard());
        clipboard.Clear();
        ASSERT_TRUE(clipboard.CopyTyped(*reference, SlotClipboard::kReferenceDataType, ""));

        CMenuSlotRig rig;
        rig.Choose({"Paste"});
        // The reference is there although nothing is loaded: the slot keeps what it was told to
        // hold and shows the failure through its error parameter.
        EXPECT_TRUE(rig.action.HasPluginReference());
        EXPECT_FALSE(rig.action.IsPluginLoaded());
        EXPECT_EQ(rig.Param("slot.error").GetValue(), 1.0);
        ASSERT_EQ(rig.user.alerts.size(), 1u) << "the missing plug-in reports itself";
        // rfind with position 0 tests for a prefix, which leaves the rest of the message open. The
        // alert uses the file name without its extension, so both files report as "evil".
        EXPECT_EQ(rig.user.alerts[0].rfind("Error Loading evil: ", 0), 0u) << rig.user.alerts[0];
    }
    // Each script would create this file when run, so its absence shows that reading the pasted
    // path executed neither of them.
    EXPECT_FALSE(std::filesystem::exists(folder + "/ran"));
    std::filesystem::remove_all(folder);
    System::GetSystemClipboard().Clear();
}

TEST(SlotClipboard, ACustomNameIsReadWithinItsBytes)
{
    const std::string longName(5000, 'a');
    // 1023 bytes, then a two-byte character across the 1024-byte limit.
    const std::string splitCharacter = std::string(1023, 'b') + "\xC3\xA9" + "tail";
    struct Case
    {
        const char* name;
        std::string bytes;
        bool found;
        std::string expected;
    };
    // Names that contain a NUL need the length given, or std::string would stop at it. A cut at
    // 1024 bytes would keep the first half of the two-byte character, so 1023 bytes are expected
    // there. The literal after \x01 is split because the B and e of "Bell" are hex digits and
    // would join the escape. The bytes EF BF BD are U+FFFD in UTF-8.
    const Case cases[] = {
        {"as written, with its NUL", std::string("Lead", 5), true, "Lead"},
        {"without a NUL", "Lead", true, "Lead"},
        {"up to the first NUL", std::string("Le\0ad\0", 6), true, "Le"},
        {"capped", longName, true, std::string(1024, 'a')},
        {"capped before a split character", splitCharacter, true, std::string(1023, 'b')},
        {"a control character made storable",
         "\x01"
         "Bell",
         true,
         "\xEF\xBF\xBD"
         "Bell"},
        {"empty", "", false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CBytesClipboard clipboard;
        clipboard.SetData(c.bytes.data(), static_cast<int>(c.bytes.size()), kNameFormat.c_str());
        // Filled beforehand, so the "empty" case shows that a name that is not found clears the
        // old text as well as answering false.
        Core::CCharString name("previous");
        EXPECT_EQ(SlotClipboard::ReadCustomName(clipboard, name), c.found);
        EXPECT_EQ(std::string(name.GetString()), c.expected);
    }
    // The format is missing altogether here, so GetData answers null; in the "empty" case above it
    // answers a buffer of size 0. Both have to count as no name.
    CBytesClipboard none;
    Core::CCharString name;
    EXPECT_FALSE(SlotClipboard::ReadCustomName(none, name));
}

TEST(SlotClipboard, APastedNameWithoutItsNULIsTakenWhole)
{
    System::GetSystemClipboard().Clear();
    CSourceSlot source;
    source.rig.Choose({"Copy"});
    // Replaces the name alone; the reference written by the copy stays and is what the paste
    // loads. The size of 4 leaves out the NUL, so the name must be taken by its length and not as
    // a C string.
    System::GetSystemClipboard().SetData("Solo", 4, kNameFormat.c_str());
    CMenuSlotRig other;
    other.Choose({"Paste"});
    EXPECT_STREQ(other.String("slot.custom_name").GetValue(), "Solo");
    System::GetSystemClipboard().Clear();
}

} // namespace SlotTest
