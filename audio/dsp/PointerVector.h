#pragma once

// Read-only lists over a fixed set of objects that live elsewhere: a filter hands its static
// descriptions to its base, or its output objects to the core, through these. They own nothing.

#include "core/VectorInterfaces.h"

namespace Velto::Audio::DSP
{

// Element i is *items[i].
template <class I, int N> class TPointerVector : public Velto::Containers::IConstVector<I>
{
public:
    TPointerVector() = default;
    ~TPointerVector() override = default;

    int GetCount() const override { return N; }
    const I& GetAt(int index) const override { return *m_items[index]; }
    void Set(int index, const I* item) { m_items[index] = item; }

private:
    const I* m_items[N] = {};
};

// Value i is *items[i], for the output values of the object kinds (answered as references).
template <class I, int N> class TPointerValues : public Velto::Containers::IConstValueVector<const I&>
{
public:
    TPointerValues() = default;
    ~TPointerValues() override = default;

    int GetCount() const override { return N; }
    const I& GetValue(int index) const override { return *m_items[index]; }
    void Set(int index, const I* item) { m_items[index] = item; }

private:
    const I* m_items[N] = {};
};

} // namespace Velto::Audio::DSP
