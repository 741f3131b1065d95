/*
 * Keeps keyed values in a reference-counted hash trie that snapshots share, so a new snapshot
 * costs little more than what changed since its base. The first write takes over the base's whole
 * trie; each write then either keeps the base's entry, when the value is equal, or puts a new
 * entry in, copying the shared nodes on its path. The first read or query ends this write pass and
 * drops the base's keys that were not written again. MakeDifference compares two neighbouring
 * snapshots and skips the subtrees they share. The counts are plain integers and const reads may
 * finish a pass, so objects that share entries belong on one thread.
 */
#include "serialization/IncrementalMemDataObject.h"

#include "core/StringHash.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace Velto::Serialization
{

namespace Detail
{

// A shared entry: one key and its value, held by every trie node (and difference object) that
// lists it. Destroyed with its value when the last holder lets go.
struct CIncrementalEntry
{
    // The key is copied with its terminator, so the caller's text may go away afterwards. It must
    // not be null; the write methods reject a null key before they get here.
    CIncrementalEntry(const char* entryKey, std::uint32_t entryHash, const IConstNamedAttributes* context)
        : hash(entryHash), buffer(context)
    {
        const std::size_t length = std::strlen(entryKey) + 1;
        key = new char[length];
        std::memcpy(key, entryKey, length);
    }
    ~CIncrementalEntry() { delete[] key; }
    CIncrementalEntry(const CIncrementalEntry&) = delete;
    CIncrementalEntry& operator=(const CIncrementalEntry&) = delete;

    std::uint32_t hash;
    // Counts the slots that point here, plus temporary holds, and starts at 1 for the creator. Put
    // hands that first reference to the trie.
    std::int32_t useCount = 1;
    char* key; // array-new, owned
    CIncrementalDataBuffer buffer;
};

// A trie node: a header followed by `count` slots. A branch node maps 5 bits of the hash per level
// through its bitmap; a collision node (below the last level) lists entries whose hashes are equal.
// A slot holds an entry pointer tagged with bit 0, or a child node pointer.
struct alignas(std::uintptr_t) CIncrementalNode
{
    // The number of parent slots and object roots that point at this node. A node with more than
    // one must not be changed in place; Unshare makes the private copy.
    std::int32_t refs;
    std::uint32_t bitmap;
    std::uint16_t count;
    bool collision;
};

// The entries written during one write pass, by address; made only for a pass that started from
// the base's trie, and dropped when the pass ends.
class CWrittenEntries
{
public:
    // The capacity stays a power of two, because probing wraps with a bit mask. For 20 expected
    // entries it goes 16, 32, 64 and stops at 64, the first that is not below 40.
    explicit CWrittenEntries(std::size_t expected)
    {
        std::size_t capacity = 16;
        while (capacity < expected * 2)
            capacity *= 2;
        Resize(capacity);
    }

    // Linear probing from the entry's home slot. Entries are never taken out of the set, so an
    // empty slot proves that the entry is absent; the search relies on at least one slot being
    // empty.
    bool Contains(const void* entry) const
    {
        for (std::size_t i = Slot(entry);; i = (i + 1) & m_mask)
        {
            if (m_slots[i] == entry)
                return true;
            if (m_slots[i] == nullptr)
                return false;
        }
    }

    void Insert(const void* entry)
    {
        if ((m_size + 1) * 2 > m_slots.size())
        {
            std::vector<const void*> old;
            old.swap(m_slots);
            Resize(old.size() * 2);
            for (const void* item : old)
                if (item != nullptr)
                    Place(item);
        }
        if (Place(entry))
            ++m_size;
    }

private:
    std::size_t Slot(const void* entry) const
    {
        // The low address bits carry little information because of alignment, so they are shifted
        // out. The multiplication then spreads the rest, and the index is taken from the upper
        // half of the product.
        const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(entry) >> 3);
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & m_mask;
    }

    void Resize(std::size_t capacity)
    {
        m_slots.assign(capacity, nullptr);
        m_mask = capacity - 1;
        m_size = 0;
    }

    // False when the entry is already in the set, as when a key is written twice with the base's
    // value, so that Insert does not count it again.
    bool Place(const void* entry)
    {
        for (std::size_t i = Slot(entry);; i = (i + 1) & m_mask)
        {
            if (m_slots[i] == entry)
                return false;
            if (m_slots[i] == nullptr)
            {
                m_slots[i] = entry;
                return true;
            }
        }
    }

    std::vector<const void*> m_slots;
    std::size_t m_mask = 0;
    std::size_t m_size = 0;
};

} // namespace Detail

namespace
{

using Entry = Detail::CIncrementalEntry;
using Node = Detail::CIncrementalNode;

// Shifts run 0, 5, 10 and so on to 30, which makes seven branch levels; the last has just two hash
// bits left. At shift 35 the hash is used up and collision nodes take over.
constexpr int kBitsPerLevel = 5;
constexpr int kHashBits = 32;

std::uintptr_t* Slots(Node* node)
{
    return reinterpret_cast<std::uintptr_t*>(node + 1);
}

const std::uintptr_t* Slots(const Node* node)
{
    return reinterpret_cast<const std::uintptr_t*>(node + 1);
}

// Entries and nodes are aligned to more than one byte, so bit 0 of their addresses is free for the
// tag: an entry at 0x1000 is stored as 0x1001, a node at 0x1000 as it is. The tag has to be masked
// off before the pointer is used.
bool IsEntry(std::uintptr_t slot)
{
    return (slot & 1) != 0;
}

Entry* AsEntry(std::uintptr_t slot)
{
    return reinterpret_cast<Entry*>(slot & ~std::uintptr_t{1});
}

Node* AsNode(std::uintptr_t slot)
{
    return reinterpret_cast<Node*>(slot);
}

std::uintptr_t FromEntry(const Entry* entry)
{
    return reinterpret_cast<std::uintptr_t>(entry) | 1;
}

std::uintptr_t FromNode(const Node* node)
{
    return reinterpret_cast<std::uintptr_t>(node);
}

// Maps five hash bits to one of 32 bitmap bits. Hash 37 gives bit 5 at shift 0 (37 & 31) and bit 1
// at shift 5 (37 >> 5). The shift must stay below 32, so callers test for a collision node first.
std::uint32_t BitAt(std::uint32_t hash, int shift)
{
    return std::uint32_t{1} << ((hash >> shift) & 31);
}

// The slot of a bit: the number of bits set below it. Written out, because without a popcount
// instruction in the target's baseline std::popcount becomes a library call.
int PositionOf(const Node* node, std::uint32_t bit)
{
    // With bitmap 10110 and bit 10000 the mask leaves 00110, so the slot is 2. The next steps add
    // up the set bits in pairs, nibbles and bytes, and the multiplication gathers the byte sums in
    // the top byte.
    std::uint32_t v = node->bitmap & (bit - 1);
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    return static_cast<int>((((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

bool SameKey(const Entry* entry, std::uint32_t hash, const char* key)
{
    // The hash comparison comes first as a cheap filter; the text still decides, since different
    // keys can have the same hash.
    return entry->hash == hash && std::strcmp(entry->key, key) == 0;
}

void Retain(const Entry* entry)
{
    ++const_cast<Entry*>(entry)->useCount;
}

void Release(Entry* entry)
{
    if (--entry->useCount == 0)
        delete entry;
}

Node* NewNode(int count, std::uint32_t bitmap, bool collision)
{
    static_assert(sizeof(Node) % alignof(std::uintptr_t) == 0, "slots follow the header");
    // One block holds the header and its slots. The slots start out uninitialised, and the caller
    // must fill all of them before the node can be walked or released. The new node has one
    // reference, owned by the caller.
    void* memory = ::operator new(sizeof(Node) + static_cast<std::size_t>(count) * sizeof(std::uintptr_t));
    return new (memory) Node{1, bitmap, static_cast<std::uint16_t>(count), collision};
}

// Frees the block alone and leaves the references in its slots untouched. That suits InsertSlot
// and RemoveSlot, which have moved them to another node; Release gives them up first.
void FreeNode(Node* node)
{
    node->~Node();
    ::operator delete(node);
}

void ReleaseSlot(std::uintptr_t slot);

// Drops one reference and, with the last one, those of the slots below. A subtree that another
// snapshot still holds therefore survives, because its own count stays above zero.
void Release(Node* node)
{
    if (node == nullptr || --node->refs > 0)
        return;
    for (int i = 0; i < node->count; ++i)
        ReleaseSlot(Slots(node)[i]);
    FreeNode(node);
}

void ReleaseSlot(std::uintptr_t slot)
{
    if (IsEntry(slot))
        Release(AsEntry(slot));
    else
        Release(AsNode(slot));
}

void RetainSlot(std::uintptr_t slot)
{
    if (IsEntry(slot))
        Retain(AsEntry(slot));
    else
        ++AsNode(slot)->refs;
}

// The node made exclusive to the caller, whose one reference moves to a copy when it is shared.
Node* Unshare(Node* node)
{
    // With a single reference nobody else can see the node, so it can be edited in place. This
    // relies on the parents having been unshared first: copying a parent raises its children's
    // counts, which makes them copy in turn.
    if (node->refs == 1)
        return node;
    Node* copy = NewNode(node->count, node->bitmap, node->collision);
    for (int i = 0; i < node->count; ++i)
    {
        Slots(copy)[i] = Slots(node)[i];
        RetainSlot(Slots(node)[i]);
    }
    // Cannot reach zero here, as the count was above one; the other holders keep the old node.
    --node->refs;
    return copy;
}

// An exclusive node grown by one slot at pos; the old node is freed (its slots move).
Node* InsertSlot(Node* node, int pos, std::uintptr_t slot, std::uint32_t bitmap)
{
    Node* grown = NewNode(node->count + 1, bitmap, node->collision);
    std::uintptr_t* target = Slots(grown);
    const std::uintptr_t* source = Slots(node);
    for (int i = 0; i < pos; ++i)
        target[i] = source[i];
    target[pos] = slot;
    for (int i = pos; i < node->count; ++i)
        target[i + 1] = source[i];
    FreeNode(node);
    return grown;
}

// An exclusive node without the slot at pos (not released here); null when none is left.
Node* RemoveSlot(Node* node, int pos, std::uint32_t bitmap)
{
    // Leaves no empty nodes in the trie: null tells the parent to drop its own slot as well, up to
    // a null root for an empty object.
    if (node->count == 1)
    {
        FreeNode(node);
        return nullptr;
    }
    Node* shrunk = NewNode(node->count - 1, bitmap, node->collision);
    std::uintptr_t* target = Slots(shrunk);
    const std::uintptr_t* source = Slots(node);
    for (int i = 0, j = 0; i < node->count; ++i)
        if (i != pos)
            target[j++] = source[i];
    FreeNode(node);
    return shrunk;
}

// A subtree holding two entries of different keys, from the given level down.
Node* MakePair(Entry* a, Entry* b, int shift)
{
    // All hash bits were equal on the way down, so the two entries can be told apart by key text
    // alone.
    if (shift >= kHashBits)
    {
        Node* node = NewNode(2, 0, true);
        Slots(node)[0] = FromEntry(a);
        Slots(node)[1] = FromEntry(b);
        return node;
    }
    const std::uint32_t bitA = BitAt(a->hash, shift);
    const std::uint32_t bitB = BitAt(b->hash, shift);
    if (bitA == bitB)
    {
        Node* node = NewNode(1, bitA, false);
        Slots(node)[0] = FromNode(MakePair(a, b, shift + kBitsPerLevel));
        return node;
    }
    Node* node = NewNode(2, bitA | bitB, false);
    // Slots must lie in ascending bit order, because PositionOf counts the lower bits to find
    // them.
    Slots(node)[bitA < bitB ? 0 : 1] = FromEntry(a);
    Slots(node)[bitA < bitB ? 1 : 0] = FromEntry(b);
    return node;
}

// Follows the hash five bits at a time. An entry met on the way ends the search even when its key
// differs, since a second key with the same prefix would have turned that slot into a child node.
const Entry* Find(const Node* node, std::uint32_t hash, const char* key)
{
    for (int shift = 0; node != nullptr; shift += kBitsPerLevel)
    {
        if (node->collision)
        {
            for (int i = 0; i < node->count; ++i)
                if (SameKey(AsEntry(Slots(node)[i]), hash, key))
                    return AsEntry(Slots(node)[i]);
            return nullptr;
        }
        const std::uint32_t bit = BitAt(hash, shift);
        if ((node->bitmap & bit) == 0)
            return nullptr;
        const std::uintptr_t slot = Slots(node)[PositionOf(node, bit)];
        if (IsEntry(slot))
            return SameKey(AsEntry(slot), hash, key) ? AsEntry(slot) : nullptr;
        node = AsNode(slot);
    }
    return nullptr;
}

// Stores the entry under its key, taking over one reference of it; the entry it replaces is
// released. True when the key was new.
bool Assoc(Node*& root, int shift, Entry* entry)
{
    const std::uint32_t hash = entry->hash;
    if (root == nullptr)
    {
        const bool collision = shift >= kHashBits;
        root = NewNode(1, collision ? 0 : BitAt(hash, shift), collision);
        Slots(root)[0] = FromEntry(entry);
        return true;
    }
    // Every node on the path is made private before it is changed, so a base or a later snapshot
    // that shares it keeps its own content.
    Node* node = Unshare(root);
    root = node;
    if (node->collision)
    {
        for (int i = 0; i < node->count; ++i)
        {
            Entry* old = AsEntry(Slots(node)[i]);
            if (SameKey(old, hash, entry->key))
            {
                Slots(node)[i] = FromEntry(entry);
                Release(old);
                return false;
            }
        }
        root = InsertSlot(node, node->count, FromEntry(entry), 0);
        return true;
    }
    const std::uint32_t bit = BitAt(hash, shift);
    const int pos = PositionOf(node, bit);
    if ((node->bitmap & bit) == 0)
    {
        root = InsertSlot(node, pos, FromEntry(entry), node->bitmap | bit);
        return true;
    }
    const std::uintptr_t slot = Slots(node)[pos];
    if (IsEntry(slot))
    {
        Entry* old = AsEntry(slot);
        if (SameKey(old, hash, entry->key))
        {
            Slots(node)[pos] = FromEntry(entry);
            Release(old);
            return false;
        }
        // The slot's reference to the old entry moves into the pair together with the new one, so
        // nothing is retained or released.
        Slots(node)[pos] = FromNode(MakePair(old, entry, shift + kBitsPerLevel));
        return true;
    }
    Node* child = AsNode(slot);
    const bool added = Assoc(child, shift + kBitsPerLevel, entry);
    // The child may have been copied or regrown at another address, so the slot is written back
    // even when no key was added.
    Slots(node)[pos] = FromNode(child);
    return added;
}

// Removes a key that the trie holds.
void Remove(Node*& root, int shift, std::uint32_t hash, const char* key)
{
    // The root must not be null, and the path is copied before the key is found. Callers therefore
    // look the key up first, which also keeps their key count right.
    Node* node = Unshare(root);
    root = node;
    if (node->collision)
    {
        for (int i = 0; i < node->count; ++i)
        {
            Entry* old = AsEntry(Slots(node)[i]);
            if (SameKey(old, hash, key))
            {
                root = RemoveSlot(node, i, 0);
                Release(old);
                return;
            }
        }
        return;
    }
    const std::uint32_t bit = BitAt(hash, shift);
    if ((node->bitmap & bit) == 0)
        return;
    const int pos = PositionOf(node, bit);
    const std::uintptr_t slot = Slots(node)[pos];
    if (IsEntry(slot))
    {
        if (!SameKey(AsEntry(slot), hash, key))
            return;
        root = RemoveSlot(node, pos, node->bitmap & ~bit);
        Release(AsEntry(slot));
        return;
    }
    Node* child = AsNode(slot);
    Remove(child, shift + kBitsPerLevel, hash, key);
    // A child left with a single entry stays a node and is not folded into its parent; lookups and
    // walks accept that shape.
    if (child == nullptr)
        root = RemoveSlot(node, pos, node->bitmap & ~bit);
    else
        Slots(node)[pos] = FromNode(child);
}

template <class Visit> void ForEach(const Node* node, Visit& visit)
{
    if (node == nullptr)
        return;
    for (int i = 0; i < node->count; ++i)
    {
        const std::uintptr_t slot = Slots(node)[i];
        if (IsEntry(slot))
            visit(AsEntry(slot));
        else
            ForEach(AsNode(slot), visit);
    }
}

// Walks the entries of `to` that are not in a subtree it shares with `from` at the same place;
// visit(entry) for each, skipped() once per shared subtree.
template <class Visit, class Skipped>
void WalkUnshared(const Node* to, const Node* from, Visit& visit, Skipped& skipped)
{
    if (to == nullptr)
        return;
    if (to == from)
    {
        skipped();
        return;
    }
    std::uint32_t bits = to->bitmap; // the bits of the slots still to come, lowest first
    for (int i = 0; i < to->count; ++i)
    {
        // Isolates the lowest set bit: 10100 gives 00100, and the next line leaves 10000. Slots
        // are stored in the same order, so bit and slot advance together. A collision node has an
        // empty bitmap, but it holds entries alone, which do not use the bit.
        const std::uint32_t bit = bits & (~bits + 1);
        bits &= bits - 1;
        const std::uintptr_t slot = Slots(to)[i];
        if (IsEntry(slot))
        {
            visit(AsEntry(slot));
            continue;
        }
        // A child node's counterpart in `from`, when `from` has a node at the same place.
        const Node* fromChild = nullptr;
        if (from != nullptr && !from->collision && (from->bitmap & bit) != 0)
        {
            const std::uintptr_t fromSlot = Slots(from)[PositionOf(from, bit)];
            if (!IsEntry(fromSlot))
                fromChild = AsNode(fromSlot);
        }
        WalkUnshared(AsNode(slot), fromChild, visit, skipped);
    }
}

} // namespace

CIncrementalMemDataObject::CIncrementalMemDataObject(ConstPtr base, bool incremental,
                                                     const IConstNamedAttributes* context)
    : m_base(std::move(base)), m_unchanged(m_base != nullptr), m_incremental(incremental), m_context(context)
{
}

CIncrementalMemDataObject::CIncrementalMemDataObject(const IConstNamedAttributes* context)
    : m_unchanged(false), m_incremental(false), m_context(context)
{
}

CIncrementalMemDataObject::~CIncrementalMemDataObject()
{
    Release(m_root);
}

void CIncrementalMemDataObject::BeginWrite()
{
    // A pass starts only from an empty trie. Once a read has ended it, later writes add to what is
    // there instead of taking over the base again.
    if (m_root != nullptr || m_base == nullptr || m_written != nullptr)
        return;
    // The base may still hold keys that its own pass has yet to drop; sharing its trie before that
    // would hand them on.
    m_base->EndWrite();
    if (m_base->m_root == nullptr)
        return;
    m_root = m_base->m_root;
    ++m_root->refs;
    m_count = m_base->m_count;
    // Counts down as the base's keys are written again. If it reaches zero, EndWrite has nothing
    // to look for and skips the walk over the trie.
    m_unwrittenBaseKeys = m_count;
    m_written = std::make_unique<Detail::CWrittenEntries>(static_cast<std::size_t>(m_count));
}

// If the base holds a, b and c and the pass writes a and c, one key is left unwritten. The walk
// finds that b's entry is not among the written ones and removes it, and m_count goes from 3 to 2.
// Const, because queries call it before they look at the trie.
void CIncrementalMemDataObject::EndWrite() const
{
    if (m_written == nullptr)
        return;
    if (m_unwrittenBaseKeys > 0)
    {
        // Collected first and removed afterwards, since Remove replaces and frees the nodes that
        // ForEach is walking.
        std::vector<Entry*> stale;
        auto collect = [&](const Entry* entry)
        {
            if (!m_written->Contains(entry))
                stale.push_back(const_cast<Entry*>(entry));
        };
        ForEach(m_root, collect);
        for (Entry* entry : stale)
        {
            Retain(entry); // the key text must outlive its own removal
            Remove(m_root, 0, entry->hash, entry->key);
            Release(entry);
            --m_count;
        }
    }
    m_written.reset();
    m_unwrittenBaseKeys = 0;
}

const CIncrementalMemDataObject::Entry* CIncrementalMemDataObject::FindHashed(std::uint32_t hash,
                                                                              const char* key) const
{
    // Looking up a key ends the pass, so a read in the middle of writing drops the base's keys not
    // written so far. Keys written later still find their base entry through m_base.
    EndWrite();
    return ::Velto::Serialization::Find(m_root, hash, key);
}

const CIncrementalMemDataObject::Entry* CIncrementalMemDataObject::Find(const char* key) const
{
    if (key == nullptr)
        return nullptr;
    return FindHashed(CoreUtilities::Fnv1a32(key), key);
}

// Finds what the key holds now and what to compare the new value with. For a key just taken over,
// both are the same entry and one lookup is enough; otherwise the base is asked, as for a second
// write of a key in one pass.
void CIncrementalMemDataObject::Prepare(std::uint32_t hash, const char* key, const Entry*& current,
                                        const Entry*& baseEntry)
{
    BeginWrite();
    current = ::Velto::Serialization::Find(m_root, hash, key);
    if (m_written != nullptr && current != nullptr && !m_written->Contains(current))
    {
        // A key taken over from the base and not written yet in this pass: its entry is the base's.
        --m_unwrittenBaseKeys;
        baseEntry = current;
        return;
    }
    baseEntry = m_base != nullptr ? m_base->FindHashed(hash, key) : nullptr;
}

// Takes over one reference of the entry. It is also marked as written, or EndWrite could take it
// for a leftover of the base.
void CIncrementalMemDataObject::Put(Entry* entry)
{
    if (Assoc(m_root, 0, entry))
        ++m_count;
    if (m_written != nullptr)
        m_written->Insert(entry);
}

void CIncrementalMemDataObject::Share(const Entry* baseEntry, const Entry* current)
{
    // The trie already holds this entry, so another reference would leak it; marking it as written
    // is enough.
    if (current == baseEntry)
    {
        if (m_written != nullptr)
            m_written->Insert(baseEntry);
        return;
    }
    // Reached when the key has another value or none here, for example after writing 5 and then
    // the base's 3 in one pass. The base's entry comes back, but m_unchanged stays false.
    Retain(baseEntry);
    Put(const_cast<Entry*>(baseEntry));
}

template <class T> bool CIncrementalMemDataObject::WriteScalar(const char* key, T value)
{
    if (key == nullptr)
        return false;
    const std::uint32_t hash = CoreUtilities::Fnv1a32(key);
    const Entry* current = nullptr;
    const Entry* baseEntry = nullptr;
    Prepare(hash, key, current, baseEntry);
    if (baseEntry != nullptr && baseEntry->buffer.IsEqual(value))
    {
        Share(baseEntry, current);
        return true;
    }
    m_unchanged = false;
    auto* entry = new Entry(key, hash, m_context);
    entry->buffer.SetValue(value);
    Put(entry);
    return true;
}

bool CIncrementalMemDataObject::WriteBool(const char* key, bool value)
{
    return WriteScalar(key, value);
}

bool CIncrementalMemDataObject::WriteInt(const char* key, std::int32_t value)
{
    return WriteScalar(key, value);
}

bool CIncrementalMemDataObject::WriteInt64(const char* key, std::int64_t value)
{
    return WriteScalar(key, value);
}

bool CIncrementalMemDataObject::WriteFloat(const char* key, float value)
{
    return WriteScalar(key, value);
}

bool CIncrementalMemDataObject::WriteDouble(const char* key, double value)
{
    return WriteScalar(key, value);
}

bool CIncrementalMemDataObject::WriteString(const char* key, const char* text)
{
    return WriteScalar(key, text);
}

bool CIncrementalMemDataObject::WriteData(const char* key, const void* data, std::int32_t length)
{
    // A null block is accepted with length 0, as an empty value; a negative length is refused
    // before anything is touched.
    if (key == nullptr || length < 0 || (data == nullptr && length > 0))
        return false;
    const std::uint32_t hash = CoreUtilities::Fnv1a32(key);
    const Entry* current = nullptr;
    const Entry* baseEntry = nullptr;
    Prepare(hash, key, current, baseEntry);
    if (baseEntry != nullptr && baseEntry->buffer.IsEqual(data, length))
    {
        Share(baseEntry, current);
        return true;
    }
    m_unchanged = false;
    auto* entry = new Entry(key, hash, m_context);
    entry->buffer.SetData(data, length);
    Put(entry);
    return true;
}

bool CIncrementalMemDataObject::WriteObject(const char* key, const ISerialize& object)
{
    if (key == nullptr)
        return false;
    const std::uint32_t hash = CoreUtilities::Fnv1a32(key);
    const Entry* current = nullptr;
    const Entry* baseEntry = nullptr;
    Prepare(hash, key, current, baseEntry);
    if (current != nullptr)
        Retain(current); // keeps a base entry alive while the object writes itself against it

    auto* entry = new Entry(key, hash, m_context);
    bool nestedUnchanged = false;
    const bool written =
        entry->buffer.SetObject(object, baseEntry != nullptr ? &baseEntry->buffer : nullptr, nestedUnchanged);
    m_unchanged = m_unchanged && nestedUnchanged;
    if (!written)
    {
        Release(entry);
        // A failed write leaves no value under the key, neither a partial one nor the earlier one.
        // The key is looked up again because the object's own code has run since Prepare and may
        // have changed this trie.
        if (current != nullptr && ::Velto::Serialization::Find(m_root, hash, key) != nullptr)
        {
            Remove(m_root, 0, hash, key);
            --m_count;
        }
        if (current != nullptr)
            Release(const_cast<Entry*>(current));
        return false;
    }
    // Nothing changed inside, so the new nested object is dropped and the base's entry is shared,
    // which lets MakeDifference skip it by address.
    if (nestedUnchanged && baseEntry != nullptr)
    {
        Release(entry);
        Share(baseEntry, current);
    }
    else
    {
        Put(entry);
    }
    if (current != nullptr)
        Release(const_cast<Entry*>(current));
    return true;
}

// Keeps the base, so the next write takes over the base's trie again and can share its entries. To
// have the new pass report an unchanged state, the caller must also call ResetUnchanged.
void CIncrementalMemDataObject::Clear()
{
    m_written.reset();
    m_unwrittenBaseKeys = 0;
    Release(m_root);
    m_root = nullptr;
    m_count = 0;
    m_unchanged = false;
}

// Also true for a null or absent key. The lookup ends a running pass first, and Remove copies
// shared nodes, so the base keeps its value.
bool CIncrementalMemDataObject::RemoveValue(const char* key)
{
    if (Find(key) != nullptr)
    {
        Remove(m_root, 0, CoreUtilities::Fnv1a32(key), key);
        --m_count;
    }
    return true;
}

void CIncrementalMemDataObject::SetBase(ConstPtr base)
{
    // The pass counts keys of the old base, so it has to be finished before that base is replaced.
    EndWrite();
    m_base = std::move(base);
    m_unchanged = false;
}

// Nested objects have base chains of their own; cutting the outer one alone would leave old nested
// states in memory. Entries may be shared, so a nested object released here is released for the
// other snapshots that hold it too.
void CIncrementalMemDataObject::ReleaseBases()
{
    SetBase(nullptr);
    // A nested object without a base has none below it: it was made without one, or released.
    auto release = [](const Entry* entry)
    {
        const auto& nested = entry->buffer.GetNestedObject();
        if (nested != nullptr && nested->GetBase() != nullptr)
            nested->ReleaseBases();
    };
    ForEach(m_root, release);
}

bool CIncrementalMemDataObject::IsUnchanged() const
{
    EndWrite();
    return m_unchanged;
}

bool CIncrementalMemDataObject::MakeDifference(const CIncrementalMemDataObject& from,
                                               const CIncrementalMemDataObject& to,
                                               CIncrementalMemDataObject& difference)
{
    // One of the two must be the direct base of the other: undo goes from a snapshot to its base,
    // redo the opposite way. The result is added to what the difference already holds, so callers
    // pass an empty one.
    if (to.m_base.get() != &from && from.m_base.get() != &to)
        return false;
    if (&difference == &from || &difference == &to)
        return false;
    // The walk reads the roots directly, without the lookups that would end a pass, so leftover
    // keys have to be gone by now.
    from.EndWrite();
    to.EndWrite();
    difference.EndWrite();

    bool complete = true;
    auto skipped = [&complete]() { complete = false; };
    auto visit = [&](const Entry* entry)
    {
        // Looked up by key, because the same entry can sit at another depth in the other trie. The
        // same address means the same value, which is then left out.
        const Entry* old = ::Velto::Serialization::Find(from.m_root, entry->hash, entry->key);
        if (old == entry)
        {
            complete = false;
            return;
        }
        const CIncrementalMemDataObject* nestedTo = entry->buffer.GetNestedObject().get();
        const CIncrementalMemDataObject* nestedFrom =
            old != nullptr ? old->buffer.GetNestedObject().get() : nullptr;
        if (nestedTo != nullptr && nestedFrom != nullptr)
        {
            auto nested = std::make_shared<CIncrementalMemDataObject>(difference.m_context);
            if (MakeDifference(*nestedFrom, *nestedTo, *nested))
            {
                // A nested value that lists just part of its keys makes the outer difference
                // partial as well.
                if (nested->IsIncremental())
                    complete = false;
                auto* holder = new Entry(entry->key, entry->hash, difference.m_context);
                holder->buffer.SetObject(std::move(nested));
                difference.Put(holder);
                return;
            }
            // Not neighbours (the older one was rewritten in place): the whole nested value is
            // still right.
        }
        Retain(entry);
        difference.Put(const_cast<Entry*>(entry));
    };
    WalkUnshared(to.m_root, from.m_root, visit, skipped);
    // Going from a=1, b=3 to a=1, b=2 leaves a out, so the result is b=2 and incremental. Had both
    // values changed, the difference would hold the whole state and be marked as complete.
    difference.m_incremental = !complete;
    return true;
}

bool CIncrementalMemDataObject::HasValue(const char* key) const
{
    return Find(key) != nullptr;
}

int CIncrementalMemDataObject::GetCount() const
{
    EndWrite();
    return m_count;
}

// Counts holders of the entry, not snapshots: two snapshots that share a whole node count once. 0
// means that the key is absent.
int CIncrementalMemDataObject::GetUseCount(const char* key) const
{
    const Entry* entry = Find(key);
    return entry != nullptr ? entry->useCount : 0;
}

// Compares addresses, so equal values that were stored separately do not count as shared.
bool CIncrementalMemDataObject::SharesEntry(const CIncrementalMemDataObject& other, const char* key) const
{
    const Entry* entry = Find(key);
    return entry != nullptr && entry == other.Find(key);
}

std::shared_ptr<CIncrementalMemDataObject> CIncrementalMemDataObject::GetNestedObject(const char* key) const
{
    const Entry* entry = Find(key);
    if (entry == nullptr || entry->buffer.GetKind() != CIncrementalDataBuffer::kObject)
        return nullptr;
    return entry->buffer.GetNestedObject();
}

bool CIncrementalMemDataObject::CopyTo(IWriteDataStream& target) const
{
    EndWrite();
    bool all = true;
    // The copy comes before `&& all`, so one failed value does not stop the others. Values arrive
    // in trie order, which follows the key hashes and not the order of writing.
    auto copy = [&](const Entry* entry) { all = entry->buffer.CopyTo(target, entry->key) && all; };
    ForEach(m_root, copy);
    return all;
}

// A null or absent key gives false without calling the reader, so the caller's variable keeps its
// value.
template <class Read> bool CIncrementalMemDataObject::ReadWith(const char* key, Read read) const
{
    const Entry* entry = Find(key);
    return entry != nullptr && read(entry->buffer);
}

bool CIncrementalMemDataObject::ReadBool(const char* key, bool& value) const
{
    return ReadWith(key, [&](const CIncrementalDataBuffer& buffer) { return buffer.GetValue(value); });
}

bool CIncrementalMemDataObject::ReadInt(const char* key, std::int32_t& value) const
{
    return ReadWith(key, [&](const CIncrementalDataBuffer& buffer) { return buffer.GetValue(value); });
}

bool CIncrementalMemDataObject::ReadInt64(const char* key, std::int64_t& value) const
{
    return ReadWith(key, [&](const CIncrementalDataBuffer& buffer) { return buffer.GetValue(value); });
}

bool CIncrementalMemDataObject::ReadFloat(const char* key, float& value) const
{
    return ReadWith(key, [&](const CIncrementalDataBuffer& buffer) { return buffer.GetValue(value); });
}

bool CIncrementalMemDataObject::ReadDouble(const char* key, double& value) const
{
    return ReadWith(key, [&](const CIncrementalDataBuffer& buffer) { return buffer.GetValue(value); });
}

bool CIncrementalMemDataObject::ReadString(const char* key, char*& text) const
{
    return ReadWith(key, [&](const CIncrementalDataBuffer& buffer) { return buffer.GetValue(text); });
}

bool CIncrementalMemDataObject::ReadData(const char* key, unsigned char*& data, std::int32_t& length) const
{
    // Reads through locals, so data and length stay untouched when the read fails. The unsigned
    // size also selects the other overload.
    std::uint32_t size = 0;
    unsigned char* block = nullptr;
    if (!ReadData(key, block, size))
        return false;
    data = block;
    length = static_cast<std::int32_t>(size);
    return true;
}

bool CIncrementalMemDataObject::ReadData(const char* key, unsigned char*& data, std::uint32_t& length) const
{
    return ReadWith(key, [&](const CIncrementalDataBuffer& buffer) { return buffer.GetData(data, length); });
}

bool CIncrementalMemDataObject::ReadObject(const char* key, IDeSerialize& object) const
{
    // Holds the nested object while the reader runs, in case the reader rewrites this object.
    const std::shared_ptr<CIncrementalMemDataObject> nested = GetNestedObject(key);
    return nested != nullptr && object.DeSerializeFrom(*nested);
}

bool CIncrementalMemDataObject::ReadDataInto(const char* key, void* buffer, std::uint32_t& length) const
{
    return ReadWith(key, [&](const CIncrementalDataBuffer& value) { return value.CopyData(buffer, length); });
}

} // namespace Velto::Serialization
