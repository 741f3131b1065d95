/*
 * Saves and restores a borrowed attribute set through the serializers of the core, and copies
 * pairs from one set to another.
 */
#include "appengine/parser/SerializableNamedPointer.h"

#include "core/NamedAttributes.h"

#include <memory>

namespace Velto::Serialization
{

bool CSerializableNamedAttributes::SerializeTo(IWriteDataStream& stream) const
{
    return CNamedAttributesSerializer(m_set).SerializeTo(stream);
}

bool CSerializableNamedAttributes::DeSerializeFrom(const IReadDataStream& stream)
{
    // The list reader replaces a set's pairs; read aside, so that what is read is added instead.
    Containers::CNamedAttributes read;
    const bool ok = CNamedAttributesDeSerializer(read).DeSerializeFrom(stream);
    // Runs after a failed read too, so whatever was read still reaches the set; the result tells
    // the caller.
    CopyNamedAttributes(read, m_set);
    return ok;
}

void CopyNamedAttributes(const Containers::IConstNamedAttributes& source, Containers::INamedAttributes& target)
{
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(source.GetNames());
    std::unique_ptr<Containers::IConstValueIterator<const char*>> values(source.GetValues());
    if (!names || !values)
        return;
    // The two iterators are walked in step, so both must follow one order; the shorter ends the
    // copy.
    for (names->GoToFirst(), values->GoToFirst(); !names->IsEnd() && !values->IsEnd(); names->GoToNext(), values->GoToNext())
        target.SetValue(names->GetValue(), values->GetValue());
}

} // namespace Velto::Serialization
