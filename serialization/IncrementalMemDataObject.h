#pragma once

// The snapshots of the undo history. A snapshot is written against a base (the previous snapshot):
// a value equal to the base's value for its key shares the base's entry instead of being stored
// again, and the snapshot knows afterwards whether anything differed (IsUnchanged). A difference
// object made from two neighbouring snapshots (MakeDifference) carries only the values that differ,
// answers IsIncremental when it left some out, and so lets a restore rewrite only what changed.
//
// Storage: the entries of a snapshot are kept in a persistent hash trie (32-way, keyed by the
// key's FNV-1a hash) whose nodes and entries are reference counted. A snapshot starts from its
// base's trie and copies only the paths to the keys whose values change, so recording a state of
// n values where k changed keeps O(k log n) bytes, not O(n). Keys the base had and the new write
// pass did not write again are dropped when the pass ends: at the first read, query or
// IsUnchanged. Nothing of this shows through the stream interfaces.
//
// Bases are held by reference count (std::shared_ptr), for nested snapshots too, so a base never
// dangles however the history trims or rewrites its list. ReleaseBases lets the oldest snapshot of
// a history drop the bases of its nested objects as well, so trimmed steps are really freed.
//
// Threads: none; a snapshot and everything it shares are used by one thread at a time.

#include "core/DataStream.h"
#include "serialization/IncrementalDataBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Velto::Serialization
{

namespace Detail
{
struct CIncrementalEntry;
struct CIncrementalNode;
class CWrittenEntries;
} // namespace Detail

class CIncrementalMemDataObject : public virtual IReadWriteDataStream
{
public:
    using ConstPtr = std::shared_ptr<const CIncrementalMemDataObject>;

    // The unchanged flag starts as (base is not null).
    CIncrementalMemDataObject(ConstPtr base, bool incremental, const IConstNamedAttributes* context);
    // No base, neither incremental nor unchanged.
    explicit CIncrementalMemDataObject(const IConstNamedAttributes* context = nullptr);
    ~CIncrementalMemDataObject() override;
    CIncrementalMemDataObject(const CIncrementalMemDataObject&) = delete;
    CIncrementalMemDataObject& operator=(const CIncrementalMemDataObject&) = delete;

    bool IsIncremental() const override { return m_incremental; }
    bool ReadBool(const char* key, bool& value) const override;
    bool ReadInt(const char* key, std::int32_t& value) const override;
    bool ReadInt64(const char* key, std::int64_t& value) const override;
    bool ReadFloat(const char* key, float& value) const override;
    bool ReadDouble(const char* key, double& value) const override;
    bool ReadString(const char* key, char*& text) const override;
    bool ReadData(const char* key, unsigned char*& data, std::int32_t& length) const override;
    bool ReadData(const char* key, unsigned char*& data, std::uint32_t& length) const override;
    bool ReadObject(const char* key, IDeSerialize& object) const override;
    bool ReadDataInto(const char* key, void* buffer, std::uint32_t& length) const override;
    const IConstNamedAttributes* GetContext() const override { return m_context; }

    bool HasValue(const char* key) const;
    // Each write shares the base's entry when the base holds an equal value under the key;
    // otherwise the value is stored anew and the unchanged flag falls.
    bool WriteBool(const char* key, bool value) override;
    bool WriteInt(const char* key, std::int32_t value) override;
    bool WriteInt64(const char* key, std::int64_t value) override;
    bool WriteFloat(const char* key, float value) override;
    bool WriteDouble(const char* key, double value) override;
    bool WriteString(const char* key, const char* text) override;
    bool WriteData(const char* key, const void* data, std::int32_t length) override;
    // The object writes itself into a nested snapshot taken against the base's nested object of
    // the key; an unchanged nested snapshot is dropped for the base's entry. When the object
    // answers false the key is left without a value and the write answers false.
    bool WriteObject(const char* key, const ISerialize& object) override;
    // Releases every entry; the unchanged flag falls.
    void Clear();
    // True whether or not the key existed.
    bool RemoveValue(const char* key);

    const CIncrementalMemDataObject* GetBase() const { return m_base.get(); }
    // Clears the unchanged flag.
    void SetBase(ConstPtr base);
    // SetBase(null) here and in every nested object, recursively.
    void ReleaseBases();
    void ResetUnchanged() { m_unchanged = m_base != nullptr; }
    // True while every value written since construction, Clear or ResetUnchanged equals the base's.
    // Ends the current write pass.
    bool IsUnchanged() const;

    // Fills difference with the values of `to` that are not shared with `from` (nested objects
    // recursively); difference answers IsIncremental when something was left out. False, with
    // difference untouched, unless one of the two is the other's base.
    static bool MakeDifference(const CIncrementalMemDataObject& from, const CIncrementalMemDataObject& to,
                               CIncrementalMemDataObject& difference);

    // Number of keys.
    int GetCount() const;
    // The holders (trie nodes and difference objects) of the key's entry; 0 for a missing key.
    int GetUseCount(const char* key) const;
    // True when both hold the very same entry under the key.
    bool SharesEntry(const CIncrementalMemDataObject& other, const char* key) const;
    // The nested object of the key, or null.
    std::shared_ptr<CIncrementalMemDataObject> GetNestedObject(const char* key) const;
    // Writes every value into the target under its own key, nested objects as nested objects, in
    // no particular order; true when every write succeeded.
    bool CopyTo(IWriteDataStream& target) const;

private:
    using Entry = Detail::CIncrementalEntry;
    using Node = Detail::CIncrementalNode;

    const Entry* Find(const char* key) const;
    const Entry* FindHashed(std::uint32_t hash, const char* key) const;
    // Starts a write pass from the base's trie when the object is empty.
    void BeginWrite();
    // Drops the base's keys that the write pass did not write again.
    void EndWrite() const;
    // Looks the key up for a write: its entry in this object and the base's entry for it.
    void Prepare(std::uint32_t hash, const char* key, const Entry*& current, const Entry*& baseEntry);
    // Stores the entry under its key (taking over one reference) and notes it as written.
    void Put(Entry* entry);
    // Shares the base's entry under the key, noting it as written.
    void Share(const Entry* baseEntry, const Entry* current);
    template <class T> bool WriteScalar(const char* key, T value);
    template <class Read> bool ReadWith(const char* key, Read read) const;

    // The write pass state is mutable: a read ends the pass, and reads are const.
    mutable Node* m_root = nullptr; // one reference owned
    mutable int m_count = 0;
    mutable std::unique_ptr<Detail::CWrittenEntries> m_written; // during a pass that started from the base
    mutable int m_unwrittenBaseKeys = 0;
    ConstPtr m_base;
    bool m_unchanged;
    bool m_incremental;
    const IConstNamedAttributes* m_context; // borrowed
};

} // namespace Velto::Serialization
