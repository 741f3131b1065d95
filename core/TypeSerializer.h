#pragma once

// Values whose class is known only at run time (custom property values, curve and surface
// functions, constants) are stored with the id of their class, so that a reader can re-create the
// object through the type registry and let it read its own fields. The record, in write order:
//   "isNull"       bool: true when there is no object; nothing follows then
//   "type"         text: the class id
//   <content key>  child object: the object's own fields
// The content key is the base64 text of "content" followed by the class id, so a reader that
// expects another class never takes the fields for its own. Readers also accept the plain key
// "content".

#include "core/Command.h"
#include "core/DataStream.h"
#include "core/ObjectsFactory.h"
#include "core/TypeInfo.h"

#include <cstring>
#include <memory>

namespace Velto::Serialization
{

// The content key of a class id: a new array-new text (freed with delete[]), or null for a null id.
char* MakeContentKey(const char* typeId);

// Writes one (possibly null) object as the record above; usually handed to WriteObject of the
// parent stream. An object that names no class cannot be read back, so it answers false.
class CTypeSerializer : public virtual ISerialize
{
public:
    explicit CTypeSerializer(const ITypeSerializable* object) : m_object(object) {}
    bool SerializeTo(IWriteDataStream& stream) const override;

private:
    const ITypeSerializable* m_object; // borrowed, may be null
};

// Reads a record into the caller's slot. The slot owns the object it points to: an object that
// the read replaces or drops (a null record, another class, a class that cannot be created, a
// failed content read of a new object) is deleted here. An object of the stored class already in
// the slot is reused: it reads its fields in place and no factory or listener is asked.
// On an incremental stream a record without "isNull" or "type" updates the object in the slot.
template <class I>
class TRuntimeDeSerializer : public virtual IDeSerialize
{
public:
    // listener (borrowed, may be null) is told of each object the reader creates, before the
    // object reads its fields.
    explicit TRuntimeDeSerializer(I** slot, Core::TIArgCommand<I*>* listener = nullptr)
        : m_slot(slot), m_listener(listener)
    {
    }

    bool DeSerializeFrom(const IReadDataStream& stream) override
    {
        if (m_slot == nullptr)
            return false;
        bool isNull = false;
        const bool hasNull = stream.ReadBool("isNull", isNull);
        if (hasNull && isNull)
        {
            Replace(nullptr);
            return true;
        }
        if (!hasNull && !stream.IsIncremental())
            return false;

        char* typeText = nullptr;
        const bool hasType = stream.ReadString("type", typeText);
        std::unique_ptr<char[]> type(typeText);
        if (!hasType || type == nullptr)
        {
            if (stream.IsIncremental() && *m_slot != nullptr)
                return ReadContent(stream, **m_slot, (*m_slot)->GetTypeId());
            return false;
        }
        if (*m_slot != nullptr)
        {
            const char* current = (*m_slot)->GetTypeId();
            if (current != nullptr && std::strcmp(current, type.get()) == 0)
                return ReadContent(stream, **m_slot, type.get());
        }
        I* created = static_cast<I*>(Runtime::CreateObject(type.get(), Runtime::TTypeInfo<I>::TypeId));
        if (created == nullptr)
        {
            Replace(nullptr);
            return false;
        }
        if (m_listener != nullptr)
            m_listener->Execute(created);
        if (!ReadContent(stream, *created, type.get()))
        {
            delete created;
            Replace(nullptr);
            return false;
        }
        Replace(created);
        return true;
    }

private:
    void Replace(I* object)
    {
        if (*m_slot != object)
            delete *m_slot;
        *m_slot = object;
    }

    static bool ReadContent(const IReadDataStream& stream, I& object, const char* typeId)
    {
        IDeSerialize& reader = object;
        std::unique_ptr<char[]> key(MakeContentKey(typeId));
        if (key != nullptr && stream.ReadObject(key.get(), reader))
            return true;
        return stream.ReadObject("content", reader);
    }

    I** m_slot;                             // borrowed
    Core::TIArgCommand<I*>* m_listener;     // borrowed, may be null
};

} // namespace Velto::Serialization
