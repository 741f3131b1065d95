#include "serialization/IncrementalHistoryManager.h"

#include <utility>

namespace Velto::Serialization
{

CIncrementalHistoryManager::CIncrementalHistoryManager(ISerializable* tracked) : m_tracked(tracked)
{
    m_context.SetValue("ApplicativeContext", "Undo");
}

CIncrementalHistoryManager::~CIncrementalHistoryManager()
{
    ClearHistory();
}

bool CIncrementalHistoryManager::CanRedo() const
{
    return m_current >= 0 && m_current + 1 < static_cast<int>(m_snapshots.size());
}

bool CIncrementalHistoryManager::CanUndo() const
{
    return m_current > 0;
}

const CIncrementalMemDataObject* CIncrementalHistoryManager::GetSnapshot(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_snapshots.size()))
        return nullptr;
    return m_snapshots[static_cast<std::size_t>(index)].get();
}

void CIncrementalHistoryManager::DropFrom(int index)
{
    // Newest first: each snapshot holds its base, so freeing the oldest first would free the whole
    // chain from inside one destructor.
    while (static_cast<int>(m_snapshots.size()) > index)
        m_snapshots.pop_back();
}

void CIncrementalHistoryManager::RecordState()
{
    const bool couldRedo = CanRedo();
    const bool couldUndo = CanUndo();
    if (m_tracked == nullptr || m_maxDepth == 0)
        return;

    Snapshot base = m_current >= 0 ? m_snapshots[static_cast<std::size_t>(m_current)] : nullptr;
    auto snapshot = std::make_shared<CIncrementalMemDataObject>(base, false, &m_context);
    m_tracked->SerializeTo(*snapshot);
    if (snapshot->IsUnchanged())
        return;

    // A new step drops the redo branch.
    DropFrom(m_current + 1);
    const int countBefore = static_cast<int>(m_snapshots.size());
    m_snapshots.push_back(std::move(snapshot));
    m_current = countBefore;

    if (m_maxDepth != kUnlimited && countBefore >= m_maxDepth)
    {
        m_snapshots.erase(m_snapshots.begin());
        m_current = m_current > 0 ? m_current - 1 : (m_snapshots.empty() ? -1 : 0);
        // The new oldest lets go of the deleted step, nested snapshots included, so it is freed.
        if (!m_snapshots.empty())
            m_snapshots.front()->ReleaseBases();
    }

    m_recorded.Notify();
    if (!couldUndo && CanUndo())
        m_undoChanged.Notify();
    if (couldRedo)
        m_redoChanged.Notify();
}

void CIncrementalHistoryManager::Restore(int target)
{
    // Held here, so a listener that records or clears during the restore cannot free them.
    const Snapshot source = m_snapshots[static_cast<std::size_t>(m_current)];
    const Snapshot destination = m_snapshots[static_cast<std::size_t>(target)];
    m_current = target;
    if (m_incrementalRestore)
    {
        CIncrementalMemDataObject difference(&m_context);
        // An object that could not take every value of the difference (false) is handed the
        // whole state.
        if (CIncrementalMemDataObject::MakeDifference(*source, *destination, difference) &&
            m_tracked->DeSerializeFrom(difference))
            return;
    }
    m_tracked->DeSerializeFrom(*destination);
}

void CIncrementalHistoryManager::Undo()
{
    if (!CanUndo() || m_tracked == nullptr)
        return;
    const bool couldRedo = CanRedo();
    m_restoring = true;
    Restore(m_current - 1);
    if (!CanUndo())
        m_undoChanged.Notify();
    if (!couldRedo)
        m_redoChanged.Notify();
    m_restoring = false;
}

void CIncrementalHistoryManager::Redo()
{
    if (!CanRedo() || m_tracked == nullptr)
        return;
    const bool couldUndo = CanUndo();
    m_restoring = true;
    Restore(m_current + 1);
    if (!CanRedo())
        m_redoChanged.Notify();
    if (!couldUndo)
        m_undoChanged.Notify();
    m_restoring = false;
}

void CIncrementalHistoryManager::UpdateCurrentState()
{
    if (m_tracked == nullptr)
        return;
    if (m_current < 0)
    {
        RecordState();
        return;
    }
    CIncrementalMemDataObject& current = *m_snapshots[static_cast<std::size_t>(m_current)];
    current.Clear();
    current.ResetUnchanged();
    m_tracked->SerializeTo(current);
    current.IsUnchanged(); // ends the write pass
}

void CIncrementalHistoryManager::ClearHistory()
{
    const bool couldRedo = CanRedo();
    const bool couldUndo = CanUndo();
    DropFrom(0);
    m_current = -1;
    if (couldRedo)
        m_redoChanged.Notify();
    if (couldUndo)
        m_undoChanged.Notify();
}

} // namespace Velto::Serialization
