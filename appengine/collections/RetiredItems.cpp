#include "appengine/collections/RetiredItems.h"

#include "core/Command.h"
#include "core/ScriptRun.h"
#include "core/ThreadInvoker.h"

namespace Velto::AppEngine
{

namespace
{

void DeleteAll(std::vector<ISkinCollectionItem*>& items)
{
    // Deleting one may retire more: taken out first.
    std::vector<ISkinCollectionItem*> taken;
    taken.swap(items);
    for (ISkinCollectionItem* item : taken)
        delete item;
}

} // namespace

// Deletes the retired items of a keeper that is still there.
class CRetiredItems::CPurge final : public Core::ICommand
{
public:
    explicit CPurge(std::weak_ptr<std::vector<ISkinCollectionItem*>> items) : m_items(std::move(items)) {}
    void Execute() override
    {
        if (const std::shared_ptr<std::vector<ISkinCollectionItem*>> items = m_items.lock())
            DeleteAll(*items);
    }

private:
    std::weak_ptr<std::vector<ISkinCollectionItem*>> m_items;
};

CRetiredItems::~CRetiredItems()
{
    while (!m_items->empty())
        DeleteAll(*m_items);
}

void CRetiredItems::Retire(ISkinCollectionItem* item, System::IThreadInvoker* invoker)
{
    if (item == nullptr)
        return;
    if (!Core::IsScriptRunning())
    {
        delete item;
        return;
    }
    // Taken out of everything now, as its deletion would: nothing finds it while it waits.
    item->Disconnect();
    if (invoker == nullptr)
    {
        Core::DeleteAfterScriptRuns(item);
        return;
    }
    m_items->push_back(item);
    // One purge queued for all the items retired before it runs.
    if (m_items->size() == 1)
        invoker->InvokeAsync(new CPurge(m_items), true);
}

} // namespace Velto::AppEngine
