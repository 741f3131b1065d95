#pragma once

// Ownership made explicit. A member that may or may not own what it points to is a
// `TOwnership<T>`: the pointer plus an owned flag (1 owned, 0 borrowed). The holder deletes the
// object if and only if the flag says it owns it, and never when it is handed the object it
// already holds. `TOwnershipWithClone<T>` is the same holder for immutable value objects: copying
// it copies the object with `Clone`. A plain pointer or reference elsewhere only borrows.
//
// At call sites write the flag by name, holder.Set(converter, kOwned), or build the holder with
// TOwnership<T>::Owning(p) / TOwnership<T>::Borrowing(p); the flag itself stays a 32-bit 1/0.
//
// Threads: a holder is a plain value; it is as thread-safe as the code that owns it.

#include <cstdint>
#include <type_traits>
#include <utility>

namespace Velto::Core
{

// The ownership modes handed with an object that may or may not be adopted. Being ints, they also
// read as true/false where an interface takes a bool owned flag.
inline constexpr std::int32_t kBorrowed = 0;
inline constexpr std::int32_t kOwned = 1;

class IDestroy
{
public:
    virtual ~IDestroy() = default;
};

// Type-erased view of a holder.
class IVoid : public IDestroy
{
public:
    ~IVoid() override = default;
    virtual void* Get() = 0;
    virtual const void* GetConst() const = 0;
};

template <class T> class TOwnership : public virtual IVoid
{
public:
    TOwnership() = default;
    TOwnership(T* object, std::int32_t owned) : m_object(object), m_owned(owned) {}

    static TOwnership Owning(T* object) { return TOwnership(object, kOwned); }
    static TOwnership Borrowing(T* object) { return TOwnership(object, kBorrowed); }

    // Copying would give two holders that both delete the object; hand it over with a move.
    TOwnership(const TOwnership&) = delete;
    TOwnership& operator=(const TOwnership&) = delete;

    TOwnership(TOwnership&& other) noexcept : m_object(other.m_object), m_owned(other.m_owned)
    {
        other.m_object = nullptr;
        other.m_owned = kOwned;
    }

    TOwnership& operator=(TOwnership&& other) noexcept
    {
        if (this != &other)
        {
            Set(other.m_object, other.m_owned);
            other.m_object = nullptr;
            other.m_owned = kOwned;
        }
        return *this;
    }

    ~TOwnership() override { Reset(); }

    // Deletes the current object when it is owned and is not the new one, then holds the new
    // object with the new flag. Setting the held object again changes only the flag.
    void Set(T* object, std::int32_t owned)
    {
        if (m_owned == kOwned && m_object != nullptr && m_object != object)
            delete m_object;
        m_object = object;
        m_owned = owned;
    }

    // Back to empty (no object, owned 1), deleting an owned object.
    void Reset() { Set(nullptr, kOwned); }

    // Gives up the object without deleting it; the caller takes it over when it was owned.
    T* Release()
    {
        T* object = m_object;
        m_object = nullptr;
        m_owned = kOwned;
        return object;
    }

    T* GetObject() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    std::int32_t GetOwned() const { return m_owned; }
    bool IsOwned() const { return m_owned == kOwned; }

    void* Get() override { return const_cast<std::remove_const_t<T>*>(m_object); }
    const void* GetConst() const override { return m_object; }

private:
    T* m_object = nullptr;
    std::int32_t m_owned = kOwned;
};

// For objects that can copy themselves: T's `Clone` () const returns a new object the caller owns.
template <class T> class TOwnershipWithClone : public TOwnership<T>
{
public:
    TOwnershipWithClone() = default;
    TOwnershipWithClone(T* object, std::int32_t owned) : TOwnership<T>(object, owned) {}

    TOwnershipWithClone(const TOwnershipWithClone& other) : TOwnership<T>(CloneOf(other), kOwned) {}

    TOwnershipWithClone& operator=(const TOwnershipWithClone& other)
    {
        if (this != &other)
            this->Set(CloneOf(other), kOwned);
        return *this;
    }

    TOwnershipWithClone(TOwnershipWithClone&&) noexcept = default;
    TOwnershipWithClone& operator=(TOwnershipWithClone&&) noexcept = default;

    ~TOwnershipWithClone() override = default;

private:
    static T* CloneOf(const TOwnershipWithClone& other)
    {
        T* object = other.GetObject();
        return object != nullptr ? object->Clone() : nullptr;
    }
};

} // namespace Velto::Core
