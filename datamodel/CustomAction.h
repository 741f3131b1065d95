#pragma once

// The contract of the skin's custom actions (actions whose behaviour a registered factory
// provides, such as a plug-in slot): the skin engine creates one per element, connects it to the
// skin model once the model exists, executes it when the skin triggers it, and disconnects it
// before deleting it. The data model only wraps them as actions (datamodel/CustomActionWrapper.h).

namespace Velto::Core
{
class IMessageLog;
}
namespace Velto::Runtime
{
class IDynamicObject;
}
namespace Velto::System
{
class IThreadInvoker;
class ITimerProvider;
} // namespace Velto::System

namespace Velto::AppEngine
{

// What a custom action sees of the skin model while it connects.
class IAppModelConnect
{
public:
    // The model object registered under the identifier, or null.
    virtual Runtime::IDynamicObject* FindObject(const char* id) = 0;
    virtual System::IThreadInvoker* GetThreadInvoker() = 0;
    virtual System::ITimerProvider* GetTimerProvider() = 0;
    virtual ~IAppModelConnect() = default;
};

class ICustomAction
{
public:
    // Stores the log that receives the action's look-up errors (may be null); answers the
    // previous one.
    virtual Core::IMessageLog* SetContext(Core::IMessageLog* log) = 0;
    // Resolves the identifiers the action was configured with; true when everything it needs
    // was found.
    virtual bool Connect(IAppModelConnect& model) = 0;
    // Forgets every resolved object.
    virtual void Disconnect() = 0;
    virtual void Execute() = 0;
    // Whether executing it pops up the menu of what the action stands for (a plug-in slot's): a
    // right click on its button then opens that menu too, as a context click does.
    virtual bool OpensContextMenu() const { return false; }
    // Does not disconnect.
    virtual ~ICustomAction() = default;
};

} // namespace Velto::AppEngine
