/*
 * Fills and resizes the value array, from a raw array, another instance or any vector that offers
 * GetCount and GetValue.
 */
#include "audio/dsp/DynamicParamsValues.h"

#include <algorithm>

namespace Velto::Audio::DSP
{

CDynamicParamsValues::CDynamicParamsValues(int count, const double* values)
    : m_values(count > 0 ? count : 0, values)
{
}

CDynamicParamsValues::CDynamicParamsValues(const Velto::Containers::IConstValueVector<double>& other)
{
    CopyFrom(other);
}

CDynamicParamsValues::CDynamicParamsValues(const CDynamicParamsValues& other)
    : IConstCount(), IConstValueVector<double>(), IValueVector<double>(), m_values(other.m_values)
{
}

CDynamicParamsValues& CDynamicParamsValues::operator=(const CDynamicParamsValues& other)
{
    if (this != &other)
        m_values.Assign(other.m_values, true);
    return *this;
}

void CDynamicParamsValues::CopyFrom(const Velto::Containers::IConstValueVector<double>& source)
{
    if (&source == this)
        return;
    // A negative count from the source is taken as 0, as in the constructor.
    const int count = std::max(source.GetCount(), 0);
    m_values.SetSize(count, false);
    for (int i = 0; i < count; ++i)
        m_values[i] = source.GetValue(i);
}

void CDynamicParamsValues::SetCount(int count)
{
    // Read before resizing, since the loop below starts there: going from 3 to 5 zeroes elements 3
    // and 4, and shrinking zeroes none.
    const int old = m_values.GetCount();
    m_values.SetSize(count, false);
    for (int i = old; i < m_values.GetCount(); ++i)
        m_values[i] = 0.0;
}

} // namespace Velto::Audio::DSP
