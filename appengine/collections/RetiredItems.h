#pragma once

// Collection items a script's change removed. The item is disconnected (here, if it was not yet) and
// nothing reaches it any more, but the script that removed it may be running from it (its change script's command,
// the parameter notifying it, the trigger, action or timer that called it), and so may the callers
// of that script up to the thread's loop: such an item is kept until the loop's next turn, when a
// command queued on the thread's invoker deletes it, or until its factory goes, whichever is first.
// An item removed while no script runs is deleted at once.
//
// Threads: the thread that drives the skin model.

#include "appengine/collections/SkinCollectionItem.h"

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

    // Takes the item over (null is ignored). Without an invoker, it goes when the thread's
    // outermost script run ends.
    void Retire(ISkinCollectionItem* item, System::IThreadInvoker* invoker);

private:
    class CPurge;
    std::shared_ptr<std::vector<ISkinCollectionItem*>> m_items = std::make_shared<std::vector<ISkinCollectionItem*>>();
};

} // namespace Velto::AppEngine
