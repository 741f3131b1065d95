/*
 * Exercises the skin model as a registry that enters objects by identifier, publishes companions
 * and properties beside them, and takes over their lifetime when told to. A set of references
 * decides which entries are made, and a null set lets them all through. The later tests follow the
 * model through enabling, saving and loading, script engine creation and teardown. Borrowed
 * objects must outlive the model's use of them, so the tests either keep them in the fixture,
 * declare them before the model or call Clear before they go out of scope.
 */
#include "appengine/model/SkinModel.h"
#include "appengine/model/AppScriptEngine.h"
#include "core/MessageLog.h"
#include "core/TimerProvider.h"
#include "datamodel/CaptureParamTimerProxy.h"
#include "datamodel/ModelState.h"
#include "datamodel/wrappers/CaptureValueWrapper.h"
#include "datamodel/wrappers/DestroyAdapter.h"
#include "serialization/MemDataObject.h"
#include "support/CountingCommand.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

using namespace Velto;
using namespace Velto::AppEngine;
using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;
using Velto::CoreUtilities::CMemMessageLog;

namespace
{

using TessellarTest::CCounter;

// Members are destroyed in reverse order of declaration, so the model, declared last, goes while
// its log and the kept objects still exist. A new member that the model may point to belongs above
// it.
class SkinModelTest : public testing::Test
{
protected:
    Runtime::IDynamicObject* Find(const char* id) { return model.GetObjects().FindObject(id); }
    // Asks the entry for one interface. Tests use the answer to tell a writable entry from a
    // read-only one, since the latter gives null for the writable interface.
    template <class I> I* FindAs(const char* id) { return Runtime::QueryInterface<I>(Find(id)); }
    // Gives the text of the newest entry, or an empty string while the log has none. The pointer
    // comes from the log and is not a copy.
    const char* LastMessage() const
    {
        return log.GetEntryCount() > 0 ? log.GetEntry(log.GetEntryCount() - 1)->GetText() : "";
    }

    // Objects the model borrows outlive it: they are kept here, destroyed after the model.
    template <class T, class... Args> T& Keep(Args&&... args)
    {
        auto object = std::make_shared<T>(std::forward<Args>(args)...);
        m_kept.push_back(object);
        return *object;
    }

    CMemMessageLog log;
    // A shared_ptr<void> remembers how to delete the type it was made from, so objects without a
    // common base can share this vector.
    std::vector<std::shared_ptr<void>> m_kept;
    CSkinModel model{nullptr, nullptr, &log};
};

// ---------------------------------------------------------------------------------------------

struct SPlaceholderCase
{
    const char* kind;
    // A captureless lambda converts to this plain function pointer. The reference it returns is
    // read while the model passed in is still alive.
    const IConstObjectInfo& (*info)(CSkinModel&);
    const char* comment;
};

class PlaceholderTest : public testing::TestWithParam<SPlaceholderCase>
{
};

TEST_P(PlaceholderTest, IsNamedQuestionMarkAndNeverInADictionary)
{
    CSkinModel model(nullptr, nullptr, nullptr);
    const IConstObjectInfo& info = GetParam().info(model);
    EXPECT_STREQ(info.GetName(), "?");
    EXPECT_STREQ(info.GetComment(), GetParam().comment);
    // A placeholder is reached through its own getter. Looking up its displayed name must not find
    // it, or a skin could mistake it for a registered object.
    EXPECT_EQ(model.GetObjects().FindObject("?"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(SkinModel, PlaceholderTest,
                         testing::Values(SPlaceholderCase{"parameter",
                                                          [](CSkinModel& m) -> const IConstObjectInfo&
                                                          { return m.GetParamPlaceholder().GetInfo(); },
                                                          "Parameter not found"},
                                         SPlaceholderCase{"curve",
                                                          [](CSkinModel& m) -> const IConstObjectInfo&
                                                          { return m.GetCurvePlaceholder().GetInfo(); },
                                                          "Curve not found"},
                                         SPlaceholderCase{"surface",
                                                          [](CSkinModel& m) -> const IConstObjectInfo&
                                                          { return m.GetSurfacePlaceholder().GetInfo(); },
                                                          "Surface not found"},
                                         SPlaceholderCase{"string",
                                                          [](CSkinModel& m) -> const IConstObjectInfo&
                                                          { return m.GetStringPlaceholder().GetInfo(); },
                                                          "String not found"},
                                         SPlaceholderCase{"action",
                                                          [](CSkinModel& m) -> const IConstObjectInfo&
                                                          { return m.GetActionPlaceholder().GetInfo(); },
                                                          "Action not found"}));

TEST_F(SkinModelTest, PlaceholderValuesAndAxes)
{
    EXPECT_EQ(model.GetParamPlaceholder().GetValue(), 0.0);
    EXPECT_STREQ(model.GetParamPlaceholder().GetInfo().GetUnit(), "?");
    EXPECT_STREQ(model.GetStringPlaceholder().GetValue(), "?");
    EXPECT_STREQ(model.GetCurvePlaceholder().GetInfo().GetXInfo().GetName(), "?");
    // An axis of a placeholder has an empty comment; the "not found" text stands on the curve
    // itself.
    EXPECT_STREQ(model.GetCurvePlaceholder().GetInfo().GetXInfo().GetComment(), "");
    EXPECT_STREQ(model.GetSurfacePlaceholder().GetInfo().GetZInfo().GetUnit(), "?");
}

// ---------------------------------------------------------------------------------------------
// Registration

TEST_F(SkinModelTest, TakenIdentifierIsRefusedAndLoggedAndTheFirstStays)
{
    auto& first = Keep<CCaptureParam>();
    auto& second = Keep<CCaptureParam>();
    // A null reference set means no filter, so the name is entered together with its companions.
    EXPECT_TRUE(model.AddParam("gain", &first, nullptr, Core::kBorrowed));
    EXPECT_FALSE(model.AddParam("gain", &second, nullptr, Core::kBorrowed));
    EXPECT_STREQ(LastMessage(), "'gain' : this object identifier already exists, use another identifier.");
    EXPECT_EQ(log.GetEntry(log.GetEntryCount() - 1)->GetSeverity(), Core::kSeverityError);
    // The lookup still gives the first object, which shows that the refused call did not replace
    // the entry.
    EXPECT_EQ(FindAs<ICaptureParam>("gain"), &first);
}

TEST_F(SkinModelTest, EntriesAnswerTheInterfacesOfTheirForm)
{
    auto& writable = Keep<CCaptureParam>();
    auto& readOnly = Keep<CCaptureParam>();
    model.AddParam("w", &writable, nullptr, Core::kBorrowed);
    model.AddConstParam("r", &readOnly, nullptr, Core::kBorrowed);
    // One object answers both interfaces here, since a writable parameter can also be read. The
    // read-only form below hides the writable interface even though the object behind it has one.
    EXPECT_EQ(FindAs<ICaptureParam>("w"), &writable);
    EXPECT_EQ(FindAs<IConstCaptureParam>("w"), &writable);
    EXPECT_EQ(FindAs<ICaptureParam>("r"), nullptr);
    EXPECT_EQ(FindAs<IConstCaptureParam>("r"), &readOnly);
    EXPECT_NE(FindAs<Core::IValueChangedEventProvider>("r"), nullptr);
}

// Lists what the skin refers to, then the identifiers that must and must not exist once "p" has
// been registered with those references.
struct SReferenceCase
{
    std::vector<const char*> referenced;
    std::vector<const char*> present;
    std::vector<const char*> absent;
};

class ReferencedParamTest : public testing::TestWithParam<SReferenceCase>
{
};

// Objects, companions and properties exist exactly when the skin refers to them.
TEST_P(ReferencedParamTest, MakesExactlyTheReferencedEntries)
{
    // Declared before the model because it is borrowed: the model is destroyed first.
    CCaptureParam param;
    CSkinModel model(nullptr, nullptr, nullptr);
    CSkinModelExposure refs;
    for (const char* id : GetParam().referenced)
        refs.Add(id);
    // Leaving out unreferenced entries is not a failure. The call returns true even with an empty
    // set, where nothing at all is entered.
    EXPECT_TRUE(model.AddParam("p", &param, &refs, Core::kBorrowed));
    for (const char* id : GetParam().present)
        EXPECT_NE(model.GetObjects().FindObject(id), nullptr) << id;
    for (const char* id : GetParam().absent)
        EXPECT_EQ(model.GetObjects().FindObject(id), nullptr) << id;
}

// Adding "p.min.value_changed" also records "p" and "p.min", so all three entries appear while
// "p.max" does not. The star in "p.*" crosses dots and so reaches "p.min.value_changed" as well.
// Even then a parameter gets no "p.length" or "p.running", which belong to strings and actions.
INSTANTIATE_TEST_SUITE_P(
    SkinModel, ReferencedParamTest,
    testing::Values(
        SReferenceCase{{}, {}, {"p", "p.info", "p.min", "p.value_changed"}},
        SReferenceCase{{"p"}, {"p"}, {"p.info", "p.min", "p.capturing", "p.value_changed"}},
        SReferenceCase{{"p.info"}, {"p", "p.info"}, {"p.min"}},
        SReferenceCase{{"p.min"}, {"p", "p.min"}, {"p.max", "p.min.value_changed", "p.value_changed"}},
        SReferenceCase{{"p.min.value_changed"}, {"p", "p.min", "p.min.value_changed"}, {"p.max"}},
        SReferenceCase{{"p.*"},
                       {"p", "p.info", "p.default", "p.min", "p.max", "p.unit", "p.name", "p.capturing",
                        "p.value_changed", "p.min.value_changed", "p.capturing.value_changed"},
                       {"p.length", "p.running"}}));

TEST_F(SkinModelTest, CompanionOfAnUnreferencedObjectIsStillRegistered)
{
    // Adding "p.info" would reference "p" too, and so would "*.info" (its first piece is "*"); a
    // pattern without a dot names the companion alone.
    CSkinModelExposure exact;
    // The star takes the dot, so "p.info" matches, while "p" alone lacks the "info" at the end.
    exact.Add("p*info");
    auto& param = Keep<CCaptureParam>();
    EXPECT_TRUE(model.AddParam("p", &param, &exact, Core::kBorrowed));
    EXPECT_EQ(Find("p"), nullptr);
    EXPECT_EQ(FindAs<IConstParamInfo>("p.info"), &param.GetInfo());
}

TEST_F(SkinModelTest, CurveAndSurfaceCompanionsAnswerTheirAxes)
{
    auto& curve = Keep<CCaptureCurve>();
    auto& surface = Keep<CCaptureSurface>();
    model.AddCurve("c", &curve, nullptr, Core::kBorrowed);
    model.AddSurface("s", &surface, nullptr, Core::kBorrowed);
    // The addresses are compared, not the contents: the entry leads to the curve's own axis
    // description, so no copy can fall out of step with it.
    EXPECT_EQ(FindAs<IConstParamInfo>("c.x_info"), &curve.GetInfo().GetXInfo());
    EXPECT_EQ(FindAs<IConstParamInfo>("c.y_info"), &curve.GetInfo().GetYInfo());
    // A curve has two axes, so no third companion is made even without a filter.
    EXPECT_EQ(Find("c.z_info"), nullptr);
    EXPECT_EQ(FindAs<IConstParamInfo>("s.z_info"), &surface.GetInfo().GetZInfo());
    EXPECT_NE(FindAs<Core::IEventProvider>("s.value_changed"), nullptr);
}

TEST_F(SkinModelTest, CompanionSeesLiveDescriptionChanges)
{
    auto& param = Keep<CCaptureParam>();
    model.AddParam("p", &param, nullptr, Core::kBorrowed);
    // The maximum changes after registration. The entry must read the live description, since a
    // copy taken by AddParam would still hold the old value.
    param.GetParamInfo().SetMax(7.0);
    EXPECT_EQ(FindAs<IConstParamInfo>("p.info")->GetMax(), 7.0);
}

// ---------------------------------------------------------------------------------------------
// Published properties

struct SPropertyRow
{
    // Appended to the object's identifier to form the entry's name, so ".min" on "p" is looked up
    // as "p.min".
    const char* suffix;
    bool writable;
    std::int32_t type;
    double min;
    double max;
    double defaultValue;
    const char* label;
};

struct SPropertyCase
{
    // Chooses between the writable and the read-only registration; the same suffix is expected to
    // behave differently in the two.
    bool viaAddParam;
    SPropertyRow row;
};

class ParamPropertyTest : public testing::TestWithParam<SPropertyCase>
{
};

TEST_P(ParamPropertyTest, RowHasItsKindRangeAndLabel)
{
    const SPropertyRow& row = GetParam().row;
    CCaptureParam param;
    CSkinModel model(nullptr, nullptr, nullptr);
    // The three numbers set below differ from each other, so an expected -2, 8 or 1 shows which
    // field a property was taken from.
    CParamInfo& info = param.GetParamInfo();
    info.SetName("Gain");
    info.SetMin(-2.0);
    info.SetMax(8.0);
    info.SetDefault(1.0);
    if (GetParam().viaAddParam)
        model.AddParam("p", &param, nullptr, Core::kBorrowed);
    else
        model.AddConstParam("p", &param, nullptr, Core::kBorrowed);

    const std::string id = std::string("p") + row.suffix;
    Runtime::IDynamicObject* entry = model.GetObjects().FindObject(id.c_str());
    ASSERT_NE(entry, nullptr) << id;
    // The test compares both ways: a property that should be read-only fails here if it answers
    // the writable interface.
    EXPECT_EQ(Runtime::QueryInterface<ICaptureParam>(entry) != nullptr, row.writable) << id;
    const auto* derived = Runtime::QueryInterface<IConstCaptureParam>(entry);
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(derived->GetInfo().GetType(), row.type);
    EXPECT_EQ(derived->GetInfo().GetMin(), row.min);
    EXPECT_EQ(derived->GetInfo().GetMax(), row.max);
    EXPECT_EQ(derived->GetInfo().GetDefault(), row.defaultValue);
    EXPECT_STREQ(derived->GetInfo().GetName(), row.label);
    // A property is published like an object of its own, with its own change companion, as in
    // "p.min.value_changed".
    EXPECT_NE(model.GetObjects().FindObject((id + ".value_changed").c_str()), nullptr);
}

// A writable ".min" or ".max" may be set to anything a double can hold, so its range is the full
// one. For a read-only parameter the range closes on the value itself: ".min" runs from -2 to -2.
// Labels join the object's name and the property, as in "Gain Min", except that ".capturing" uses
// the identifier "p".
INSTANTIATE_TEST_SUITE_P(
    SkinModel, ParamPropertyTest,
    testing::Values(SPropertyCase{true, {".default", true, 2, -DBL_MAX, DBL_MAX, 1.0, "Gain Default"}},
                    SPropertyCase{true, {".min", true, 2, -DBL_MAX, DBL_MAX, -2.0, "Gain Min"}},
                    SPropertyCase{true, {".max", true, 2, -DBL_MAX, DBL_MAX, 8.0, "Gain Max"}},
                    SPropertyCase{true, {".capturing", false, 0, 0.0, 1.0, 0.0, "p Capturing"}},
                    SPropertyCase{false, {".default", false, 2, -2.0, 8.0, 1.0, "Gain Default"}},
                    SPropertyCase{false, {".min", false, 2, -2.0, -2.0, -2.0, "Gain Min"}},
                    SPropertyCase{false, {".max", false, 2, 8.0, 8.0, 8.0, "Gain Max"}},
                    SPropertyCase{false, {".capturing", false, 0, 0.0, 1.0, 0.0, "p Capturing"}}));

TEST_F(SkinModelTest, TextPropertiesOfAParameter)
{
    auto& param = Keep<CCaptureParam>();
    param.GetParamInfo().SetName("Gain");
    param.GetParamInfo().SetUnit("dB");
    model.AddParam("p", &param, nullptr, Core::kBorrowed);
    auto* unit = FindAs<ICaptureString>("p.unit");
    auto* name = FindAs<ICaptureString>("p.name");
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(unit->GetValue(), "dB");
    EXPECT_STREQ(unit->GetInfo().GetName(), "Gain Unit");
    // The default of the name property is the name the parameter had when it was registered.
    EXPECT_STREQ(name->GetInfo().GetDefaultValue(), "Gain");
    // Writing the property goes through to the parameter's description, which is read back
    // directly below.
    name->SetValue("Volume");
    EXPECT_STREQ(param.GetInfo().GetName(), "Volume");
}

TEST_F(SkinModelTest, WritingMaxOfAWritableParameterSetsItsMaximumAndEveryPropertyHears)
{
    auto& param = Keep<CCaptureParam>();
    model.AddParam("p", &param, nullptr, Core::kBorrowed);
    CCounter minChanged;
    // The listener sits on "p.min" although "p.max" is written: a change to the description is
    // announced through the properties of the parameter, and one write gives one notification.
    FindAs<IConstCaptureParam>("p.min")->GetValueChangedEvent().AddListener(minChanged);
    FindAs<ICaptureParam>("p.max")->SetValue(5.0);
    EXPECT_EQ(param.GetInfo().GetMax(), 5.0);
    EXPECT_EQ(minChanged.count, 1);
}

TEST_F(SkinModelTest, PropertiesOfAWrappedParameterAreReadOnly)
{
    auto& owner = Keep<CCaptureParam>();
    using CMirror = TCaptureValueWrapper<Core::TIValue<double>, IConstParamInfo, CParamInfo, double, double,
                                         Core::CEventProvider, Core::TIConstValue<double>>;
    // The mirror reads and writes its owner through the two member functions and listens to the
    // owner's change event. The model will delete the mirror, while the owner stays in the fixture
    // and outlives it.
    auto* mirror =
        new CMirror(&owner, &Core::TIConstValue<double>::GetValue, &Core::TIValue<double>::SetValue, nullptr,
                    nullptr, &owner.GetValueChangedEvent());
    EXPECT_TRUE(model.AddWrappedParam("m", mirror, nullptr, Core::kOwned));
    EXPECT_NE(FindAs<ICaptureParam>("m"), nullptr);
    // The wrapped parameter itself can be written, but its description properties are offered for
    // reading alone.
    EXPECT_EQ(FindAs<ICaptureParam>("m.max"), nullptr);
    EXPECT_NE(FindAs<IConstCaptureParam>("m.max"), nullptr);
    // Registering a wrapped object also lists it for disconnection, so that it can let go of its
    // source before teardown deletes anything.
    EXPECT_EQ(model.GetDisconnectableCount(), 1u);
}

TEST_F(SkinModelTest, TakenPropertyFailsTheRegistrationButTheObjectStays)
{
    auto& blocker = Keep<CCaptureParam>();
    auto& param = Keep<CCaptureParam>();
    CSkinModelExposure refs;
    refs.Add("p.min");
    refs.Add("p.max");
    // The blocker takes the name that AddParam would later want for the minimum of "p".
    model.AddParam("p.min", &blocker, nullptr, Core::kBorrowed);
    // False here means that some entry could not be made, not that nothing was. A caller must not
    // take it as a sign that "p" is absent, because the call does not roll back.
    EXPECT_FALSE(model.AddParam("p", &param, &refs, Core::kBorrowed));
    EXPECT_EQ(FindAs<ICaptureParam>("p"), &param);
    EXPECT_EQ(FindAs<ICaptureParam>("p.min"), &blocker);
    EXPECT_NE(Find("p.max"), nullptr); // the other rows were still made
}

TEST_F(SkinModelTest, LengthOfAStringFollowsItsText)
{
    auto& text = Keep<CCaptureString>();
    model.AddString("s", &text, nullptr, Core::kBorrowed);
    auto* length = FindAs<IConstCaptureParam>("s.length");
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->GetValue(), 0.0);
    EXPECT_EQ(length->GetInfo().GetMax(), 1e16);
    CCounter changed;
    length->GetValueChangedEvent().AddListener(changed);
    // The length is derived from the text: three characters give 3.0, and one change of text gives
    // one notification.
    text.SetValue("abc");
    EXPECT_EQ(length->GetValue(), 3.0);
    EXPECT_EQ(changed.count, 1);
}

TEST_F(SkinModelTest, CapturingNotifiesOncePerTransition)
{
    auto& text = Keep<CCaptureString>();
    model.AddString("s", &text, nullptr, Core::kBorrowed);
    auto* capturing = FindAs<IConstCaptureParam>("s.capturing");
    ASSERT_NE(capturing, nullptr);
    CCounter changed;
    capturing->GetValueChangedEvent().AddListener(changed);
    std::vector<double> seen;
    text.StartCapture();
    seen.push_back(capturing->GetValue());
    // Starts are not counted. This second one changes nothing and raises no event, and a single
    // stop then brings the value back to zero.
    text.StartCapture();
    text.StopCapture();
    seen.push_back(capturing->GetValue());
    // Stopping again is equally silent, so the four calls give two notifications: one for the
    // start and one for the stop.
    text.StopCapture();
    EXPECT_EQ(changed.count, 2);
    EXPECT_EQ(seen, (std::vector<double>{1.0, 0.0}));
}

TEST_F(SkinModelTest, ActionPublishesRunningAndName)
{
    bool seenRunning = false;
    IConstCaptureParam* running = nullptr;
    // The command runs inside the action, so it can see the running property at 1.0, a value that
    // is gone again once Execute has returned.
    struct CProbe : Core::ICommand
    {
        IConstCaptureParam** running;
        bool* seen;
        void Execute() override { *seen = (*running)->GetValue() == 1.0; }
    } probe;
    // The probe has to exist before the action, and the property only exists after the action is
    // registered. It therefore keeps the address of the pointer, which is filled in later.
    probe.running = &running;
    probe.seen = &seenRunning;
    CAction action(&probe, Core::kBorrowed);
    action.GetActionInfo().SetName("Reset");
    model.AddAction("a", &action, nullptr, Core::kBorrowed);
    running = FindAs<IConstCaptureParam>("a.running");
    ASSERT_NE(running, nullptr);
    EXPECT_STREQ(running->GetInfo().GetName(), "Reset Running");
    action.Execute();
    EXPECT_TRUE(seenRunning);
    EXPECT_EQ(running->GetValue(), 0.0);
    EXPECT_STREQ(FindAs<IConstCaptureString>("a.name")->GetValue(), "Reset");
    // The name of an action is published for reading, unlike that of a writable parameter.
    EXPECT_EQ(FindAs<ICaptureString>("a.name"), nullptr);
    // The action and its probe are locals, whereas the model belongs to the fixture and would
    // outlive them. Clearing it here makes it drop the borrowed action in time.
    model.Clear();
}

// ---------------------------------------------------------------------------------------------
// Groups, collections, event providers

TEST_F(SkinModelTest, GroupRegistrationFollowsTheFilterForNameAndCompanionSeparately)
{
    CSkinModelExposure companionOnly;
    // Matches "g.value_changed" but not "g", so the group is left out while its companion is
    // entered.
    companionOnly.Add("g*value_changed");
    auto& group = Keep<CObjectsGroup>();
    EXPECT_TRUE(model.AddObjectsGroup("g", &group, &companionOnly, Core::kBorrowed));
    EXPECT_EQ(Find("g"), nullptr);
    EXPECT_NE(FindAs<Core::IEventProvider>("g.value_changed"), nullptr);

    auto& other = Keep<CObjectsGroup>();
    // The companion made above already holds this name. After the refusal no further companion is
    // made under it.
    EXPECT_FALSE(model.AddObjectsGroup("g.value_changed", &other, nullptr, Core::kBorrowed));
    EXPECT_EQ(Find("g.value_changed.value_changed"), nullptr);
}

TEST_F(SkinModelTest, OnlyTheOwnedFlagOneHandsObjectsOver)
{
    // Refers to nothing, so neither group gets an entry. Ownership is decided separately from the
    // name and must be taken all the same.
    CSkinModelExposure none;
    auto* owned = new CObjectsGroup();
    auto& kept = Keep<CObjectsGroup>();
    EXPECT_TRUE(model.AddObjectsGroup("a", owned, &none, Core::kOwned));
    // Any flag other than kOwned leaves the object with the caller; the value 2 shows that a
    // nonzero flag is not enough.
    EXPECT_TRUE(model.AddObjectsGroup("b", &kept, &none, 2));
    EXPECT_EQ(model.GetOwnedCount(), 1u);
    model.Clear(); // deletes `owned` (ASan reports a leak otherwise), leaves `kept`
}

TEST_F(SkinModelTest, EventProviderEntryOwnsItsProviderWhenAsked)
{
    auto* provider = new Core::CEventProvider();
    EXPECT_TRUE(model.AddEventProvider("e", provider, nullptr, Core::kOwned));
    EXPECT_EQ(FindAs<Core::IEventProvider>("e"), provider);
    auto* refused = new Core::CEventProvider();
    EXPECT_FALSE(model.AddEventProvider("e", refused, nullptr, Core::kOwned)); // deleted with its entry
}

// A minimal collection whose count can be stored and read. Changing the count raises no event,
// which is enough for tests that look at the entry's interfaces and not at its behaviour.
class CFakeCollection : public ICollection
{
public:
    int GetCount() const override { return m_count; }
    void SetCount(int count) override { m_count = count; }
    Core::TIArgEventProvider<int>& GetCountChangingEvent() const override { return m_changing; }
    Core::IEventProvider& GetCountChangedEvent() const override { return m_changed; }
    bool Precompile() override { return true; }
    void Disconnect() override {}

private:
    int m_count = 0;
    // The const getters hand out non-const references to the events, so both members have to be
    // mutable.
    mutable Core::TArgEventProvider<int> m_changing;
    mutable Core::CEventProvider m_changed;
};

// One of each object per registration a case makes.
struct SSimpleObjects
{
    // Slot 0 is used for the accepted registration, slot 1 for the unreferenced one and slot 2 for
    // the refused one, so no object is registered twice.
    CAction actions[3];
    CFakeCollection collections[3];
    CObjectsGroup groups[3];
};

// One bit per interface lets a single comparison catch a missing interface and an unexpected one
// alike.
enum : unsigned
{
    kAnswersAction = 1u << 0,
    kAnswersCollection = 1u << 1,
    kAnswersConstCollection = 1u << 2,
    kAnswersGroup = 1u << 3,
    kAnswersConstGroup = 1u << 4,
    kAnswersValueChanged = 1u << 5,
};

struct SSimpleCase
{
    const char* form;
    // The slot picks the object from the arrays, so a case needs no state of its own and a
    // captureless lambda will do.
    bool (*add)(CSkinModel&, SSimpleObjects&, int slot, const char* id, ISkinModel::Refs);
    // The exact set of interfaces, not a minimum: an extra one fails the test too.
    unsigned interfaces;
    bool disconnected;    // listed for disconnection with the model
    const char* property; // one property the registration publishes, or null
};

// GoogleTest finds this overload through the argument's namespace and prints the form's name in
// place of the raw bytes of the structure.
void PrintTo(const SSimpleCase& form, std::ostream* os)
{
    *os << form.form;
}

class SimpleFormTest : public testing::TestWithParam<SSimpleCase>
{
};

// Actions, collections and groups: the interfaces of the entry, the property made with it, and
// the disconnection list, for a referenced, an unreferenced and a refused registration.
TEST_P(SimpleFormTest, EntryAnswersItsInterfacesAndOnlyAnEnteredObjectIsListed)
{
    const SSimpleCase& form = GetParam();
    // Created before the model, which borrows from it and is therefore destroyed first.
    SSimpleObjects objects;
    CSkinModel model(nullptr, nullptr, nullptr);
    EXPECT_TRUE(form.add(model, objects, 0, "x", nullptr));
    Runtime::IDynamicObject* entry = model.GetObjects().FindObject("x");
    ASSERT_NE(entry, nullptr);
    // Builds the mask from the answers. For a writable group the bits are 8, 16 and 32, which
    // gives 56.
    const unsigned answered =
        (Runtime::QueryInterface<IConstAction>(entry) != nullptr ? kAnswersAction : 0u) |
        (Runtime::QueryInterface<ICollection>(entry) != nullptr ? kAnswersCollection : 0u) |
        (Runtime::QueryInterface<IConstCollection>(entry) != nullptr ? kAnswersConstCollection : 0u) |
        (Runtime::QueryInterface<IObjectsGroup>(entry) != nullptr ? kAnswersGroup : 0u) |
        (Runtime::QueryInterface<IConstObjectsGroup>(entry) != nullptr ? kAnswersConstGroup : 0u) |
        (Runtime::QueryInterface<Core::IValueChangedEventProvider>(entry) != nullptr ? kAnswersValueChanged
                                                                                     : 0u);
    EXPECT_EQ(answered, form.interfaces);
    if (form.property != nullptr)
    {
        EXPECT_NE(model.GetObjects().FindObject((std::string("x") + form.property).c_str()), nullptr);
    }
    const std::size_t listed = form.disconnected ? 1u : 0u;
    EXPECT_EQ(model.GetDisconnectableCount(), listed);

    CSkinModelExposure none;
    // The registration succeeds without making an entry, and the object must then stay off the
    // disconnection list.
    EXPECT_TRUE(form.add(model, objects, 1, "y", &none));
    EXPECT_EQ(model.GetObjects().FindObject("y"), nullptr);
    // The name "x" is taken by slot 0. The count below is still the old one, so a refused object
    // is not listed either.
    EXPECT_FALSE(form.add(model, objects, 2, "x", nullptr));
    EXPECT_EQ(model.GetDisconnectableCount(), listed);
    model.Clear();
}

// A plain action is not listed for disconnection, but the same object registered as a wrapped
// action is. The last argument turns the form into the test's name, so forms must be unique and
// consist of characters GoogleTest accepts in names.
INSTANTIATE_TEST_SUITE_P(
    SkinModel, SimpleFormTest,
    testing::Values(
        SSimpleCase{"Action",
                    [](CSkinModel& m, SSimpleObjects& o, int i, const char* id, ISkinModel::Refs r)
                    { return m.AddAction(id, &o.actions[i], r, Core::kBorrowed); },
                    kAnswersAction, false, ".running"},
        SSimpleCase{"WrappedAction",
                    [](CSkinModel& m, SSimpleObjects& o, int i, const char* id, ISkinModel::Refs r)
                    { return m.AddWrappedAction(id, &o.actions[i], r, Core::kBorrowed); },
                    kAnswersAction, true, ".name"},
        SSimpleCase{"ConstCollection",
                    [](CSkinModel& m, SSimpleObjects& o, int i, const char* id, ISkinModel::Refs r)
                    { return m.AddConstCollection(id, &o.collections[i], r, Core::kBorrowed); },
                    kAnswersConstCollection, true, nullptr},
        SSimpleCase{"Collection",
                    [](CSkinModel& m, SSimpleObjects& o, int i, const char* id, ISkinModel::Refs r)
                    { return m.AddCollection(id, &o.collections[i], r, Core::kBorrowed); },
                    kAnswersCollection | kAnswersConstCollection, true, nullptr},
        SSimpleCase{"ObjectsGroup",
                    [](CSkinModel& m, SSimpleObjects& o, int i, const char* id, ISkinModel::Refs r)
                    { return m.AddObjectsGroup(id, &o.groups[i], r, Core::kBorrowed); },
                    kAnswersGroup | kAnswersConstGroup | kAnswersValueChanged, true, ".value_changed"},
        SSimpleCase{"ConstObjectsGroup",
                    [](CSkinModel& m, SSimpleObjects& o, int i, const char* id, ISkinModel::Refs r)
                    { return m.AddConstObjectsGroup(id, &o.groups[i], r, Core::kBorrowed); },
                    kAnswersConstGroup | kAnswersValueChanged, true, ".value_changed"}),
    [](const testing::TestParamInfo<SSimpleCase>& info) { return std::string(info.param.form); });

// ---------------------------------------------------------------------------------------------
// Links, enable, proxies

class CLink : public IDisconnectAndPause
{
public:
    // Keeps the calls in order, so a test can tell a link that was never paused from one that was
    // paused and resumed.
    void Pause(bool pause) override { pauses.push_back(pause); }
    void Disconnect() override { ++disconnects; }
    std::vector<bool> pauses;
    int disconnects = 0;
};

TEST_F(SkinModelTest, LinksArePausedUntilTheModelIsEnabled)
{
    CLink early;
    model.AddLink(&early, Core::kBorrowed);
    // The model starts out disabled, so the link is paused the moment it is added.
    EXPECT_EQ(early.pauses, std::vector<bool>{true});
    CCounter enabledChanged;
    model.GetEnabledChangedEvent().AddListener(enabledChanged);
    model.SetEnabled(true);
    // Repeating the same state neither resumes the links again nor raises the event.
    model.SetEnabled(true);
    EXPECT_EQ(early.pauses, (std::vector<bool>{true, false}));
    EXPECT_EQ(enabledChanged.count, 1);

    CLink late;
    model.AddLink(&late, Core::kBorrowed);
    // A link added to an enabled model gets no Pause call at all, not even one with false.
    EXPECT_TRUE(late.pauses.empty());

    // Disconnecting also disables the model and empties the list of links, which keeps a link from
    // being disconnected a second time later.
    model.DisconnectObjects();
    EXPECT_FALSE(model.IsEnabled());
    EXPECT_EQ(early.disconnects, 1);
    EXPECT_EQ(late.disconnects, 1);
    EXPECT_EQ(model.GetLinkCount(), 0u);
}

TEST_F(SkinModelTest, RemovedDisconnectableIsNotDisconnected)
{
    CLink a;
    CLink b;
    model.AddDisconnectable(&a, Core::kBorrowed);
    model.AddDisconnectable(&b, Core::kBorrowed);
    // Listed a second time, with another object in between. The one removal below must take out
    // both places, since a single one left over would still disconnect it.
    model.AddDisconnectable(&a, Core::kBorrowed);
    model.RemoveDisconnectable(&a);
    model.DisconnectObjects();
    EXPECT_EQ(a.disconnects, 0);
    EXPECT_EQ(b.disconnects, 1);
}

// ---------------------------------------------------------------------------------------------
// Persistence and state

TEST_F(SkinModelTest, PersistentChangesTellTheirEvents)
{
    auto& tracked = Keep<CCaptureParam>();
    auto& untracked = Keep<CCaptureParam>();
    model.AddParam("t", &tracked, nullptr, Core::kBorrowed);
    model.AddParam("u", &untracked, nullptr, Core::kBorrowed);
    tracked.GetParamInfo().SetMax(10.0);
    untracked.GetParamInfo().SetMax(10.0);
    // The last argument decides whether changes to the object also raise the tracked event.
    EXPECT_TRUE(model.AddPersistentObject("t", nullptr, true));
    EXPECT_TRUE(model.AddPersistentObject("u", nullptr, false));
    // An object can be made persistent once. The next call fails for another reason: the
    // identifier is not registered.
    EXPECT_FALSE(model.AddPersistentObject("u", nullptr, false));
    EXPECT_FALSE(model.AddPersistentObject("missing", nullptr, false));
    CCounter persistent;
    CCounter trackedChanges;
    model.GetPersistentChangeEvent().AddListener(persistent);
    model.GetTrackedChangeEvent().AddListener(trackedChanges);
    tracked.SetValue(1.0);
    untracked.SetValue(1.0);
    // Each parameter changed once, so the persistent event counts two and the tracked event counts
    // only the change of "t".
    EXPECT_EQ(persistent.count, 2);
    EXPECT_EQ(trackedChanges.count, 1);

    // Removal takes the object out of both dictionaries and stops listening to it. The parameter
    // itself lives on in the fixture, so its next change can show that nothing is heard. Removing
    // an unknown identifier has no effect on the rest.
    model.RemoveObject("t");
    model.RemoveObject("absent");
    tracked.SetValue(2.0);
    EXPECT_EQ(persistent.count, 2);
    EXPECT_EQ(Find("t"), nullptr);
    EXPECT_EQ(model.GetPersistentObjects().FindObject("t"), nullptr);
    EXPECT_NE(Find("u"), nullptr);
}

TEST_F(SkinModelTest, ExposedObjectsAreBorrowedEntries)
{
    auto& param = Keep<CCaptureParam>();
    model.AddParam("p", &param, nullptr, Core::kBorrowed);
    EXPECT_TRUE(model.AddExposedObject("p", nullptr));
    // Exposing the same object again succeeds, in contrast to making it persistent twice.
    EXPECT_TRUE(model.AddExposedObject("p", nullptr));
    EXPECT_FALSE(model.AddExposedObject("q", nullptr));
    // The exposed dictionary holds the very entry of the main one and not a second wrapper.
    EXPECT_EQ(model.GetExposedObjects().FindObject("p"), Find("p"));
}

class StateTest : public SkinModelTest
{
protected:
    void SetUp() override
    {
        gain.GetParamInfo().SetMax(10.0);
        // The default differs from the values the tests set, so a reset to 2.0 can be told from a
        // value that was left alone.
        gain.GetParamInfo().SetDefault(2.0);
        model.AddParam("gain", &gain, nullptr, Core::kBorrowed);
        model.AddString("title", &title, nullptr, Core::kBorrowed);
        model.AddPersistentObject("gain", nullptr, true);
        model.AddPersistentObject("title", nullptr, true);
    }

    // The parameter and string below belong to the derived class and are destroyed before the base
    // fixture's model. The model has to give them up here, while they still exist.
    void TearDown() override { model.Clear(); }

    CCaptureParam gain;
    CCaptureString title;
};

TEST_F(StateTest, SavedStateRoundTrips)
{
    gain.SetValue(7.0);
    title.SetValue("lead");
    Serialization::CMemDataObject stream;
    ASSERT_TRUE(model.SerializeTo(stream));
    // Both values are changed after saving, so the checks below can pass only if loading restores
    // them.
    gain.SetValue(1.0);
    title.SetValue("other");
    EXPECT_TRUE(model.DeSerializeFrom(stream));
    EXPECT_EQ(gain.GetValue(), 7.0);
    EXPECT_STREQ(title.GetValue(), "lead");
}

TEST_F(StateTest, FullStreamWithoutStateChangesNothing)
{
    gain.SetValue(7.0);
    Serialization::CMemDataObject empty;
    // A stream without a state is refused before any object is touched. This differs from loading
    // an empty state, which resets the objects to their defaults.
    EXPECT_FALSE(model.DeSerializeFrom(empty));
    EXPECT_EQ(gain.GetValue(), 7.0);
}

TEST_F(StateTest, LoadingKeepsTheEnabledStateAndResetsUnnamedObjects)
{
    CCounter enabledChanged;
    model.GetEnabledChangedEvent().AddListener(enabledChanged);
    CModelState state;
    gain.SetValue(7.0);
    // The state is empty and does not name the parameter, which therefore falls back to its
    // default of 2.0. The model was disabled and stays so, hence no event.
    model.LoadState(state, false);
    EXPECT_EQ(gain.GetValue(), 2.0);
    EXPECT_EQ(enabledChanged.count, 0);
    EXPECT_FALSE(model.IsEnabled());

    model.SetEnabled(true);
    gain.SetValue(5.0);
    model.SaveState(state);
    gain.SetValue(1.0);
    model.LoadState(state, true);
    EXPECT_EQ(gain.GetValue(), 5.0);
    EXPECT_TRUE(model.IsEnabled());
    // One event comes from SetEnabled(true). The other two come from loading, which starts and
    // ends enabled and so must have switched the model off and on again.
    EXPECT_EQ(enabledChanged.count, 3);
    // The counter is a local that is gone by the time TearDown clears the model, so it must leave
    // the event first.
    model.GetEnabledChangedEvent().DetachListener(&enabledChanged);
}

// ---------------------------------------------------------------------------------------------
// Script engine

class CEngine : public IAppScriptEngine
{
public:
    // The count is held by reference because it has to be readable after the engine is gone.
    // Whatever owns the integer must outlive the engine.
    explicit CEngine(int& deleted) : m_deleted(deleted) {}
    ~CEngine() override { ++m_deleted; }
    void Disconnect() override { ++disconnects; }
    bool DeclareObjects(Runtime::IDynamicObjectsDictionary&) override { return true; }
    bool BindObjects(Runtime::IDynamicObjectsDictionary&) override { return true; }
    int disconnects = 0;

private:
    int& m_deleted;
};

class CEngineFactory : public IAppScriptEngineFactory
{
public:
    // Returns a new engine that the caller has to delete; both counters together show how many
    // were made and released.
    IAppScriptEngine* CreateScriptEngine(ISkinModel&) override
    {
        ++made;
        return new CEngine(deleted);
    }
    int made = 0;
    int deleted = 0;
};

TEST_F(SkinModelTest, ScriptEngineIsMadeOnDemandAndDeletedWithTheModelContent)
{
    // Without a factory there is nothing to make an engine with, and asking for one gives null.
    EXPECT_EQ(model.GetScriptEngine(), nullptr);
    CEngineFactory factory;
    EXPECT_EQ(model.SetScriptEngineFactory(&factory), nullptr);
    // Peeking reports the current engine without creating one, so setting the factory has not made
    // any yet.
    EXPECT_EQ(model.PeekScriptEngine(), nullptr);
    IAppScriptEngine* engine = model.GetScriptEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(model.GetScriptEngine(), engine);
    model.Clear();
    EXPECT_EQ(factory.deleted, 1);
    EXPECT_EQ(model.PeekScriptEngine(), nullptr);
    // Clearing deletes the engine but keeps the factory, so the next request makes a second
    // engine.
    EXPECT_NE(model.GetScriptEngine(), nullptr);
    EXPECT_EQ(factory.made, 2);
    // The engine writes to the factory's counter as it is destroyed, and the factory is a local of
    // this test. It has to be deleted before the test ends.
    model.Clear();
    EXPECT_EQ(factory.deleted, 2);
}

// ---------------------------------------------------------------------------------------------
// Teardown

class CRecorded : public Core::IDestroy
{
public:
    CRecorded(std::vector<int>& order, int id) : m_order(order), m_id(id) {}
    // Writes its number on destruction, so the shared vector ends up holding the order of
    // deletion.
    ~CRecorded() override { m_order.push_back(m_id); }

private:
    std::vector<int>& m_order;
    int m_id;
};

TEST_F(SkinModelTest, OwnedObjectsAreDeletedNewestFirstAndOnce)
{
    std::vector<int> order;
    model.TakeOwnership(new CRecorded(order, 1));
    model.TakeOwnership(new CRecorded(order, 2));
    model.TakeOwnership(new CRecorded(order, 3));
    model.Clear();
    // The second call finds nothing left to delete. If it deleted again, the vector would hold
    // more than three numbers.
    model.Clear();
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
}

TEST_F(SkinModelTest, ObjectWithARefusedNameIsStillDeletedOnce)
{
    auto& first = Keep<CCaptureParam>();
    model.AddParam("p", &first, nullptr, Core::kBorrowed);
    const std::size_t owned = model.GetOwnedCount();
    auto* refused = new CCaptureParam();
    EXPECT_FALSE(model.AddParam("p", refused, nullptr, Core::kOwned));
    // The count grows by one although the call returned false: the object was taken over, while no
    // entry was made for it. After a refusal the caller must therefore not delete an object passed
    // as owned.
    EXPECT_EQ(model.GetOwnedCount(), owned + 1);
    model.Clear(); // ASan reports a leak or a double delete otherwise
    EXPECT_EQ(model.GetOwnedCount(), 0u);
}

// An adapter of an object's "enabled" state, made before the object and refused its name, is
// handed over before its owner, so it would be deleted after it: it must be disconnected first.
TEST(SkinModelTeardown, RefusedAdapterHandedOverBeforeItsOwnerNeverTouchesItAgain)
{
    using CEnabledAdapter = TCaptureValueWrapper<Core::IEnable, IConstParamInfo, CParamInfo, bool, bool,
                                                 Core::CEventProvider, Core::IConstEnable>;
    // Holds the name "act.enabled", so that the adapter registered later is refused. It is
    // declared before the model because it is borrowed.
    CCaptureParam blocker;
    auto model = std::make_unique<CSkinModel>(nullptr, nullptr, nullptr);
    model->AddConstParam("act.enabled", &blocker, nullptr, Core::kBorrowed);

    auto* action = new CAction();
    // The adapter subscribes to the action's event provider, so it has to detach while the action
    // still exists.
    auto* adapter = new CEnabledAdapter(action, &Core::IConstEnable::IsEnabled, &Core::IEnable::SetEnabled,
                                        nullptr, nullptr, &action->GetEventProvider());
    EXPECT_FALSE(model->AddWrappedParam("act.enabled", adapter, nullptr, Core::kOwned));
    EXPECT_TRUE(model->AddAction("act", action, nullptr, Core::kOwned));
    model.reset(); // the action goes first; under ASan a late detach from its event is caught
}

// Everything a skin typically hands over, owned, in the order a skin does: objects, then their
// properties, then links between them. No listener may outlive the object it listens to.
TEST(SkinModelTeardown, FullModelTearsDownWithoutDanglingListeners)
{
    // Held by pointer so that reset can run the destructor inside the test, at a chosen moment.
    auto model = std::make_unique<CSkinModel>(nullptr, nullptr, nullptr);
    CSkinModelExposure all;
    // The star refers to everything, so the companions and properties are made too, along with
    // their listeners.
    all.Add("*");
    for (int i = 0; i < 5; ++i)
    {
        const std::string id = "p" + std::to_string(i);
        model->AddParam(id.c_str(), new CCaptureParam(), &all, Core::kOwned);
        model->AddString(("s" + std::to_string(i)).c_str(), new CCaptureString(), &all, Core::kOwned);
        model->AddPersistentObject(id.c_str(), nullptr, true);
    }
    model->AddAction("a", new CAction(), &all, Core::kOwned);
    auto* group = new CObjectsGroup();
    // The group is given the dictionary's entry for "p0", so it refers to an object that the model
    // owns separately.
    group->AddObject("p0", model->GetObjects().FindObject("p0"));
    model->AddObjectsGroup("g", group, &all, Core::kOwned);
    // Teardown starts from an enabled model, so the destructor has to deal with active objects and
    // not with ones that were never started.
    model->SetEnabled(true);
    model.reset();
}

} // namespace

namespace
{

// Timers never tick here: proxies publish only when the model asks them to.
class CStillTimers : public System::ITimerProvider
{
public:
    void AddTimer(std::int32_t, Core::ICommand*) override {}
    // No timer is stored, but the request to delete the command must still be honoured, or a
    // command handed over here would leak.
    void RemoveTimer(Core::ICommand* command, bool deleteCommand) override
    {
        if (deleteCommand)
            delete command;
    }
};

TEST(SkinModelProxies, TimerProxyDeliversItsPendingValueWhenTheModelIsEnabled)
{
    CStillTimers timers;
    CCaptureParam source;
    source.GetParamInfo().SetMax(10.0);
    // Set before the proxy is made, so the proxy starts with 1.0 and a later change can be
    // recognised as pending.
    source.SetValue(1.0);
    CSkinModel model(&timers, nullptr, nullptr);
    auto* proxy = new CConstCaptureParamTimerProxy(source, timers);
    EXPECT_TRUE(model.AddTimerProxyConstParam("dsp.gain", proxy, nullptr, Core::kOwned));
    // The entry answers the refresh interface with the proxy itself. That interface belongs to the
    // timer proxy form.
    EXPECT_EQ(Runtime::QueryInterface<Core::IRefreshTime>(model.GetObjects().FindObject("dsp.gain")), proxy);
    EXPECT_EQ(model.GetProxyCount(), 1u);

    source.SetValue(5.0);
    // The source already holds 5.0, but no timer has ticked, so the proxy still shows the old
    // value.
    EXPECT_EQ(proxy->GetValue(), 1.0);
    // Enabling refreshes the listed proxies, which delivers the pending 5.0 without a tick.
    model.SetEnabled(true);
    EXPECT_EQ(proxy->GetValue(), 5.0);

    model.EnableProxyUpdates(false);
    source.SetValue(7.0);
    // The model goes off and on again with proxy updates switched off. The proxy stays at 5.0
    // while the source is at 7.0, so enabling alone is not enough to refresh it.
    model.SetEnabled(false);
    model.SetEnabled(true);
    EXPECT_EQ(proxy->GetValue(), 5.0);
    model.Clear();
}

// A timer proxy is listed for refreshing as soon as its entry exists, even when one of its
// properties is refused; other forms are listed only after a complete registration.
TEST(SkinModelProxies, TimerProxyStaysListedWhenAPropertyIsRefused)
{
    CStillTimers timers;
    CCaptureParam source;
    CCaptureParam blocker;
    CSkinModel model(&timers, nullptr, nullptr);
    // Occupies the name of the change companion, so the proxy's own entry can be made but its
    // registration cannot complete.
    model.AddConstParam("t.value_changed", &blocker, nullptr, Core::kBorrowed);
    EXPECT_FALSE(model.AddTimerProxyConstParam("t", new CConstCaptureParamTimerProxy(source, timers), nullptr,
                                               Core::kOwned));
    EXPECT_EQ(model.GetProxyCount(), 1u);
    // Deletes the owned proxy while its source and the timers it was built with are still alive.
    model.Clear();
}

} // namespace
