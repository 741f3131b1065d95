#pragma once

// Reading one typed math part ("isNull", "type", content child) into a pointer slot.
//
// Unlike the general TRuntimeDeSerializer, this reader never deletes or changes the object the
// slot held before unless it reads into it in place: composites decide themselves what happens to
// a part they own, and a part they borrow (a shared library instance) must never be touched.
// The slot ends up
//   - null, for a stored "isNull" true or a class that could not be created or read;
//   - the same object, read in place, when the stored class is the held object's class (or, on an
//     incremental stream, when no class is stored);
//   - a new object of the stored class, which the caller then owns.
// Callers pass in the held object only when they own it: in-place reads change it.
//
// Stored documents are untrusted: the nesting of parts read on one thread is capped at
// CPartReadDepth::kMaxDepth, and a deeper part fails its read.

#include "core/DataStream.h"
#include "core/ObjectsFactory.h"
#include "core/TypeInfo.h"
#include "core/TypeSerializer.h"

#include <cstring>
#include <memory>

namespace Velto::Math
{

// Counts the math parts being read on the calling thread while it lives.
class CPartReadDepth
{
public:
    static constexpr int kMaxDepth = 128;

    CPartReadDepth() noexcept;
    ~CPartReadDepth();
    CPartReadDepth(const CPartReadDepth&) = delete;
    CPartReadDepth& operator=(const CPartReadDepth&) = delete;

    bool IsExceeded() const noexcept { return m_exceeded; }
    static int GetCurrentDepth() noexcept;

private:
    bool m_exceeded;
};

// Reads the content child of a part of class typeId: under the encoded content key, else under
// the plain key "content" (data written without the encoded key).
bool ReadPartContent(const Serialization::IReadDataStream& stream, Serialization::IDeSerialize& object,
                     const char* typeId);

template <class I> class TPartDeSerializer final : public virtual Serialization::IDeSerialize
{
public:
    explicit TPartDeSerializer(const I*& slot) : m_slot(slot) {}

    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override
    {
        CPartReadDepth depth;
        if (depth.IsExceeded())
            return false;

        bool isNull = false;
        const bool hasNull = stream.ReadBool("isNull", isNull);
        if (hasNull && isNull)
        {
            m_slot = nullptr;
            return true;
        }
        if (!hasNull && !stream.IsIncremental())
            return false;

        char* typeText = nullptr;
        const bool hasType = stream.ReadString("type", typeText) && typeText != nullptr;
        std::unique_ptr<char[]> type(typeText);
        if (!hasType)
        {
            if (stream.IsIncremental() && m_slot != nullptr)
                return ReadPartContent(stream, Writable(m_slot), m_slot->GetTypeId());
            return false;
        }
        if (m_slot != nullptr)
        {
            const char* current = m_slot->GetTypeId();
            if (current != nullptr && std::strcmp(current, type.get()) == 0)
                return ReadPartContent(stream, Writable(m_slot), current);
        }
        I* created = static_cast<I*>(Runtime::CreateObject(type.get(), Runtime::TTypeInfo<I>::TypeId));
        if (created == nullptr)
        {
            m_slot = nullptr;
            return false;
        }
        if (!ReadPartContent(stream, *created, type.get()))
        {
            delete created;
            m_slot = nullptr;
            return false;
        }
        m_slot = created;
        return true;
    }

private:
    // Parts read in place are owned by the caller and were made mutable; only shared instances
    // are truly const, and those are never handed to this reader.
    static I& Writable(const I* object) { return *const_cast<I*>(object); }

    const I*& m_slot;
};

} // namespace Velto::Math
