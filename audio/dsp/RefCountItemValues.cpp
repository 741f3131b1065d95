/*
 * Keeps one reference per non-null element, whichever way the element is filled, replaced or
 * dropped. An item held in two slots therefore carries two references from this vector.
 */
#include "audio/dsp/RefCountItemValues.h"

#include "datamodel/DynamicPropertyValue.h"
#include "datamodel/RefCountItem.h"
#include "math/FunctionInterfaces.h"

namespace Velto::Audio::DSP
{

template <class T>
TRefCountItemValues<T>::TRefCountItemValues(const TRefCountItemValues& other)
    : Velto::Containers::IConstCount(), IConstItemValues<T>(), IItemValues<T>(), m_items(other.m_items)
{
    // Copying the vector copied only pointers; each copy needs its own reference because both
    // destructors release.
    for (int i = 0; i < m_items.GetCount(); ++i)
        if (m_items[i] != nullptr)
            m_items[i]->AddRef();
}

template <class T> TRefCountItemValues<T>::~TRefCountItemValues()
{
    ReleaseAll();
}

template <class T> void TRefCountItemValues<T>::SetValue(int index, TItemPtr<T> item)
{
    // Adding first matters when the slot already holds this item: a count of 1 goes to 2 and back
    // to 1, whereas releasing first would reach 0.
    if (item != nullptr)
        item->AddRef();
    TItemPtr<T> old = m_items[index];
    if (old != nullptr)
        old->Release();
    m_items[index] = item;
}

template <class T> void TRefCountItemValues<T>::SetCount(int count)
{
    if (count < 0)
        count = 0;
    const int old = m_items.GetCount();
    // Runs before the resize, while the dropped slots still count as elements: from 5 to 3 it
    // releases slots 3 and 4.
    for (int i = count; i < old; ++i)
        if (m_items[i] != nullptr)
        {
            m_items[i]->Release();
            m_items[i] = nullptr;
        }
    m_items.SetSize(count, false);
    // SetValue and Adopt release any non-null pointer they find, so new slots must start null.
    for (int i = old; i < count; ++i)
        m_items[i] = nullptr;
}

template <class T> void TRefCountItemValues<T>::ReleaseAll()
{
    for (int i = 0; i < m_items.GetCount(); ++i)
        if (m_items[i] != nullptr)
        {
            TItemPtr<T> item = m_items[i];
            m_items[i] = nullptr;
            item->Release();
        }
}

// The caller must own a reference and gives it up here.
template <class T> void TRefCountItemValues<T>::Adopt(int index, TItemPtr<T> item)
{
    TItemPtr<T> old = m_items[index];
    m_items[index] = item;
    if (old != nullptr)
        old->Release();
}

// The member bodies are visible only here, so another item type needs its own line here and in the
// header.
template class TRefCountItemValues<const char*>;
template class TRefCountItemValues<const Velto::Math::IFunction&>;
template class TRefCountItemValues<const Velto::Math::IBinaryFunction&>;
template class TRefCountItemValues<const Velto::DataModel::Objects::IDynamicPropertyValue&>;

} // namespace Velto::Audio::DSP
