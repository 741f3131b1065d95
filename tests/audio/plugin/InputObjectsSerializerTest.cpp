/*
 * Tests the serializers that store a plug-in's input objects, curves and custom property values,
 * and the one for vectors of settings. Most tests fill a set of factories, write it to a data
 * object, alter or hand-build the stored records, then read them into factories and inspect the
 * current items. They separate full streams, where a missing entry means the default, from
 * incremental ones, where it means no change. They also pin down that new values reach the
 * callback before they are read, and that records which can't be used are kept and written back.
 */
#include "audio/plugin/InputObjectsSerializer.h"
#include "audio/midi/MIDICCSetting.h"
#include "audio/plugin/AudioPluginModel.h"
#include "audio/plugin/CustomPropertyValuePostCreateCallback.h"
#include "audio/plugin/HostingMessageLog.h"
#include "audio/plugin/KeptRecordPropertyValue.h"
#include "audio/plugin/VectorSerializer.h"
#include "core/Collection.h"
#include "core/CriticalSection.h"
#include "core/MessageLog.h"
#include "core/TypeSerializer.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/MTRefCountCaptureObjectFactory.h"
#include "math/Constant.h"
#include "serialization/MemDataObject.h"
#include "serialization/XmlDataObject.h"

#include "IncrementalView.h"
#include "TestProperty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Registration lets the reader create these classes from the type id stored in a record. Without
// it, their records would be handled like those of an unknown class.
VELTO_REGISTER_FACTORY(PluginTest::CTestProperty, Velto::DataModel::Objects::IDynamicPropertyValue)
VELTO_REGISTER_FACTORY(PluginTest::CHostedProperty, Velto::DataModel::Objects::IDynamicPropertyValue)

namespace
{

using namespace Velto::Audio::Plugin;
using PluginTest::CTestProperty;
using Velto::DataModel::Objects::CCurveInfo;
using Velto::DataModel::Objects::CCustomPropertyInfo;
using Velto::DataModel::Objects::IConstCurveInfo;
using Velto::DataModel::Objects::IConstCustomPropertyInfo;
using Velto::DataModel::Objects::IDynamicPropertyValue;
using Velto::Math::CConstantFunction;
using Velto::Math::IFunction;
using Velto::Serialization::CMemDataObject;

// Writes fields directly into the entry it is written under.
class CFields : public Velto::Serialization::ISerialize
{
public:
    // The function is stored and runs when SerializeTo is called, so whatever it captures by
    // reference must still exist then.
    explicit CFields(std::function<bool(Velto::Serialization::IWriteDataStream&)> write)
        : m_write(std::move(write))
    {
    }
    bool SerializeTo(Velto::Serialization::IWriteDataStream& stream) const override
    {
        return m_write(stream);
    }

private:
    std::function<bool(Velto::Serialization::IWriteDataStream&)> m_write;
};

using PropertyFactories = TMTRefCountCaptureObjectFactories<const IDynamicPropertyValue&,
                                                            IConstCustomPropertyInfo, CCustomPropertyInfo>;
using CurveFactories = TMTRefCountCaptureObjectFactories<const IFunction&, IConstCurveInfo, CCurveInfo>;
using PropertyWriter = TInputObjectsSerializer<const IDynamicPropertyValue&, PropertyFactories>;
using PropertyReader = TInputObjectsDeSerializer<const IDynamicPropertyValue&, PropertyFactories>;
using CurveWriter = TInputObjectsSerializer<const IFunction&, CurveFactories>;
using CurveReader = TInputObjectsDeSerializer<const IFunction&, CurveFactories>;

// Descriptions named p0, p1, ... whose default is (-1, -i).
class CPropertyInfos
{
public:
    // The second number tells the elements apart: when element 2 falls back to its default it
    // reads (-1, -2), which no other element has.
    explicit CPropertyInfos(int count)
    {
        m_infos.Reset(count);
        for (int i = 0; i < count; ++i)
        {
            auto* info = new CCustomPropertyInfo();
            info->SetName(("p" + std::to_string(i)).c_str());
            info->SetDefaultValue(CTestProperty(-1.0, -i));
            m_infos.SetItem(i, info);
        }
    }
    const Velto::CoreUtilities::TCollection<CCustomPropertyInfo, IConstCustomPropertyInfo>& Get() const
    {
        return m_infos;
    }

private:
    Velto::CoreUtilities::TCollection<CCustomPropertyInfo, IConstCustomPropertyInfo> m_infos;
};

// The cast throws if the element holds another class, such as a kept record, so use this where a
// CTestProperty is expected. The reference points into the current item; read it before another
// value is installed.
const CTestProperty& Current(PropertyFactories& factories, int index)
{
    return dynamic_cast<const CTestProperty&>(factories.GetFactory(index).GetCurrentItem()->Get());
}

// Records what the reader tells it, in order.
class CRecordingCallback : public IPostCreateCallBack<IDynamicPropertyValue*, IConstCustomPropertyInfo>
{
public:
    void Connect(const IConstCustomPropertyInfo& info) override
    {
        events.push_back(std::string("connect ") + info.GetName());
    }
    // The read count at this moment shows whether the value's fields were loaded before the
    // callback ran; 0 means they were not. Values passed in are expected to be CTestProperty
    // objects.
    void Execute(IDynamicPropertyValue* value) override
    {
        auto* property = dynamic_cast<CTestProperty*>(value);
        events.push_back("execute reads=" + std::to_string(property->reads));
        created.push_back(value);
    }

    std::vector<std::string> events;
    // Addresses as handed to the callback, for checking that the very same objects end up
    // installed.
    std::vector<const IDynamicPropertyValue*> created;
};

class InputObjects : public testing::Test
{
protected:
    // Gives each element its own pair: with base 1, element 0 is (1, 10) and element 1 is (2, 11).
    // A different base before a read makes leftovers visible.
    void Fill(PropertyFactories& factories, double base)
    {
        for (int i = 0; i < factories.GetCount(); ++i)
            factories.GetFactory(i).SetValue(CTestProperty(base + i, base * 10 + i));
    }

    // Shared by the factories of a test. As a fixture member it outlives them, since they are
    // local to the test body.
    Velto::System::CCriticalSection m_lock;
};

TEST_F(InputObjects, AnEmptyCollectionWritesAndReadsNothing)
{
    CPropertyInfos infos(0);
    PropertyFactories factories(infos.Get(), &m_lock);
    CMemDataObject data;
    EXPECT_TRUE(PropertyWriter(factories).SerializeTo(data));
    // Not even a count is written for an empty collection.
    EXPECT_EQ(data.GetCount(), 0);
    PropertyReader reader(factories);
    // The count can be absent here because there is nothing to read. For a collection with
    // elements, a missing count makes the result false.
    EXPECT_TRUE(reader.DeSerializeFrom(data)) << "no count needed";
}

TEST_F(InputObjects, CurvesAreWrittenAsCountAndTypedObjects)
{
    Velto::CoreUtilities::TCollection<CCurveInfo, IConstCurveInfo> infos;
    infos.Reset(3);
    for (int i = 0; i < 3; ++i)
        infos.SetItem(i, new CCurveInfo());
    CurveFactories factories(infos, &m_lock);
    // Just element 1 is set; the other two keep their initial curve and must still be written, as
    // the keys below show.
    factories.GetFactory(1).SetValue(CConstantFunction(0.75));

    CMemDataObject data;
    ASSERT_TRUE(CurveWriter(factories).SerializeTo(data));
    std::int32_t count = 0;
    ASSERT_TRUE(data.ReadInt("count", count));
    EXPECT_EQ(count, 3);
    for (const char* key : {"obj0", "obj1", "obj2"})
        EXPECT_TRUE(data.HasValue(key)) << key;
    EXPECT_FALSE(data.HasValue("obj3"));

    // Separate factories over the same descriptions, so the 0.75 found later can only come from
    // the stream.
    CurveFactories other(infos, &m_lock);
    CurveReader reader(other);
    ASSERT_TRUE(reader.DeSerializeFrom(data));
    // CreateValue hands over a new object, which the caller has to delete.
    std::unique_ptr<IFunction> read(other.GetFactory(1).CreateValue());
    EXPECT_EQ(read->GetValue(0.0), 0.75);
}

TEST_F(InputObjects, ReadingGoesByTheCollectionsOwnCount)
{
    // Five records are written and read into two elements: the three extra ones are ignored, and
    // the stored count of 5 neither grows the collection nor makes the read fail.
    CPropertyInfos five(5);
    PropertyFactories written(five.Get(), &m_lock);
    Fill(written, 1.0);
    CMemDataObject data;
    ASSERT_TRUE(PropertyWriter(written).SerializeTo(data));

    CPropertyInfos two(2);
    PropertyFactories read(two.Get(), &m_lock);
    ASSERT_TRUE(PropertyReader(read).DeSerializeFrom(data));
    EXPECT_EQ(Current(read, 0).a, 1.0);
    EXPECT_EQ(Current(read, 1).b, 11.0);

    // A full stream without obj1 resets element 1 to its default.
    data.RemoveValue("obj1");
    // Overwrites both elements first. If the missing obj1 were skipped, element 1 would show (6,
    // 51) instead of its default (-1, -1).
    Fill(read, 5.0);
    EXPECT_TRUE(PropertyReader(read).DeSerializeFrom(data));
    EXPECT_EQ(Current(read, 0).a, 1.0);
    EXPECT_EQ(Current(read, 1).a, -1.0);
    EXPECT_EQ(Current(read, 1).b, -1.0);

    // Without "count" the objects are still read, but the answer is false.
    data.RemoveValue("count");
    // Without the refill, element 0 would already be 1 from the read before, and the check could
    // not tell that obj0 was read again.
    Fill(read, 5.0);
    EXPECT_FALSE(PropertyReader(read).DeSerializeFrom(data));
    EXPECT_EQ(Current(read, 0).a, 1.0);
}

TEST_F(InputObjects, IncrementalEntriesUpdateACopyOfTheCurrentValue)
{
    CPropertyInfos infos(3);
    PropertyFactories factories(infos.Get(), &m_lock);
    Fill(factories, 1.0);
    // The audio side's hold on the current value of element 0.
    auto* held = factories.GetFactory(0).GetCurrentItem();
    // The extra reference keeps the item alive after the reader replaces it, so that before0 can
    // still be looked at. It is given back at the end of the test.
    held->AddRef();
    const IDynamicPropertyValue* before0 = &held->Get();
    const IDynamicPropertyValue* before1 = &factories.GetFactory(1).GetCurrentItem()->Get();
    const IDynamicPropertyValue* before2 = &factories.GetFactory(2).GetCurrentItem()->Get();

    // obj0 carries only "a" of its content; obj1 is absent; obj2 is stored as null.
    CMemDataObject data;
    // Must outlive the WriteObject call below, whose function captures it by reference.
    const CFields content([](auto& stream) { return stream.WriteDouble("a", 42.0); });
    // There is no "type" or "isNull" here, so the entry can't describe a new object by itself; the
    // reader has to start from the current value.
    data.WriteObject("obj0", CFields([&](auto& stream) { return stream.WriteObject("content", content); }));
    data.WriteObject("obj2", CFields([](auto& stream) { return stream.WriteBool("isNull", true); }));

    // The same data read as a plain stream would reset the absent obj1 to its default. The view
    // turns absence into no change.
    PluginTest::CIncrementalView view(data);
    EXPECT_TRUE(PropertyReader(factories).DeSerializeFrom(view));
    // The reader copies the current value, applies the entry to the copy and installs that.
    // Changing the value in place would alter it under a holder such as the one simulated here.
    EXPECT_NE(&factories.GetFactory(0).GetCurrentItem()->Get(), before0) << "a new value is installed";
    EXPECT_EQ(Current(factories, 0).a, 42.0);
    // The 10 comes from Fill, which made element 0 (1, 10); the entry replaced just the 1.
    EXPECT_EQ(Current(factories, 0).b, 10.0) << "the copy keeps what the entry does not carry";
    EXPECT_EQ(&factories.GetFactory(1).GetCurrentItem()->Get(), before1);
    EXPECT_EQ(&factories.GetFactory(2).GetCurrentItem()->Get(), before2) << "an input never holds null";
    // This reads the replaced value, which still exists thanks to the reference taken above.
    EXPECT_EQ(dynamic_cast<const CTestProperty*>(before0)->a, 1.0) << "the value in use is not changed";
    held->Release();
}

TEST_F(InputObjects, NewValuesAreConnectedBeforeTheyAreReadOrInstalled)
{
    CPropertyInfos infos(3);
    PropertyFactories written(infos.Get(), &m_lock);
    Fill(written, 2.0);
    CMemDataObject data;
    ASSERT_TRUE(PropertyWriter(written).SerializeTo(data));
    // obj1 names a class nobody can make; obj2 is missing.
    data.WriteObject("obj1", CFields(
                                 [](auto& stream)
                                 {
                                     return stream.WriteBool("isNull", false) &&
                                            stream.WriteString("type",
                                                               "{00000000-0000-0000-0000-000000000000}");
                                 }));
    data.RemoveValue("obj2");

    PropertyFactories read(infos.Get(), &m_lock);
    // Starts from values unlike both the stored ones and the defaults, so each result below shows
    // where it came from.
    Fill(read, 7.0);
    CRecordingCallback callback;
    ASSERT_TRUE(PropertyReader(read, &callback).DeSerializeFrom(data));
    // For each element, Connect with its description comes first and Execute with the new value
    // second, before any field is read. The order matters to values that need their surroundings
    // in place before they load. Defaults pass through the callback as well.
    const std::vector<std::string> expected = {
        "connect p0", "execute reads=0", // made from "type", then read
        "connect p1", "execute reads=0", // unknown class: the default
        "connect p2", "execute reads=0", // missing: the default
    };
    EXPECT_EQ(callback.events, expected);
    ASSERT_EQ(callback.created.size(), 3u);
    // The objects given to the callback must be the installed ones and not copies, or whatever it
    // set up on them would be lost.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(&read.GetFactory(i).GetCurrentItem()->Get(), callback.created[i]) << i;
    EXPECT_EQ(Current(read, 0).a, 2.0);
    // Read exactly once, and after the callback, which still saw a count of 0.
    EXPECT_EQ(Current(read, 0).reads, 1);
    EXPECT_EQ(Current(read, 1).a, -1.0);
    EXPECT_EQ(Current(read, 2).b, -2.0);
}

// A property record of a class this build cannot make (a slot of a plug-in format another version
// hosts) is kept and written back as it came, and reported; it is never replaced by the default.
TEST_F(InputObjects, RecordsOfUnknownClassesAreKeptAndWrittenBackUnchanged)
{
    // No class is registered under this id here, so the reader can't create an object for it.
    const char* const unknown = "{0F0E0D0C-0B0A-0908-0706-050403020100}";
    // The content's element name is derived from the type id, and the returned array belongs to
    // the caller.
    const std::unique_ptr<char[]> contentKey(Velto::Serialization::MakeContentKey(unknown));
    // A state of many keys is held beside its element by the reader: the copy must keep them all.
    std::string wideState = "<state version=\"3\"";
    // Adds 500 attributes, q0="0" to q499="499", so one pass of the loop below has a small state
    // and the other a wide one.
    for (int i = 0; i < 500; ++i)
        wideState += " q" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    wideState += "/>";
    for (const std::string& state : {std::string("<state version=\"3\" chunk=\"AAEC\"/>"), wideState})
    {
        // Laid out just as the writer would do it, attribute order and closing tags included,
        // because the result is compared with it as text.
        const std::string record = std::string("<Props count=\"1\"><obj0 isNull=\"0\" type=\"") + unknown + "\"><" +
                                   contentKey.get() + " type=\"clap\" path=\"Gone/Reverb\" pluginID=\"com.example\">" +
                                   "<ioMap inputsCount=\"-1\"/>" + state + "</" +
                                   contentKey.get() + "></obj0></Props>";
        Velto::Serialization::CXmlDataObject xml("Props");
        ASSERT_TRUE(xml.Parse(record.c_str(), record.size()));

        CPropertyInfos infos(1);
        PropertyFactories factories(infos.Get(), &m_lock);
        Fill(factories, 3.0);
        Velto::CoreUtilities::CMemMessageLog log;
        // The log is set for the whole process and the call returns the one before it. It is put
        // back straight after the read, so that nothing keeps a pointer to this local log.
        Velto::Core::IMessageLog* previous = Velto::Audio::Plugin::SetHostingMessageLog(&log);
        EXPECT_TRUE(PropertyReader(factories).DeSerializeFrom(xml));
        Velto::Audio::Plugin::SetHostingMessageLog(previous);
        const IDynamicPropertyValue& kept = factories.GetFactory(0).GetCurrentItem()->Get();
        EXPECT_STREQ(kept.GetTypeId(), unknown);
        EXPECT_EQ(log.GetEntryCount(), 1);

        Velto::Serialization::CXmlDataObject again("Props");
        ASSERT_TRUE(PropertyWriter(factories).SerializeTo(again));
        char* text = nullptr;
        ASSERT_TRUE(again.SaveToString(text));
        const std::unique_ptr<char[]> owned(text);
        // Apart from the XML declaration in front, the output must match the input character for
        // character.
        EXPECT_EQ(std::string(text), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + record);

        // Copies of it are equal and independent.
        std::unique_ptr<IDynamicPropertyValue> copy(kept.Clone());
        // Equality goes by what the record holds and not by identity. A value of another class is
        // unequal, and comparing with one must work too.
        EXPECT_TRUE(copy->IsEqual(kept));
        EXPECT_FALSE(copy->IsEqual(CTestProperty(1.0, 2.0)));
    }
}

// A record whose type does not match its content, or whose kind refuses what it holds, is not
// used as it stands: it is kept whole with the reason (also from a memory data object, as undo
// snapshots are), written back as it came, and reported; a sound record beside them is used.
TEST_F(InputObjects, RecordsNotUsedAsTheyStandAreKeptWholeWithTheReason)
{
    const std::string own = CTestProperty::kTypeId;
    const std::string other = "{0F0E0D0C-0B0A-0908-0706-050403020100}";
    std::string lower = own;
    // Gives the same id in lower case, to show that a type and its content must agree in letter
    // case as well.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Builds one record: the type id, and a content entry whose key is derived from contentType,
    // so the two can be made to disagree. Without whole, the field "b" is left out and the class
    // refuses the content. The strings are captured by value, since the function runs after this
    // lambda has returned.
    auto record = [](const std::string& type, const std::string& contentType, bool whole)
    {
        return CFields(
            [=](Velto::Serialization::IWriteDataStream& stream)
            {
                const std::unique_ptr<char[]> key(Velto::Serialization::MakeContentKey(contentType.c_str()));
                return stream.WriteBool("isNull", false) && stream.WriteString("type", type.c_str()) &&
                       stream.WriteObject(key.get(), CFields(
                                                         [whole](auto& content) {
                                                             return content.WriteDouble("a", 4.0) &&
                                                                    (!whole || content.WriteDouble("b", 5.0));
                                                         }));
            });
    };
    struct SCase
    {
        std::string type;
        std::string contentType;
        bool whole;
        std::string reason; // empty: used as it stands
    };
    const std::string mismatch = " does not match its content, which is stored for ";
    // The reason names the class after an id when that class is registered, as for own, and gives
    // the bare id when it isn't, as for other. The first two cases fail on the mismatch, the third
    // on the missing "b", and the last is sound.
    const SCase cases[] = {
        {own, other, true, "its type " + own + mismatch + other},
        {lower, own, true, "its type " + lower + mismatch + own + " (PluginTest::CTestProperty)"},
        {own, own, false, "its kind " + own + " (PluginTest::CTestProperty) could not read it"},
        {own, own, true, ""},
    };
    const int count = static_cast<int>(std::size(cases));
    CMemDataObject data;
    ASSERT_TRUE(data.WriteInt("count", count));
    for (int k = 0; k < count; ++k)
    {
        const SCase& c = cases[k];
        ASSERT_TRUE(
            data.WriteObject(("obj" + std::to_string(k)).c_str(), record(c.type, c.contentType, c.whole)));
    }

    CPropertyInfos infos(count);
    PropertyFactories factories(infos.Get(), &m_lock);
    Fill(factories, 3.0);
    Velto::CoreUtilities::CMemMessageLog log;
    Velto::Core::IMessageLog* previous = Velto::Audio::Plugin::SetHostingMessageLog(&log);
    EXPECT_TRUE(PropertyReader(factories).DeSerializeFrom(data));
    Velto::Audio::Plugin::SetHostingMessageLog(previous);
    // One report for each kept record: of four cases, three are kept and the sound one is silent.
    EXPECT_EQ(log.GetEntryCount(), count - 1);

    CMemDataObject again;
    ASSERT_TRUE(PropertyWriter(factories).SerializeTo(again));
    // Each record compared as its sorted fields (a memory data object keeps no order).
    class CFieldList final : public Velto::Serialization::IWriteDataStream
    {
    public:
        // Flattens a record into lines of path=value. Nested writers share the one list and extend
        // the prefix, so the type of the second record becomes obj1/type=..., and a field in its
        // content has the content key between the two.
        CFieldList(std::vector<std::string>& fields, std::string prefix)
            : m_fields(fields), m_prefix(std::move(prefix))
        {
        }
        bool WriteBool(const char* key, bool value) override { return Add(key, value ? "true" : "false"); }
        bool WriteInt(const char* key, std::int32_t value) override
        {
            return Add(key, std::to_string(value));
        }
        bool WriteInt64(const char* key, std::int64_t value) override
        {
            return Add(key, std::to_string(value));
        }
        bool WriteFloat(const char* key, float value) override { return Add(key, std::to_string(value)); }
        bool WriteDouble(const char* key, double value) override { return Add(key, std::to_string(value)); }
        bool WriteString(const char* key, const char* text) override
        {
            return Add(key, text != nullptr ? text : "");
        }
        // Records the length alone, so two blocks of equal size with different bytes would compare
        // as equal.
        bool WriteData(const char* key, const void*, std::int32_t length) override
        {
            return Add(key, std::to_string(length) + " bytes");
        }
        bool WriteObject(const char* key, const Velto::Serialization::ISerialize& object) override
        {
            CFieldList child(m_fields, m_prefix + key + "/");
            return object.SerializeTo(child);
        }
        const Velto::Serialization::IConstNamedAttributes* GetContext() const override { return nullptr; }

    private:
        bool Add(const char* key, const std::string& value)
        {
            m_fields.push_back(m_prefix + key + "=" + value);
            return true;
        }
        std::vector<std::string>& m_fields;
        std::string m_prefix;
    };
    auto fields = [](const CMemDataObject& from)
    {
        std::vector<std::string> list;
        CFieldList writer(list, "");
        from.CopyTo(writer);
        // Sorting removes the storage order, which may differ between two data objects with the
        // same content.
        std::sort(list.begin(), list.end());
        return list;
    };
    // Covers all four records at once: the kept ones must come back unchanged, and the sound one,
    // read into an object and written anew, must give the same fields.
    EXPECT_EQ(fields(again), fields(data));
    for (int k = 0; k < count; ++k)
    {
        const SCase& c = cases[k];
        SCOPED_TRACE(c.type + " with content for " + c.contentType);
        const IDynamicPropertyValue& value = factories.GetFactory(k).GetCurrentItem()->Get();
        // Asks the value for the kept-record interface by type id. Null means that the value is an
        // ordinary object, as expected for the sound record.
        const auto* kept = static_cast<const CKeptRecordPropertyValue*>(
            value.GetInterface(Velto::Runtime::TTypeInfo<CKeptRecordPropertyValue>::TypeId));
        if (c.reason.empty())
        {
            EXPECT_EQ(kept, nullptr);
            // The 5 comes from the record; Fill had put 33 there, so this shows that the record
            // was really used.
            EXPECT_EQ(Current(factories, k).b, 5.0);
            continue;
        }
        // Stops the test here if the value isn't a kept record, as the next line uses the pointer.
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->GetReason(), c.reason);
    }
}

// Notes what it is given and does nothing to the value, so the test can see which arguments the
// callback passes on.
class CRecordingConnector : public IHostContextConnector
{
public:
    void Connect(IDynamicPropertyValue& value, const IConstCustomPropertyInfo& info,
                 const Velto::Runtime::IConstDynamicObjectsDictionary* namedObjects,
                 const Velto::Audio::DSP::AudioInitInfo* initInfo) override
    {
        values.push_back(&value);
        names.push_back(info.GetName());
        sawNamedObjects = namedObjects != nullptr;
        lastInfo = initInfo;
    }

    std::vector<const IDynamicPropertyValue*> values;
    std::vector<std::string> names;
    // Starts as true so that finding it false proves Connect was called and got null.
    bool sawNamedObjects = true;
    const Velto::Audio::DSP::AudioInitInfo* lastInfo = nullptr;
};

TEST_F(InputObjects, ValuesReadBackAreGivenTheAudioSetUpFirst)
{
    Velto::CoreUtilities::TCollection<CCustomPropertyInfo, IConstCustomPropertyInfo> infos;
    infos.Reset(1);
    infos.SetItem(0, new CCustomPropertyInfo());
    infos.GetItem(0)->SetName("slot");
    PropertyFactories written(infos, &m_lock);
    PluginTest::CHostedProperty stored;
    stored.id = 7;
    // The value is written with id 7, which the reader must restore on a new object.
    written.GetFactory(0).SetValue(stored);
    CMemDataObject data;
    ASSERT_TRUE(PropertyWriter(written).SerializeTo(data));

    CAudioPluginModel model;
    Velto::Audio::DSP::AudioInitInfo setUp;
    setUp.sampleRate = 48000.0;
    setUp.maxBlockSize = 512;
    setUp.connectedInputsCount = 2;
    PropertyFactories read(infos, &m_lock);
    // Carries the model and the audio set-up to each value the reader creates. The set-up is
    // passed on by address, as the last check of this test shows, so setUp must outlive the
    // callback.
    CCustomPropertyValuePostCreateCallback callback(model, setUp);
    ASSERT_TRUE(PropertyReader(read, &callback).DeSerializeFrom(data));
    const auto& value =
        dynamic_cast<const PluginTest::CHostedProperty&>(read.GetFactory(0).GetCurrentItem()->Get());
    EXPECT_EQ(value.id, 7);
    // Counted by the value itself: one initialisation had taken place when its fields began to
    // load. A hosted value may need the sample rate and block size before it can take its state.
    EXPECT_EQ(value.initsBeforeRead, 1) << "set up before its fields are read";
    EXPECT_EQ(value.sampleRate, 48000.0);
    EXPECT_EQ(value.lastInit, setUp);

    // A registered connector does the whole job; without a global model there are no named objects.
    CRecordingConnector connector;
    // The connector is global too. The call returns the one in use before, which is put back right
    // after the read because this one is a local object.
    IHostContextConnector* previous = SetHostContextConnector(&connector);
    PropertyFactories again(infos, &m_lock);
    CCustomPropertyValuePostCreateCallback connected(model, setUp);
    PropertyReader(again, &connected).DeSerializeFrom(data);
    SetHostContextConnector(previous);
    ASSERT_EQ(connector.values.size(), 1u);
    // As with the callback, the connector must see the object that is finally installed.
    EXPECT_EQ(connector.values[0], &again.GetFactory(0).GetCurrentItem()->Get());
    EXPECT_EQ(connector.names[0], "slot");
    EXPECT_FALSE(connector.sawNamedObjects);
    // Compares addresses, so the connector must receive the caller's own set-up and not a copy of
    // it.
    EXPECT_EQ(connector.lastInfo, &setUp);
}

using SettingsVector = Velto::Core::TDynamicVector<CMIDICCSetting, Velto::Core::CStepGrowthStrategy,
                                                   Velto::Core::TEqualOperatorCopier>;

// The vector serializers build their keys from the given name: "setting" leads to settingCount and
// then setting0, setting1 and so on.
TEST(VectorSerializer, WritesTheCountAndReadsIntoTheExistingElements)
{
    SettingsVector empty;
    CMemDataObject data;
    ASSERT_TRUE(Velto::Serialization::TVectorSerializer<SettingsVector>(empty, "setting").SerializeTo(data));
    // Unlike the input objects, an empty vector still writes its count, and that is its one entry.
    EXPECT_EQ(data.GetCount(), 1);
    std::int32_t count = -1;
    EXPECT_TRUE(data.ReadInt("settingCount", count));
    EXPECT_EQ(count, 0);
    Velto::Serialization::TVectorDeSerializer<SettingsVector> emptyReader(empty, "setting");
    EXPECT_TRUE(emptyReader.DeSerializeFrom(data));

    SettingsVector forty;
    forty.SetSize(40, true);
    for (int i = 0; i < 40; ++i)
        forty[i].SetNumber(i);
    CMemDataObject stored;
    ASSERT_TRUE(
        Velto::Serialization::TVectorSerializer<SettingsVector>(forty, "setting").SerializeTo(stored));
    EXPECT_TRUE(stored.HasValue("setting39"));
    // The count still says 40 but the last element is gone, which makes the stream incomplete.
    stored.RemoveValue("setting39");

    SettingsVector read;
    // The reader fills the elements that are there and does not resize the vector, so the size has
    // to be set beforehand.
    read.SetSize(40, true);
    // A number that the stored data would never give to element 39, so a reset or a stray read
    // would show.
    read[39].SetNumber(99);
    Velto::Serialization::TVectorDeSerializer<SettingsVector> reader(read, "setting");
    // The missing element makes the result false, but reading doesn't stop the rest from being
    // used: element 38 still gets its value.
    EXPECT_FALSE(reader.DeSerializeFrom(stored));
    EXPECT_EQ(read[38].GetNumber(), 38);
    EXPECT_EQ(read[39].GetNumber(), 99) << "a missing element keeps its value";
    EXPECT_EQ(read.GetCount(), 40);
    PluginTest::CIncrementalView view(stored);
    // The same gap is no failure in an incremental stream, where a missing element means that it
    // did not change.
    EXPECT_TRUE(reader.DeSerializeFrom(view));
}

} // namespace
