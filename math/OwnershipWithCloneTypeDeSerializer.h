#pragma once

// Reads a typed math part into a TOwnershipWithClone holder.
//
// An owned part is read in place when the stored class is its own. A borrowed part (a shared
// library instance) is never changed: an incremental update that names no class is applied to a
// private clone, which the holder then owns. On success the holder owns whatever was read (null
// for a stored "isNull" true: the composite that holds the part puts its default back); on
// failure it keeps what it held and anything made during the read is deleted.

#include "core/Ownership.h"
#include "math/PartDeSerializer.h"

namespace Velto::Serialization
{

template <class I> class TOwnershipWithCloneTypeDeSerializer final : public virtual IDeSerialize
{
public:
    explicit TOwnershipWithCloneTypeDeSerializer(Core::TOwnershipWithClone<const I>& holder)
        : m_holder(holder)
    {
    }

    bool DeSerializeFrom(const IReadDataStream& stream) override
    {
        const I* held = m_holder.GetObject();
        const I* part = m_holder.IsOwned() ? held : nullptr;
        const I* privateClone = nullptr;
        if (!m_holder.IsOwned() && held != nullptr && stream.IsIncremental() && NamesNoClass(stream))
            part = privateClone = held->Clone();

        const bool read = Math::TPartDeSerializer<I>(part).DeSerializeFrom(stream);
        // After a failed read the part is the starting object or null: whatever this read made
        // itself (the private clone) goes, the held object stays.
        if (!read)
        {
            if (part != nullptr && part != held)
                delete part;
            if (privateClone != nullptr && part != privateClone)
                delete privateClone;
            return stream.IsIncremental();
        }
        if (privateClone != nullptr && part != privateClone)
            delete privateClone;
        m_holder.Set(part, Core::kOwned);
        return true;
    }

private:
    // True when the record is not a null record and names no class: an in-place update.
    static bool NamesNoClass(const IReadDataStream& stream)
    {
        bool isNull = false;
        if (stream.ReadBool("isNull", isNull) && isNull)
            return false;
        char* type = nullptr;
        const bool hasType = stream.ReadString("type", type);
        delete[] type;
        return !hasType;
    }

    Core::TOwnershipWithClone<const I>& m_holder;
};

} // namespace Velto::Serialization

namespace Velto::Math
{

// Reads the holder field under key, following the field convention of the math classes: a field
// that cannot be read is reset by resetToDefault(holder) in a full read and kept in an incremental
// one. A field stored as an empty part is reset as well, so that the composite never evaluates an
// empty holder. Answers whether the field was read.
template <class I, class ResetToDefault>
bool ReadHolderField(const Serialization::IReadDataStream& stream, const char* key,
                     Core::TOwnershipWithClone<const I>& holder, ResetToDefault resetToDefault)
{
    Serialization::TOwnershipWithCloneTypeDeSerializer<I> reader(holder);
    const bool read = stream.ReadObject(key, reader);
    if ((!read && !stream.IsIncremental()) || holder.GetObject() == nullptr)
        resetToDefault(holder);
    return read;
}

} // namespace Velto::Math
