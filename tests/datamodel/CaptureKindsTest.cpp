// The rules every capture kind shares, checked as one table over the kinds: what a new writable
// object holds, which sets notify (parameters and strings only on a real change, strings compared
// byte for byte with null as empty; curves, surfaces, custom properties and texts on every set),
// that objects keep their own copies, the gesture events, and how the kind's link passes values.

#include "datamodel/CaptureCurve.h"
#include "datamodel/CaptureCustomProperty.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/CaptureParamLink.h"
#include "datamodel/CaptureString.h"
#include "datamodel/CaptureSurface.h"
#include "datamodel/CaptureText.h"

#include "Counter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;
using Velto::Math::IBinaryFunction;
using Velto::Math::IFunction;
using Velto::Tests::CCounter;

namespace
{

// Held values that count their live instances, so the tests see who deletes what.
class CScaledFunction : public IFunction
{
public:
    explicit CScaledFunction(double k) : m_k(k) { ++s_alive; }
    // Written out because a copy constructor supplied by the language would not raise the counter,
    // and the destructor of a clone would then bring it below the true number.
    CScaledFunction(const CScaledFunction& other) : IFunction(), m_k(other.m_k) { ++s_alive; }
    ~CScaledFunction() override { --s_alive; }
    double GetValue(double x) const override { return m_k * x; }
    IFunction* Clone() const override { return new CScaledFunction(*this); }
    const char* GetTypeId() const override { return "{7A0C5B1E-0000-4000-8000-000000000001}"; }
    bool SerializeTo(Velto::Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerializeFrom(const Velto::Serialization::IReadDataStream&) override { return true; }

    // A static member of its own for this class, so live curve functions are not mixed up with the
    // surface functions or property values counted below.
    static inline int s_alive = 0;

private:
    double m_k;
};

// The two-argument counterpart of the function above. With arguments that add up to 1 it returns
// its factor, which lets the tests read back which value an object holds.
class CScaledSum : public IBinaryFunction
{
public:
    explicit CScaledSum(double k) : m_k(k) { ++s_alive; }
    CScaledSum(const CScaledSum& other) : IBinaryFunction(), m_k(other.m_k) { ++s_alive; }
    ~CScaledSum() override { --s_alive; }
    double GetValue(double x, double y) const override { return m_k * (x + y); }
    IBinaryFunction* Clone() const override { return new CScaledSum(*this); }
    const char* GetTypeId() const override { return "{7A0C5B1E-0000-4000-8000-000000000002}"; }
    bool SerializeTo(Velto::Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerializeFrom(const Velto::Serialization::IReadDataStream&) override { return true; }

    static inline int s_alive = 0;

private:
    double m_k;
};

class CIdValue : public virtual IDynamicPropertyValue
{
public:
    explicit CIdValue(double id) : m_id(id) { ++s_alive; }
    CIdValue(const CIdValue& other) : IDynamicPropertyValue(), m_id(other.m_id) { ++s_alive; }
    ~CIdValue() override { --s_alive; }
    const void* GetInterface(const char*) const override { return nullptr; }
    void* GetInterface(const char*) override { return nullptr; }
    IDynamicPropertyValue* Clone() const override { return new CIdValue(*this); }
    // A value of another type gives a null cast and so compares unequal, which keeps the empty
    // default value distinct from a CIdValue.
    bool IsEqual(const IDynamicPropertyValue& other) const override
    {
        const auto* value = dynamic_cast<const CIdValue*>(&other);
        return value && value->m_id == m_id;
    }
    const char* GetTypeId() const override { return "{7A0C5B1E-0000-4000-8000-000000000003}"; }
    bool SerializeTo(Velto::Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerializeFrom(const Velto::Serialization::IReadDataStream&) override { return true; }
    double GetId() const { return m_id; }

    static inline int s_alive = 0;

private:
    double m_id;
};

// One row per kind. SetValue gets a temporary that dies right after the call, so a kind that kept
// the caller's object instead of its own copy would be caught reading freed memory. Value n reads
// back as Read (object) == n.
struct SParamKind
{
    using Object = CCaptureParam;
    using Link = CCaptureParamLink;
    // Read by the shared tests to choose the expected count: false means that setting an equal
    // value stays silent.
    static constexpr bool kNotifiesOnEqual = false;
    // The shared tests write whole numbers up to 9, so the maximum is raised to 10 to keep the
    // parameter's range from influencing the results.
    static void Prepare(Object& object) { object.GetParamInfo().SetMax(10.0); }
    static void Set(Object& object, int n) { object.SetValue(n); }
    static double Read(const Object& object) { return object.GetValue(); }
    static bool IsDefault(const Object& object) { return object.GetValue() == 0.0; }
};

struct SStringKind
{
    using Object = CCaptureString;
    using Link = CCaptureStringLink;
    static constexpr bool kNotifiesOnEqual = false;
    static void Prepare(Object&) {}
    // The text belongs to a temporary string that is gone at the end of this statement, so the
    // object has to copy the characters during the call.
    static void Set(Object& object, int n) { object.SetValue(std::to_string(n).c_str()); }
    // std::stod throws on an empty text, so this may be called only after a number was set. An
    // untouched object is checked with IsDefault instead.
    static double Read(const Object& object) { return std::stod(object.GetValue()); }
    static bool IsDefault(const Object& object)
    {
        return object.GetValue() != nullptr && object.GetValue()[0] == '\0';
    }
};

// Reads and writes like the string kind but notifies on every set. It names no Link type and is
// therefore left out of the list of linked kinds.
struct STextKind
{
    using Object = CCaptureText;
    static constexpr bool kNotifiesOnEqual = true;
    static void Prepare(Object&) {}
    static void Set(Object& object, int n) { object.SetValue(std::to_string(n).c_str()); }
    static double Read(const Object& object) { return std::stod(object.GetValue()); }
    static bool IsDefault(const Object& object)
    {
        return object.GetValue() != nullptr && object.GetValue()[0] == '\0';
    }
};

struct SCurveKind
{
    using Object = CCaptureCurve;
    using Link = CCaptureCurveLink;
    static constexpr bool kNotifiesOnEqual = true;
    static void Prepare(Object&) {}
    static void Set(Object& object, int n) { object.SetValue(CScaledFunction(n)); }
    // At x = 1 a scaled function returns its factor, so the curve set with n reads back as n.
    static double Read(const Object& object) { return object.GetValue().GetValue(1.0); }
    static bool IsDefault(const Object& object)
    {
        // The default curve returns its argument. The negative point shows that this also holds
        // outside the range from 0 to 1.
        return object.GetValue().GetValue(0.3) == 0.3 && object.GetValue().GetValue(-7.0) == -7.0;
    }
};

struct SSurfaceKind
{
    using Object = CCaptureSurface;
    using Link = CCaptureSurfaceLink;
    static constexpr bool kNotifiesOnEqual = true;
    static void Prepare(Object&) {}
    static void Set(Object& object, int n) { object.SetValue(CScaledSum(n)); }
    // 0.25 + 0.75 is exactly 1 in floating point, so the result is the factor itself and can be
    // compared for equality.
    static double Read(const Object& object) { return object.GetValue().GetValue(0.25, 0.75); }
    // The default surface gives the mean of its arguments here: (1 + 4) / 2 = 2.5.
    static bool IsDefault(const Object& object) { return object.GetValue().GetValue(1.0, 4.0) == 2.5; }
};

struct SCustomPropertyKind
{
    using Object = CCaptureCustomProperty;
    using Link = CCaptureCustomPropertyLink;
    static constexpr bool kNotifiesOnEqual = true;
    static void Prepare(Object&) {}
    static void Set(Object& object, int n) { object.SetValue(CIdValue(n)); }
    static double Read(const Object& object)
    {
        // The object returns only the interface, and a static cast down from a virtual base is not
        // allowed. A value of another type reads as -1, a number that no test writes.
        const auto* value = dynamic_cast<const CIdValue*>(&object.GetValue());
        return value ? value->GetId() : -1.0;
    }
    static bool IsDefault(const Object& object)
    {
        return object.GetValue().IsEqual(CEmptyDynamicPropertyValue());
    }
};

template <class Kind> class CaptureKindTest : public testing::Test
{
protected:
    using Object = typename Kind::Object;

    CaptureKindTest()
    {
        // Done before the listeners are added, so nothing the preparation may trigger gets into
        // the counts.
        Kind::Prepare(object);
        object.GetValueChangedEvent().AddListener(&changed.command);
        object.GetCaptureStartedEvent().AddListener(&started.command);
        object.GetCaptureEndedEvent().AddListener(&ended.command);
    }
    ~CaptureKindTest() override
    {
        // The counters are declared after the object and are destroyed first, so they have to
        // leave its events before that happens.
        object.GetValueChangedEvent().DetachListener(&changed.command);
        object.GetCaptureStartedEvent().DetachListener(&started.command);
        object.GetCaptureEndedEvent().DetachListener(&ended.command);
    }

    Object object;
    CCounter changed, started, ended;
};

using Kinds =
    testing::Types<SParamKind, SStringKind, STextKind, SCurveKind, SSurfaceKind, SCustomPropertyKind>;
TYPED_TEST_SUITE(CaptureKindTest, Kinds);

TYPED_TEST(CaptureKindTest, NewObjectHoldsTheKindsDefault)
{
    EXPECT_TRUE(TypeParam::IsDefault(this->object));
    EXPECT_FALSE(this->object.IsCapturing());
}

TYPED_TEST(CaptureKindTest, NotifiesByTheKindsRule)
{
    // Counts for a kind that is silent on equal values run 1, 1, 1, 2 over the four sets of this
    // test; for a kind that notifies on every set they run 1, 2, 3, 4.
    TypeParam::Set(this->object, 3);
    EXPECT_EQ(TypeParam::Read(this->object), 3.0);
    EXPECT_EQ(this->changed.count, 1);

    TypeParam::Set(this->object, 3);
    EXPECT_EQ(this->changed.count, TypeParam::kNotifiesOnEqual ? 2 : 1) << "an equal value";

    // The object's own current value, passed back by reference or pointer.
    const int before = this->changed.count;
    // The argument refers to what the object itself holds. Freeing the old value before copying
    // the new one would read freed memory here.
    this->object.SetValue(this->object.GetValue());
    EXPECT_EQ(TypeParam::Read(this->object), 3.0);
    EXPECT_EQ(this->changed.count, before + (TypeParam::kNotifiesOnEqual ? 1 : 0)) << "its own value";

    TypeParam::Set(this->object, 5);
    EXPECT_EQ(TypeParam::Read(this->object), 5.0) << "kept its own copy of a temporary";
    EXPECT_EQ(this->changed.count, before + (TypeParam::kNotifiesOnEqual ? 2 : 1));
}

TYPED_TEST(CaptureKindTest, GesturesNotifyOnlyOnATransition)
{
    // Stopping without a started gesture must raise no event, so the ended count below comes from
    // the later stop alone.
    this->object.StopCapture();
    this->object.StartCapture();
    this->object.StartCapture();
    EXPECT_TRUE(this->object.IsCapturing());
    // Starts are not counted: one stop ends the gesture although StartCapture was called twice.
    this->object.StopCapture();
    this->object.StopCapture();
    EXPECT_FALSE(this->object.IsCapturing());
    EXPECT_EQ(this->started.count, 1);
    EXPECT_EQ(this->ended.count, 1);
    EXPECT_EQ(this->changed.count, 0);
}

// The links of the kinds that have one, into the fixture's object.
template <class Kind> class CaptureKindLinkTest : public CaptureKindTest<Kind>
{
};

using LinkedKinds = testing::Types<SParamKind, SStringKind, SCurveKind, SSurfaceKind, SCustomPropertyKind>;
TYPED_TEST_SUITE(CaptureKindLinkTest, LinkedKinds);

TYPED_TEST(CaptureKindLinkTest, PassesValuesAndGestures)
{
    using Link = typename TypeParam::Link;
    typename TypeParam::Object source;
    TypeParam::Prepare(source);
    TypeParam::Set(source, 4);
    // Declared after the source, so the link is destroyed before it. The target is a fixture
    // member and outlives both.
    Link link(&source, &this->object);
    EXPECT_TRUE(TypeParam::IsDefault(this->object)) << "a new link is disabled";
    EXPECT_EQ(this->changed.count, 0);

    // Enabling copies the source's current value at once, without waiting for a change.
    link.SetEnabled(true);
    EXPECT_EQ(TypeParam::Read(this->object), 4.0);
    EXPECT_EQ(this->changed.count, 1);
    TypeParam::Set(source, 6);
    EXPECT_EQ(TypeParam::Read(this->object), 6.0);
    EXPECT_EQ(this->changed.count, 2);

    // Resuming writes the source's unchanged value again: the target's rule decides.
    link.Pause(true);
    TypeParam::Set(source, 7);
    EXPECT_EQ(TypeParam::Read(this->object), 6.0) << "paused";
    // The change made during the pause is not lost: resuming brings the target up to 7 with a
    // single notification, the third after those for 4 and 6.
    link.Pause(false);
    EXPECT_EQ(TypeParam::Read(this->object), 7.0);
    EXPECT_EQ(this->changed.count, 3);
    link.Pause(true);
    link.Pause(false);
    EXPECT_EQ(this->changed.count, TypeParam::kNotifiesOnEqual ? 4 : 3);

    source.StartCapture();
    EXPECT_TRUE(this->object.IsCapturing());
    // The source is still in its gesture. The link has to end the one it started in the target,
    // because it will not pass on the source's later stop.
    link.SetEnabled(false);
    EXPECT_FALSE(this->object.IsCapturing()) << "disabling ends the forwarded gesture";
    TypeParam::Set(source, 8);
    EXPECT_EQ(TypeParam::Read(this->object), 7.0) << "disabled";
    source.StopCapture();
}

TYPED_TEST(CaptureKindLinkTest, TriggeredOnModifyWritesOnlyOnChanges)
{
    using Link = typename TypeParam::Link;
    typename TypeParam::Object source, other;
    TypeParam::Prepare(source);
    TypeParam::Prepare(other);
    TypeParam::Set(source, 2);
    Link link;
    // Set before the link is connected and enabled. With this flag, values pass only when the
    // source changes, whereas the link in the previous test copied the current value on being
    // enabled.
    link.m_triggerOnModify = true;
    link.SetSource(&source);
    link.SetEnabled(true);
    // The link is already enabled and the source holds 2, so a write on connecting would show in
    // the count.
    link.SetTarget(&this->object);
    EXPECT_EQ(this->changed.count, 0) << "connecting the target writes nothing";
    TypeParam::Set(source, 9);
    EXPECT_EQ(TypeParam::Read(this->object), 9.0);
    EXPECT_EQ(this->changed.count, 1);

    // A link whose source is replaced while enabled listens only to the new source.
    link.SetSource(&other);
    EXPECT_TRUE(link.IsEnabled());
    TypeParam::Set(source, 1);
    // Still 9 for two reasons: the old source is no longer heard, and switching to the new one did
    // not write the default value it holds.
    EXPECT_EQ(TypeParam::Read(this->object), 9.0);
    TypeParam::Set(other, 5);
    EXPECT_EQ(TypeParam::Read(this->object), 5.0);
}

TEST(CaptureStringTest, NullCountsAsEmptyAndTextsCompareByteForByte)
{
    CCaptureString string;
    CCounter changed;
    string.GetValueChangedEvent().AddListener(&changed.command);
    // The new object is already empty, so neither of these two calls is a change.
    string.SetValue(nullptr);
    string.SetValue("");
    EXPECT_EQ(changed.count, 0) << "null and \"\" are the empty text";

    std::string buffer = "abc";
    string.SetValue(buffer.c_str());
    // Changes the caller's buffer after the call; an object that kept the pointer would now read
    // "xbc".
    buffer[0] = 'x';
    EXPECT_STREQ(string.GetValue(), "abc") << "the object keeps its own copy";
    string.SetValue("abC");
    EXPECT_EQ(changed.count, 2) << "letter case is a difference";
    // Null replaces "abC" with the empty text, which is a real change and raises the count from 2
    // to 3.
    string.SetValue(nullptr);
    EXPECT_STREQ(string.GetValue(), "");
    EXPECT_EQ(changed.count, 3);
    string.GetValueChangedEvent().DetachListener(&changed.command);
}

TEST(CaptureTextTest, NullGivesEmptyAndStillNotifies)
{
    CCaptureText text(nullptr);
    EXPECT_STREQ(text.GetValue(), "");
    CCounter changed;
    text.GetValueChangedEvent().AddListener(&changed.command);
    // Both calls leave an empty text empty and are still counted, in contrast to the string kind
    // above.
    text.SetValue(nullptr);
    text.SetValue(nullptr);
    EXPECT_EQ(changed.count, 2);
    CCaptureText initial("start");
    EXPECT_STREQ(initial.GetValue(), "start");
    text.GetValueChangedEvent().DetachListener(&changed.command);
}

// The read sides of the function and value kinds either own what they are built on or borrow it.
struct SCurveHeld
{
    using Const = CConstCaptureCurve;
    using Writable = CCaptureCurve;
    using Held = CScaledFunction;
    static double Read(const Const& object) { return object.GetValue().GetValue(1.0); }
    static void Set(Writable& object, const Held& value) { object.SetValue(value); }
    // Identity of the held value, which shows whether the object uses the very instance it was
    // given or a clone.
    static const void* Address(const Const& object) { return &object.GetValue(); }
    static bool IsDefault(const Const& object) { return object.GetValue().GetValue(0.5) == 0.5; }
};

struct SSurfaceHeld
{
    using Const = CConstCaptureSurface;
    using Writable = CCaptureSurface;
    using Held = CScaledSum;
    static double Read(const Const& object) { return object.GetValue().GetValue(0.5, 0.5); }
    static void Set(Writable& object, const Held& value) { object.SetValue(value); }
    static const void* Address(const Const& object) { return &object.GetValue(); }
    // The second argument differs from the first, so a surface that returned just one of them
    // would give 1 or 0 instead of the mean 0.5.
    static bool IsDefault(const Const& object) { return object.GetValue().GetValue(1.0, 0.0) == 0.5; }
};

struct SCustomPropertyHeld
{
    using Const = CConstCaptureCustomProperty;
    using Writable = CCaptureCustomProperty;
    using Held = CIdValue;
    static double Read(const Const& object)
    {
        const auto* value = dynamic_cast<const CIdValue*>(&object.GetValue());
        return value ? value->GetId() : -1.0;
    }
    static void Set(Writable& object, const Held& value) { object.SetValue(value); }
    static const void* Address(const Const& object) { return &object.GetValue(); }
    static bool IsDefault(const Const& object)
    {
        return object.GetValue().IsEqual(CEmptyDynamicPropertyValue());
    }
};

template <class Kind> class HeldValueOwnershipTest : public testing::Test
{
protected:
    // Runs after the locals of the test body are gone, so a count above 0 is a value nobody
    // deleted and one below 0 a value deleted twice.
    void TearDown() override { EXPECT_EQ(Kind::Held::s_alive, 0) << "a held value leaked"; }
};

using HeldKinds = testing::Types<SCurveHeld, SSurfaceHeld, SCustomPropertyHeld>;
TYPED_TEST_SUITE(HeldValueOwnershipTest, HeldKinds);

TYPED_TEST(HeldValueOwnershipTest, BorrowedIsNeverDeletedOwnedIsDeletedNullGivesOwnedDefault)
{
    using Held = typename TypeParam::Held;
    {
        Held borrowed(2.0);
        {
            typename TypeParam::Const object(&borrowed, Velto::Core::kBorrowed);
            // The object must read through the borrowed instance itself; a clone would return the
            // same number at another address.
            EXPECT_EQ(TypeParam::Address(object), &borrowed);
            EXPECT_EQ(TypeParam::Read(object), 2.0);
        }
        EXPECT_EQ(Held::s_alive, 1) << "the borrowed value survives the object";
    }
    {
        // Nobody else keeps the pointer, so the object's destructor is the only place that can
        // delete the value.
        typename TypeParam::Const object(new Held(3.0), Velto::Core::kOwned);
        EXPECT_EQ(TypeParam::Read(object), 3.0);
    }
    EXPECT_EQ(Held::s_alive, 0) << "an owned value goes with the object";
    {
        // The borrowed flag comes with a null pointer here. The object still needs something to
        // return a reference to, so it supplies the default value itself.
        typename TypeParam::Const object(nullptr, Velto::Core::kBorrowed);
        EXPECT_TRUE(TypeParam::IsDefault(object)) << "null gives the kind's default, owned whatever the flag";
    }
}

TYPED_TEST(HeldValueOwnershipTest, SetValueHoldsAnOwnedCloneAndDeletesThePreviousOne)
{
    using Held = typename TypeParam::Held;
    Held callers(2.0);
    typename TypeParam::Writable object;
    // Binds the writable object to its read side, so the same helper functions serve both the
    // borrowed and the cloned case.
    const typename TypeParam::Const& base = object;
    TypeParam::Set(object, callers);
    EXPECT_NE(TypeParam::Address(base), &callers);
    EXPECT_EQ(TypeParam::Read(base), 2.0);
    EXPECT_EQ(Held::s_alive, 2) << "the caller's value and the object's clone";
    // The temporary dies at the end of this statement and the clone of 2.0 is replaced, which
    // leaves the caller's value and the clone of 4.0.
    TypeParam::Set(object, Held(4.0));
    EXPECT_EQ(Held::s_alive, 2) << "the previous clone was deleted";
    EXPECT_EQ(TypeParam::Read(base), 4.0);
}

} // namespace
