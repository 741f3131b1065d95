/*
 * Joins two iterators into one sequence by forwarding each call to whichever is current. A walk
 * begins with GoToFirst, which starts on the first iterator and moves on to the second once the
 * first has run out. The base holds the position and the ownership; the final classes add only the
 * typed GetValue.
 */
#pragma once

// Iterators that walk one iterator and then another, owning and deleting both.

#include "core/Iterator.h"

namespace Velto::Containers
{

template <class Base>
class TIteratorMuxBase : public Base
{
public:
    // Takes ownership of both.
    TIteratorMuxBase(Base* first, Base* second) : m_first(first), m_second(second), m_current(first) {}
    // Both are deleted through Base, so they must come from new and be two different objects;
    // neither may be null.
    ~TIteratorMuxBase() override
    {
        delete m_first;
        delete m_second;
    }

    // A copy would delete the same two iterators again.
    TIteratorMuxBase(const TIteratorMuxBase&) = delete;
    TIteratorMuxBase& operator=(const TIteratorMuxBase&) = delete;

    bool IsEnd() const override { return m_current->IsEnd(); }
    void GoToEnd() override
    {
        m_first->GoToEnd();
        m_second->GoToEnd();
    }
    void GoToFirst() override
    {
        m_first->GoToFirst();
        m_current = m_first;
        // An empty first iterator is passed over here, so GetValue is valid straight away if the
        // second has a value.
        if (m_first->IsEnd())
            SwitchToSecond();
    }
    void GoToNext() override
    {
        m_current->GoToNext();
        // Switching in the same step keeps the seam invisible: after the last value of the first
        // comes the first value of the second.
        if (m_current == m_first && m_first->IsEnd())
            SwitchToSecond();
    }

protected:
    Base* Current() const { return m_current; }

private:
    void SwitchToSecond()
    {
        m_second->GoToFirst();
        m_current = m_second;
    }

    Base* m_first;
    Base* m_second;
    Base* m_current;
};

template <class T>
class TConstValueIteratorMux final : public TIteratorMuxBase<IConstValueIterator<T>>
{
public:
    using TIteratorMuxBase<IConstValueIterator<T>>::TIteratorMuxBase;
    T GetValue() const override { return this->Current()->GetValue(); }
};

template <class T>
class TConstIteratorMux final : public TIteratorMuxBase<IConstIterator<T>>
{
public:
    using TIteratorMuxBase<IConstIterator<T>>::TIteratorMuxBase;
    const T& GetValue() const override { return this->Current()->GetValue(); }
};

template <class T>
class TIteratorMux final : public TIteratorMuxBase<IIterator<T>>
{
public:
    using TIteratorMuxBase<IIterator<T>>::TIteratorMuxBase;
    const T& GetValue() const override
    {
        // The pointer to const selects the const overload of GetValue.
        const IIterator<T>* current = this->Current();
        return current->GetValue();
    }
    T& GetValue() override { return this->Current()->GetValue(); }
};

} // namespace Velto::Containers
