#pragma once

// Swept functions record a signal over time in a ring and answer it back as a function of the
// time offset from the newest point (x, in seconds; negative values lie in the past):
//   CSweptValues          an IFunction over recorded values, interpolated linearly in time;
//   CSweptCurvesFunction  an IBinaryFunction over recorded curves: x is the time offset, y the
//                         curves' variable; the two curves around the time are evaluated at y
//                         and interpolated.
// Where nothing was recorded (before the oldest point, an empty ring, or x < 0 with one point)
// they answer the default value or the default function. The capture objects that follow a
// parameter or a curve over time size the ring, then add one point per refresh.
//
// The ring has a power-of-two size N so that wrapping is a mask; it holds at most N points,
// whose times strictly increase, and a new point overwrites the oldest when it is full. A ring
// that was never sized has no storage and takes no point.
//
// Stored form: "version" 1, "values" and "times" as lists ("valueCount", "value0", ...;
// "timeCount", "time0", ...) of the whole storage in slot order, "currentIndex", "mask",
// "pointsCount", "duration", "pointsPerSecond", "defaultValue" (a curve is a typed part). Stored
// data is untrusted: rings whose storages disagree or whose mask describes no power-of-two ring of
// at least 2 slots are emptied, and the index, count and times are brought into the ring's bounds
// (see DeSerializeFrom).
//
// Threads: no locks. GetValue, Clone and SerializeTo only read; the other operations change the
// object and must not overlap an evaluation on another thread (the capture objects arrange this).

#include "core/DynamicVector.h"
#include "math/FunctionInterfaces.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Velto::Math
{

// The times and the bookkeeping of a ring; what the two swept classes share.
class CSweptRing
{
public:
    // Larger rings are not made (sizing is clamped) and stored rings beyond it are refused.
    static constexpr std::int32_t kMaxRingSize = std::int32_t{1} << 20;

    // Where a time offset falls: nowhere (the default), on the newest point, or between two slots.
    struct SLookup
    {
        enum EKind
        {
            kDefault,
            kNewest,
            kBetween
        } kind = kDefault;
        int slot = 0;       // kNewest: the newest slot; kBetween: the earlier slot
        int nextSlot = 0;   // kBetween: the later slot
        double ratio = 0.0; // kBetween: 0 at the earlier point, 1 at the later
    };

    // The slot count for n points: the smallest power of two of at least n, except 0 (and below)
    // gives 1 and 1 gives 2; n is first clamped to kMaxRingSize.
    static std::int32_t GetRingSize(std::int32_t n);

    int GetStorageSize() const { return m_times.m_nCount; }
    SLookup Find(double x) const;
    // True when a point at this time can be added: the ring has storage, the time is finite and
    // later than the newest one.
    bool CanAdd(double time) const;
    // Records the time in the next slot (CanAdd must have answered true); answers the slot.
    int Add(double time);
    // Sizes the time storage (every slot 0) and forgets every point.
    void Resize(std::int32_t ringSize);
    void ReleaseStorage();

    bool SerializeTo(Serialization::IWriteDataStream& stream) const;
    // Reads "times" then the integers and doubles; a missing field takes 0 on a full stream and
    // keeps its value on an incremental one. Answers whether every field was read.
    bool ReadTimes(const Serialization::IReadDataStream& stream);
    bool ReadFields(const Serialization::IReadDataStream& stream);
    // Whether the ring is a sound power-of-two ring of at least 2 slots whose storages have
    // valueCount slots.
    bool IsConsistent(int valueCount) const;
    // Brings a consistent ring's index, count and points per second into bounds, keeping the
    // newest run of strictly increasing finite times. Answers whether anything changed.
    bool Repair();
    // The state of a rejected ring: no storage, index 0, mask 0, no points.
    void Reject();

    Core::TDynamicVector<double> m_times;
    std::int32_t m_currentIndex = -1;
    std::int32_t m_mask = 0;
    std::int32_t m_pointsCount = 0;
    double m_duration = 0.0;
    double m_pointsPerSecond = 0.0;
};

class CSweptValues : public IFunction
{
public:
    CSweptValues() = default;
    CSweptValues(const CSweptValues& other) = default;
    CSweptValues& operator=(const CSweptValues&) = delete;
    ~CSweptValues() override = default;

    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;
    const char* GetTypeId() const override;
    double GetValue(double x) const override;
    IFunction* Clone() const override { return new CSweptValues(*this); }

    // Sizes the ring for n points (see CSweptRing::GetRingSize) and discards every point.
    void SetPointsCount(std::int32_t n);
    void SetDuration(double seconds) { m_ring.m_duration = seconds; }
    void SetDefaultValue(double value) { m_defaultValue = value; }
    // False, and nothing changes, when the ring has no storage or the time is not finite or not
    // later than the newest point's.
    bool AddValue(double time, double value);
    bool AddPoint(double time, double value) { return AddValue(time, value); }
    // Gives the storage back; the ring then takes no point until it is sized again.
    void Clear();

    double GetDefaultValue() const { return m_defaultValue; }
    double GetDuration() const { return m_ring.m_duration; }
    double GetPointsPerSecond() const { return m_ring.m_pointsPerSecond; }
    std::int32_t GetPointsCount() const { return m_ring.m_pointsCount; }
    std::int32_t GetCurrentIndex() const { return m_ring.m_currentIndex; }
    std::int32_t GetMask() const { return m_ring.m_mask; }
    int GetRingSize() const { return m_values.m_nCount; }

private:
    double m_defaultValue = 0.0;
    Core::TDynamicVector<double> m_values;
    CSweptRing m_ring;
};

class CSweptCurvesFunction : public IBinaryFunction
{
public:
    // The default function is a constant 0.
    CSweptCurvesFunction();
    CSweptCurvesFunction(const CSweptCurvesFunction& other);
    CSweptCurvesFunction& operator=(const CSweptCurvesFunction&) = delete;
    ~CSweptCurvesFunction() override;

    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;
    const char* GetTypeId() const override;
    double GetValue(double x, double y) const override;
    IBinaryFunction* Clone() const override { return new CSweptCurvesFunction(*this); }

    void SetPointsCount(std::int32_t n);
    void SetDuration(double seconds) { m_ring.m_duration = seconds; }
    // Keeps a clone of the function.
    void SetDefaultFunction(const IFunction& function);
    // Keeps a clone of the curve; refused as CSweptValues::AddValue.
    bool AddCurve(double time, const IFunction& curve);
    // Deletes every curve and gives the storage back.
    void Clear();

    const IFunction& GetDefaultFunction() const { return *m_defaultFunction; }
    double GetDuration() const { return m_ring.m_duration; }
    double GetPointsPerSecond() const { return m_ring.m_pointsPerSecond; }
    std::int32_t GetPointsCount() const { return m_ring.m_pointsCount; }
    std::int32_t GetCurrentIndex() const { return m_ring.m_currentIndex; }
    std::int32_t GetMask() const { return m_ring.m_mask; }
    int GetRingSize() const { return static_cast<int>(m_curves.size()); }
    // The curve in a slot, or null for an empty slot or an index outside the ring.
    const IFunction* GetCurve(int slot) const;

private:
    bool ReadCurves(const Serialization::IReadDataStream& stream);
    bool ReadDefaultFunction(const Serialization::IReadDataStream& stream);
    double EvaluateSlot(int slot, double y) const;

    std::unique_ptr<IFunction> m_defaultFunction;
    std::vector<std::unique_ptr<IFunction>> m_curves; // empty slots are null
    CSweptRing m_ring;
};

} // namespace Velto::Math

VELTO_TYPE_INFO(Velto::Math::CSweptCurvesFunction, "CSweptCurvesFunction",
                "{D4E5AB2C-72BD-446e-BC18-BA7745DCA94A}")
VELTO_TYPE_INFO(Velto::Math::CSweptValues, "CSweptValues", "{852FDB81-5DDA-4440-9598-AF98A8CFBC3D}")
