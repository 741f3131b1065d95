// The value wrappers' conversions in both directions for every property type, the guarded
// conversions of out-of-range and NaN values, and the sub-structure wrappers' write-back.

#include "core/Geometry.h"
#include "datamodel/wrappers/CaptureValueSubStructWrapper.h"
#include "datamodel/wrappers/CaptureValueWrapper.h"
#include "support/CountingCommand.h"
#include "support/TestValues.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>

using namespace Velto;
using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;
using TessellarTest::kInf;
using TessellarTest::kNaN;

namespace
{

// The unsigned 32-bit base type is fixed, so a value without an enumerator can still be held and
// read, as EnumerationReadsItsUnsignedValue does with 12.
enum class ECurveShape : std::uint32_t
{
    kLinear = 0,
    kLog = 1,
    kExp = 2,
    kSCurve = 3
};

// One property of each type.
class CTypedOwner
{
public:
    double GetDouble() const { return d; }
    void SetDouble(double v) { d = v; }
    float GetFloat() const { return f; }
    void SetFloat(float v) { f = v; }
    int GetInt() const { return i; }
    void SetInt(int v) { i = v; }
    ECurveShape GetShape() const { return shape; }
    // The getter returns the enumeration but the setter takes an int, so the wrapper needs
    // separate read and write types. The cast checks nothing; the wrapper must keep the number in
    // range before it gets here.
    void SetShape(int v) { shape = static_cast<ECurveShape>(v); }
    bool GetBool() const { return b; }
    void SetBool(bool v) { b = v; }
    const char* GetText() const { return text.c_str(); }
    // A null pointer must not be assigned to a std::string, so it is stored as an empty text.
    void SetText(const char* v) { text = v != nullptr ? v : ""; }

    double d = 0.0;
    float f = 0.0f;
    int i = 0;
    ECurveShape shape = ECurveShape::kLinear;
    bool b = false;
    std::string text;
};

enum class EType
{
    kDouble,
    kFloat,
    kInt,
    kEnum,
    kBool
};

struct SConversionCase
{
    const char* label;
    EType type;
    double written;
    double read; // what the wrapper reads back; NaN: expect NaN
    // Needed because 0.0 and -0.0 compare equal: the sign of an expected zero has to be stated and
    // checked separately.
    bool negativeZero = false;
};

// The description: range 0..3, default 2 (what NaN writes to integers and enumerations).
template <class TWrapper> void Describe(TWrapper& wrapper)
{
    // The default lies inside the range but differs from both ends, so a value written for NaN
    // cannot be mistaken for a clamped one.
    wrapper.GetDescription().SetMin(0.0);
    wrapper.GetDescription().SetMax(3.0);
    wrapper.GetDescription().SetDefault(2.0);
}

// Writes through a wrapper of the requested type and returns what the same wrapper reads back. The
// types are template arguments, so each case builds its own wrapper, which lives only for that
// case while the owner keeps the value.
double WriteAndRead(CTypedOwner& owner, EType type, double written)
{
    switch (type)
    {
    case EType::kDouble:
    {
        TCaptureValueWrapper<CTypedOwner, IConstParamInfo, CParamInfo, double, double> w(
            &owner, &CTypedOwner::GetDouble, &CTypedOwner::SetDouble);
        // The description must be filled before the write: the range for enumerations and the
        // replacement for NaN are taken from it at that point.
        Describe(w);
        w.SetValue(written);
        return w.GetValue();
    }
    case EType::kFloat:
    {
        TCaptureValueWrapper<CTypedOwner, IConstParamInfo, CParamInfo, float, float> w(
            &owner, &CTypedOwner::GetFloat, &CTypedOwner::SetFloat);
        Describe(w);
        w.SetValue(written);
        return w.GetValue();
    }
    case EType::kInt:
    {
        TCaptureValueWrapper<CTypedOwner, IConstParamInfo, CParamInfo, int, int> w(
            &owner, &CTypedOwner::GetInt, &CTypedOwner::SetInt);
        Describe(w);
        w.SetValue(written);
        return w.GetValue();
    }
    case EType::kEnum:
    {
        // Reads ECurveShape and writes int, matching the owner's two different accessors.
        TCaptureValueWrapper<CTypedOwner, IConstParamInfo, CParamInfo, ECurveShape, int> w(
            &owner, &CTypedOwner::GetShape, &CTypedOwner::SetShape);
        Describe(w);
        w.SetValue(written);
        return w.GetValue();
    }
    case EType::kBool:
    {
        TCaptureValueWrapper<CTypedOwner, IConstParamInfo, CParamInfo, bool, bool> w(
            &owner, &CTypedOwner::GetBool, &CTypedOwner::SetBool);
        Describe(w);
        w.SetValue(written);
        return w.GetValue();
    }
    }
    // Reached only if type holds none of the enumerators; the cases above all return.
    return 0.0;
}

class ValueWrapperConversionTest : public testing::TestWithParam<SConversionCase>
{
};

TEST_P(ValueWrapperConversionTest, WritesThroughTheOwnerAndReadsBack)
{
    const SConversionCase& c = GetParam();
    CTypedOwner owner;
    // Neither the integer nor the enumeration rows expect 1 back, so a write that never reached
    // the owner cannot pass unnoticed.
    owner.i = 1;
    owner.shape = ECurveShape::kLog;
    const double read = WriteAndRead(owner, c.type, c.written);
    // NaN is not equal to itself, so an expected NaN has to be tested with isnan instead of a
    // comparison.
    if (std::isnan(c.read))
    {
        EXPECT_TRUE(std::isnan(read)) << read;
    }
    else
    {
        EXPECT_EQ(read, c.read);
    }
    if (read == 0.0)
    {
        // A double or float keeps the sign of -0.0, whereas integers, enumerations and flags have
        // no negative zero and read back a positive one.
        EXPECT_EQ(std::signbit(read), c.negativeZero);
    }
}

// Converting a double beyond the int range is undefined in C++, so rows such as 1e19 and -inf
// require a limit before the cast. The function at the end turns the label into the test's name,
// so labels must be unique and consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Wrappers, ValueWrapperConversionTest,
    testing::Values(
        // double: unchanged, whatever the range
        SConversionCase{"double", EType::kDouble, 17.25, 17.25},
        SConversionCase{"doubleNaN", EType::kDouble, kNaN, kNaN},
        SConversionCase{"doubleNegZero", EType::kDouble, -0.0, 0.0, true},
        SConversionCase{"doubleInf", EType::kDouble, -kInf, -kInf},
        // float: the nearest float; finite values beyond the float range the largest float
        SConversionCase{"float", EType::kFloat, 0.1, static_cast<double>(0.1f)},
        SConversionCase{"floatNaN", EType::kFloat, kNaN, kNaN},
        SConversionCase{"floatNegZero", EType::kFloat, -0.0, 0.0, true},
        SConversionCase{"floatHuge", EType::kFloat, 1e300, static_cast<double>(FLT_MAX)},
        SConversionCase{"floatMinusHuge", EType::kFloat, -1e300, -static_cast<double>(FLT_MAX)},
        SConversionCase{"floatInf", EType::kFloat, kInf, kInf},
        // int: truncated toward zero inside the int range; NaN writes the default; not clamped to
        // the description unless asked
        SConversionCase{"int", EType::kInt, 2.7, 2.0},
        SConversionCase{"intNegative", EType::kInt, -2.7, -2.0},
        SConversionCase{"intNegZero", EType::kInt, -0.0, 0.0},
        SConversionCase{"intNaN", EType::kInt, kNaN, 2.0},
        SConversionCase{"intAboveRange", EType::kInt, 7.0, 7.0},
        SConversionCase{"intHuge", EType::kInt, 1e19, static_cast<double>(INT_MAX)},
        SConversionCase{"intMinusInf", EType::kInt, -kInf, static_cast<double>(INT_MIN)},
        // enumerations: clamped to the description's range, NaN writes the default
        SConversionCase{"enum", EType::kEnum, 2.9, 2.0}, SConversionCase{"enumAbove", EType::kEnum, 6.9, 3.0},
        SConversionCase{"enumBelow", EType::kEnum, -4.0, 0.0},
        SConversionCase{"enumNaN", EType::kEnum, kNaN, 2.0},
        SConversionCase{"enumHuge", EType::kEnum, 1e300, 3.0},
        // bool: true for anything but zero and NaN
        SConversionCase{"boolHalf", EType::kBool, 0.5, 1.0},
        SConversionCase{"boolNegative", EType::kBool, -3.0, 1.0},
        SConversionCase{"boolZero", EType::kBool, 0.0, 0.0},
        SConversionCase{"boolNegZero", EType::kBool, -0.0, 0.0},
        SConversionCase{"boolNaN", EType::kBool, kNaN, 0.0},
        SConversionCase{"boolInf", EType::kBool, kInf, 1.0}),
    [](const testing::TestParamInfo<SConversionCase>& info) { return std::string(info.param.label); });

TEST(ValueWrapperConversion, EnumerationReadsItsUnsignedValue)
{
    CTypedOwner owner;
    // No enumerator has the value 12, and no range is set on the wrapper. Reading returns the
    // number as it is; clamping applies to writes.
    owner.shape = static_cast<ECurveShape>(12);
    TConstCaptureValueWrapper<CTypedOwner, IConstParamInfo, CParamInfo, ECurveShape> wrapper(
        &owner, &CTypedOwner::GetShape);
    EXPECT_EQ(wrapper.GetValue(), 12.0);
}

TEST(ValueWrapperConversion, TextPassesTheOwnersTextBothWays)
{
    CTypedOwner owner;
    TCaptureValueWrapper<CTypedOwner, IConstStringInfo, CStringInfo, const char*, const char*> wrapper(
        &owner, &CTypedOwner::GetText, &CTypedOwner::SetText);
    wrapper.SetValue("gain");
    EXPECT_EQ(owner.text, "gain");
    // Compares the pointers, not the characters: the wrapper returns the owner's own buffer and
    // makes no copy, so the pointer is good only until the owner's text changes.
    EXPECT_EQ(wrapper.GetValue(), owner.text.c_str());
    // The null pointer is passed on to the owner, which stores an empty text; reading then gives
    // an empty string and not null.
    wrapper.SetValue(nullptr);
    EXPECT_STREQ(wrapper.GetValue(), "");
}

// MIDI settings ask for their range: controller numbers 0..127, channels 0..16 (0: omni).
struct SRangeCase
{
    double min, max, written;
    int stored;
};

class MidiRangeTest : public testing::TestWithParam<SRangeCase>
{
};

TEST_P(MidiRangeTest, IntegerPropertyClampedToItsDescriptionWhenAsked)
{
    const SRangeCase& c = GetParam();
    CTypedOwner owner;
    TCaptureValueWrapper<CTypedOwner, IConstParamInfo, CParamInfo, int, int> wrapper(
        &owner, &CTypedOwner::GetInt, &CTypedOwner::SetInt);
    // Only the range is set. The default is left as created, and the NaN row relies on it being 0.
    wrapper.GetDescription().SetMin(c.min);
    wrapper.GetDescription().SetMax(c.max);
    // Without this call an integer is limited only to what an int can hold, as in the row above
    // where 7 passes a range of 0..3.
    wrapper.SetClampToRange(true);
    wrapper.SetValue(c.written);
    EXPECT_EQ(owner.i, c.stored);
}

// 128 is one past the end and becomes 127, and 16.99 is truncated to 16 and so is still inside.
// 1e12 and minus infinity fit no int and end at the limits.
INSTANTIATE_TEST_SUITE_P(Wrappers, MidiRangeTest,
                         testing::Values(SRangeCase{0, 127, 64.5, 64}, SRangeCase{0, 127, 128.0, 127},
                                         SRangeCase{0, 127, -1.0, 0}, SRangeCase{0, 127, 1e12, 127},
                                         SRangeCase{0, 127, kNaN, 0}, SRangeCase{0, 16, 17.0, 16},
                                         SRangeCase{0, 16, -kInf, 0}, SRangeCase{0, 16, 16.99, 16}));

// ---------------------------------------------------------------------------------------------
// Sub-structure wrappers

class CWindow
{
public:
    // The position is returned by value, so changing one coordinate takes three steps: read the
    // whole point, alter the copy and set it back.
    Core::C2DPoint GetPosition() const { return position; }
    void SetPosition(const Core::C2DPoint& p)
    {
        position = p;
        // Counts whole-structure writes of the position; SetSize keeps no such count.
        ++writes;
    }
    Core::C2DSize GetSize() const { return size; }
    void SetSize(const Core::C2DSize& s) { size = s; }

    Core::C2DPoint position{100, 40};
    Core::C2DSize size{300, 200};
    int writes = 0;
};

using CPointMember = TCaptureValueSubStructWrapper<CWindow, IConstParamInfo, CParamInfo, Core::C2DPoint,
                                                   std::int32_t, std::int32_t>;
using CSizeMember = TCaptureValueSubStructWrapper<CWindow, IConstParamInfo, CParamInfo, Core::C2DSize,
                                                  std::int32_t, std::int32_t>;

TEST(SubStructWrapper, WritesOneMemberAndSendsTheOtherBackUnchanged)
{
    CWindow window;
    // The first pair of accessors moves the whole point between window and wrapper, the second
    // pair picks the coordinate inside it.
    CPointMember x(&window, &CWindow::GetPosition, &CWindow::SetPosition, &Core::C2DPoint::GetX,
                   &Core::C2DPoint::SetX);
    CPointMember y(&window, &CWindow::GetPosition, &CWindow::SetPosition, &Core::C2DPoint::GetY,
                   &Core::C2DPoint::SetY);
    EXPECT_EQ(x.GetValue(), 100.0);
    // Reads {100, 40}, truncates 250.7 to 250 and sets {250, 40}, so y goes back as it was read.
    x.SetValue(250.7);
    EXPECT_EQ(window.position.GetX(), 250);
    EXPECT_EQ(window.position.GetY(), 40);
    y.SetValue(-3.9); // each write re-reads the structure: x stays
    EXPECT_EQ(window.position.GetX(), 250);
    // -3.9 is truncated toward zero to -3; rounding down would give -4.
    EXPECT_EQ(window.position.GetY(), -3);
    EXPECT_EQ(window.writes, 2);
}

TEST(SubStructWrapper, GuardsNaNAndOutOfRangeAndNotifiesWithoutOwnerEvent)
{
    CWindow window;
    CSizeMember height(&window, &CWindow::GetSize, &CWindow::SetSize, &Core::C2DSize::GetHeight,
                       &Core::C2DSize::SetHeight);
    // Gives NaN something recognisable to write: 50 differs from the initial height of 200.
    height.GetDescription().SetDefault(50.0);
    TessellarTest::CCounter changed;
    height.GetValueChangedEvent().AddListener(changed);
    height.SetValue(kNaN);
    EXPECT_EQ(window.size.GetHeight(), 50);
    // Far beyond a 32-bit integer, so the largest one is stored, and the width returns unchanged
    // with the rest of the structure.
    height.SetValue(1e12);
    EXPECT_EQ(window.size.GetHeight(), INT_MAX);
    EXPECT_EQ(window.size.GetWidth(), 300);
    // The window has no event to pass in, so the wrapper raises one itself for both writes.
    EXPECT_EQ(changed.count, 2);
}

TEST(SubStructWrapper, DisconnectedReadsTheDefaultAndWritesNothing)
{
    CWindow window;
    // The read-only form takes no setters, neither for the structure nor for the member.
    TConstCaptureValueSubStructWrapper<CWindow, IConstParamInfo, CParamInfo, Core::C2DPoint, std::int32_t>
        readX(&window, &CWindow::GetPosition, &Core::C2DPoint::GetX);
    CPointMember x(&window, &CWindow::GetPosition, &CWindow::SetPosition, &Core::C2DPoint::GetX,
                   &Core::C2DPoint::SetX);
    EXPECT_EQ(readX.GetValue(), 100.0);
    // The default 7 differs from the window's 100, so the read after Disconnect shows which source
    // was used.
    readX.GetDescription().SetDefault(7.0);
    readX.Disconnect();
    x.Disconnect();
    EXPECT_EQ(readX.GetValue(), 7.0);
    // A write on a disconnected wrapper must not call the owner, which its counter of 0 confirms.
    x.SetValue(5.0);
    EXPECT_EQ(window.writes, 0);
}

// ---------------------------------------------------------------------------------------------
// Relayed versus self-raised events

class CGestureOwner
{
public:
    int GetValue() const { return value; }
    void SetValue(int v)
    {
        // An equal value returns before the event, so relayed value events count changes and not
        // writes.
        if (v == value)
            return;
        value = v;
        changed.Notify();
    }
    // Not guarded against repetition: a second Begin without an End counts and notifies again. The
    // relay cases depend on this to tell the owner's events from the wrapper's.
    void Begin()
    {
        ++begins;
        started.Notify();
    }
    void End()
    {
        ++ends;
        ended.Notify();
    }

    int value = 0, begins = 0, ends = 0;
    Core::CEventProvider changed, started, ended;
};

using CGestureWrapper = TCaptureValueWrapper<CGestureOwner, IConstParamInfo, CParamInfo, int, int>;

// The three flags choose which of the owner's events and members the wrapper is given; the three
// numbers are the counts expected for them.
struct SRelayCase
{
    const char* label;
    bool valueProvider;
    bool gestureProviders;
    bool gestureMembers;
    int valueEvents;   // after writing 1, 1, 2
    int startedEvents; // after StartCapture twice
    int ownerBegins;
};

class RelayTest : public testing::TestWithParam<SRelayCase>
{
};

TEST_P(RelayTest, OwnerEventsAreRelayedAndMissingOnesRaisedByTheWrapper)
{
    const SRelayCase& c = GetParam();
    CGestureOwner owner;
    // A null provider or member tells the wrapper that the owner does not offer it.
    Core::IEventProvider* valueProvider = nullptr;
    Core::IEventProvider* startedProvider = nullptr;
    Core::IEventProvider* endedProvider = nullptr;
    CGestureWrapper::Change begin = nullptr;
    CGestureWrapper::Change end = nullptr;
    if (c.valueProvider)
        valueProvider = &owner.changed;
    if (c.gestureProviders)
    {
        startedProvider = &owner.started;
        endedProvider = &owner.ended;
    }
    if (c.gestureMembers)
    {
        begin = &CGestureOwner::Begin;
        end = &CGestureOwner::End;
    }
    CGestureWrapper wrapper(&owner, &CGestureOwner::GetValue, &CGestureOwner::SetValue, begin, end,
                            valueProvider, startedProvider, endedProvider);
    TessellarTest::CCounter changed, started, ended;
    wrapper.GetValueChangedEvent().AddListener(changed);
    wrapper.GetCaptureStartedEvent().AddListener(started);
    wrapper.GetCaptureEndedEvent().AddListener(ended);
    // The owner starts at 0, so writing 1, 1, 2 changes it twice. A relayed event arrives 2 times,
    // an event raised by the wrapper itself 3 times, once per write.
    wrapper.SetValue(1.0);
    wrapper.SetValue(1.0);
    wrapper.SetValue(2.0);
    EXPECT_EQ(changed.count, c.valueEvents);
    // The second start comes during a running gesture. The wrapper raises its own event only for
    // the first, but it forwards both calls to an owner with gesture members.
    wrapper.StartCapture();
    wrapper.StartCapture();
    EXPECT_EQ(started.count, c.startedEvents);
    EXPECT_EQ(owner.begins, c.ownerBegins);
    EXPECT_TRUE(wrapper.IsCapturing());
    // A single stop is enough after two starts, and one end event arrives in all the cases,
    // whoever raises it.
    wrapper.StopCapture();
    EXPECT_FALSE(wrapper.IsCapturing());
    EXPECT_EQ(ended.count, 1);
}

// In "membersWithoutProviders" the owner is called twice, yet listeners see one start, because the
// wrapper raises it. In "ownerReportsGestures" both of the owner's events are passed on, which
// makes two.
INSTANTIATE_TEST_SUITE_P(
    Wrappers, RelayTest,
    testing::Values(SRelayCase{"noProviders", false, false, false, 3, 1, 0},
                    SRelayCase{"valueProviderOnly", true, false, false, 2, 1, 0},
                    SRelayCase{"membersWithoutProviders", false, false, true, 3, 1, 2},
                    SRelayCase{"ownerReportsGestures", true, true, true, 2, 2, 2},
                    // providers without members: the owner is never told, so the wrapper raises
                    SRelayCase{"providersWithoutMembers", true, true, false, 2, 1, 0}),
    [](const testing::TestParamInfo<SRelayCase>& info) { return std::string(info.param.label); });

TEST(ValueWrapperRelay, DisconnectDuringAGestureEndsItSilentlyAndDetachesFromTheOwner)
{
    CGestureOwner owner;
    // Connects everything the owner offers, so the gesture and value events checked below would
    // come from the owner alone.
    CGestureWrapper wrapper(&owner, &CGestureOwner::GetValue, &CGestureOwner::SetValue, &CGestureOwner::Begin,
                            &CGestureOwner::End, &owner.changed, &owner.started, &owner.ended);
    TessellarTest::CCounter changed, ended;
    wrapper.GetValueChangedEvent().AddListener(changed);
    wrapper.GetCaptureEndedEvent().AddListener(ended);
    wrapper.StartCapture();
    ASSERT_TRUE(wrapper.IsCapturing());
    // The running gesture is dropped without an end event, so a listener that saw the start gets
    // no matching end from this call.
    wrapper.Disconnect();
    EXPECT_FALSE(wrapper.IsCapturing());
    EXPECT_EQ(ended.count, 0);
    // The owner's later events no longer reach the wrapper, and the wrapper no longer calls it.
    owner.End();
    // The owner does raise its changed event here, from 0 to 9; the counter staying at 0 proves
    // that the wrapper has detached from it.
    owner.SetValue(9);
    EXPECT_EQ(ended.count, 0);
    EXPECT_EQ(changed.count, 0);
    wrapper.StopCapture(); // not capturing: nothing
    wrapper.StartCapture();
    // Still 1 from the gesture before Disconnect: the new start is no longer forwarded to the
    // owner.
    EXPECT_EQ(owner.begins, 1);
    EXPECT_TRUE(wrapper.IsCapturing()); // now on its own flag
    wrapper.SetValue(4.0);
    // The write of 4 does not reach the owner, which keeps 9. The wrapper still raises its own
    // event, so a listener hears of a write that changed nothing in the owner.
    EXPECT_EQ(owner.value, 9);
    EXPECT_EQ(changed.count, 1);
}

} // namespace
