#pragma once

// Growable arrays of the framework.
//
// TNCDynamicVector owns array-new storage in which every slot up to the capacity holds a constructed
// element; only the first `count` are content. Its capacity follows a growth strategy and a
// reallocation drops the content. TDynamicVector keeps the content across reallocations, copying the
// kept elements with its copier. Both are used directly: the data pointer, the count and the
// capacity are public. Not thread-safe.

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace Velto::Core
{

namespace Detail
{
// x >= 1 raised to a multiple of 4; 0 stays 0. Saturates at INT32_MAX.
inline int RoundUpToFour(std::int64_t x) noexcept
{
    if (x <= 0)
        return 0;
    const std::int64_t r = ((x - 1) / 4) * 4 + 4;
    return r > INT32_MAX ? INT32_MAX : static_cast<int>(r);
}
} // namespace Detail

// Grows by a fixed step (1 in every vector of the system) and shrinks to the exact count once the
// count is more than one step below the capacity.
class CStepGrowthStrategy
{
public:
    explicit CStepGrowthStrategy(int step = 1) noexcept : m_nStep(step < 1 ? 1 : step) {}

    int GetNewCapacity(int count, int capacity) const noexcept
    {
        if (count > capacity)
        {
            const std::int64_t stepped = static_cast<std::int64_t>(capacity) + m_nStep;
            return stepped > count ? static_cast<int>(stepped > INT32_MAX ? INT32_MAX : stepped) : count;
        }
        return count < static_cast<std::int64_t>(capacity) - m_nStep ? count : capacity;
    }

    int GetStep() const noexcept { return m_nStep; }

    int m_nStep;
};

// Grows by at least half and shrinks below two thirds, always in multiples of 4: repeated appends to
// a string are amortised linear.
class CExpGrowthStrategy
{
public:
    int GetNewCapacity(int count, int capacity) const noexcept
    {
        if (count > capacity)
        {
            const std::int64_t grown = static_cast<std::int64_t>(capacity) * 3 / 2;
            return Detail::RoundUpToFour(grown > count ? grown : count);
        }
        if (count < static_cast<std::int64_t>(capacity) * 2 / 3)
            return Detail::RoundUpToFour(count);
        return capacity;
    }
};

// Copies kept elements as raw bytes; only for trivially copyable elements (char, float, double).
struct TMemoryCopier
{
    template <typename T> static void Copy(T* target, const T* source, int count) noexcept
    {
        static_assert(std::is_trivially_copyable_v<T>,
                      "TMemoryCopier copies bytes: use TEqualOperatorCopier");
        if (count > 0)
            std::memcpy(target, source, sizeof(T) * static_cast<std::size_t>(count));
    }
};

// Assigns kept elements one by one into default-constructed storage.
struct TEqualOperatorCopier
{
    template <typename T> static void Copy(T* target, const T* source, int count)
    {
        for (int i = 0; i < count; ++i)
            target[i] = source[i];
    }
};

template <typename T, typename TGrowthStrategy = CStepGrowthStrategy> class TNCDynamicVector
{
public:
    using value_type = T;

    TNCDynamicVector() noexcept = default;
    explicit TNCDynamicVector(const TGrowthStrategy& growth) noexcept : m_Growth(growth) {}
    explicit TNCDynamicVector(int count, const TGrowthStrategy& growth = TGrowthStrategy()) : m_Growth(growth)
    {
        if (count > 0)
        {
            m_pData = Allocate(count);
            m_nCount = m_nCapacity = count;
        }
    }

    TNCDynamicVector(const TNCDynamicVector&) = delete;
    TNCDynamicVector& operator=(const TNCDynamicVector&) = delete;

    TNCDynamicVector(TNCDynamicVector&& other) noexcept
        : m_pData(other.m_pData), m_nCount(other.m_nCount), m_nCapacity(other.m_nCapacity),
          m_Growth(other.m_Growth)
    {
        other.m_pData = nullptr;
        other.m_nCount = other.m_nCapacity = 0;
    }

    TNCDynamicVector& operator=(TNCDynamicVector&& other) noexcept
    {
        if (this != &other)
        {
            Swap(other);
            other.Release();
        }
        return *this;
    }

    virtual ~TNCDynamicVector() { Release(); }

    // Sets the count, then applies the growth strategy. A larger capacity always reallocates, a smaller
    // one only with allowShrink; a reallocation drops the content (the new storage is default-built).
    virtual void SetSize(int count, bool allowShrink)
    {
        if (count < 0)
            count = 0;
        m_nCount = count;
        const int capacity = m_Growth.GetNewCapacity(count, m_nCapacity);
        if (capacity > m_nCapacity || (capacity < m_nCapacity && allowShrink))
        {
            T* data = Allocate(capacity);
            delete[] m_pData;
            m_pData = data;
            m_nCapacity = capacity;
        }
    }

    T* GetData() noexcept { return m_pData; }
    const T* GetData() const noexcept { return m_pData; }
    int GetCount() const noexcept { return m_nCount; }
    int GetCapacity() const noexcept { return m_nCapacity; }
    const TGrowthStrategy& GetGrowthStrategy() const noexcept { return m_Growth; }

    T& operator[](int index) noexcept { return m_pData[index]; }
    const T& operator[](int index) const noexcept { return m_pData[index]; }

    T* begin() noexcept { return m_pData; }
    T* end() noexcept { return m_pData + m_nCount; }
    const T* begin() const noexcept { return m_pData; }
    const T* end() const noexcept { return m_pData + m_nCount; }

    T* m_pData = nullptr;
    int m_nCount = 0;
    int m_nCapacity = 0;
    TGrowthStrategy m_Growth;

protected:
    // Every slot is value-initialised, so spares and new elements of scalar type read as zero.
    static T* Allocate(int capacity)
    {
        return capacity > 0 ? new T[static_cast<std::size_t>(capacity)]() : nullptr;
    }

    void Release() noexcept
    {
        delete[] m_pData;
        m_pData = nullptr;
        m_nCount = m_nCapacity = 0;
    }

    void Swap(TNCDynamicVector& other) noexcept
    {
        std::swap(m_pData, other.m_pData);
        std::swap(m_nCount, other.m_nCount);
        std::swap(m_nCapacity, other.m_nCapacity);
        std::swap(m_Growth, other.m_Growth);
    }
};

template <typename T, typename TGrowthStrategy = CStepGrowthStrategy, typename TCopier = TEqualOperatorCopier>
class TDynamicVector : public TNCDynamicVector<T, TGrowthStrategy>
{
    using Base = TNCDynamicVector<T, TGrowthStrategy>;

public:
    TDynamicVector() noexcept = default;
    explicit TDynamicVector(const TGrowthStrategy& growth) noexcept : Base(growth) {}
    explicit TDynamicVector(int count, const T* source = nullptr,
                            const TGrowthStrategy& growth = TGrowthStrategy())
        : Base(count, growth)
    {
        if (source != nullptr)
            TCopier::Copy(this->m_pData, source, this->m_nCount);
    }

    TDynamicVector(const TDynamicVector& other) : Base(other.m_nCount, other.m_Growth)
    {
        TCopier::Copy(this->m_pData, other.m_pData, this->m_nCount);
    }

    TDynamicVector(TDynamicVector&& other) noexcept : Base(std::move(other)) {}

    TDynamicVector& operator=(const TDynamicVector& other)
    {
        if (this != &other)
            Assign(other, true);
        return *this;
    }

    TDynamicVector& operator=(TDynamicVector&& other) noexcept
    {
        Base::operator=(std::move(other));
        return *this;
    }

    // As the base, but a reallocation keeps the first min(old count, new capacity) elements.
    void SetSize(int count, bool allowShrink) override
    {
        if (count < 0)
            count = 0;
        const int oldCount = this->m_nCount;
        this->m_nCount = count;
        const int capacity = this->m_Growth.GetNewCapacity(count, this->m_nCapacity);
        if (capacity > this->m_nCapacity || (capacity < this->m_nCapacity && allowShrink))
        {
            T* data = Base::Allocate(capacity);
            TCopier::Copy(data, this->m_pData, oldCount < capacity ? oldCount : capacity);
            delete[] this->m_pData;
            this->m_pData = data;
            this->m_nCapacity = capacity;
        }
    }

    // Takes the other's count by the growth rule (the content is dropped on reallocation, as all of
    // it is overwritten), then copies all of the other's elements.
    void Assign(const TDynamicVector& other, bool allowShrink)
    {
        if (this == &other)
            return;
        Base::SetSize(other.m_nCount, allowShrink);
        TCopier::Copy(this->m_pData, other.m_pData, other.m_nCount);
    }
};

} // namespace Velto::Core
