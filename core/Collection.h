#pragma once

// Collections that own their items and show them through a vector interface (`TInterface` is an
// IConstVector<IItem> or an IVector<IItem>). Their owner fills them before handing them out;
// consumers only count and index them.
//
// TCollection holds its items by pointer, each deleted with the collection; a slot may be null
// (skipped on deletion; indexing it is the caller's fault). TDynamicCollection holds its items by
// value in a dynamic vector, which the owner sizes and fills directly; copying it copies the items.

#include "core/DynamicVector.h"
#include "core/VectorInterfaces.h"

#include <cstddef>

namespace Velto::CoreUtilities
{

template <class Item, class IItem, class TInterface = Containers::IConstVector<IItem>>
class TCollection : public TInterface
{
public:
    TCollection() = default;
    // Each item has exactly one owner.
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;
    ~TCollection() override { Release(); }

    int GetCount() const override { return m_count; }
    const IItem& GetAt(int index) const override { return *m_items[index]; }
    // Overrides IVector's GetAt when TInterface is one.
    IItem& GetAt(int index) { return *m_items[index]; }

    // Deletes the current items and makes `count` empty (null) slots.
    void Reset(int count)
    {
        Release();
        if (count > 0)
        {
            m_items = new Item*[static_cast<std::size_t>(count)]();
            m_count = count;
        }
    }

    // Takes over the item (null empties the slot); the item it replaces is deleted.
    void SetItem(int index, Item* item)
    {
        if (m_items[index] != item)
            delete m_items[index];
        m_items[index] = item;
    }

    Item* GetItem(int index) const { return m_items[index]; }

    // Takes over an array-new array of `count` pointers and every non-null item in it.
    void Adopt(Item** items, int count)
    {
        Release();
        m_items = items;
        m_count = items != nullptr && count > 0 ? count : 0;
    }

private:
    void Release()
    {
        for (int i = 0; i < m_count; ++i)
        {
            delete m_items[i];
            m_items[i] = nullptr;
        }
        delete[] m_items;
        m_items = nullptr;
        m_count = 0;
    }

    Item** m_items = nullptr;
    int m_count = 0;
};

template <class Item, class IItem, class TInterface = Containers::IConstVector<IItem>,
          class TVector = Core::TDynamicVector<Item, Core::CStepGrowthStrategy, Core::TEqualOperatorCopier>>
class TDynamicCollection : public TInterface
{
public:
    using Vector = TVector;

    TDynamicCollection() = default;
    TDynamicCollection(const TDynamicCollection& other) : TInterface(), m_items(other.m_items) {}
    TDynamicCollection& operator=(const TDynamicCollection& other)
    {
        m_items = other.m_items;
        return *this;
    }
    ~TDynamicCollection() override = default;

    int GetCount() const override { return m_items.GetCount(); }
    const IItem& GetAt(int index) const override { return m_items[index]; }
    // Overrides IVector's GetAt when TInterface is one.
    IItem& GetAt(int index) { return m_items[index]; }

    TVector& GetVector() { return m_items; }
    const TVector& GetVector() const { return m_items; }

private:
    TVector m_items;
};

} // namespace Velto::CoreUtilities
