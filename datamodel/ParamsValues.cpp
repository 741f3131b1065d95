/*
 * Copies, compares and differences fixed-length arrays of doubles. Construction always passes
 * through the count-and-source constructor, the one place that allocates, and methods given a
 * second vector check its length before reading its values.
 */
#include "datamodel/ParamsValues.h"

namespace Velto::Audio::DSP
{

CParamsValues::CParamsValues(int count, const double* source) : m_count(count > 0 ? count : 0)
{
    // An empty vector keeps a null array; range checks and loops bounded by m_count ensure it is
    // never dereferenced.
    if (m_count == 0)
        return;
    // make_unique zero-fills the array, so a vector built without a source reads 0 throughout.
    m_values = std::make_unique<double[]>(static_cast<std::size_t>(m_count));
    if (source)
    {
        for (int i = 0; i < m_count; ++i)
            m_values[i] = source[i];
    }
}

CParamsValues::CParamsValues(const Velto::Containers::IConstValueVector<double>& other)
    : CParamsValues(other.GetCount())
{
    for (int i = 0; i < m_count; ++i)
        m_values[i] = other.GetValue(i);
}

CParamsValues::CParamsValues(const CParamsValues& other) : CParamsValues(other.m_count, other.m_values.get())
{
}

double CParamsValues::GetValue(int index) const
{
    return index >= 0 && index < m_count ? m_values[index] : 0.0;
}

void CParamsValues::SetValue(int index, double value)
{
    if (index >= 0 && index < m_count)
        m_values[index] = value;
}

bool CParamsValues::IsEqual(const Velto::Containers::IConstValueVector<double>& other) const
{
    if (other.GetCount() != m_count)
        return false;
    // Two empty vectors skip the loop and compare equal.
    for (int i = 0; i < m_count; ++i)
    {
        const double value = other.GetValue(i);
        if (m_values[i] < value || m_values[i] > value)
            return false;
    }
    return true;
}

void CParamsValues::CopyValues(const Velto::Containers::IConstValueVector<double>& other)
{
    if (m_count == 0 || other.GetCount() != m_count)
        return;
    for (int i = 0; i < m_count; ++i)
        m_values[i] = other.GetValue(i);
}

void CParamsValues::MakeIncrement(const Velto::Containers::IConstValueVector<double>& other, int steps)
{
    if (m_count == 0 || other.GetCount() != m_count)
        return;
    // With 4 steps, a value of 3.0 against the other's 1.0 becomes (3.0 - 1.0) * 0.25 = 0.5, the
    // amount to add per step to get from 1.0 to 3.0. A negative count flips the sign.
    const double factor = steps != 0 ? 1.0 / steps : 0.0;
    for (int i = 0; i < m_count; ++i)
        m_values[i] = (m_values[i] - other.GetValue(i)) * factor;
}

} // namespace Velto::Audio::DSP
