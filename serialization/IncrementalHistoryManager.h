#pragma once

// Undo and redo for any serializable object. The history records the object's whole state as a
// snapshot when its owner asks (RecordState), keeps a bounded list of snapshots, and moves back and
// forth by letting the object read an earlier or later one. Snapshots are incremental data objects:
// recording an unchanged state costs nothing, and with incremental restore the object is handed
// only the values that differ (its stream answers IsIncremental; missing keys keep their values);
// an object that answers false to that difference is then handed the whole state.
//
// While recording or restoring, the streams carry the context attribute "ApplicativeContext" =
// "Undo", so the object can write or read fields that only make sense inside the running instance.
//
// Events run synchronously inside the operation that notifies them.
// Threads: none; the owner uses the history from one thread at a time (the GUI thread).

#include "core/DataStream.h"
#include "core/EventProvider.h"
#include "core/NamedAttributes.h"
#include "serialization/IncrementalMemDataObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Velto::Serialization
{

class IHistoryManager
{
public:
    virtual bool CanRedo() const = 0;
    virtual bool CanUndo() const = 0;
    virtual void Redo() = 0;
    virtual void Undo() = 0;
    // Takes a snapshot of the tracked object's state; an unchanged state makes no step.
    virtual void RecordState() = 0;
    // Writes the tracked object's state again into the current snapshot, without a new step.
    virtual void UpdateCurrentState() = 0;
    virtual void ClearHistory() = 0;
    // True while Undo or Redo runs.
    virtual bool IsRestoring() const = 0;
    // Notified when redo availability may have changed.
    virtual Core::IEventProvider& GetRedoStateChangedEvent() = 0;
    // Notified when undo availability may have changed.
    virtual Core::IEventProvider& GetUndoStateChangedEvent() = 0;
    virtual ~IHistoryManager() = default;
    // Notified after each recorded step.
    virtual Core::IEventProvider& GetStateRecordedEvent() = 0;
};

class CIncrementalHistoryManager : public virtual IHistoryManager
{
public:
    static constexpr std::int32_t kUnlimited = -1;

    // The tracked object is borrowed; null records and restores nothing.
    explicit CIncrementalHistoryManager(ISerializable* tracked);
    // Clears the history, notifying its events.
    ~CIncrementalHistoryManager() override;
    CIncrementalHistoryManager(const CIncrementalHistoryManager&) = delete;
    CIncrementalHistoryManager& operator=(const CIncrementalHistoryManager&) = delete;

    bool CanRedo() const override;
    bool CanUndo() const override;
    void Redo() override;
    void Undo() override;
    void RecordState() override;
    void UpdateCurrentState() override;
    void ClearHistory() override;
    bool IsRestoring() const override { return m_restoring; }
    Core::IEventProvider& GetRedoStateChangedEvent() override { return m_redoChanged; }
    Core::IEventProvider& GetUndoStateChangedEvent() override { return m_undoChanged; }
    Core::IEventProvider& GetStateRecordedEvent() override { return m_recorded; }

    // -1: no limit; 0: nothing is recorded; n > 0: at most n snapshots (n - 1 undo steps). Any
    // other negative number keeps the list empty. Applies from the next recorded step.
    void SetMaxDepth(std::int32_t depth) { m_maxDepth = depth; }
    // True: a restore hands the object only what differs from its current state.
    void SetIncrementalRestore(bool incremental) { m_incrementalRestore = incremental; }

    int GetCount() const { return static_cast<int>(m_snapshots.size()); }
    // The snapshot at the index (0: the oldest), or null.
    const CIncrementalMemDataObject* GetSnapshot(int index) const;
    // The index of the current snapshot; -1 when the list is empty.
    int GetCurrentIndex() const { return m_current; }
    const Containers::IConstNamedAttributes& GetContext() const { return m_context; }

private:
    using Snapshot = std::shared_ptr<CIncrementalMemDataObject>;

    // Deletes the snapshots from the index on.
    void DropFrom(int index);
    // Lets the tracked object read the step from the current snapshot to the one at target.
    void Restore(int target);

    ISerializable* m_tracked;          // borrowed
    std::vector<Snapshot> m_snapshots; // oldest first
    int m_current = -1;
    std::int32_t m_maxDepth = kUnlimited;
    bool m_incrementalRestore = false;
    bool m_restoring = false;
    Containers::CNamedAttributes m_context; // "ApplicativeContext" = "Undo"
    Core::CEventProvider m_undoChanged;
    Core::CEventProvider m_redoChanged;
    Core::CEventProvider m_recorded;
};

} // namespace Velto::Serialization
