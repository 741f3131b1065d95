#pragma once

// The items of a skin collection (COLLECTION, FOREACH) and the factory that builds them. A
// collection owns one item factory; the factory turns an item index and the item's parameters
// ("item_id" = "rows[3]"...) into a built item by replaying the collection's recorded content.
//
// The collection always brackets a change: BeginUpdate with the change of the item count, then
// the creations (at the indexes the change opens) or deletions (at the indexes it closes), then
// EndUpdate with the same delta; it brackets the disconnection of all its items (newest first) as
// a change of 0. Outside a bracket the factory holds exactly one slot per item.
//
// Threads: the thread that drives the skin model; no locks.

#include "core/VectorInterfaces.h"
#include "datamodel/ControlInterfaces.h"

namespace Velto::Containers
{
class IConstNamedAttributes;
}

namespace Velto::AppEngine
{

class CDocumentBudget;

// Deleting an item destroys everything it built; disconnecting it first takes its objects out of
// the enclosing model and stops them reacting.
class ISkinCollectionItem : public virtual Core::IDisconnect
{
public:
    ~ISkinCollectionItem() override = default;
};

class ISkinCollectionItemFactory : public virtual Containers::IConstCount
{
public:
    ~ISkinCollectionItemFactory() override = default;

    // delta > 0 opens delta slots at the end; delta < 0 closes them at EndUpdate.
    virtual void BeginUpdate(int delta) = 0;
    // The item is stored in its slot even when its content reported errors; false tells of them.
    virtual bool CreateItem(int index, const Containers::IConstNamedAttributes& parameters) = 0;
    // The same, for the one item a collection builds while the skin loads, so that the objects every
    // item declares are seen once under index-less identifiers ("rows[].gain").
    virtual bool CreatePrecompiledItem(int index, const Containers::IConstNamedAttributes& parameters) = 0;
    virtual void DeleteItem(int index) = 0;
    // Null for an index without an item.
    virtual ISkinCollectionItem* GetItem(int index) = 0;
    virtual void EndUpdate(int delta) = 0;
    // The budget of the document the content comes from, which the items of all its collections
    // share (nested ones included); null for items that cost nothing of it.
    virtual CDocumentBudget* GetDocumentBudget() const { return nullptr; }
};

} // namespace Velto::AppEngine
