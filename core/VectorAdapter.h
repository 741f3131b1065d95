#pragma once

// Adapters that show a window of another vector through the vector interfaces: offset is the
// source index of the adapter's element 0, count the number of elements shown, or -1 for the rest
// of the source as it is now (following it when it grows). The source is borrowed and must outlive
// the adapter. It is either a vector interface or an `Array` (core/Array.h), whose elements are
// read directly. Adapters are plain values: copying one copies offset, count and source.
//
// A default-built adapter has no source and shows nothing until it is assigned.

#include "core/Array.h"
#include "core/VectorInterfaces.h"

namespace Velto::Containers
{

// The element reference seen as the interface type.
template <class A, class B> struct TIdentityConverter
{
    static const B& Convert(const A& item) { return item; }
    static B& Convert(A& item) { return item; }
};

// The value unchanged.
template <class A, class B> struct TValueIdentityConverter
{
    static B Convert(const A& value) { return value; }
};

namespace Detail
{

template <class TSource> decltype(auto) SourceAt(TSource& source, int index)
{
    if constexpr (requires { source.GetAt(index); })
        return source.GetAt(index);
    else
        return source[index];
}

template <class TSource> auto SourceValue(const TSource& source, int index)
{
    if constexpr (requires { source.GetValue(index); })
        return source.GetValue(index);
    else
        return source[index];
}

// Elements shown from offset on: count, or what the source holds past the offset for -1.
template <class TSource> int ShownCount(const TSource* source, int offset, int count)
{
    if (source == nullptr)
        return 0;
    // A window never shows more than the source holds past its offset: a stale or wrong window
    // would otherwise read outside the source.
    const int rest = source->GetCount() - offset;
    const int available = rest > 0 ? rest : 0;
    if (count != -1)
        return count < 0 ? 0 : (count < available ? count : available);
    return available;
}

} // namespace Detail

template <class Item, class IItem = Item, class TSource = IConstVector<Item>,
          class TConverter = TIdentityConverter<Item, IItem>>
class TConstVectorAdapter : public virtual IConstVector<IItem>
{
public:
    TConstVectorAdapter() = default;
    explicit TConstVectorAdapter(const TSource* source) : m_count(-1), m_source(source) {}
    TConstVectorAdapter(const TSource* source, int offset, int count)
        : m_offset(offset), m_count(count), m_source(source)
    {
    }
    TConstVectorAdapter(const TConstVectorAdapter&) = default;
    TConstVectorAdapter& operator=(const TConstVectorAdapter&) = default;
    ~TConstVectorAdapter() override = default;

    void Set(const TSource* source, int offset, int count)
    {
        m_offset = offset;
        m_count = count;
        m_source = source;
    }

    int GetCount() const override { return Detail::ShownCount(m_source, m_offset, m_count); }
    const IItem& GetAt(int index) const override
    {
        return TConverter::Convert(Detail::SourceAt(*m_source, index + m_offset));
    }

    int GetOffset() const { return m_offset; }
    const TSource* GetSource() const { return m_source; }

private:
    int m_offset = 0;
    int m_count = 0;
    const TSource* m_source = nullptr;
};

template <class Item, class IItem = Item, class TSource = Core::Array<Item>,
          class TConverter = TIdentityConverter<Item, IItem>>
class TVectorAdapter : public virtual IVector<IItem>
{
public:
    TVectorAdapter() = default;
    explicit TVectorAdapter(TSource* source) : m_count(-1), m_source(source) {}
    TVectorAdapter(TSource* source, int offset, int count)
        : m_offset(offset), m_count(count), m_source(source)
    {
    }
    TVectorAdapter(const TVectorAdapter&) = default;
    TVectorAdapter& operator=(const TVectorAdapter&) = default;
    ~TVectorAdapter() override = default;

    void Set(TSource* source, int offset, int count)
    {
        m_offset = offset;
        m_count = count;
        m_source = source;
    }

    int GetCount() const override { return Detail::ShownCount(m_source, m_offset, m_count); }
    const IItem& GetAt(int index) const override
    {
        const TSource& source = *m_source;
        return TConverter::Convert(Detail::SourceAt(source, index + m_offset));
    }
    IItem& GetAt(int index) override
    {
        return TConverter::Convert(Detail::SourceAt(*m_source, index + m_offset));
    }

    int GetOffset() const { return m_offset; }
    TSource* GetSource() const { return m_source; }

private:
    int m_offset = 0;
    int m_count = 0;
    TSource* m_source = nullptr;
};

template <class T, class TSource = IConstValueVector<T>, class TConverter = TValueIdentityConverter<T, T>>
class TConstValueVectorAdapter : public virtual IConstValueVector<T>
{
public:
    TConstValueVectorAdapter() = default;
    explicit TConstValueVectorAdapter(const TSource* source) : m_count(-1), m_source(source) {}
    TConstValueVectorAdapter(const TSource* source, int offset, int count)
        : m_offset(offset), m_count(count), m_source(source)
    {
    }
    TConstValueVectorAdapter(const TConstValueVectorAdapter&) = default;
    TConstValueVectorAdapter& operator=(const TConstValueVectorAdapter&) = default;
    ~TConstValueVectorAdapter() override = default;

    void Set(const TSource* source, int offset, int count)
    {
        m_offset = offset;
        m_count = count;
        m_source = source;
    }

    int GetCount() const override { return Detail::ShownCount(m_source, m_offset, m_count); }
    T GetValue(int index) const override
    {
        return TConverter::Convert(Detail::SourceValue(*m_source, index + m_offset));
    }

    int GetOffset() const { return m_offset; }
    const TSource* GetSource() const { return m_source; }

private:
    int m_offset = 0;
    int m_count = 0;
    const TSource* m_source = nullptr;
};

} // namespace Velto::Containers
