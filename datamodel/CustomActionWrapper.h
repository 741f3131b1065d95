#pragma once

// A skin custom action seen as a model action: executing the wrapper goes through CAction
// (enabled check, running state and events) to the custom action's Execute. Disconnect
// disconnects the custom action and keeps the command, so the wrapper stays executable.
//
// Threads: GUI thread only.

#include "core/Command.h"
#include "datamodel/Action.h"
#include "datamodel/CustomAction.h"

namespace Velto::DataModel
{

class CCustomActionWrapper : public CAction, public virtual IConstActionWrapper
{
public:
    // Takes over the custom action (may be null).
    explicit CCustomActionWrapper(AppEngine::ICustomAction* customAction);
    // Deletes the custom action.
    ~CCustomActionWrapper() override;

    void Disconnect() override;

    AppEngine::ICustomAction* GetCustomAction() const { return m_customAction; }

private:
    void RunCustomAction();

    AppEngine::ICustomAction* m_customAction; // owned
    Core::TCommand<CCustomActionWrapper> m_runCommand{this, &CCustomActionWrapper::RunCustomAction};
};

} // namespace Velto::DataModel
