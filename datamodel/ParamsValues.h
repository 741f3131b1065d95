#pragma once

// A fixed-length vector of parameter values, one per parameter of a processor in parameter order:
// DSP filters return their defaults in one, legacy presets keep their values in one. The length
// never changes after construction; indices outside it read 0 and write nothing.
//
// Threads: a plain value; one thread at a time.

#include "core/VectorInterfaces.h"

#include <memory>

namespace Velto::Audio::DSP
{

class CParamsValues : public Velto::Containers::IValueVector<double>
{
public:
    // Copies the first `count` values of source, or holds zeros without one; count <= 0 is empty.
    explicit CParamsValues(int count = 0, const double* source = nullptr);
    explicit CParamsValues(const Velto::Containers::IConstValueVector<double>& other);
    CParamsValues(const CParamsValues& other);
    CParamsValues& operator=(const CParamsValues&) = delete;
    ~CParamsValues() override = default;

    int GetCount() const override { return m_count; }
    double GetValue(int index) const override;
    void SetValue(int index, double value) override;

    // Same length and no pair of values that compares less or greater (NaN matches anything).
    bool IsEqual(const Velto::Containers::IConstValueVector<double>& other) const;
    // Takes every value of a vector of the same non-zero length; otherwise nothing happens.
    void CopyValues(const Velto::Containers::IConstValueVector<double>& other);
    // value := (value - other's value) / steps (x 0 for 0 steps), for a vector of the same non-zero
    // length; otherwise nothing happens.
    void MakeIncrement(const Velto::Containers::IConstValueVector<double>& other, int steps);

private:
    int m_count;
    std::unique_ptr<double[]> m_values;
};

} // namespace Velto::Audio::DSP
