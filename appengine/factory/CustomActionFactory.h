#pragma once

// Makers of the action types that other parts of the program add to skins (file dialogs, message
// boxes, plug-in loading...), registered with the skin model factory under a type name. An ACTION
// element of that type is handed to its factory with all its attributes.

#include "datamodel/CustomAction.h"

namespace Velto::Containers
{
class IConstNamedAttributes;
}

namespace Velto::AppEngine
{

class ICustomActionFactory
{
public:
    // Where the factory reports problems with the attributes it reads (may be null).
    virtual void SetMessageLog(Core::IMessageLog* log) = 0;
    // A new action configured from the attributes (the caller owns it), or null.
    virtual ICustomAction* CreateCustomAction(const Containers::IConstNamedAttributes& attributes) = 0;
    virtual ~ICustomActionFactory() = default;
};

} // namespace Velto::AppEngine
