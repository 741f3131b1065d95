#include "AUHostTestSupport.h"

#include "audio/auhost/AUPluginPropertyValue.h"
#include "audio/plugin/HostingMessageLog.h"
#include "audio/plugin/InputObjectsSerializer.h"
#include "audio/plugin/ProcessorIOMap.h"
#include "core/Collection.h"
#include "core/CriticalSection.h"
#include "core/MessageLog.h"
#include "core/ObjectsFactory.h"
#include "core/TypeSerializer.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/DynamicPropertyValue.h"
#include "datamodel/MTRefCountCaptureObjectFactory.h"
#include "serialization/XmlDataObject.h"
#include "support/RecordStreams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace
{

using namespace AUHostTest;
using Velto::Audio::AUHost::CAUPluginPropertyValue;
using Velto::Audio::DSP::CProcessorIOMap;
using Velto::Serialization::CMemDataObject;
using Velto::Serialization::CXmlDataObject;

using TessellarTest::FromXml;
using TessellarTest::ToXml;

// The state a unit writes, for a record of a unit that is not installed here.
struct CSavedUnitState final : public Velto::Serialization::ISerialize
{
    bool SerializeTo(Velto::Serialization::IWriteDataStream& stream) const override
    {
        static const unsigned char chunk[] = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 9, 8, 7};
        return stream.WriteInt("version", 1) && stream.WriteBool("bypassed", true) &&
               stream.WriteInt("auId.type", static_cast<std::int32_t>(FourCC("aufx"))) &&
               stream.WriteInt("auId.subType", static_cast<std::int32_t>(FourCC("gone"))) &&
               stream.WriteInt("auId.manufacturer", static_cast<std::int32_t>(FourCC("Else"))) &&
               stream.WriteData("chunk", chunk, sizeof(chunk));
    }
};

std::string MissingRecord()
{
    CXmlDataObject xml("Value");
    xml.WriteObject("ioMap", CProcessorIOMap());
    xml.WriteString("type", "au");
    xml.WriteString("pluginName", "Gone Verb");
    xml.WriteInt("pluginID.type", static_cast<std::int32_t>(FourCC("aufx")));
    xml.WriteInt("pluginID.subType", static_cast<std::int32_t>(FourCC("gone")));
    xml.WriteInt("pluginID.manufacturer", static_cast<std::int32_t>(FourCC("Else")));
    xml.WriteBool("savedState", true);
    const CAUIdentifier id{FourCC("aufx"), FourCC("gone"), FourCC("Else")};
    xml.WriteObject(CAUPluginPropertyValue::MakeStateKey(id).GetString(), CSavedUnitState());
    char* text = nullptr;
    EXPECT_TRUE(xml.SaveToString(text));
    std::string result = text;
    delete[] text;
    return result;
}

TEST(AUPluginPropertyValue, TheStateKeyPutsTheManufacturerBeforeTheSubtype)
{
    EXPECT_STREQ(CAUPluginPropertyValue::MakeStateKey({1, 2, 3}).GetString(), "plugin1_3_2");
    EXPECT_STREQ(CAUPluginPropertyValue::MakeStateKey({0xFFFFFFFFu, 0, FourCC("TsFk")}).GetString(),
                 "plugin4294967295_1416840811_0");
}

TEST(AUPluginPropertyValue, AnInstalledUnitIsWrittenAndOpenedAgain)
{
    AudioUnitStandIn::RegisterFakeAudioUnits();
    CAUPluginPropertyValue value;
    value.Init({48000.0, 256, 2, 2, 1, 1});
    ASSERT_TRUE(value.OpenComponent(IdOf(AudioUnitStandIn::kFakeGainEffect), "My Gain"));
    Velto::Audio::Plugin::IAudioPlugin& plugin = value.GetPlugin()->Get();
    plugin.GetAudioProcessor()->GetParams().GetAt(0).SetValue(0.4);
    EXPECT_STREQ(value.GetPluginName().GetString(), "Gain");
    EXPECT_STREQ(value.GetStoredName().GetString(), "My Gain");

    bool answer = false;
    const std::string text = ToXml(value, &answer);
    EXPECT_TRUE(answer);
    CXmlDataObject xml("Value");
    ASSERT_TRUE(xml.Parse(text.c_str(), text.size()));
    char* kind = nullptr;
    ASSERT_TRUE(xml.ReadString("type", kind));
    std::unique_ptr<char[]> ownedKind(kind);
    EXPECT_STREQ(kind, "au");
    bool saved = false;
    EXPECT_TRUE(xml.ReadBool("savedState", saved) && saved);
    const std::string key =
        CAUPluginPropertyValue::MakeStateKey(IdOf(AudioUnitStandIn::kFakeGainEffect)).GetString();
    EXPECT_TRUE(xml.HasValue(key.c_str())) << key;

    // A new value opens the unit and takes its state.
    CAUPluginPropertyValue copy;
    copy.Init({48000.0, 256, 2, 2, 1, 1});
    EXPECT_TRUE(FromXml(copy, text));
    ASSERT_NE(copy.GetPlugin(), nullptr);
    EXPECT_NE(&copy.GetPlugin()->Get(), &plugin);
    EXPECT_FLOAT_EQ(
        static_cast<float>(copy.GetPlugin()->Get().GetAudioProcessor()->GetParams().GetAt(0).GetValue()),
        0.4f);
    EXPECT_STREQ(copy.GetStoredName().GetString(), "My Gain");
    EXPECT_EQ(ToXml(copy), text);

    // Reading the same codes again hands the state to the running unit: no new unit.
    Velto::Audio::Plugin::IAudioPlugin* running = &copy.GetPlugin()->Get();
    running->GetAudioProcessor()->GetParams().GetAt(0).SetValue(1.9);
    EXPECT_TRUE(FromXml(copy, text));
    EXPECT_EQ(&copy.GetPlugin()->Get(), running);
    EXPECT_FLOAT_EQ(static_cast<float>(running->GetAudioProcessor()->GetParams().GetAt(0).GetValue()), 0.4f);
}

// A record read in part still opens its unit with what could be read; a state the unit cannot
// take is kept and written back as it came.
TEST(AUPluginPropertyValue, EveryWriteButTheStateFlagCounts)
{
    AudioUnitStandIn::RegisterFakeAudioUnits();
    CAUPluginPropertyValue value;
    ASSERT_TRUE(value.OpenComponent(IdOf(AudioUnitStandIn::kFakeGainEffect), "My Gain"));
    const Velto::Core::CCharString child = CAUPluginPropertyValue::MakeStateKey(value.GetIdentifier());
    struct Case
    {
        const char* key;
        bool answer;
    };
    const Case cases[] = {{"ioMap", false},           {"type", false},
                          {"pluginName", false},      {"pluginID.type", false},
                          {"pluginID.subType", false}, {"pluginID.manufacturer", false},
                          {child.GetString(), false}, {"savedState", true},
                          {"none", true}};
    for (const Case& c : cases)
    {
        TessellarTest::CFailingStream stream(c.key);
        EXPECT_EQ(value.SerializeTo(stream), c.answer) << c.key;
    }
}

TEST(AUPluginPropertyValue, RecordsReadInPartAreKept)
{
    AudioUnitStandIn::RegisterFakeAudioUnits();
    CAUPluginPropertyValue source;
    source.Init({48000.0, 256, 2, 2, 1, 1});
    ASSERT_TRUE(source.OpenComponent(IdOf(AudioUnitStandIn::kFakeGainEffect), "My Gain"));
    source.GetPlugin()->Get().GetAudioProcessor()->GetParams().GetAt(0).SetValue(0.4);
    const std::string text = ToXml(source);
    auto without = [&text](const char* attribute) {
        std::string changed = text;
        const std::string::size_type at = changed.find(std::string(" ") + attribute + "=\"", changed.find("<plugin"));
        EXPECT_NE(at, std::string::npos) << attribute;
        changed.erase(at, changed.find('"', changed.find('"', at) + 1) + 1 - at);
        return changed;
    };

    CAUPluginPropertyValue partial;
    partial.Init({48000.0, 256, 2, 2, 1, 1});
    EXPECT_TRUE(FromXml(partial, without("bypassed"))) << "a record that names a unit is never dropped";
    ASSERT_NE(partial.GetPlugin(), nullptr);
    EXPECT_FLOAT_EQ(
        static_cast<float>(partial.GetPlugin()->Get().GetAudioProcessor()->GetParams().GetAt(0).GetValue()), 0.4f);

    std::string damaged = text;
    const std::string::size_type chunk = damaged.find("chunk=\"");
    ASSERT_NE(chunk, std::string::npos);
    damaged.insert(chunk + 7, "@@");
    CAUPluginPropertyValue kept;
    kept.Init({48000.0, 256, 2, 2, 1, 1});
    EXPECT_TRUE(FromXml(kept, damaged));
    EXPECT_EQ(kept.GetPlugin(), nullptr);
    EXPECT_STREQ(kept.GetMissingReason(), "its saved state does not decode");
    EXPECT_EQ(ToXml(kept), damaged);
}

// A unit given class information it refuses (another unit's, or bytes that are no property list)
// runs with its own values and the log names it; the record goes back as it came, save after
// save, until the unit is changed, and then the unit's own state does.
TEST(AUPluginPropertyValue, AStateTheUnitRefusesIsKeptWhileItRunsWithItsOwnValues)
{
    AudioUnitStandIn::RegisterFakeAudioUnits();
    const auto chunkOf = [](const std::string& record)
    {
        const std::string::size_type at = record.find("chunk=\"") + 7;
        return record.substr(at, record.find('"', at) - at);
    };
    CAUPluginPropertyValue delay;
    ASSERT_TRUE(delay.OpenComponent(IdOf(AudioUnitStandIn::kFakeDelayEffect), "Delay"));
    CAUPluginPropertyValue source;
    source.Init({48000.0, 256, 2, 2, 1, 1});
    ASSERT_TRUE(source.OpenComponent(IdOf(AudioUnitStandIn::kFakeGainEffect), "My Gain"));
    source.GetPlugin()->Get().GetAudioProcessor()->GetParams().GetAt(0).SetValue(0.4);
    const std::string own = ToXml(source);
    struct SCase
    {
        std::string chunk;
        const char* refusal;
    };
    const SCase cases[] = {
        {chunkOf(ToXml(delay)), "it refused its saved state (setting its class information answered -10851)"},
        {"YnBsaXN0MDAJCAc=", "its saved state is not a property list"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.refusal);
        std::string record = own;
        record.replace(record.find(chunkOf(own)), chunkOf(own).size(), c.chunk);
        Velto::CoreUtilities::CMemMessageLog log;
        Velto::Core::IMessageLog* previous = Velto::Audio::Plugin::SetHostingMessageLog(&log);
        CAUPluginPropertyValue value;
        value.Init({48000.0, 256, 2, 2, 1, 1});
        EXPECT_TRUE(FromXml(value, record));
        Velto::Audio::Plugin::SetHostingMessageLog(previous);
        ASSERT_NE(value.GetPlugin(), nullptr) << "it runs";
        auto& gain = value.GetPlugin()->Get().GetAudioProcessor()->GetParams().GetAt(0);
        EXPECT_NE(static_cast<float>(gain.GetValue()), 0.4f) << "with its own values";
        ASSERT_EQ(log.GetEntryCount(), 1);
        EXPECT_EQ(std::string(log.GetEntry(0)->GetText()),
                  std::string("Gain: ") + c.refusal +
                      "; it runs with its own values, and the slot keeps the state it refused as it came until "
                      "the plug-in is changed");
        EXPECT_EQ(ToXml(value), record);
        EXPECT_EQ(ToXml(value), record);

        gain.SetValue(0.7);
        const std::string changed = ToXml(value);
        EXPECT_NE(chunkOf(changed), c.chunk);
        CAUPluginPropertyValue reread;
        reread.Init({48000.0, 256, 2, 2, 1, 1});
        EXPECT_TRUE(FromXml(reread, changed));
        ASSERT_NE(reread.GetPlugin(), nullptr);
        EXPECT_FLOAT_EQ(static_cast<float>(reread.GetPlugin()->Get().GetAudioProcessor()->GetParams().GetAt(0).GetValue()),
                        0.7f);
    }
}

TEST(AUPluginPropertyValue, AMissingUnitIsWrittenBackUnchanged)
{
    AudioUnitStandIn::RegisterFakeAudioUnits();
    const std::string record = MissingRecord();
    CAUPluginPropertyValue value;
    EXPECT_TRUE(FromXml(value, record));
    EXPECT_EQ(value.GetPlugin(), nullptr);
    ASSERT_NE(value.GetSavedState(), nullptr);
    EXPECT_STREQ(value.GetPluginName().GetString(), "Gone Verb");
    EXPECT_EQ(ToXml(value), record);

    // A copy keeps its own saved state.
    std::unique_ptr<CAUPluginPropertyValue> clone(dynamic_cast<CAUPluginPropertyValue*>(value.Clone()));
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone->GetSavedState(), nullptr);
    EXPECT_NE(clone->GetSavedState(), value.GetSavedState());
    EXPECT_EQ(ToXml(*clone), record);
    EXPECT_TRUE(clone->IsEqual(value));
}

TEST(AUPluginPropertyValue, ZeroCodesNeverOpenAndAFailedOpenKeepsTheName)
{
    AudioUnitStandIn::RegisterFakeAudioUnits();
    CAUPluginPropertyValue value;
    EXPECT_FALSE(value.OpenComponent(0, 0, 0, "Nothing"));
    EXPECT_FALSE(value.OpenComponent(FourCC("aufx"), 0, 0, "Any Effect"));
    EXPECT_EQ(value.GetPlugin(), nullptr);
    EXPECT_STREQ(value.GetPluginName().GetString(), "Any Effect");
    ASSERT_NE(value.GetSavedState(), nullptr);

    // Opening another unit drops the previous one and its saved state.
    ASSERT_TRUE(value.OpenComponent(IdOf(AudioUnitStandIn::kFakeDelayEffect), "Delay"));
    EXPECT_EQ(value.GetSavedState(), nullptr);
    const std::size_t open = AudioUnitStandIn::GetOpenInstanceCount();
    ASSERT_TRUE(value.OpenComponent(IdOf(AudioUnitStandIn::kFakeGainEffect), "Gain"));
    EXPECT_EQ(AudioUnitStandIn::GetOpenInstanceCount(), open);

    // A never-filled value writes no state and reads back as it was.
    CAUPluginPropertyValue empty;
    const std::string text = ToXml(empty);
    CAUPluginPropertyValue other;
    EXPECT_TRUE(FromXml(other, text));
    EXPECT_EQ(other.GetPlugin(), nullptr);
    EXPECT_EQ(other.GetSavedState(), nullptr);
    EXPECT_EQ(ToXml(other), text);
}

TEST(AUPluginPropertyValue, EqualityIsByCodesAndIOMap)
{
    const std::string record = MissingRecord();
    CAUPluginPropertyValue a;
    CAUPluginPropertyValue b;
    EXPECT_TRUE(FromXml(a, record));
    EXPECT_TRUE(FromXml(b, record));
    EXPECT_TRUE(a.IsEqual(b));
    b.OpenComponent(a.GetIdentifier(), "Another Name");
    EXPECT_TRUE(a.IsEqual(b)) << "the name does not count";
    b.OpenComponent(FourCC("aufx"), FourCC("gone"), FourCC("Elsf"), "Another Name");
    EXPECT_FALSE(a.IsEqual(b));
    CAUPluginPropertyValue c;
    EXPECT_TRUE(FromXml(c, record));
    CProcessorIOMap map;
    map.SetInputsCount(1);
    c.SetIOMap(map);
    EXPECT_FALSE(a.IsEqual(c));
}

TEST(AUPluginPropertyValue, ASnapshotChangesOnlyWhatItHolds)
{
    AudioUnitStandIn::RegisterFakeAudioUnits();
    CAUPluginPropertyValue value;
    ASSERT_TRUE(value.OpenComponent(IdOf(AudioUnitStandIn::kFakeGainEffect), "Kept Name"));
    Velto::Audio::Plugin::IAudioPlugin& plugin = value.GetPlugin()->Get();

    CIncrementalRecord snapshot;
    snapshot.WriteBool("savedState", true);
    ASSERT_TRUE(snapshot.WriteObject(CAUPluginPropertyValue::MakeStateKey(value.GetIdentifier()).GetString(),
                                     plugin));
    plugin.GetAudioProcessor()->SetBypass(true);

    EXPECT_TRUE(value.DeSerializeFrom(snapshot));
    EXPECT_EQ(&value.GetPlugin()->Get(), &plugin);
    EXPECT_STREQ(value.GetStoredName().GetString(), "Kept Name");
    EXPECT_FALSE(plugin.GetAudioProcessor()->IsBypassed());

    // ReadCopy leaves the published value alone.
    CMemDataObject other;
    CAUPluginPropertyValue source;
    ASSERT_TRUE(source.OpenComponent(IdOf(AudioUnitStandIn::kFakeDelayEffect), "Delay"));
    ASSERT_TRUE(source.SerializeTo(other));
    bool complete = false;
    std::unique_ptr<CAUPluginPropertyValue> copy(value.ReadCopy(other, complete));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(complete);
    EXPECT_TRUE(copy->GetIdentifier() == IdOf(AudioUnitStandIn::kFakeDelayEffect));
    EXPECT_TRUE(value.GetIdentifier() == IdOf(AudioUnitStandIn::kFakeGainEffect));
    EXPECT_EQ(&value.GetPlugin()->Get(), &plugin);
}

TEST(AUPluginPropertyValue, RegisteredUnderItsClassIdForBothInterfaces)
{
    const char* classId = "{79935EFF-4C1D-46F0-8D57-A07A821A3345}";
    EXPECT_STREQ(CAUPluginPropertyValue().GetTypeId(), classId);
    for (const char* interfaceId :
         {"{DED55871-A4C3-4ccf-856E-9EBFB0637FD9}", "{1CB9A905-C305-400d-8779-1D74B17255AB}"})
    {
        ASSERT_TRUE(Velto::Runtime::IsFactoryRegistered(classId, interfaceId)) << interfaceId;
    }
    auto* made = static_cast<Velto::Audio::PluginHost::IAudioPluginPropertyValue*>(
        Velto::Runtime::CreateObject(classId, "{1CB9A905-C305-400d-8779-1D74B17255AB}"));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->GetInterface(classId), nullptr);
    delete made;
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
    explicit CFields(std::function<bool(Velto::Serialization::IWriteDataStream&)> write) : write(std::move(write)) {}
    bool SerializeTo(Velto::Serialization::IWriteDataStream& stream) const override { return write(stream); }
    std::function<bool(Velto::Serialization::IWriteDataStream&)> write;
};

// A missing unit's slot, saved as the chain saves its slots (one typed record per slot among the
// custom properties) by a version that wrote more than this one reads: an attribute and a child
// element beside the codes, and a child element inside the unit's state. Read and saved again
// where the unit is not installed, the slot gives all of it back.
TEST(AUPluginPropertyValue, AMissingUnitsSlotKeepsWhatSurroundsItsKeys)
{
    AudioUnitStandIn::RegisterFakeAudioUnits();
    const char* classId = Velto::Runtime::TTypeInfo<CAUPluginPropertyValue>::TypeId;
    const std::unique_ptr<char[]> contentKey(Velto::Serialization::MakeContentKey(classId));
    const CAUIdentifier id{FourCC("aufx"), FourCC("gone"), FourCC("Else")};
    const CFields stateWithEditor(
        [](Velto::Serialization::IWriteDataStream& stream)
        {
            return CSavedUnitState().SerializeTo(stream) &&
                   stream.WriteObject("editor", CFields([](Velto::Serialization::IWriteDataStream& editor)
                                                        { return editor.WriteInt("width", 400); }));
        });
    const CFields content(
        [&](Velto::Serialization::IWriteDataStream& stream)
        {
            return stream.WriteObject("ioMap", CProcessorIOMap()) && stream.WriteString("type", "au") &&
                   stream.WriteString("pluginName", "Gone Verb") &&
                   stream.WriteInt("pluginID.type", static_cast<std::int32_t>(id.type)) &&
                   stream.WriteInt("pluginID.subType", static_cast<std::int32_t>(id.subType)) &&
                   stream.WriteInt("pluginID.manufacturer", static_cast<std::int32_t>(id.manufacturer)) &&
                   stream.WriteBool("savedState", true) &&
                   stream.WriteObject(CAUPluginPropertyValue::MakeStateKey(id).GetString(), stateWithEditor) &&
                   stream.WriteString("future", "kept") && stream.WriteString("path", "not ours") &&
                   stream.WriteObject("notes", CFields([](Velto::Serialization::IWriteDataStream& notes)
                                                       { return notes.WriteString("text", "warm"); }));
        });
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
    info->SetDefaultValue(Velto::DataModel::Objects::CEmptyDynamicPropertyValue());
    infos.SetItem(0, info);
    Velto::System::CCriticalSection lock;
    SlotFactories slots(infos, &lock);

    Velto::CoreUtilities::CMemMessageLog log;
    Velto::Core::IMessageLog* previous = Velto::Audio::Plugin::SetHostingMessageLog(&log);
    CXmlDataObject read("inputCustomProperties");
    ASSERT_TRUE(read.Parse(document.c_str(), document.size()));
    Velto::Audio::Plugin::TInputObjectsDeSerializer<const IDynamicPropertyValue&, SlotFactories> reader(slots);
    EXPECT_TRUE(reader.DeSerializeFrom(read));
    Velto::Audio::Plugin::SetHostingMessageLog(previous);
    const auto* slot = dynamic_cast<const CAUPluginPropertyValue*>(&slots.GetFactory(0).GetCurrentItem()->Get());
    ASSERT_NE(slot, nullptr) << "the slot holds the missing unit's codes";
    EXPECT_EQ(slot->GetPlugin(), nullptr);

    CXmlDataObject saved("inputCustomProperties");
    EXPECT_TRUE((Velto::Audio::Plugin::TInputObjectsSerializer<const IDynamicPropertyValue&, SlotFactories>(slots)
                     .SerializeTo(saved)));
    char* savedText = nullptr;
    ASSERT_TRUE(saved.SaveToString(savedText));
    const std::string again(savedText);
    delete[] savedText;
    EXPECT_EQ(again, document);
}

} // namespace
