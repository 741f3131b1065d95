#pragma once

// What copies of a description share instead of holding each their own: a text, and an object
// (a value-to-text converter, a position mapper) that the description owns. A copy takes one more
// reference, not another copy; nothing changes a shared part, and a holder that is changed takes a
// new part of its own (copy on write), so that changing one copy never shows in another. The last
// holder deletes the part. References are counted atomically: copies of one description live on
// different threads.

#include <atomic>
#include <cstring>
#include <new>

namespace Velto::DataModel::Objects
{

// A NUL-terminated text, never null ("" when empty). An empty text takes no memory.
class CSharedText
{
public:
    CSharedText() noexcept = default;
    explicit CSharedText(const char* text) : m_block(MakeBlock(text)) {}
    CSharedText(const CSharedText& other) noexcept : m_block(other.m_block) { Retain(m_block); }
    CSharedText& operator=(const CSharedText& other) noexcept
    {
        Retain(other.m_block);
        Release(m_block);
        m_block = other.m_block;
        return *this;
    }
    ~CSharedText() { Release(m_block); }

    // The text may point into this one's own text.
    void Assign(const char* text)
    {
        SBlock* block = MakeBlock(text);
        Release(m_block);
        m_block = block;
    }
    const char* GetString() const noexcept { return m_block != nullptr ? TextOf(m_block) : ""; }

private:
    // The count of references, followed by the text and its terminator in the same allocation.
    struct SBlock
    {
        std::atomic<int> references{1};
    };

    static char* TextOf(SBlock* block) noexcept { return reinterpret_cast<char*>(block + 1); }
    static SBlock* MakeBlock(const char* text)
    {
        if (text == nullptr || text[0] == '\0')
            return nullptr;
        const std::size_t length = std::strlen(text);
        SBlock* block = new (::operator new(sizeof(SBlock) + length + 1)) SBlock;
        std::memcpy(TextOf(block), text, length + 1);
        return block;
    }
    static void Retain(SBlock* block) noexcept
    {
        if (block != nullptr)
            block->references.fetch_add(1, std::memory_order_relaxed);
    }
    static void Release(SBlock* block) noexcept
    {
        if (block != nullptr && block->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            block->~SBlock();
            ::operator delete(block);
        }
    }

    SBlock* m_block = nullptr;
};

// An object held owned or borrowed. An owned one is shared by the copies of its holder and deleted
// with the last of them; a borrowed one belongs to someone who may still change it, so a copy gets
// an owned clone of it (T::Clone () const returns a new object).
template <class T> class TSharedObject
{
public:
    // A reference to an owned object, for holders that keep one aside (see Share).
    class CShare
    {
    public:
        explicit CShare(T* object) : m_object(object) {}
        CShare(const CShare&) = delete;
        CShare& operator=(const CShare&) = delete;
        T* Get() const { return m_object; }
        void Retain() const noexcept { m_references.fetch_add(1, std::memory_order_relaxed); }
        // Deletes the object and the share with the last reference.
        void Release() const noexcept
        {
            if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            {
                delete m_object;
                delete this;
            }
        }
        // The last holder gives the object up without deleting it.
        void ReleaseKeepingObject() const noexcept
        {
            if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
                delete this;
        }
        bool IsShared() const noexcept { return m_references.load(std::memory_order_acquire) > 1; }

    private:
        ~CShare() = default;
        T* m_object;
        mutable std::atomic<int> m_references{1};
    };

    TSharedObject() noexcept = default;
    TSharedObject(const TSharedObject&) = delete;
    TSharedObject& operator=(const TSharedObject&) = delete;
    ~TSharedObject() { Reset(); }

    T* Get() const noexcept { return m_object; }
    bool IsOwned() const noexcept { return m_share != nullptr; }

    // Holds `object`. Setting the held object again changes only whether it is owned; the holder
    // gives an owned object up without deleting it only while no copy shares it.
    void Set(T* object, bool owned)
    {
        if (object != nullptr && object == m_object)
        {
            if (owned && m_share == nullptr)
                m_share = new CShare(object);
            else if (!owned && m_share != nullptr)
            {
                m_share->ReleaseKeepingObject();
                m_share = nullptr;
            }
            return;
        }
        CShare* share = owned && object != nullptr ? new CShare(object) : nullptr;
        Reset();
        m_object = object;
        m_share = share;
    }
    // Takes one more reference to a share.
    void Share(const CShare& share) noexcept
    {
        share.Retain();
        Reset();
        m_object = share.Get();
        m_share = &share;
    }
    // The other's object shared when it owns it, else an owned clone of it.
    void ShareOrClone(const TSharedObject& other)
    {
        if (&other == this)
            return;
        if (other.m_share != nullptr)
            Share(*other.m_share);
        else
            Set(other.m_object != nullptr ? other.m_object->Clone() : nullptr, true);
    }
    // An owned clone of any object.
    void SetClone(const T& object) { Set(object.Clone(), true); }
    void Reset() noexcept
    {
        if (m_share != nullptr)
            m_share->Release();
        m_share = nullptr;
        m_object = nullptr;
    }

private:
    T* m_object = nullptr;
    const CShare* m_share = nullptr;
};

} // namespace Velto::DataModel::Objects
