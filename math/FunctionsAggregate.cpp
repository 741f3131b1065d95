#include "math/FunctionsAggregate.h"

#include "core/ObjectsFactory.h"
#include "core/TypeSerializer.h"
#include "math/PartDeSerializer.h"

#include <charconv>
#include <vector>

VELTO_REGISTER_FACTORY(Velto::Math::CFunctionsComposition, Velto::Math::IFunction)
VELTO_REGISTER_FACTORY(Velto::Math::CFunctionsSum, Velto::Math::IFunction)
VELTO_REGISTER_FACTORY(Velto::Math::CFunctionsDiff, Velto::Math::IFunction)
VELTO_REGISTER_FACTORY(Velto::Math::CFunctionsProduct, Velto::Math::IFunction)
VELTO_REGISTER_FACTORY(Velto::Math::CFunctionsRatio, Velto::Math::IFunction)

namespace Velto::Math
{

namespace
{

constexpr const char* kFunctionsKey = "functions";
constexpr const char* kCountKey = "itemCount";

// "item" followed by the index in decimal.
struct CItemKey
{
    explicit CItemKey(int index)
    {
        char* end = std::to_chars(m_text + 4, m_text + sizeof(m_text) - 1, index).ptr;
        *end = '\0';
    }
    const char* Get() const { return m_text; }

    char m_text[24] = {'i', 't', 'e', 'm'};
};

// Writes the list: the count, then each entry as a typed part.
template <class I> class CListSerializer final : public virtual Serialization::ISerialize
{
public:
    explicit CListSerializer(const Core::TDynamicVector<const I*, Core::CStepGrowthStrategy>& functions)
        : m_functions(functions)
    {
    }

    bool SerializeTo(Serialization::IWriteDataStream& stream) const override
    {
        bool wrote = stream.WriteInt(kCountKey, m_functions.m_nCount);
        for (int i = 0; i < m_functions.m_nCount; ++i)
            wrote = stream.WriteObject(CItemKey(i).Get(),
                                       Serialization::CTypeSerializer(m_functions.m_pData[i])) &&
                    wrote;
        return wrote;
    }

private:
    const Core::TDynamicVector<const I*, Core::CStepGrowthStrategy>& m_functions;
};

// Reads the list into one slot per entry. A slot starts as the current entry when the aggregate
// owns it (so an entry of the stored class is read in place), else null; after the read it holds
// the entry read, or null when the stored part was empty or could not be made.
template <class I> class CListDeSerializer final : public virtual Serialization::IDeSerialize
{
public:
    explicit CListDeSerializer(std::vector<const I*>& slots) : m_slots(slots) {}

    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override
    {
        const bool incremental = stream.IsIncremental();
        std::int32_t count = 0;
        const bool hasCount = stream.ReadInt(kCountKey, count);
        if (hasCount && (count < 0 || count > TNFunctionsAggregate<I>::kMaxStoredCount))
            return false;
        if (hasCount)
            m_slots.resize(static_cast<std::size_t>(count), nullptr);
        else if (!incremental)
            return false;
        // Without a count an incremental stream still updates the current entries in place, and
        // an entry that cannot be read fails the list only in a full read.
        for (std::size_t i = 0; i < m_slots.size(); ++i)
        {
            TPartDeSerializer<I> reader(m_slots[i]);
            if (!stream.ReadObject(CItemKey(static_cast<int>(i)).Get(), reader) && !incremental)
                return false;
        }
        return hasCount;
    }

private:
    std::vector<const I*>& m_slots;
};

} // namespace

template <class I> TNFunctionsAggregate<I>::TNFunctionsAggregate(int count, bool owned) : m_owned(owned)
{
    SetCount(count);
}

template <class I>
TNFunctionsAggregate<I>::TNFunctionsAggregate(const TNFunctionsAggregate& other) : I(other), m_owned(true)
{
    SetCount(other.GetCount());
    for (int i = 0; i < other.GetCount(); ++i)
    {
        const I* entry = other.m_functions.m_pData[i];
        m_functions.m_pData[i] = entry != nullptr ? entry->Clone() : nullptr;
    }
}

template <class I> TNFunctionsAggregate<I>::~TNFunctionsAggregate()
{
    Clear();
}

template <class I> void TNFunctionsAggregate<I>::Clear()
{
    SetCount(0);
}

template <class I> void TNFunctionsAggregate<I>::SetCount(int count)
{
    if (count < 0)
        count = 0;
    const int oldCount = m_functions.m_nCount;
    if (count == oldCount)
        return;
    if (m_owned)
    {
        for (int i = count; i < oldCount; ++i)
            delete m_functions.m_pData[i];
    }
    m_functions.SetSize(count, true);
    for (int i = oldCount; i < count; ++i)
        m_functions.m_pData[i] = nullptr;
}

template <class I> void TNFunctionsAggregate<I>::SetFunction(int index, const I* function)
{
    const I*& entry = m_functions.m_pData[index];
    if (m_owned && entry != nullptr && entry != function)
        delete entry;
    entry = function;
}

template <class I> bool TNFunctionsAggregate<I>::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    return stream.WriteObject(kFunctionsKey, CListSerializer<I>(m_functions));
}

template <class I> bool TNFunctionsAggregate<I>::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    const bool incremental = stream.IsIncremental();
    // An incremental update changes private copies, never borrowed functions.
    if (!m_owned && incremental)
    {
        for (int i = 0; i < m_functions.m_nCount; ++i)
        {
            const I* entry = m_functions.m_pData[i];
            m_functions.m_pData[i] = entry != nullptr ? entry->Clone() : nullptr;
        }
        m_owned = true;
    }

    std::vector<const I*> slots(static_cast<std::size_t>(m_functions.m_nCount), nullptr);
    if (m_owned)
        slots.assign(m_functions.m_pData, m_functions.m_pData + m_functions.m_nCount);
    CListDeSerializer<I> reader(slots);
    const bool read = stream.ReadObject(kFunctionsKey, reader);

    const int oldCount = m_functions.m_nCount;
    if (!read)
    {
        for (std::size_t i = 0; i < slots.size(); ++i)
        {
            const bool own = static_cast<int>(i) < oldCount && m_owned && slots[i] == m_functions.m_pData[i];
            if (slots[i] != nullptr && !own)
                delete slots[i];
        }
        if (!incremental)
            Clear();
        return incremental;
    }

    const int count = static_cast<int>(slots.size());
    if (m_owned)
    {
        SetCount(count);
        for (int i = 0; i < count; ++i)
        {
            if (slots[i] != nullptr)
                SetFunction(i, slots[i]);
        }
        return true;
    }
    // A borrowing aggregate owns from now on: an entry that the stored list leaves in place (an
    // empty part) is replaced by its clone, and nothing borrowed is deleted.
    for (int i = 0; i < oldCount && i < count; ++i)
    {
        const I*& entry = m_functions.m_pData[i];
        if (slots[i] != nullptr)
            entry = slots[i];
        else if (entry != nullptr)
            entry = entry->Clone();
    }
    SetCount(count);
    for (int i = oldCount; i < count; ++i)
        m_functions.m_pData[i] = slots[i];
    m_owned = true;
    return true;
}

template class TNFunctionsAggregate<IFunction>;

const char* CFunctionsComposition::GetTypeId() const
{
    return Runtime::TTypeInfo<CFunctionsComposition>::TypeId;
}

} // namespace Velto::Math
