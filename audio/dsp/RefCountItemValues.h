#pragma once

// A value vector of shared, reference-counted items (the input strings, curves, surfaces and
// custom property values of a filter). Each element holds one reference on its item, or none
// (null). Setting an element first adds a reference to the new item, then releases the old one,
// then stores the new one. Counts are atomic in the items themselves, so an item may be shared
// with a vector used on another thread.
//
// Threads: the vector itself is used by one thread at a time.

#include "core/DynamicVector.h"
#include "core/VectorInterfaces.h"

namespace Velto::Core
{
template <class T> class IRefCountItem;
}

namespace Velto::Math
{
class IFunction;
class IBinaryFunction;
} // namespace Velto::Math

namespace Velto::DataModel::Objects
{
class IDynamicPropertyValue;
}

namespace Velto::Audio::DSP
{

template <class T> using TItemPtr = Velto::Core::IRefCountItem<T>*;
template <class T> using IConstItemValues = Velto::Containers::IConstValueVector<TItemPtr<T>>;
template <class T> using IItemValues = Velto::Containers::IValueVector<TItemPtr<T>>;

using IConstStringItems = IConstItemValues<const char*>;
using IConstCurveItems = IConstItemValues<const Velto::Math::IFunction&>;
using IConstSurfaceItems = IConstItemValues<const Velto::Math::IBinaryFunction&>;
using IConstCustomPropertyItems = IConstItemValues<const Velto::DataModel::Objects::IDynamicPropertyValue&>;
using IStringItems = IItemValues<const char*>;
using ICurveItems = IItemValues<const Velto::Math::IFunction&>;
using ISurfaceItems = IItemValues<const Velto::Math::IBinaryFunction&>;
using ICustomPropertyItems = IItemValues<const Velto::DataModel::Objects::IDynamicPropertyValue&>;

template <class T> class TRefCountItemValues : public IItemValues<T>
{
public:
    TRefCountItemValues() = default;
    // Shares every item of the other.
    TRefCountItemValues(const TRefCountItemValues& other);
    TRefCountItemValues& operator=(const TRefCountItemValues&) = delete;
    // Releases every item.
    ~TRefCountItemValues() override;

    int GetCount() const override { return m_items.GetCount(); }
    // No index check; may be null.
    TItemPtr<T> GetValue(int index) const override { return m_items[index]; }
    void SetValue(int index, TItemPtr<T> item) override;

    // Dropped elements release their items; new elements are null. Storage only grows.
    void SetCount(int count);
    // Every element releases its item and becomes null; the count stays.
    void ReleaseAll();
    // Takes over a new item (its first reference) without adding one.
    void Adopt(int index, TItemPtr<T> item);

private:
    Velto::Core::TDynamicVector<TItemPtr<T>, Velto::Core::CStepGrowthStrategy, Velto::Core::TMemoryCopier>
        m_items;
};

extern template class TRefCountItemValues<const char*>;
extern template class TRefCountItemValues<const Velto::Math::IFunction&>;
extern template class TRefCountItemValues<const Velto::Math::IBinaryFunction&>;
extern template class TRefCountItemValues<const Velto::DataModel::Objects::IDynamicPropertyValue&>;

} // namespace Velto::Audio::DSP
