/*
 * Records values or whole curves against rising times in a fixed-size ring and checks lookups,
 * cloning and storage. A lookup takes an offset from the newest point: 0 is the newest, negative
 * offsets go back in time, and anything older than the oldest kept point gives the default. A ring
 * must be sized with SetPointsCount before it takes points. For storage, objects are written to a
 * CMemDataObject, altered there through CWriter and WriteList where needed, and read back. Damaged
 * data makes the read answer false and leaves a ring that is emptied, repaired or unchanged,
 * depending on the damage.
 */
#include "math/formula/SweptFunctions.h"

#include "core/ObjectsFactory.h"
#include "math/Constant.h"
#include "math/MathTestStreams.h"
#include "math/formula/FormulaCompiler.h"
#include "serialization/MemDataObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace
{

using namespace Velto::Math;
using Velto::Serialization::CMemDataObject;
using Velto::Serialization::IReadDataStream;
using Velto::Serialization::IWriteDataStream;

// Used both as a time, which AddValue refuses, and as an offset, which gives the default value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A child object written by a function, to store hand-made lists.
class CWriter final : public Velto::Serialization::ISerialize
{
public:
    // The callback's answer becomes the result of SerializeTo, so a test decides whether the child
    // counts as written.
    explicit CWriter(std::function<bool(IWriteDataStream&)> write) : m_write(std::move(write)) {}
    bool SerializeTo(IWriteDataStream& stream) const override { return m_write(stream); }

private:
    std::function<bool(IWriteDataStream&)> m_write;
};

class CReader final : public Velto::Serialization::IDeSerialize
{
public:
    // The reading counterpart of CWriter: the callback inspects the child stream, and its answer
    // becomes the result of DeSerializeFrom.
    explicit CReader(std::function<bool(const IReadDataStream&)> read) : m_read(std::move(read)) {}
    bool DeSerializeFrom(const IReadDataStream& stream) override { return m_read(stream); }

private:
    std::function<bool(const IReadDataStream&)> m_read;
};

// Overwrites a stored list ("values" or "times") with the given count and items.
void WriteList(CMemDataObject& data, const char* key, const char* item, int count, double first = 0.0)
{
    // Item names are built from the prefix. For "times", "time" and 4 this writes timeCount = 4
    // and time0 to time3 with the values 0, 1, 2, 3. Capturing by reference works because the
    // writer is a temporary that is used within this one call.
    data.WriteObject(key, CWriter(
                              [&](IWriteDataStream& child)
                              {
                                  child.WriteInt((std::string(item) + "Count").c_str(), count);
                                  for (int i = 0; i < count; ++i)
                                      child.WriteDouble((std::string(item) + std::to_string(i)).c_str(),
                                                        first + i);
                                  return true;
                              }));
}

// Times 1, 2, ..., 6 with values 10, 20, ..., 60 in a ring of 4.
CSweptValues MakeRingOfFour()
{
    // Points 5 and 6 overwrite points 1 and 2, so the slots hold times 5, 6, 3, 4 and the newest
    // is in slot 1. Later tests rely on times 3 to 6 with values 30 to 60 being what is left.
    CSweptValues swept;
    swept.SetPointsCount(4);
    for (int i = 1; i <= 6; ++i)
        EXPECT_TRUE(swept.AddValue(i, 10.0 * i));
    return swept;
}

TEST(SweptValues, RingSizesArePowersOfTwo)
{
    struct Case
    {
        std::int32_t points;
        int ringSize;
    };
    // Sizes round up to a power of two: 5 becomes 8 and 1025 becomes 2048. A request of 1 still
    // gets two slots, zero or negative requests get one, and the largest request is capped at
    // kMaxRingSize.
    const Case cases[] = {
        {0, 1},       {1, 2},  {2, 2},       {3, 4},       {5, 8},
        {1000, 1024}, {-7, 1}, {1024, 1024}, {1025, 2048}, {INT32_MAX, CSweptRing::kMaxRingSize}};
    for (const Case& c : cases)
    {
        CSweptValues values;
        values.SetPointsCount(c.points);
        EXPECT_EQ(values.GetRingSize(), c.ringSize) << c.points;
        // With a power of two, size - 1 has all its low bits set, so a bitwise AND can wrap an
        // index.
        EXPECT_EQ(values.GetMask(), c.ringSize - 1) << c.points;
        // Index -1 means nothing has been recorded. GetPointsCount reports recorded points, not
        // the number passed to SetPointsCount, so it is 0 here.
        EXPECT_EQ(values.GetCurrentIndex(), -1);
        EXPECT_EQ(values.GetPointsCount(), 0);
        CSweptCurvesFunction curves;
        curves.SetPointsCount(c.points);
        EXPECT_EQ(curves.GetRingSize(), c.ringSize) << c.points;
    }
}

TEST(SweptValues, InterpolatesLinearlyBetweenRecordedPoints)
{
    CSweptValues swept = MakeRingOfFour();
    swept.SetDefaultValue(-1.0);
    EXPECT_EQ(swept.GetPointsCount(), 4);
    // The kept times 3 to 6 span three gaps in three seconds.
    EXPECT_EQ(swept.GetPointsPerSecond(), 1.0);
    struct Case
    {
        double x;
        double value;
    };
    // The newest time is 6, so -1.5 means time 4.5 and gives 45. Offset -3 hits the oldest point
    // exactly and still counts as recorded, while -3.5 falls before it and gives the default.
    // Positive offsets, infinity included, hold the newest value 60.
    const Case cases[] = {{0.0, 60.0},       {0.5, 60.0},        {-1.5, 45.0},  {-3.0, 30.0},
                          {-3.5, -1.0},      {-0.25, 57.5},      {-2.9, 31.0},  {-1e-300, 60.0},
                          {kInfinity, 60.0}, {-kInfinity, -1.0}, {-1e300, -1.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(swept.GetValue(c.x), c.value, 1e-12) << c.x;
    // NaN can't be placed in time, so it gets the default rather than NaN.
    EXPECT_EQ(swept.GetValue(kNaN), -1.0);
}

TEST(SweptValues, UnevenSpacingIsFoundByTheScans)
{
    CSweptValues swept;
    swept.SetPointsCount(8);
    // The gaps run from 0.01 to 2.99, so no single rate of points per second leads to the right
    // pair of neighbours.
    const double times[] = {0.0, 0.1, 0.15, 2.0, 2.01, 5.0};
    for (double time : times)
        ASSERT_TRUE(swept.AddValue(time, time * 10.0));
    // Each value is ten times its time, so a correct lookup gives (5 + x)*10 everywhere. For x =
    // -4 that is time 1, between 0.15 and 2.0, and the value 10. The sweep begins exactly on the
    // oldest point.
    for (double x = -5.0; x <= 0.0; x += 0.01)
        EXPECT_NEAR(swept.GetValue(x), (5.0 + x) * 10.0, 1e-9) << x;
}

TEST(SweptValues, OnePointAndRefusedPoints)
{
    CSweptValues swept;
    swept.SetDefaultValue(7.0);
    // A ring that was never sized takes no point.
    EXPECT_FALSE(swept.AddValue(1.0, 1.0));
    // An empty ring answers with the default even at offset 0.
    EXPECT_EQ(swept.GetValue(0.0), 7.0);

    swept.SetPointsCount(4);
    // The ring has room now, so it is the time itself that is refused here.
    EXPECT_FALSE(swept.AddValue(kNaN, 1.0));
    EXPECT_FALSE(swept.AddValue(kInfinity, 1.0));
    ASSERT_TRUE(swept.AddValue(1.0, 5.0));
    EXPECT_EQ(swept.GetValue(0.0), 5.0);
    // A single point spans no time, so any offset before it already gives the default.
    EXPECT_EQ(swept.GetValue(-0.1), 7.0);
    // A point not later than the newest is refused and changes nothing.
    EXPECT_FALSE(swept.AddValue(1.0, 9.0));
    EXPECT_FALSE(swept.AddValue(0.5, 9.0));
    EXPECT_EQ(swept.GetPointsCount(), 1);
    EXPECT_EQ(swept.GetValue(0.0), 5.0);
    EXPECT_TRUE(swept.AddValue(1.5, 9.0));
    EXPECT_EQ(swept.GetValue(0.0), 9.0);
    // Offset -0.25 is time 1.25, halfway between 1.0 and 1.5: (5 + 9)/2 = 7.
    EXPECT_EQ(swept.GetValue(-0.25), 7.0);

    // Sizing again discards the points; clearing leaves a ring that takes none.
    swept.SetPointsCount(4);
    EXPECT_EQ(swept.GetPointsCount(), 0);
    EXPECT_EQ(swept.GetValue(0.0), 7.0);
    swept.Clear();
    // Clear leaves no slots at all, unlike SetPointsCount(0), which leaves one. The default value
    // survives both sizing again and clearing.
    EXPECT_EQ(swept.GetRingSize(), 0);
    EXPECT_FALSE(swept.AddValue(10.0, 1.0));
    EXPECT_EQ(swept.GetValue(0.0), 7.0);
}

TEST(SweptValues, CloneIsIndependent)
{
    CSweptValues swept = MakeRingOfFour();
    std::unique_ptr<IFunction> clone(swept.Clone());
    // Overwrites the oldest slot of the original. The clone has its own storage and still ends at
    // 60.
    swept.AddValue(7.0, 70.0);
    EXPECT_EQ(clone->GetValue(0.0), 60.0);
    EXPECT_EQ(swept.GetValue(0.0), 70.0);
}

TEST(SweptValues, WritesTheWholeStorage)
{
    CSweptValues swept;
    swept.SetPointsCount(4);
    // One point in four slots: the lists below must still hold four entries, because the ring size
    // is taken from them when reading.
    swept.AddValue(1.0, 10.0);
    swept.SetDuration(2.5);
    CMemDataObject data;
    ASSERT_TRUE(swept.SerializeTo(data));
    std::int32_t value = 0;
    EXPECT_TRUE(data.ReadInt("version", value));
    EXPECT_EQ(value, 1);
    // Starting at -1 tells a callback that never ran from one that read a count of 0.
    int valueCount = -1;
    int timeCount = -1;
    // ReadObject fills the object it is given and so needs a modifiable one; dereferencing the
    // unique_ptr supplies it for the length of the call.
    EXPECT_TRUE(data.ReadObject("values", *std::make_unique<CReader>(
                                              [&](const IReadDataStream& child)
                                              {
                                                  std::int32_t count = 0;
                                                  double last = 0.0;
                                                  const bool read = child.ReadInt("valueCount", count) &&
                                                                    child.ReadDouble("value3", last);
                                                  valueCount = count;
                                                  // The last slot is value3, so finding a value4 would
                                                  // mean that too much was written.
                                                  return read && !child.ReadDouble("value4", last);
                                              })));
    EXPECT_TRUE(data.ReadObject("times", *std::make_unique<CReader>(
                                             [&](const IReadDataStream& child)
                                             {
                                                 std::int32_t count = 0;
                                                 double first = 0.0;
                                                 const bool read = child.ReadInt("timeCount", count) &&
                                                                   child.ReadDouble("time0", first);
                                                 timeCount = count;
                                                 return read && first == 1.0;
                                             })));
    EXPECT_EQ(valueCount, 4);
    EXPECT_EQ(timeCount, 4);

    CSweptValues copy;
    // The target was never sized, so its size, count and duration all come from the data.
    EXPECT_TRUE(copy.DeSerializeFrom(data));
    EXPECT_EQ(copy.GetRingSize(), 4);
    EXPECT_EQ(copy.GetPointsCount(), 1);
    EXPECT_EQ(copy.GetDuration(), 2.5);
    EXPECT_EQ(copy.GetValue(0.0), 10.0);
    // The ring that was read can go on recording, provided the time is later than the stored 1.0.
    EXPECT_TRUE(copy.AddValue(2.0, 20.0));
}

TEST(SweptValues, RoundTripKeepsTheRing)
{
    CSweptValues swept = MakeRingOfFour();
    swept.SetDefaultValue(-2.0);
    CMemDataObject data;
    ASSERT_TRUE(swept.SerializeTo(data));
    // The object is made from its type id alone, so this also checks that the class is registered
    // with the factory under IFunction.
    std::unique_ptr<IFunction> created(static_cast<IFunction*>(
        Velto::Runtime::CreateObject(swept.GetTypeId(), Velto::Runtime::TTypeInfo<IFunction>::TypeId)));
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->DeSerializeFrom(data));
    // Offset -3.5 lies before the oldest point, which checks that the default -2 was stored too.
    for (double x : {0.0, -0.5, -1.5, -3.0, -3.5})
        EXPECT_EQ(created->GetValue(x), swept.GetValue(x)) << x;
}

// Stored data is untrusted: the ring's own sizes decide, and whatever points into it is brought
// into its bounds before any evaluation.
TEST(SweptValues, BadStoredRingsAreRejectedOrRepaired)
{
    // Each case spoils its own copy of this data, so no damage carries over to the next.
    CMemDataObject good;
    ASSERT_TRUE(MakeRingOfFour().SerializeTo(good));

    struct Case
    {
        const char* what;
        std::function<void(CMemDataObject&)> spoil;
        int ringSize;    // after reading
        int pointsCount; // after reading
    };
    // Lists or a mask that contradict each other empty the ring, giving 0 and 0. A bad index,
    // count, time order or rate keeps the four slots and is repaired, though the read still
    // answers false. An expected count of -1 leaves the exact number open and checks only its
    // bounds.
    const Case cases[] = {
        {"value and time counts differ", [](CMemDataObject& d) { WriteList(d, "times", "time", 8); }, 0, 0},
        {"ring of one slot",
         [](CMemDataObject& d)
         {
             // Mask 0 fits a single slot, so the mask does not contradict the size here.
             WriteList(d, "values", "value", 1);
             WriteList(d, "times", "time", 1);
             d.WriteInt("mask", 0);
         },
         0, 0},
        {"size not a power of two",
         [](CMemDataObject& d)
         {
             // Mask 2 is 3 - 1 and agrees with the count, which leaves the size itself as the
             // reason for rejecting.
             WriteList(d, "values", "value", 3);
             WriteList(d, "times", "time", 3);
             d.WriteInt("mask", 2);
         },
         0, 0},
        {"mask disagrees", [](CMemDataObject& d) { d.WriteInt("mask", 7); }, 0, 0},
        {"huge count",
         [](CMemDataObject& d) {
             // Claims 2^30 values but stores none of them.
             d.WriteObject("values",
                           CWriter([](IWriteDataStream& c) { return c.WriteInt("valueCount", 1 << 30); }));
         },
         0, 0},
        {"index beyond the ring", [](CMemDataObject& d) { d.WriteInt("currentIndex", 1000); }, 4, -1},
        {"index below -1", [](CMemDataObject& d) { d.WriteInt("currentIndex", -5); }, 4, -1},
        {"count beyond the ring", [](CMemDataObject& d) { d.WriteInt("pointsCount", 99); }, 4, 4},
        {"negative count", [](CMemDataObject& d) { d.WriteInt("pointsCount", -3); }, 4, 0},
        {"times not increasing", [](CMemDataObject& d) { WriteList(d, "times", "time", 4, 0.0); }, 4, -1},
        {"equal times",
         [](CMemDataObject& d)
         {
             d.WriteObject("times", CWriter(
                                        [](IWriteDataStream& c)
                                        {
                                            // With all times equal, no older point is earlier than
                                            // the newest, so only the newest one stays.
                                            c.WriteInt("timeCount", 4);
                                            for (int i = 0; i < 4; ++i)
                                                c.WriteDouble(("time" + std::to_string(i)).c_str(), 3.0);
                                            return true;
                                        }));
         },
         4, 1},
        {"points per second not a number", [](CMemDataObject& d) { d.WriteDouble("pointsPerSecond", kNaN); },
         4, 4},
    };
    for (const Case& c : cases)
    {
        CMemDataObject data(good);
        c.spoil(data);
        CSweptValues swept;
        // Size 2 matches no expected size, so a ring left over from before the read would be
        // noticed.
        swept.SetPointsCount(2);
        EXPECT_FALSE(swept.DeSerializeFrom(data)) << c.what;
        EXPECT_EQ(swept.GetRingSize(), c.ringSize) << c.what;
        if (c.pointsCount >= 0)
        {
            EXPECT_EQ(swept.GetPointsCount(), c.pointsCount) << c.what;
        }
        EXPECT_GE(swept.GetPointsCount(), 0) << c.what;
        EXPECT_LE(swept.GetPointsCount(), swept.GetRingSize()) << c.what;
        // An emptied ring must have index 0 exactly, given the limit below. A ring with slots may
        // have -1 for nothing recorded, up to its last slot.
        EXPECT_GE(swept.GetCurrentIndex(), swept.GetRingSize() == 0 ? 0 : -1) << c.what;
        EXPECT_LT(swept.GetCurrentIndex(), std::max(swept.GetRingSize(), 1)) << c.what;
        EXPECT_TRUE(std::isfinite(swept.GetPointsPerSecond())) << c.what;
        // The sweep passes both ends of the recorded span, so clamping and the default are
        // exercised along with interpolation.
        for (double x = -5.0; x <= 0.5; x += 0.25)
            EXPECT_FALSE(std::isnan(swept.GetValue(x))) << c.what << " at " << x;
        // A later point is still taken by a ring that has storage.
        EXPECT_EQ(swept.AddValue(100.0, 1.0), swept.GetRingSize() > 0) << c.what;
    }
}

TEST(SweptValues, MissingFieldsOnAnIncrementalStreamKeepTheirValues)
{
    CSweptValues swept = MakeRingOfFour();
    swept.SetDefaultValue(3.0);
    CMemDataObject empty;
    // The view presents the same empty data as an incremental stream, where an absent field means
    // no change.
    const MathTest::CIncrementalView incremental(empty);
    EXPECT_TRUE(swept.DeSerializeFrom(incremental));
    EXPECT_EQ(swept.GetRingSize(), 4);
    EXPECT_EQ(swept.GetValue(-1.5), 45.0);
    EXPECT_EQ(swept.GetValue(-10.0), 3.0);

    // A full stream without the fields empties the ring and answers false.
    EXPECT_FALSE(swept.DeSerializeFrom(empty));
    EXPECT_EQ(swept.GetRingSize(), 0);
    // The default 3 is gone as well; it falls back to 0.
    EXPECT_EQ(swept.GetValue(0.0), 0.0);
}

TEST(SweptCurvesFunction, InterpolatesRecordedCurvesInTime)
{
    std::unique_ptr<IFunction> identity(BuildFunction("x", "x"));
    std::unique_ptr<IFunction> triple(BuildFunction("3 * x", "x"));
    ASSERT_NE(identity, nullptr);
    ASSERT_NE(triple, nullptr);
    CSweptCurvesFunction swept;
    // The first argument is the time offset and the second is passed on to the curves. Before any
    // sizing or default, the result is 0.
    EXPECT_EQ(swept.GetValue(0.0, 5.0), 0.0);
    EXPECT_FALSE(swept.AddCurve(1.0, *identity));
    swept.SetPointsCount(2);
    swept.SetDefaultFunction(CConstantFunction(-1.0));
    ASSERT_TRUE(swept.AddCurve(1.0, *identity));
    EXPECT_EQ(swept.GetValue(0.0, 2.0), 2.0);
    // With one curve there is nothing to interpolate with before it, so the default curve answers.
    EXPECT_EQ(swept.GetValue(-0.5, 2.0), -1.0);
    ASSERT_TRUE(swept.AddCurve(2.0, *triple));
    EXPECT_FALSE(swept.AddCurve(2.0, *identity));
    EXPECT_EQ(swept.GetValue(0.0, 2.0), 6.0);
    // Both neighbouring curves are evaluated at 2 and the results blended: halfway between 2 and 6
    // is 4.
    EXPECT_EQ(swept.GetValue(-0.5, 2.0), 4.0);
    EXPECT_EQ(swept.GetValue(-1.0, 2.0), 2.0);
    EXPECT_EQ(swept.GetValue(-1.5, 2.0), -1.0);
    // The ring keeps clones: the caller's curves may go.
    identity.reset();
    triple.reset();
    // Offset -0.25 is time 1.75, so 0.25*4 + 0.75*12 = 10.
    EXPECT_EQ(swept.GetValue(-0.25, 4.0), 10.0);
    // A third curve overwrites the oldest.
    ASSERT_TRUE(swept.AddCurve(3.0, CConstantFunction(8.0)));
    // Times 2 and 3 are left, so time 2.5 gives (6 + 8)/2 = 7. Time 1.5 below now lies before the
    // oldest curve and gives the default.
    EXPECT_EQ(swept.GetValue(-0.5, 2.0), 7.0);
    EXPECT_EQ(swept.GetValue(-1.5, 2.0), -1.0);
}

TEST(SweptCurvesFunction, RoundTripAndClone)
{
    CSweptCurvesFunction swept;
    swept.SetPointsCount(4);
    swept.SetDuration(1.0);
    swept.SetDefaultFunction(CConstantFunction(5.0));
    // Three curves in four slots leave one slot without a curve, which the round trip has to cope
    // with.
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(swept.AddCurve(i, CConstantFunction(10.0 * i)));
    CMemDataObject data;
    ASSERT_TRUE(swept.SerializeTo(data));

    std::unique_ptr<IBinaryFunction> created(static_cast<IBinaryFunction*>(
        Velto::Runtime::CreateObject(swept.GetTypeId(), Velto::Runtime::TTypeInfo<IBinaryFunction>::TypeId)));
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->DeSerializeFrom(data));
    std::unique_ptr<IBinaryFunction> clone(swept.Clone());
    // The curves lie at times 1 to 3, so -2.0 is the oldest one and -2.5 needs the stored default.
    // Between them, -1.75 is time 1.25 and gives 12.5.
    for (double x : {0.0, -0.5, -1.0, -1.75, -2.0, -2.5})
    {
        EXPECT_EQ(created->GetValue(x, 0.0), swept.GetValue(x, 0.0)) << x;
        EXPECT_EQ(clone->GetValue(x, 0.0), swept.GetValue(x, 0.0)) << x;
    }
    EXPECT_EQ(created->GetValue(-2.5, 0.0), 5.0);

    // Read again into the same object: curves of the same class are read in place.
    auto* target = static_cast<CSweptCurvesFunction*>(created.get());
    const IFunction* before = target->GetCurve(1);
    EXPECT_TRUE(created->DeSerializeFrom(data));
    // An equal address shows that the curve object was kept and refilled rather than replaced.
    EXPECT_EQ(target->GetCurve(1), before);
}

TEST(SweptCurvesFunction, BadStoredDataEmptiesTheRing)
{
    CSweptCurvesFunction swept;
    swept.SetPointsCount(4);
    swept.AddCurve(1.0, CConstantFunction(1.0));
    CMemDataObject good;
    ASSERT_TRUE(swept.SerializeTo(good));

    // Counts that differ: an empty ring, a constant 0 default and false.
    CMemDataObject mismatched(good);
    // Two times now face four stored curves.
    WriteList(mismatched, "times", "time", 2);
    CSweptCurvesFunction first;
    // The ring size and the default 4 are set beforehand to show that a failed read drops both.
    first.SetPointsCount(2);
    first.SetDefaultFunction(CConstantFunction(4.0));
    EXPECT_FALSE(first.DeSerializeFrom(mismatched));
    EXPECT_EQ(first.GetRingSize(), 0);
    EXPECT_EQ(first.GetValue(0.0, 1.0), 0.0);
    // The emptied ring has no slots and refuses curves, whatever their time.
    EXPECT_FALSE(first.AddCurve(5.0, CConstantFunction(1.0)));

    // No default stored: a constant 0 wherever nothing was recorded.
    CMemDataObject noDefault(good);
    noDefault.RemoveValue("defaultValue");
    CSweptCurvesFunction second;
    second.SetDefaultFunction(CConstantFunction(4.0));
    EXPECT_FALSE(second.DeSerializeFrom(noDefault));
    EXPECT_EQ(second.GetValue(-5.0, 1.0), 0.0);
    // The recorded curve is still read and used, although the missing default made the read answer
    // false.
    EXPECT_EQ(second.GetValue(0.0, 1.0), 1.0);

    // A curve of a class that cannot be made fails the whole list: the curves stay as they were.
    CMemDataObject unknown(good);
    unknown.WriteObject(
        "values", CWriter(
                      [](IWriteDataStream& c)
                      {
                          c.WriteInt("valueCount", 4);
                          for (int i = 0; i < 4; ++i)
                          {
                              c.WriteObject(("value" + std::to_string(i)).c_str(),
                                            CWriter(
                                                [](IWriteDataStream& part)
                                                {
                                                    // Marks the entry as a real object, so the reader
                                                    // has to create it from its type id and can't treat
                                                    // it as an empty slot.
                                                    part.WriteBool("isNull", false);
                                                    return part.WriteString(
                                                        "type", "{00000000-0000-0000-0000-00000000BEEF}");
                                                }));
                          }
                          return true;
                      }));
    CSweptCurvesFunction third;
    third.SetPointsCount(4);
    // This curve differs from the stored one, which returns 1, so the 9 below can only come from
    // the curve held before the read.
    third.AddCurve(1.0, CConstantFunction(9.0));
    EXPECT_FALSE(third.DeSerializeFrom(unknown));
    // Unlike mismatched counts, a list that can't be built does not empty the ring.
    EXPECT_EQ(third.GetRingSize(), 4);
    ASSERT_NE(third.GetCurve(0), nullptr);
    EXPECT_EQ(third.GetValue(0.0, 0.0), 9.0);
}

} // namespace
