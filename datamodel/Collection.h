#pragma once

// Collections of model items (the skin's collections): a count that can be observed and, for the
// writable form, set. Setting the count builds or destroys items; the count-changing event is
// told the new count before any item changes, the count-changed event after.
//
// Threads: the thread of the model that owns the collection.

#include "core/EventProvider.h"
#include "core/TypeInfo.h"
#include "core/VectorInterfaces.h"
#include "datamodel/ControlInterfaces.h"

namespace Velto::DataModel
{

class IConstCollection : public virtual Containers::IConstCount, public virtual Core::IDisconnect
{
public:
    ~IConstCollection() override = default;
    // Argument: the new count; before any item is created, disconnected or destroyed.
    virtual Core::TIArgEventProvider<int>& GetCountChangingEvent() const = 0;
    // After the items have been brought to the new count.
    virtual Core::IEventProvider& GetCountChangedEvent() const = 0;
    virtual bool Precompile() = 0;
};

class ICollection : public virtual IConstCollection, public virtual Containers::ICount
{
public:
    ~ICollection() override = default;
};

} // namespace Velto::DataModel

VELTO_TYPE_INFO(Velto::DataModel::IConstCollection, "IConstCollection",
                "{678763D0-382C-4946-A1B9-5F13ACD72127}")
VELTO_TYPE_INFO(Velto::DataModel::ICollection, "ICollection", "{933F7F5A-E9E7-41f1-BD26-D139A3175F33}")
