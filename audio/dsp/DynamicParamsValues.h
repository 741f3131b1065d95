#pragma once

// The resizable vector of parameter values that filter properties keep for the parameter kind.
// Values live in one contiguous array: reading and writing a value is a plain indexed access and
// never allocates; only a change of count can. Values not given (a count without a source, a
// vector grown by SetCount) are 0.0.
//
// Threads: none of its own; the owner decides which thread writes.

#include "core/DynamicVector.h"
#include "core/VectorInterfaces.h"

namespace Velto::Audio::DSP
{

class CDynamicParamsValues final : public Velto::Containers::IValueVector<double>
{
public:
    // Copies `count` values from the array when one is given, else zeros.
    explicit CDynamicParamsValues(int count = 0, const double* values = nullptr);
    explicit CDynamicParamsValues(const Velto::Containers::IConstValueVector<double>& other);
    CDynamicParamsValues(const CDynamicParamsValues& other);
    // The capacity follows the source's count in both directions.
    CDynamicParamsValues& operator=(const CDynamicParamsValues& other);
    ~CDynamicParamsValues() override = default;

    int GetCount() const override { return m_values.GetCount(); }
    // No index check: the caller keeps the index below the count.
    double GetValue(int index) const override { return m_values[index]; }
    void SetValue(int index, double value) override { m_values[index] = value; }

    // The source's count and values; the storage only grows.
    void CopyFrom(const Velto::Containers::IConstValueVector<double>& source);
    // Keeps the first values; new ones are 0.0; the storage only grows.
    void SetCount(int count);
    int GetCapacity() const { return m_values.GetCapacity(); }
    double* GetData() { return m_values.GetData(); }
    const double* GetData() const { return m_values.GetData(); }

private:
    Velto::Core::TDynamicVector<double, Velto::Core::CStepGrowthStrategy, Velto::Core::TMemoryCopier>
        m_values;
};

} // namespace Velto::Audio::DSP
