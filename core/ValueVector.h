#pragma once

// A value vector that owns its values: ValueVector<double, double> keeps doubles,
// ValueVector<const char*, CCharString> keeps texts as owned strings, set from C strings (null
// counts as "") and handed out as their C-string views, valid until the value is set again.

#include "core/CharString.h"
#include "core/DynamicVector.h"
#include "core/VectorInterfaces.h"

namespace Velto::Containers
{

template <class T, class TStorage = T>
class ValueVector : public virtual IValueVector<T>, public virtual ICount
{
public:
    using Storage = Core::TDynamicVector<TStorage, Core::CStepGrowthStrategy, Core::TEqualOperatorCopier>;

    ValueVector() = default;
    explicit ValueVector(int count) { SetCount(count); }
    ValueVector(const ValueVector& other)
        : IConstCount(), IConstValueVector<T>(), IValueVector<T>(), ICount(), m_values(other.m_values)
    {
    }
    ValueVector& operator=(const ValueVector& other)
    {
        m_values = other.m_values;
        return *this;
    }
    ~ValueVector() override = default;

    int GetCount() const override { return m_values.GetCount(); }

    T GetValue(int index) const override
    {
        if constexpr (requires(const TStorage& s) { s.GetString(); })
            return m_values[index].GetString();
        else
            return static_cast<T>(m_values[index]);
    }

    void SetValue(int index, T value) override { m_values[index] = value; }

    // Grows or shrinks the storage to exactly the count (step 1), keeping the first values.
    void SetCount(int count) override { m_values.SetSize(count < 0 ? 0 : count, true); }

    const Storage& GetStorage() const { return m_values; }
    Storage& GetStorage() { return m_values; }

private:
    Storage m_values;
};

} // namespace Velto::Containers
