/*
 * Keeps a sliding window of the latest timed samples, either plain numbers or whole curves, and
 * evaluates it at an offset back from the newest time, interpolating linearly between neighbours.
 * CSweptRing holds the times and turns an offset into slots and a ratio; CSweptValues and
 * CSweptCurvesFunction hold the samples in a parallel array indexed by the same slots.
 * SetPointsCount must size both arrays before a point can be added. Loading reads samples, times
 * and fields, then checks that the sizes agree and repairs the ring, because lookups index the
 * arrays without bounds checks.
 */
#include "math/formula/SweptFunctions.h"

#include "core/ObjectsFactory.h"
#include "core/TypeSerializer.h"
#include "math/Constant.h"
#include "math/PartDeSerializer.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

VELTO_REGISTER_FACTORY(Velto::Math::CSweptCurvesFunction, Velto::Math::IBinaryFunction)
VELTO_REGISTER_FACTORY(Velto::Math::CSweptValues, Velto::Math::IFunction)

namespace Velto::Math
{

namespace
{

using Serialization::IReadDataStream;
using Serialization::IWriteDataStream;

// Both classes write this under "version". The readers fetch the number but do not compare it, so
// raising it alone does not change how data is read.
constexpr std::int32_t kVersion = 1;

// Item 3 of "time" is stored as "time3". Writers and readers share these key builders, so a change
// here makes existing data unreadable.
std::string ItemKey(const char* itemName, int index)
{
    return std::string(itemName) + std::to_string(index);
}

std::string CountKey(const char* itemName)
{
    return std::string(itemName) + "Count";
}

// A child object written or read by a function.
template <class F> class TChildWriter final : public Serialization::ISerialize
{
public:
    explicit TChildWriter(F write) : m_write(std::move(write)) {}
    bool SerializeTo(IWriteDataStream& stream) const override { return m_write(stream); }

private:
    // The lambdas passed in capture locals by reference, so a writer must not outlive the function
    // that creates it.
    F m_write;
};

// The reading counterpart of TChildWriter. The lambda's answer becomes the result of
// DeSerializeFrom, so it decides whether the child counts as read.
template <class F> class TChildReader final : public Serialization::IDeSerialize
{
public:
    explicit TChildReader(F read) : m_read(std::move(read)) {}
    bool DeSerializeFrom(const IReadDataStream& stream) override { return m_read(stream); }

private:
    F m_read;
};

// Stores the count first and then one numbered item per element, all inside a child object, so
// that several lists can sit in one stream under different keys.
bool WriteDoubleList(IWriteDataStream& stream, const char* key, const char* itemName,
                     const Core::TDynamicVector<double>& list)
{
    const TChildWriter writer(
        [&](IWriteDataStream& child)
        {
            bool all = child.WriteInt(CountKey(itemName).c_str(), list.m_nCount);
            // The write stands left of && here and in the other serialization code, so one failure
            // is remembered without skipping the items after it.
            for (int i = 0; i < list.m_nCount; ++i)
                all = child.WriteDouble(ItemKey(itemName, i).c_str(), list.m_pData[i]) && all;
            return all;
        });
    return stream.WriteObject(key, writer);
}

// With a count, the list takes that size and every item is read; without one the answer is false
// and the list keeps its size (an incremental stream still updates the items it carries).
bool ReadDoubleList(const IReadDataStream& stream, const char* key, const char* itemName,
                    Core::TDynamicVector<double>& list)
{
    TChildReader reader(
        [&](const IReadDataStream& child)
        {
            const bool incremental = child.IsIncremental();
            std::int32_t count = 0;
            if (!child.ReadInt(CountKey(itemName).c_str(), count))
            {
                if (incremental)
                {
                    for (int i = 0; i < list.m_nCount; ++i)
                        child.ReadDouble(ItemKey(itemName, i).c_str(), list.m_pData[i]);
                }
                return false;
            }
            // The count comes from the stream, so it is bounded before it sizes anything.
            if (count < 0 || count > CSweptRing::kMaxRingSize)
                return false;
            const int oldCount = list.m_nCount;
            list.SetSize(count, true);
            // Slots gained by growing start at 0.0, which is what they keep when the stream lacks
            // their items.
            for (int i = oldCount; i < count; ++i)
                list.m_pData[i] = 0.0;
            bool all = true;
            for (int i = 0; i < count; ++i)
                all = child.ReadDouble(ItemKey(itemName, i).c_str(), list.m_pData[i]) && all;
            // A full stream must carry every counted item; an incremental one may leave out those
            // that did not change.
            return all || incremental;
        });
    return stream.ReadObject(key, reader);
}

// A missing key resets the field to zero in a full read but leaves it alone in an incremental one.
// The answer is false in both cases.
template <class T> bool ReadField(const IReadDataStream& stream, const char* key, T& field)
{
    bool read = false;
    if constexpr (std::is_same_v<T, double>)
        read = stream.ReadDouble(key, field);
    else
        read = stream.ReadInt(key, field);
    if (!read && !stream.IsIncremental())
        field = T{};
    return read;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CSweptRing

std::int32_t CSweptRing::GetRingSize(std::int32_t n)
{
    // A request for no points still gets one slot, which can answer only offsets of zero or more,
    // since interpolation needs two points.
    if (n <= 0)
        return 1;
    if (n == 1)
        return 2;
    if (n > kMaxRingSize)
        n = kMaxRingSize;
    // Rounds up to a power of two, so that index & (size - 1) can replace a modulo: 5 gives 8, and
    // 8 stays 8.
    std::int32_t size = 2;
    while (size < n)
        size <<= 1;
    return size;
}

// Takes x as an offset from the newest time: zero or more gives the newest slot, a negative one
// the pair of points around that moment. When nothing matches, the lookup is returned as
// constructed and the callers use their default.
CSweptRing::SLookup CSweptRing::Find(double x) const
{
    SLookup lookup;
    if (m_pointsCount <= 0 || m_currentIndex < 0 || m_times.m_nCount == 0)
        return lookup;
    const int newest = m_currentIndex;
    if (x >= 0.0)
    {
        lookup.kind = SLookup::kNewest;
        lookup.slot = newest & m_mask;
        return lookup;
    }
    if (m_pointsCount == 1)
        return lookup;

    // Logical indices run from oldest to newest (oldest may be negative); a slot is index & mask.
    const double* times = m_times.m_pData;
    // Masking also wraps negative indices. With 4 slots, newest 1 and 4 points, oldest is -2, and
    // -2 & 3 is slot 2.
    const auto timeAt = [&](int index) { return times[index & m_mask]; };
    const int oldest = newest - m_pointsCount + 1;
    const double t = timeAt(newest) + x;

    // The guess from the points per second is exact for evenly spaced points. It is kept below the
    // newest point, whose successor is no recorded point, and computed in double so that no
    // offset, however large or not a number, reaches an integer conversion out of range.
    double guess = static_cast<double>(newest) + std::trunc(m_pointsPerSecond * x + 0.5);
    if (!(guess >= oldest))
        guess = oldest;
    if (guess > newest - 1)
        guess = newest - 1;
    int k = static_cast<int>(guess);

    // The guess is only a starting place: this loop climbs while t lies later, and the next one
    // steps back to the last point at or before t. An inaccurate rate therefore costs steps, not
    // correctness.
    while (k < newest - 1 && t > timeAt(k))
        ++k;
    // With times 10, 11, 12, 13 in slots 0 to 3, one point per second and x = -1.5, t is 11.5 and
    // the guess is 2. Since 11.5 < 12, k drops to 1, giving slots 1 and 2 with ratio 0.5. Running
    // past the oldest point means t is before the window.
    for (; k >= oldest; --k)
    {
        if (t >= timeAt(k))
        {
            lookup.kind = SLookup::kBetween;
            lookup.slot = k & m_mask;
            lookup.nextSlot = (k + 1) & m_mask;
            lookup.ratio = (t - timeAt(k)) / (timeAt(k + 1) - timeAt(k));
            return lookup;
        }
    }
    return lookup;
}

// Times must be finite and strictly increasing, because Find divides by the gap between
// neighbours. A current index of -1 marks a ring with no points, where any finite time will do.
bool CSweptRing::CanAdd(double time) const
{
    if (m_times.m_nCount == 0 || !std::isfinite(time))
        return false;
    return m_currentIndex == -1 || time > m_times.m_pData[m_currentIndex & m_mask];
}

// Does no checking of its own: callers ask CanAdd first, then store their sample in the returned
// slot. Once the ring is full, the new point overwrites the oldest.
int CSweptRing::Add(double time)
{
    const int size = m_times.m_nCount;
    m_currentIndex = (m_currentIndex + 1) & m_mask;
    // The count stops at the ring size, so the oldest point stays at current - count + 1 after
    // wrapping.
    m_pointsCount = m_pointsCount + 1 < size ? m_pointsCount + 1 : size;
    m_times.m_pData[m_currentIndex] = time;
    if (m_pointsCount >= 2)
    {
        const double oldestTime = m_times.m_pData[(m_currentIndex - m_pointsCount + 1) & m_mask];
        // Counts intervals rather than points: times 10, 10.5 and 11 give 2 / 1 = 2 points per
        // second.
        m_pointsPerSecond = (m_pointsCount - 1) / (time - oldestTime);
    }
    return m_currentIndex;
}

// Expects a power of two from GetRingSize, or the mask would skip slots. The old rate may stay,
// since Find does not use it before a second point exists and adding that point recomputes it.
void CSweptRing::Resize(std::int32_t ringSize)
{
    m_times.SetSize(ringSize, true);
    for (int i = 0; i < ringSize; ++i)
        m_times.m_pData[i] = 0.0;
    m_mask = ringSize - 1;
    m_currentIndex = -1;
    m_pointsCount = 0;
}

// Index and count keep their values, but with no times stored Find matches nothing and CanAdd
// refuses until Resize.
void CSweptRing::ReleaseStorage()
{
    m_times.SetSize(0, true);
}

// Writes the raw slots with index and mask, used or not, so a reload puts every time back in its
// slot, matching the order of the owner's samples.
bool CSweptRing::SerializeTo(IWriteDataStream& stream) const
{
    bool all = WriteDoubleList(stream, "times", "time", m_times);
    all = stream.WriteInt("currentIndex", m_currentIndex) && all;
    all = stream.WriteInt("mask", m_mask) && all;
    all = stream.WriteInt("pointsCount", m_pointsCount) && all;
    all = stream.WriteDouble("duration", m_duration) && all;
    all = stream.WriteDouble("pointsPerSecond", m_pointsPerSecond) && all;
    return all;
}

// Separate from ReadFields so that CSweptCurvesFunction can react to a failed time list before the
// fields are read.
bool CSweptRing::ReadTimes(const IReadDataStream& stream)
{
    return ReadDoubleList(stream, "times", "time", m_times);
}

bool CSweptRing::ReadFields(const IReadDataStream& stream)
{
    bool all = ReadField(stream, "currentIndex", m_currentIndex);
    all = ReadField(stream, "mask", m_mask) && all;
    all = ReadField(stream, "pointsCount", m_pointsCount) && all;
    all = ReadField(stream, "duration", m_duration) && all;
    all = ReadField(stream, "pointsPerSecond", m_pointsPerSecond) && all;
    return all;
}

// Sample and time arrays must have the same power-of-two size, at least 2, with the mask one below
// it: 8 & 7 is 0, while 6 & 5 is 4. The sum is done in 64 bits because a stored mask of the
// largest int would overflow.
bool CSweptRing::IsConsistent(int valueCount) const
{
    const int size = m_times.m_nCount;
    return size == valueCount && size >= 2 && size <= kMaxRingSize && (size & (size - 1)) == 0 &&
           static_cast<std::int64_t>(m_mask) + 1 == size;
}

// Makes index, count and rate fit the stored times. IsConsistent must have passed first, as the
// mask is relied on here. Answers true when something had to be corrected.
bool CSweptRing::Repair()
{
    const int size = m_times.m_nCount;
    bool changed = false;
    if (m_currentIndex < -1 || m_currentIndex >= size)
    {
        // Folds a stray index into the ring: with 8 slots, 9 becomes 1 and -3 becomes 5. Only -1
        // is spared, as the mark of an empty ring.
        m_currentIndex &= m_mask;
        changed = true;
    }
    const std::int32_t storedCount = m_pointsCount;
    if (m_pointsCount < 0)
        m_pointsCount = 0;
    if (m_pointsCount > size)
        m_pointsCount = size;
    if (m_currentIndex == -1)
        m_pointsCount = 0;

    // Keep the newest run of finite, strictly increasing times: interpolation divides by the gap
    // between neighbours, and a new point must be comparable with the newest.
    int kept = 0;
    // Starting at infinity lets any finite newest time pass. Going back over 5, 4, 4, the second 4
    // is not earlier than the first, so two points are kept.
    double later = std::numeric_limits<double>::infinity();
    for (; kept < m_pointsCount; ++kept)
    {
        const double time = m_times.m_pData[(m_currentIndex - kept) & m_mask];
        if (!std::isfinite(time) || !(time < later))
            break;
        later = time;
    }
    m_pointsCount = kept;
    if (m_pointsCount == 0)
        m_currentIndex = -1;
    if (m_pointsCount != storedCount)
        changed = true;

    const bool ppsValid = std::isfinite(m_pointsPerSecond) && m_pointsPerSecond >= 0.0;
    // A valid stored rate is kept while the count is unchanged. Otherwise it is recomputed from
    // the surviving run, whose strictly increasing times rule out a zero divisor.
    if ((m_pointsCount != storedCount || !ppsValid) && m_pointsCount >= 2)
    {
        const double newestTime = m_times.m_pData[m_currentIndex & m_mask];
        const double oldestTime = m_times.m_pData[(m_currentIndex - m_pointsCount + 1) & m_mask];
        m_pointsPerSecond = (m_pointsCount - 1) / (newestTime - oldestTime);
    }
    else if (!ppsValid)
    {
        m_pointsPerSecond = 0.0;
    }
    return changed || !ppsValid;
}

// Leaves a ring without storage: lookups match nothing and points are refused until Resize sets
// the mask and the empty index again.
void CSweptRing::Reject()
{
    m_times.SetSize(0, true);
    m_mask = 0;
    m_currentIndex = 0;
    m_pointsCount = 0;
}

// ---------------------------------------------------------------------------------------------
// CSweptValues

const char* CSweptValues::GetTypeId() const
{
    return Runtime::TTypeInfo<CSweptValues>::TypeId;
}

// Between two points the result is linear: values 2 and 6 with ratio 0.25 give 3.
double CSweptValues::GetValue(double x) const
{
    const CSweptRing::SLookup lookup = m_ring.Find(x);
    switch (lookup.kind)
    {
    case CSweptRing::SLookup::kNewest:
        return m_values.m_pData[lookup.slot];
    case CSweptRing::SLookup::kBetween:
    {
        const double first = m_values.m_pData[lookup.slot];
        return first + lookup.ratio * (m_values.m_pData[lookup.nextSlot] - first);
    }
    default:
        return m_defaultValue;
    }
}

// Discards all recorded values, then gives both arrays the same size, which the unchecked slot
// access in GetValue depends on.
void CSweptValues::SetPointsCount(std::int32_t n)
{
    Clear();
    const std::int32_t size = CSweptRing::GetRingSize(n);
    m_values.SetSize(size, true);
    for (int i = 0; i < size; ++i)
        m_values.m_pData[i] = 0.0;
    m_ring.Resize(size);
}

// Every check comes before Add, because Add moves the ring on at once; a refused value leaves
// everything as it was.
bool CSweptValues::AddValue(double time, double value)
{
    if (m_values.m_nCount != m_ring.GetStorageSize() || !m_ring.CanAdd(time))
        return false;
    m_values.m_pData[m_ring.Add(time)] = value;
    return true;
}

void CSweptValues::Clear()
{
    m_values.SetSize(0, true);
    m_ring.ReleaseStorage();
}

bool CSweptValues::SerializeTo(IWriteDataStream& stream) const
{
    bool all = stream.WriteInt("version", kVersion);
    all = WriteDoubleList(stream, "values", "value", m_values) && all;
    all = m_ring.SerializeTo(stream) && all;
    all = stream.WriteDouble("defaultValue", m_defaultValue) && all;
    return all;
}

// An incremental read answers true on every path, even after a rejection or a repair. A full read
// answers true only if everything was present and nothing needed repair.
bool CSweptValues::DeSerializeFrom(const IReadDataStream& stream)
{
    const bool incremental = stream.IsIncremental();
    std::int32_t version = 0;
    bool all = stream.ReadInt("version", version);
    all = ReadDoubleList(stream, "values", "value", m_values) && all;
    all = m_ring.ReadTimes(stream) && all;
    all = m_ring.ReadFields(stream) && all;
    all = ReadField(stream, "defaultValue", m_defaultValue) && all;

    // Arrays that do not match cannot be indexed by common slots, so values, ring and default are
    // all dropped together.
    if (!m_ring.IsConsistent(m_values.m_nCount))
    {
        m_values.SetSize(0, true);
        m_ring.Reject();
        m_defaultValue = 0.0;
        return incremental;
    }
    // The repaired data stays in use, although a full read reports failure.
    if (m_ring.Repair())
        return incremental;
    return all || incremental;
}

// ---------------------------------------------------------------------------------------------
// CSweptCurvesFunction

CSweptCurvesFunction::CSweptCurvesFunction() : m_defaultFunction(new CConstantFunction(0.0)) {}

CSweptCurvesFunction::CSweptCurvesFunction(const CSweptCurvesFunction& other)
    : IBinaryFunction(other), m_defaultFunction(other.m_defaultFunction->Clone()), m_ring(other.m_ring)
{
    // Reserving first means emplace_back never has to grow the vector while it holds a raw clone,
    // which would leak if that allocation threw. Empty slots stay empty in the copy.
    m_curves.reserve(other.m_curves.size());
    for (const auto& curve : other.m_curves)
        m_curves.emplace_back(curve != nullptr ? curve->Clone() : nullptr);
}

CSweptCurvesFunction::~CSweptCurvesFunction() = default;

const char* CSweptCurvesFunction::GetTypeId() const
{
    return Runtime::TTypeInfo<CSweptCurvesFunction>::TypeId;
}

// Takes a raw slot number, not an age or a time. The curve remains owned here and the pointer
// lasts only until its slot is replaced or cleared.
const IFunction* CSweptCurvesFunction::GetCurve(int slot) const
{
    if (slot < 0 || slot >= static_cast<int>(m_curves.size()))
        return nullptr;
    return m_curves[static_cast<std::size_t>(slot)].get();
}

double CSweptCurvesFunction::EvaluateSlot(int slot, double y) const
{
    // An empty slot inside the recorded range (possible only in stored data) reads as the default.
    const IFunction* curve = m_curves[static_cast<std::size_t>(slot)].get();
    return curve != nullptr ? curve->GetValue(y) : m_defaultFunction->GetValue(y);
}

// The offset x selects the slots and y goes unchanged to both curves, whose results are blended: 3
// and 5 with ratio 0.5 give 4.
double CSweptCurvesFunction::GetValue(double x, double y) const
{
    const CSweptRing::SLookup lookup = m_ring.Find(x);
    switch (lookup.kind)
    {
    case CSweptRing::SLookup::kNewest:
        return EvaluateSlot(lookup.slot, y);
    case CSweptRing::SLookup::kBetween:
    {
        const double first = EvaluateSlot(lookup.slot, y);
        return first + (EvaluateSlot(lookup.nextSlot, y) - first) * lookup.ratio;
    }
    default:
        return m_defaultFunction->GetValue(y);
    }
}

// Clear empties the vector first, so resize creates only empty slots and no old curve survives at
// a new position.
void CSweptCurvesFunction::SetPointsCount(std::int32_t n)
{
    Clear();
    const std::int32_t size = CSweptRing::GetRingSize(n);
    m_curves.resize(static_cast<std::size_t>(size));
    m_ring.Resize(size);
}

void CSweptCurvesFunction::SetDefaultFunction(const IFunction& function)
{
    // Cloning before the old default is released lets the argument be that very default, and keeps
    // the old one if Clone throws.
    std::unique_ptr<IFunction> clone(function.Clone());
    m_defaultFunction = std::move(clone);
}

bool CSweptCurvesFunction::AddCurve(double time, const IFunction& curve)
{
    if (static_cast<int>(m_curves.size()) != m_ring.GetStorageSize() || !m_ring.CanAdd(time))
        return false;
    // The clone is made before the ring moves: a throwing Clone changes nothing, and the argument
    // may even be the curve in the slot about to be overwritten.
    std::unique_ptr<IFunction> clone(curve.Clone());
    m_curves[static_cast<std::size_t>(m_ring.Add(time))] = std::move(clone);
    return true;
}

// The default function is kept, so evaluation still works and returns it for every offset.
void CSweptCurvesFunction::Clear()
{
    m_curves.clear();
    m_curves.shrink_to_fit();
    m_ring.ReleaseStorage();
}

bool CSweptCurvesFunction::SerializeTo(IWriteDataStream& stream) const
{
    bool all = stream.WriteInt("version", kVersion);
    // Uses the same count and item key scheme as the number lists, but each item is an object of
    // its own; ReadCurves must use the same names.
    const TChildWriter curvesWriter(
        [&](IWriteDataStream& child)
        {
            const int count = static_cast<int>(m_curves.size());
            bool written = child.WriteInt(CountKey("value").c_str(), count);
            for (int i = 0; i < count; ++i)
            {
                const Serialization::CTypeSerializer part(m_curves[static_cast<std::size_t>(i)].get());
                written = child.WriteObject(ItemKey("value", i).c_str(), part) && written;
            }
            return written;
        });
    all = stream.WriteObject("values", curvesWriter) && all;
    all = m_ring.SerializeTo(stream) && all;
    const Serialization::CTypeSerializer defaultPart(m_defaultFunction.get());
    all = stream.WriteObject("defaultValue", defaultPart) && all;
    return all;
}

// Each stored item is read into the curve of its slot when it has the same class, else into a
// new curve. Only when the whole list reads are the slots replaced; an item stored empty leaves
// its slot as it was. On failure every curve made during the read goes and the ring is unchanged.
bool CSweptCurvesFunction::ReadCurves(const IReadDataStream& stream)
{
    TChildReader reader(
        [&](const IReadDataStream& child)
        {
            std::int32_t count = 0;
            // Unlike in ReadDoubleList, a missing count leaves all curves alone even in an
            // incremental stream.
            if (!child.ReadInt(CountKey("value").c_str(), count) || count < 0 ||
                count > CSweptRing::kMaxRingSize)
                return false;
            const std::size_t newCount = static_cast<std::size_t>(count);
            const std::size_t oldCount = m_curves.size();
            // These pointers start as the present curves and own nothing; reading a part may put a
            // newly made object in their place.
            std::vector<const IFunction*> slots(newCount, nullptr);
            for (std::size_t i = 0; i < newCount && i < oldCount; ++i)
                slots[i] = m_curves[i].get();

            bool all = true;
            for (std::size_t i = 0; i < newCount; ++i)
            {
                TPartDeSerializer<IFunction> part(slots[i]);
                all = child.ReadObject(ItemKey("value", static_cast<int>(i)).c_str(), part) && all;
            }
            // Tells made objects from borrowed ones. It compares with m_curves, so each slot must
            // be tested before that slot is replaced. With 4 old and 8 new slots, anything
            // non-null in 4 to 7 is new.
            const auto isNew = [&](std::size_t i)
            { return slots[i] != nullptr && (i >= oldCount || slots[i] != m_curves[i].get()); };
            if (!all && !child.IsIncremental())
            {
                // Only new objects are deleted; the others still belong to m_curves, though they
                // may already have taken in stored data.
                for (std::size_t i = 0; i < newCount; ++i)
                {
                    if (isNew(i))
                        delete slots[i];
                }
                return false;
            }
            for (std::size_t i = 0; i < newCount && i < oldCount; ++i)
            {
                if (isNew(i))
                    m_curves[i].reset(const_cast<IFunction*>(slots[i]));
            }
            // Shrinking destroys the surplus curves; growing adds empty slots, which the next loop
            // fills with the new objects.
            m_curves.resize(newCount);
            for (std::size_t i = oldCount; i < newCount; ++i)
                m_curves[i].reset(const_cast<IFunction*>(slots[i]));
            return true;
        });
    return stream.ReadObject("values", reader);
}

// Reading may fill the present default in place or yield another object, which is then taken over.
// When the read fails, a full stream resets the default to constant 0 and an incremental one keeps
// it.
bool CSweptCurvesFunction::ReadDefaultFunction(const IReadDataStream& stream)
{
    const IFunction* slot = m_defaultFunction.get();
    TPartDeSerializer<IFunction> part(slot);
    if (stream.ReadObject("defaultValue", part))
    {
        // The default is never empty: a stored empty part means a constant 0.
        if (slot == nullptr)
            m_defaultFunction = std::make_unique<CConstantFunction>(0.0);
        else if (slot != m_defaultFunction.get())
            m_defaultFunction.reset(const_cast<IFunction*>(slot));
        return true;
    }
    if (!stream.IsIncremental())
        m_defaultFunction = std::make_unique<CConstantFunction>(0.0);
    return false;
}

bool CSweptCurvesFunction::DeSerializeFrom(const IReadDataStream& stream)
{
    const bool incremental = stream.IsIncremental();
    std::int32_t version = 0;
    // The result is ignored, so here, unlike in CSweptValues, a missing version does not make the
    // read fail.
    stream.ReadInt("version", version);
    bool all = ReadCurves(stream);
    if (!m_ring.ReadTimes(stream))
    {
        all = false;
        // Emptying the times makes IsConsistent fail below, so old times are never paired with
        // newly read curves.
        if (!incremental)
            m_ring.m_times.SetSize(0, true);
    }
    all = m_ring.ReadFields(stream) && all;
    all = ReadDefaultFunction(stream) && all;

    // Checked after the default is read, so that a rejection can reset that as well and leave a
    // function that is 0 everywhere.
    if (!m_ring.IsConsistent(static_cast<int>(m_curves.size())))
    {
        m_curves.clear();
        m_curves.shrink_to_fit();
        m_ring.Reject();
        m_defaultFunction = std::make_unique<CConstantFunction>(0.0);
        return incremental;
    }
    if (m_ring.Repair())
        return incremental;
    return all || incremental;
}

} // namespace Velto::Math
