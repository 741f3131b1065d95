/*
 * Stores the values of a dictionary of model objects in a CModelState, passes the state through
 * XML or memory records, and applies it to another dictionary. CModel builds such dictionaries: it
 * owns the objects, publishes them under chosen interfaces, and collects both the lookup messages
 * and a log of the changes made. The tests usually fill one CModel as the source and a second as
 * the target with different values, then compare values, log and messages after ApplyValues.
 * Others look at the state itself: its sorting, its versions, the reuse of its entries and the
 * depth of its groups.
 */
#include "datamodel/ModelState.h"

#include "core/DynamicObject.h"
#include "core/DynamicObjectsDictionary.h"
#include "core/MessageLog.h"
#include "datamodel/CaptureCurve.h"
#include "datamodel/CaptureCustomProperty.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/CaptureString.h"
#include "datamodel/CaptureSurface.h"
#include "datamodel/Collection.h"
#include "datamodel/ModelObjectValue.h"
#include "datamodel/ObjectsGroup.h"
#include "math/Constant.h"
#include "serialization/IncrementalMemDataObject.h"
#include "serialization/MemDataObject.h"
#include "serialization/XmlDataObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ModelStateTest
{

using namespace Velto;
using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;
using AppEngine::CModelState;

// A custom property value holding one number.
class CLevel final : public virtual IDynamicPropertyValue
{
public:
    explicit CLevel(double level = 0.0) : value(level) {}
    // No interface is answered here, so the tests reach the number with dynamic_cast instead.
    const void* GetInterface(const char*) const override { return nullptr; }
    void* GetInterface(const char*) override { return nullptr; }
    IDynamicPropertyValue* Clone() const override { return new CLevel(value); }
    bool IsEqual(const IDynamicPropertyValue& other) const override
    {
        // The cast gives null for a value of another class, which then counts as unequal.
        const auto* level = dynamic_cast<const CLevel*>(&other);
        return level != nullptr && level->value == value;
    }
    const char* GetTypeId() const override;
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override
    {
        return stream.WriteDouble("v", value);
    }
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override
    {
        return stream.ReadDouble("v", value);
    }

    double value;
};

} // namespace ModelStateTest

// Both macros are used at global scope with the full class name. The factory registration lets a
// stored property be created again from its type id when a state is read into an empty
// CModelState.
VELTO_TYPE_INFO(ModelStateTest::CLevel, "ModelStateTest::CLevel", "{5D7A0C61-3B2E-4F0A-9C41-7E2D88A1B3C5}")
VELTO_REGISTER_FACTORY(ModelStateTest::CLevel, Velto::DataModel::Objects::IDynamicPropertyValue)

namespace ModelStateTest
{

const char* CLevel::GetTypeId() const
{
    return Runtime::TTypeInfo<CLevel>::TypeId;
}

namespace
{

using Serialization::CMemDataObject;
using Serialization::CXmlDataObject;

// An event log shared by the objects of a test, to see in which order values are applied.
using Log = std::vector<std::string>;

// Adapts a callable to the command interface that events run, so that a lambda can listen for
// value changes.
class CListener : public virtual Core::ICommand
{
public:
    explicit CListener(std::function<void()> run) : m_run(std::move(run)) {}
    void Execute() override { m_run(); }

private:
    std::function<void()> m_run;
};

// A collection reduced to its row count. SetCount logs each call, even one that leaves the number
// as it was, so a log without a "count" line proves that SetCount was not called. Neither event is
// raised.
class CRows final : public virtual ICollection
{
public:
    CRows(int count, Log& log) : m_count(count), m_log(log) {}
    int GetCount() const override { return m_count; }
    void SetCount(int count) override
    {
        m_log.push_back("count " + std::to_string(count));
        m_count = count;
    }
    void Disconnect() override {}
    Core::TIArgEventProvider<int>& GetCountChangingEvent() const override { return m_changing; }
    Core::IEventProvider& GetCountChangedEvent() const override { return m_changed; }
    bool Precompile() override { return true; }

private:
    int m_count;
    Log& m_log;
    mutable Core::TArgEventProvider<int> m_changing;
    mutable Core::CEventProvider m_changed;
};

// A dictionary of model objects, each published under its interfaces as a skin would.
class CModel
{
public:
    CModel() : dictionary(&messages) {}
    // The groups let go of their members first, while these still exist. The dictionary must then
    // be cleared by hand: it is declared before m_objects and so is destroyed after it, and would
    // otherwise still hold dynamic objects whose capture objects are gone.
    ~CModel()
    {
        for (CObjectsGroup* group : m_groups)
            group->Disconnect();
        dictionary.Clear();
    }

    CCaptureParam& Param(const char* name, double value, double defaultValue = 0.5,
                         AppEngine::CDynamicObjectsDictionary* into = nullptr)
    {
        auto& param = Keep(std::make_unique<CCaptureParam>());
        // The range is widened before the value is set, so that test values such as 9.0 lie inside
        // it.
        param.GetParamInfo().SetMax(100.0);
        param.GetParamInfo().SetMin(-100.0);
        param.GetParamInfo().SetDefault(defaultValue);
        param.SetValue(value);
        // The listener is added after SetValue, so the starting value is not logged. to_string
        // writes six decimals and the text is cut to four characters: 0.5 becomes "0.500000" and
        // is logged as "0.50".
        Listen(param, name, [&param] { return std::to_string(param.GetValue()).substr(0, 4); });
        Publish(name, into, Member<ICaptureParam>(&param), Member<IConstCaptureParam>(&param));
        return param;
    }

    CCaptureString& Text(const char* name, const char* value, const char* defaultValue = "default")
    {
        auto& text = Keep(std::make_unique<CCaptureString>());
        text.GetStringInfo().SetDefaultValue(defaultValue);
        text.SetValue(value);
        Listen(text, name, [&text] { return std::string(text.GetValue()); });
        Publish(name, nullptr, Member<ICaptureString>(&text), Member<IConstCaptureString>(&text));
        return text;
    }

    CCaptureCurve& Curve(const char* name, double value)
    {
        auto& curve = Keep(std::make_unique<CCaptureCurve>());
        // No test gives a curve the value -1.0, so finding it later can only mean a reset to the
        // default. Curves have no listener and do not show up in the log.
        curve.GetCurveInfo().SetDefaultFunction(Math::CConstantFunction(-1.0));
        curve.SetValue(Math::CConstantFunction(value));
        Publish(name, nullptr, Member<ICaptureCurve>(&curve), Member<IConstCaptureCurve>(&curve));
        return curve;
    }

    CCaptureSurface& Surface(const char* name, double value)
    {
        auto& surface = Keep(std::make_unique<CCaptureSurface>());
        surface.GetSurfaceInfo().SetDefaultFunction(Math::CConstantBinaryFunction(-2.0));
        surface.SetValue(Math::CConstantBinaryFunction(value));
        Publish(name, nullptr, Member<ICaptureSurface>(&surface), Member<IConstCaptureSurface>(&surface));
        return surface;
    }

    // A read-only property is published without its writable interface.
    CCaptureCustomProperty& Property(const char* name, double value, bool writable = true)
    {
        auto& property = Keep(std::make_unique<CCaptureCustomProperty>());
        // The default is again a number that no test stores, which keeps a reset apart from a
        // value that was applied.
        property.GetCustomPropertyInfo().SetDefaultValue(CLevel(-3.0));
        property.SetValue(CLevel(value));
        if (writable)
            Publish(name, nullptr, Member<ICaptureCustomProperty>(&property),
                    Member<IConstCaptureCustomProperty>(&property));
        else
            Publish(name, nullptr, Member<IConstCaptureCustomProperty>(&property));
        return property;
    }

    CRows& Rows(const char* name, int count)
    {
        auto& rows = Keep(std::make_unique<CRows>(count, log));
        Publish(name, nullptr, Member<ICollection>(&rows));
        return rows;
    }

    CObjectsGroup& Group(const char* name)
    {
        auto& group = Keep(std::make_unique<CObjectsGroup>());
        // Remembered separately because m_objects has lost the type, and the destructor needs to
        // call Disconnect on each group.
        m_groups.push_back(&group);
        Publish(name, nullptr, Member<IObjectsGroup>(&group), Member<IConstObjectsGroup>(&group));
        return group;
    }

    // Publishes an object inside a group.
    CCaptureParam& GroupParam(CObjectsGroup& group, const char* name, double value)
    {
        // The parameter is published into m_scratch instead of the main dictionary, then detached
        // and owned by m_groupObjects. It can thus be reached only through the group, and a state
        // finds it in the group's nested lists, not among the top-level parameters.
        auto& param = Param(name, value, 0.5, &m_scratch);
        bool owned = false;
        Runtime::IDynamicObject* object = m_scratch.DetachObject(name, owned);
        m_groupObjects.emplace_back(object);
        group.AddObject(name, object);
        return param;
    }

    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (int i = 0; i < messages.GetEntryCount(); ++i)
            texts.emplace_back(messages.GetEntry(i)->GetText());
        return texts;
    }

    // Declared before the dictionary, which receives its address in the constructor and so must be
    // destroyed first.
    CoreUtilities::CMemMessageLog messages;
    AppEngine::CDynamicObjectsDictionary dictionary;
    Log log;

private:
    using Adder = std::function<void(Runtime::CDynamicObject&)>;

    // Packs one AddMember call into a function, so that Publish can take any list of interfaces.
    // The caller names I, and T comes from the pointer.
    template <class I, class T> static Adder Member(T* object)
    {
        return [object](Runtime::CDynamicObject& dynamic) { dynamic.AddMember<I>(object, 0); };
    }

    template <class... Adders>
    void Publish(const char* name, AppEngine::CDynamicObjectsDictionary* into, Adders... adders)
    {
        // The adders run from left to right, so interfaces are registered in the order in which
        // the caller lists them. With no other dictionary given, the result goes into the model's
        // own.
        auto* dynamic = new Runtime::CDynamicObject();
        (adders(*dynamic), ...);
        (into != nullptr ? *into : dictionary).AddObject(name, dynamic, true);
    }

    // Keeps objects of unrelated types alive in one list. A shared_ptr<void> made from a
    // unique_ptr<T> remembers how to delete a T, so each object is destroyed as its real type. The
    // reference stays valid when the vector grows, since only the pointers move.
    template <class T> T& Keep(std::unique_ptr<T> object)
    {
        T& reference = *object;
        m_objects.push_back(std::shared_ptr<void>(std::move(object)));
        return reference;
    }

    // Adds a "set <name> <value>" line to the log at each change. The value function is called
    // when the event runs, so it reports the value at that moment, and the name is copied because
    // the listener outlives this call.
    template <class T> void Listen(T& object, const char* name, std::function<std::string()> value)
    {
        auto& listener = Keep(std::make_unique<CListener>(
            [this, label = std::string(name), value] { log.push_back("set " + label + " " + value()); }));
        object.GetValueChangedEvent().AddListener(listener);
    }

    std::vector<std::shared_ptr<void>> m_objects;
    std::vector<CObjectsGroup*> m_groups;
    std::vector<std::unique_ptr<Runtime::IDynamicObject>> m_groupObjects;
    AppEngine::CDynamicObjectsDictionary m_scratch;
};

double CurveValue(const ICaptureCurve& curve)
{
    // The tests store only constant curves, so the argument makes no difference.
    return curve.GetValue().GetValue(0.0);
}

std::string ToXml(const CModelState& state)
{
    CXmlDataObject xml("Root");
    EXPECT_TRUE(state.SerializeTo(xml));
    char* text = nullptr;
    EXPECT_TRUE(xml.SaveToString(text));
    // SaveToString hands over an array that the caller must free. The returned string is built
    // from it before owned releases it.
    std::unique_ptr<char[]> owned(text);
    return text;
}

TEST(ModelState, EmptyDictionaryWritesVersionAndSevenEmptyLists)
{
    CModel model;
    CModelState state;
    state.StoreValues(model.dictionary);
    // The count names repeat: pCount serves params and properties, cCount curves and
    // collectionCounts, sCount surfaces and strings. Only the parent element tells them apart.
    // Empty lists are still written, with a count of 0.
    EXPECT_EQ(ToXml(state),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Root version=\"4\"><params pCount=\"0\"/>"
              "<curves cCount=\"0\"/><surfaces sCount=\"0\"/><strings sCount=\"0\"/>"
              "<collectionCounts cCount=\"0\"/><properties pCount=\"0\"/><groups gCount=\"0\"/></Root>");
}

TEST(ModelState, EveryKindSurvivesStoreWriteReadAndApply)
{
    CModel source;
    source.Param("gain", 0.25);
    source.Text("title", "abc");
    source.Curve("shape", 7.0);
    source.Surface("field", 8.0);
    source.Property("prop", 9.0);
    source.Rows("rows", 3);
    CObjectsGroup& group = source.Group("grp");
    source.GroupParam(group, "inner", 0.75);

    CModelState stored;
    stored.StoreValues(source.dictionary);
    const std::string xml = ToXml(stored);
    // A row count is stored under the collection's name with ".count" added, so "rows" turns into
    // "rows.count".
    EXPECT_NE(xml.find("<c0 name=\"rows.count\" value=\"3\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<p0 name=\"gain\" value=\"0.25\"/>"), std::string::npos) << xml;
    // The value of a group is a whole state of its own, with a version and nested lists, so
    // "inner" appears below the group and not beside "gain".
    EXPECT_NE(xml.find("<g0 name=\"grp\"><value version=\"4\"><params pCount=\"1\"><p0 name=\"inner\""),
              std::string::npos)
        << xml;

    CXmlDataObject document("Root");
    ASSERT_TRUE(document.Parse(xml.c_str(), xml.size()));
    CModelState read;
    ASSERT_TRUE(read.DeSerializeFrom(document));

    // The target repeats the names but starts from other values, for example 5 rows against the
    // stored 3, so a kind that was not applied would be noticed.
    CModel target;
    auto& gain = target.Param("gain", 0.0);
    auto& title = target.Text("title", "");
    auto& shape = target.Curve("shape", 0.0);
    auto& field = target.Surface("field", 0.0);
    auto& prop = target.Property("prop", 0.0);
    auto& rows = target.Rows("rows", 5);
    CObjectsGroup& targetGroup = target.Group("grp");
    auto& inner = target.GroupParam(targetGroup, "inner", 0.0);
    read.ApplyValues(target.dictionary, false);

    EXPECT_EQ(gain.GetValue(), 0.25);
    EXPECT_STREQ(title.GetValue(), "abc");
    EXPECT_EQ(CurveValue(shape), 7.0);
    EXPECT_EQ(field.GetValue().GetValue(0.0, 0.0), 8.0);
    EXPECT_EQ(dynamic_cast<const CLevel&>(prop.GetValue()).value, 9.0);
    EXPECT_EQ(rows.GetCount(), 3);
    EXPECT_EQ(inner.GetValue(), 0.75);
    EXPECT_EQ(target.Messages(), std::vector<std::string>{});
}

// The order in which a state is applied: counts first, then groups, then (unless incremental) the
// reset of what the state does not mention, then the values.
TEST(ModelState, ApplyOrder)
{
    struct Case
    {
        const char* name;
        bool incremental;
        int rowsBefore;
        Log expected;
    };
    // "other" is absent from the state, so a full apply resets it to its default of 0.5. "gain" is
    // present and must be logged once: a reset of it as well would add "set gain 0.50". In the
    // last case the target already has the stored 3 rows, so no "count" line is expected.
    const Case cases[] = {
        {"full", false, 5, {"count 3", "set inner 0.75", "set other 0.50", "set gain 0.25"}},
        {"incremental", true, 5, {"count 3", "set inner 0.75", "set gain 0.25"}},
        {"count already right", false, 3, {"set inner 0.75", "set other 0.50", "set gain 0.25"}},
    };
    CModel source;
    source.Param("gain", 0.25);
    source.Rows("rows", 3);
    source.GroupParam(source.Group("grp"), "inner", 0.75);
    CModelState state;
    state.StoreValues(source.dictionary);

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CModel target;
        target.Param("gain", 0.0);
        target.Param("other", 9.0); // not in the state
        target.Rows("rows", c.rowsBefore);
        target.GroupParam(target.Group("grp"), "inner", 0.0);
        target.log.clear();
        state.ApplyValues(target.dictionary, c.incremental);
        EXPECT_EQ(target.log, c.expected);
    }
}

TEST(ModelState, ListsAreSortedByNameAndKindsAreIndependent)
{
    CModel model;
    model.Param("b", 1.0);
    model.Param("a", 2.0);
    model.Param("B", 3.0);
    // One object offering a parameter and a string gets an entry in each list.
    auto& both = model.Param("both", 4.0);
    // The same string is published as "both-text" and, below, also added to the object named
    // "both". The state must then store it under both names, while "both" keeps its place among
    // the parameters.
    auto& text = model.Text("both-text", "t");
    auto* dynamic = dynamic_cast<Runtime::CDynamicObject*>(model.dictionary.FindObject("both"));
    ASSERT_NE(dynamic, nullptr);
    dynamic->AddMember<ICaptureString>(&text, 0);
    (void)both;

    CModelState state;
    state.StoreValues(model.dictionary);
    std::vector<std::string> params;
    for (const auto& entry : state.GetParams())
        params.emplace_back(entry.GetName());
    // Names are compared by character code, so the capital "B" comes before "a", although it was
    // added last.
    EXPECT_EQ(params, (std::vector<std::string>{"B", "a", "b", "both"}));
    std::vector<std::string> strings;
    for (const auto& entry : state.GetStrings())
        strings.emplace_back(entry.GetName());
    EXPECT_EQ(strings, (std::vector<std::string>{"both", "both-text"}));
}

// Which lists a record is read with, by its "version", on a full and on an incremental stream.
TEST(ModelState, VersionSections)
{
    CModel model;
    model.Param("p", 1.0);
    model.Curve("c", 1.0);
    model.Surface("s", 1.0);
    model.Text("t", "x");
    model.Rows("r", 2);
    model.Property("q", 1.0);
    model.GroupParam(model.Group("g"), "i", 1.0);
    CModelState full;
    full.StoreValues(model.dictionary);

    struct Case
    {
        int version; // -1: none
        bool counts, properties, groups;
    };
    // Counts are read from version 2 on, properties from 3 and groups from 4. A record without a
    // version behaves like 0 or 1, and the later version 7 is read like 4.
    const Case cases[] = {
        {-1, false, false, false}, {0, false, false, false}, {1, false, false, false},
        {2, true, false, false},   {3, true, true, false},   {4, true, true, true},
        {7, true, true, true},
    };
    for (const Case& c : cases)
    {
        for (bool incremental : {false, true})
        {
            SCOPED_TRACE("version " + std::to_string(c.version) + (incremental ? " incremental" : " full"));
            Serialization::CIncrementalMemDataObject record(nullptr, incremental, nullptr);
            // The record is written with all its lists and only its version is changed afterwards.
            // A list that stays empty below was therefore passed over because of the version and
            // not for want of data.
            full.SerializeTo(record);
            if (c.version < 0)
                record.RemoveValue("version");
            else
                record.WriteInt("version", c.version);

            CModelState read;
            EXPECT_TRUE(read.DeSerializeFrom(record));
            EXPECT_EQ(read.GetParams().size(), 1u);
            EXPECT_EQ(read.GetCurves().size(), 1u);
            EXPECT_EQ(read.GetSurfaces().size(), 1u);
            EXPECT_EQ(read.GetStrings().size(), 1u);
            // The || binds tighter than the ?:, so one entry is expected if the version includes
            // the list or the stream is incremental. On an incremental stream the version does not
            // hold any list back.
            EXPECT_EQ(read.GetCollectionCounts().size(), c.counts || incremental ? 1u : 0u);
            EXPECT_EQ(read.GetProperties().size(), c.properties || incremental ? 1u : 0u);
            EXPECT_EQ(read.GetGroups().size(), c.groups || incremental ? 1u : 0u);
        }
    }
}

// Entries whose object is missing or of another kind are skipped with one message each; the other
// entries are still applied. A read-only custom property is skipped without a message.
TEST(ModelState, LookupMessages)
{
    CModel source;
    source.Param("wrongKind", 1.0);
    source.Param("missing", 1.0);
    source.Param("applied", 0.125);
    source.Property("readOnly", 4.0, false);
    // Stored as "abc.count". The suffix is cut off again for the lookup, which then finds the
    // target's parameter "abc", an object of the wrong kind.
    source.Rows("abc", 1);
    source.Group("lostGroup");
    CModelState state;
    state.StoreValues(source.dictionary);

    CModel target;
    target.Text("wrongKind", "still text");
    auto& applied = target.Param("applied", 0.0);
    auto& readOnly = target.Property("readOnly", 0.0, false);
    target.Param("abc", 0.0);
    // Drops whatever was reported while the target was being built, so that only the messages from
    // ApplyValues are compared.
    target.messages.Clear();
    state.ApplyValues(target.dictionary, false);

    EXPECT_EQ(applied.GetValue(), 0.125);
    EXPECT_EQ(dynamic_cast<const CLevel&>(readOnly.GetValue()).value, 0.0)
        << "a read-only custom property is stored but never applied";
    // The messages follow the order of applying: the row count, then the group, then the
    // parameters by name, with "missing" before "wrongKind".
    EXPECT_EQ(target.Messages(), (std::vector<std::string>{
                                     "abc: Unknown collection identifier (wrong object type).",
                                     "lostGroup: Unknown identifier (object does not exist).",
                                     "missing: Unknown identifier (object does not exist).",
                                     "wrongKind: Unknown parameter identifier (wrong object type).",
                                 }));
}

TEST(ModelState, ShortCollectionCountNamesLookUpTheEmptyName)
{
    CMemDataObject record;
    // An empty state supplies a complete record with a version and all lists. Only
    // collectionCounts is replaced below, so reading on a full stream still succeeds.
    CModelState written;
    written.SerializeTo(record);
    CMemDataObject counts;
    counts.WriteInt("cCount", 1);
    // The name consists of the suffix alone. Once ".count" is cut off nothing remains, which is
    // why the expected message starts with its colon.
    Serialization::TSerializableNamedValue<int> entry(".count", 2);
    counts.WriteObject("c0", entry);
    record.WriteObject("collectionCounts", Serialization::CMemDataObjectWriter(&counts));
    CModelState state;
    ASSERT_TRUE(state.DeSerializeFrom(record));

    CModel target;
    state.ApplyValues(target.dictionary, true);
    EXPECT_EQ(target.Messages(), std::vector<std::string>{": Unknown identifier (object does not exist)."});
}

TEST(ModelState, FullApplyResetsWhatTheStateLacksIncrementalKeepsIt)
{
    CModel source;
    source.Param("kept", 1.0);
    auto& grouped = source.GroupParam(source.Group("grp"), "inner", 2.0);
    (void)grouped;
    CModelState state;
    state.StoreValues(source.dictionary);

    for (bool incremental : {false, true})
    {
        SCOPED_TRACE(incremental ? "incremental" : "full");
        CModel target;
        auto& kept = target.Param("kept", 0.0);
        auto& lacking = target.Param("lacking", 9.0, 0.5);
        auto& text = target.Text("lackingText", "custom", "default");
        auto& curve = target.Curve("lackingCurve", 4.0);
        auto& otherGroup = target.Group("otherGroup");
        auto& untouched = target.GroupParam(otherGroup, "deep", 6.0);
        state.ApplyValues(target.dictionary, incremental);

        EXPECT_EQ(kept.GetValue(), 1.0);
        // The starting value 9.0 differs from the default 0.5, so the two modes cannot give the
        // same result by chance.
        EXPECT_EQ(lacking.GetValue(), incremental ? 9.0 : 0.5);
        EXPECT_STREQ(text.GetValue(), incremental ? "custom" : "default");
        EXPECT_EQ(CurveValue(curve), incremental ? 4.0 : -1.0);
        EXPECT_EQ(untouched.GetValue(), 6.0) << "a group the state does not name keeps its values";
    }
}

TEST(ModelState, ListsAreReadInPlace)
{
    CModel model;
    for (const char* name : {"a", "b", "c", "d"})
        model.Curve(name, 1.0);
    CModelState four;
    four.StoreValues(model.dictionary);
    // The address is kept to show later that reading fills the existing curve object and does not
    // replace it.
    const Math::IFunction* firstObject = four.GetCurves().front().GetValue();

    CModel small;
    small.Curve("a", 5.0);
    small.Curve("b", 6.0);
    CModelState two;
    two.StoreValues(small.dictionary);
    CMemDataObject record;
    two.SerializeTo(record);

    // The list shrinks from four entries to two: the first ones are read over and the surplus is
    // dropped. Further down the same state grows to six, so both directions are covered.
    ASSERT_TRUE(four.DeSerializeFrom(record));
    ASSERT_EQ(four.GetCurves().size(), 2u);
    EXPECT_EQ(four.GetCurves().front().GetValue(), firstObject) << "same type: read into the same object";
    EXPECT_EQ(four.GetCurves().back().GetValue()->GetValue(0.0), 6.0);

    CMemDataObject six;
    CModel many;
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        many.Curve(name, 2.0);
    CModelState sixState;
    sixState.StoreValues(many.dictionary);
    sixState.SerializeTo(six);
    ASSERT_TRUE(four.DeSerializeFrom(six));
    EXPECT_EQ(four.GetCurves().size(), 6u);
}

TEST(ModelState, NullCurveEntriesAreSkippedAndWrittenBackAsNull)
{
    CMemDataObject curves;
    curves.WriteInt("cCount", 1);
    CMemDataObject entry;
    entry.WriteString("name", "shape");
    CMemDataObject value;
    // A value entry that holds only this flag stands for a null function.
    value.WriteBool("isNull", true);
    entry.WriteObject("value", Serialization::CMemDataObjectWriter(&value));
    curves.WriteObject("c0", Serialization::CMemDataObjectWriter(&entry));
    CXmlDataObject record("Root");
    record.WriteInt("version", 4);
    record.WriteObject("curves", Serialization::CMemDataObjectWriter(&curves));

    CModelState state;
    // Only the version and the curves were written. The read reports failure, yet the list that
    // could be read stays in the state and is used below.
    EXPECT_FALSE(state.DeSerializeFrom(record)) << "the other lists are missing on a full stream";
    ASSERT_EQ(state.GetCurves().size(), 1u);
    EXPECT_EQ(state.GetCurves().front().GetValue(), nullptr);

    CModel target;
    auto& shape = target.Curve("shape", 3.0);
    state.ApplyValues(target.dictionary, true);
    // The null entry names "shape" but must not overwrite it, so the target keeps 3.0.
    EXPECT_EQ(CurveValue(shape), 3.0);
    EXPECT_NE(ToXml(state).find("<c0 name=\"shape\"><value isNull=\"1\"/></c0>"), std::string::npos)
        << ToXml(state);
}

TEST(ModelState, CopiesOwnTheirObjects)
{
    CModel model;
    model.Curve("shape", 7.0);
    model.Property("prop", 2.0);
    auto source = std::make_unique<CModelState>();
    source->StoreValues(model.dictionary);
    const CModelState copy(*source);
    CModelState assigned;
    assigned = *source;
    // The source is destroyed before the checks, so both the copy constructor and the assignment
    // must have cloned the curve and the property instead of sharing pointers.
    source.reset();
    EXPECT_EQ(copy.GetCurves().front().GetValue()->GetValue(0.0), 7.0);
    EXPECT_EQ(dynamic_cast<const CLevel*>(assigned.GetProperties().front().GetValue())->value, 2.0);
}

TEST(ModelState, AGroupThatHoldsItselfIsFollowedOnlySoDeep)
{
    CModel model;
    CObjectsGroup& group = model.Group("loop");
    // The group now contains its own dynamic object, so storing it would recurse without end if
    // the depth were not limited.
    group.AddObject("self", model.dictionary.FindObject("loop"));
    CModelState state;
    state.StoreValues(model.dictionary);
    int depth = 0;
    // Steps from each state into the value of its first group until a state without groups is
    // reached. The number of steps is the depth that was stored.
    for (const CModelState* level = &state; !level->GetGroups().empty();
         level = &level->GetGroups().front().GetValue())
        ++depth;
    EXPECT_EQ(depth, kMaxObjectsGroupDepth);
}

TEST(ModelObjectTypeId, ByTheFirstReadOnlyInterface)
{
    CModel model;
    model.Param("p", 0.0);
    // Published without its writable interface and still expected to have a type id, so the id
    // cannot depend on that interface.
    model.Property("q", 0.0, false);
    model.Rows("r", 1);
    EXPECT_STREQ(GetModelObjectTypeID(model.dictionary.FindObject("p")),
                 "{99671D9A-E4F3-4fd8-BCCD-6F28E23A6B3F}");
    EXPECT_STREQ(GetModelObjectTypeID(model.dictionary.FindObject("q")),
                 "{3DBC9638-F75F-40c4-866D-74377031ECC8}");
    EXPECT_EQ(GetModelObjectTypeID(model.dictionary.FindObject("r")), nullptr);
    EXPECT_EQ(GetModelObjectTypeID(nullptr), nullptr);
}

// A group read from an incremental stream without its key keeps its members' values.
TEST(ModelObjectValue, GroupWithoutEntryOnAnIncrementalStreamIsLeftAlone)
{
    CModel model;
    CObjectsGroup& group = model.Group("grp");
    auto& inner = model.GroupParam(group, "inner", 7.0);
    Runtime::IDynamicObject* object = model.dictionary.FindObject("grp");
    Serialization::CIncrementalMemDataObject incremental(nullptr, true, nullptr);
    EXPECT_TRUE(DeserializeModelObjectValue(incremental, "grp", object));
    EXPECT_EQ(inner.GetValue(), 7.0);
    CMemDataObject full;
    EXPECT_TRUE(DeserializeModelObjectValue(full, "grp", object));
    // The missing entry on a full stream resets the members, here to the 0.5 that GroupParam
    // passes as default. ApplyValues differs: it leaves a group that the state does not name
    // untouched.
    EXPECT_EQ(inner.GetValue(), 0.5);
}

} // namespace
} // namespace ModelStateTest
