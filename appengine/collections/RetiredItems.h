#pragma once

// Parts of a skin that were removed (collection items a count change dropped, the content of a
// nested skin that was cleared or given another source) while something may still run from them.
// What removes them may itself be running from them: a script (its engine, its command, the
// parameter notifying it), the trigger, action, timer or event that called it, a draw of one of
// their widgets; and so may the callers of that up to the thread's loop. A removed part is
// therefore disconnected at once (nothing finds it or hears from it any more) and destroyed only
// when the loop turns again with no script or action of any skin on the stack: a command queued on
// the thread's invoker deletes it then, or, when that command comes while a modal run of a script
// or action turns the loop, queues itself again once that has returned. What the keeper still
// holds when it goes is deleted with it.
//
// Without an invoker (a model no window drives) a part goes when the thread's outermost script run
// ends, at once when none runs.
//
// Threads: the thread that drives the skin model.

#include "appengine/collections/SkinCollectionItem.h"
#include "core/Ownership.h"

#include <memory>
#include <vector>

namespace Velto::System
{
class IThreadInvoker;
}

namespace Velto::AppEngine
{

class CRetiredItems
{
public:
    CRetiredItems() = default;
    // Deletes what it still keeps, oldest first.
    ~CRetiredItems();
    CRetiredItems(const CRetiredItems&) = delete;
    CRetiredItems& operator=(const CRetiredItems&) = delete;

    // Disconnects the item (again, if it was already) and takes it over; null is ignored.
    void Retire(ISkinCollectionItem* item, System::IThreadInvoker* invoker);
    // Takes over an object already disconnected; null is ignored.
    void Retire(Core::IDestroy* object, System::IThreadInvoker* invoker);
    // How many parts wait to be destroyed.
    std::size_t GetCount() const { return m_state->objects.size(); }

private:
    class CPurge;
    struct SState
    {
        std::vector<Core::IDestroy*> objects;
        // The invokers a purge is queued on (one each): the first to run deletes them all.
        std::vector<System::IThreadInvoker*> queued;
    };
    static void Queue(const std::shared_ptr<SState>& state, System::IThreadInvoker* invoker);

    std::shared_ptr<SState> m_state = std::make_shared<SState>();
};

} // namespace Velto::AppEngine
