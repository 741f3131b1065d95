#pragma once

// Support for the value factory tests and benchmarks: vectors to build factory lists from, the
// plug-in core's two passes over them (publishing outputs, consuming inputs) as the core runs
// them, and a sampled curve.

#include "core/CriticalSection.h"
#include "core/VectorInterfaces.h"
#include "datamodel/MTCaptureObjectFactory.h"
#include "datamodel/MTRefCountCaptureObjectFactory.h"
#include "math/FunctionInterfaces.h"

#include <array>
#include <cstddef>
#include <vector>

namespace Velto::Tests
{

// Borrowed objects seen as a vector interface.
template <class I> class TPointerVector final : public virtual Containers::IConstVector<I>
{
public:
    TPointerVector() = default;
    explicit TPointerVector(std::vector<const I*> items) : items(std::move(items)) {}
    int GetCount() const override { return static_cast<int>(items.size()); }
    const I& GetAt(int index) const override { return *items[static_cast<std::size_t>(index)]; }

    std::vector<const I*> items;
};

class CTextVector final : public virtual Containers::IConstValueVector<const char*>
{
public:
    CTextVector() = default;
    explicit CTextVector(std::vector<const char*> texts) : texts(std::move(texts)) {}
    int GetCount() const override { return static_cast<int>(texts.size()); }
    const char* GetValue(int index) const override { return texts[static_cast<std::size_t>(index)]; }

    std::vector<const char*> texts;
};

// The plug-in core's publishing pass over one output list, as the audio side runs it: with the
// output lock held (only tried when tryOnly: a busy lock skips the pass and answers -1), point the
// factories of the changed outputs at the filter's objects (changedOutputs) and clear the changed
// flags; after the lock, notify the factories that were changed. Allocates nothing.
template <class TList> class TOutputPublisher
{
public:
    explicit TOutputPublisher(TList& list) : m_list(list), m_due(static_cast<std::size_t>(list.GetCount()), 0)
    {
    }

    template <class TChanged>
    int Pass(System::CCriticalSection& lock, bool tryOnly, TChanged&& changedOutputs)
    {
        if (tryOnly)
        {
            if (!lock.TryLock())
                return -1;
        }
        else
        {
            lock.Lock();
        }
        changedOutputs(m_list);
        int due = 0;
        for (int i = 0; i < m_list.GetCount(); ++i)
        {
            auto& factory = m_list.GetFactory(i);
            m_due[static_cast<std::size_t>(i)] = factory.IsChanged() ? 1 : 0;
            if (factory.IsChanged())
            {
                factory.ClearChanged();
                ++due;
            }
        }
        lock.Unlock();
        for (int i = 0; i < m_list.GetCount(); ++i)
        {
            if (m_due[static_cast<std::size_t>(i)] != 0)
                m_list.GetFactory(i).NotifyValueChanged();
        }
        return due;
    }

private:
    TList& m_list;
    std::vector<char> m_due;
};

// The plug-in core's consumption pass over one input list: the items it hands the filter, one per
// input, each holding one reference.
template <class TList> class TInputConsumer
{
public:
    using Factory = typename TList::Factory;
    using Item = typename Factory::Item;

    explicit TInputConsumer(TList& list)
        : m_list(list), m_items(static_cast<std::size_t>(list.GetCount()), nullptr)
    {
    }
    TInputConsumer(const TInputConsumer&) = delete;
    TInputConsumer& operator=(const TInputConsumer&) = delete;
    ~TInputConsumer() { ReleaseAll(); }

    // Try-locks the input lock (a busy lock skips the pass: -1); answers how many inputs changed.
    int Pass(System::CCriticalSection& lock)
    {
        if (!lock.TryLock())
            return -1;
        int changed = 0;
        for (int i = 0; i < m_list.GetCount(); ++i)
        {
            Factory& factory = m_list.GetFactory(i);
            if (!factory.IsChanged())
                continue;
            Item* item = factory.GetCurrentItem();
            item->AddRef();
            Item*& held = m_items[static_cast<std::size_t>(i)];
            if (held != nullptr)
                held->Release();
            held = item;
            factory.ClearChanged();
            ++changed;
        }
        lock.Unlock();
        return changed;
    }

    // The item handed to the filter for an input, or null before the first pass.
    Item* GetItem(int index) const { return m_items[static_cast<std::size_t>(index)]; }

    void ReleaseAll()
    {
        for (Item*& item : m_items)
        {
            if (item != nullptr)
                item->Release();
            item = nullptr;
        }
    }

private:
    TList& m_list;
    std::vector<Item*> m_items;
};

// A curve sampled at kPoints points over [0, 1], read with linear interpolation.
class CSampledCurve final : public Math::IFunction
{
public:
    static constexpr int kPoints = 256;

    explicit CSampledCurve(double offset = 0.0) { Fill(offset); }
    CSampledCurve(const CSampledCurve&) = default;
    CSampledCurve& operator=(const CSampledCurve&) = default;

    // y = offset + x at every point.
    void Fill(double offset)
    {
        for (int i = 0; i < kPoints; ++i)
            m_points[static_cast<std::size_t>(i)] = offset + static_cast<double>(i) / (kPoints - 1);
    }

    double GetValue(double x) const override
    {
        if (!(x > 0.0))
            return m_points[0];
        if (x >= 1.0)
            return m_points[kPoints - 1];
        const double position = x * (kPoints - 1);
        const int index = static_cast<int>(position);
        const double t = position - index;
        return m_points[static_cast<std::size_t>(index)] * (1.0 - t) +
               m_points[static_cast<std::size_t>(index) + 1] * t;
    }
    Math::IFunction* Clone() const override { return new CSampledCurve(*this); }
    const char* GetTypeId() const override { return "{5A0C6E52-6C1B-4C8E-9B8D-2F1E7D3A4B10}"; }
    bool SerializeTo(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerializeFrom(const Serialization::IReadDataStream&) override { return true; }

private:
    std::array<double, kPoints> m_points{};
};

} // namespace Velto::Tests
