#pragma once

// Forward iterators handed out on the heap (the caller deletes them). A new iterator stands at its
// end until `GoToFirst`; `GoToNext` at the end stays there. The collection must not change while
// one of its iterators is in use.

namespace Velto::Containers
{

template <class T>
class IConstValueIterator
{
public:
    virtual bool IsEnd() const = 0;
    virtual void GoToEnd() = 0;
    virtual void GoToFirst() = 0;
    virtual void GoToNext() = 0;
    // Only while not at the end.
    virtual T GetValue() const = 0;
    virtual ~IConstValueIterator() = default;
};

template <class T>
class IConstIterator
{
public:
    virtual bool IsEnd() const = 0;
    virtual void GoToEnd() = 0;
    virtual void GoToFirst() = 0;
    virtual void GoToNext() = 0;
    // Only while not at the end.
    virtual const T& GetValue() const = 0;
    virtual ~IConstIterator() = default;
};

template <class T>
class IIterator : public virtual IConstIterator<T>
{
public:
    using IConstIterator<T>::GetValue;
    virtual T& GetValue() = 0;
};

} // namespace Velto::Containers
