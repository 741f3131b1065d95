#include "appengine/collections/RetiredItems.h"

#include "core/Command.h"
#include "core/ScriptRun.h"
#include "core/ThreadInvoker.h"

#include <algorithm>

namespace Velto::AppEngine
{

namespace
{

void DeleteAll(std::vector<Core::IDestroy*>& objects)
{
    // Deleting one may retire more: taken out first, oldest first (a part retired inside another
    // one may still name the one around it).
    while (!objects.empty())
    {
        std::vector<Core::IDestroy*> taken;
        taken.swap(objects);
        for (Core::IDestroy* object : taken)
            delete object;
    }
}

} // namespace

// Deletes the retired parts of a keeper that is still there, once nothing runs from them.
class CRetiredItems::CPurge final : public Core::ICommand
{
public:
    CPurge(std::weak_ptr<SState> state, System::IThreadInvoker* invoker) : m_state(std::move(state)), m_invoker(invoker)
    {
    }
    ~CPurge() override
    {
        // Dropped by its invoker without a run: the next retirement queues another.
        if (!m_ran)
            Unqueue();
    }
    CPurge(const CPurge&) = delete;
    CPurge& operator=(const CPurge&) = delete;

    void Execute() override
    {
        m_ran = true;
        const std::shared_ptr<SState> state = m_state.lock();
        if (!state)
            return;
        // A modal run of a script or action turns the loop: what it runs from may be among the
        // parts. They go at the loop's first turn after it has returned.
        if (Core::IsScriptRunning())
        {
            Core::AfterSkinWork(
                [weak = m_state, invoker = m_invoker]
                {
                    if (const std::shared_ptr<SState> kept = weak.lock())
                    {
                        Forget(*kept, invoker);
                        CRetiredItems::Queue(kept, invoker);
                    }
                });
            return;
        }
        Forget(*state, m_invoker);
        DeleteAll(state->objects);
    }

private:
    static void Forget(SState& state, System::IThreadInvoker* invoker)
    {
        state.queued.erase(std::remove(state.queued.begin(), state.queued.end(), invoker), state.queued.end());
    }
    void Unqueue()
    {
        if (const std::shared_ptr<SState> state = m_state.lock())
            Forget(*state, m_invoker);
    }

    std::weak_ptr<SState> m_state;
    System::IThreadInvoker* m_invoker;
    bool m_ran = false;
};

CRetiredItems::~CRetiredItems()
{
    DeleteAll(m_state->objects);
}

void CRetiredItems::Queue(const std::shared_ptr<SState>& state, System::IThreadInvoker* invoker)
{
    if (invoker == nullptr || state->objects.empty() ||
        std::find(state->queued.begin(), state->queued.end(), invoker) != state->queued.end())
        return;
    state->queued.push_back(invoker);
    invoker->InvokeAsync(new CPurge(state, invoker), true);
}

void CRetiredItems::Retire(ISkinCollectionItem* item, System::IThreadInvoker* invoker)
{
    if (item == nullptr)
        return;
    // Taken out of everything now, as its deletion would: nothing finds it while it waits.
    item->Disconnect();
    Retire(new Core::TDeleteLater<ISkinCollectionItem>(item), invoker);
}

void CRetiredItems::Retire(Core::IDestroy* object, System::IThreadInvoker* invoker)
{
    if (object == nullptr)
        return;
    if (invoker == nullptr)
    {
        Core::DeleteAfterScriptRuns(object);
        return;
    }
    m_state->objects.push_back(object);
    Queue(m_state, invoker);
}

} // namespace Velto::AppEngine
