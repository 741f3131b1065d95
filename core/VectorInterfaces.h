#pragma once

// Collections cross subsystem boundaries only as these small interfaces: a count plus indexed
// access to elements seen through their interface type (IConstVector, IVector) or to plain values
// (IConstValueVector, IValueVector). Indices are 0-based; no operation checks its index: the caller
// keeps it within 0 .. GetCount() - 1.

namespace Velto::Containers
{

class IConstCount
{
public:
    virtual int GetCount() const = 0;
    virtual ~IConstCount() = default;
};

class ICount : public virtual IConstCount
{
public:
    ~ICount() override = default;
    virtual void SetCount(int count) = 0;
};

template <class T> class IConstVector : public virtual IConstCount
{
public:
    ~IConstVector() override = default;
    virtual const T& GetAt(int index) const = 0;
};

template <class T> class IVector : public virtual IConstVector<T>
{
public:
    ~IVector() override = default;
    using IConstVector<T>::GetAt;
    virtual T& GetAt(int index) = 0;
};

template <class T> class IConstValueVector : public virtual IConstCount
{
public:
    ~IConstValueVector() override = default;
    virtual T GetValue(int index) const = 0;
};

template <class T> class IValueVector : public virtual IConstValueVector<T>
{
public:
    ~IValueVector() override = default;
    virtual void SetValue(int index, T value) = 0;
};

} // namespace Velto::Containers
