#pragma once

// Actions: named operations that the user interface runs (a skin button, a menu item, an action
// trigger, a script). An action wraps a command and adds an enabled state, a running state, an
// event for each, and a description (datamodel/ActionInfo.h).
//
// CAction runs its command only while enabled. The running state covers the outermost execution:
// a command that executes its own action again makes the running event fire only at the start and
// at the end of the outermost run. IsRunning is already true for the listeners of the first
// notification and false for those of the last.
//
// A command that is replaced (SetCommand) or dropped (Disconnect) while the action runs is deleted
// (when owned) only once the outermost run is over, so that a command may disconnect the action
// that runs it.
//
// Threads: GUI thread only; no locks.

#include "core/Command.h"
#include "core/Enable.h"
#include "core/EventProvider.h"
#include "core/Ownership.h"
#include "core/TypeInfo.h"
#include "datamodel/ActionInfo.h"
#include "datamodel/ControlInterfaces.h"

#include <cstdint>
#include <vector>

namespace Velto::DataModel
{

class IConstAction : public virtual Core::IConstEnable, public virtual Core::ICommand
{
public:
    virtual bool IsRunning() const = 0;
    // Notified when the outermost execution starts and when it ends.
    virtual Core::IEventProvider& GetRunningChangedEvent() const = 0;
    virtual const IConstActionInfo& GetInfo() const = 0;
};

class IAction : public virtual IConstAction, public virtual Core::IEnable
{
};

// An action that can also be detached from what it acts on.
class IConstActionWrapper : public virtual IAction, public virtual Core::IDisconnect
{
};

class CAction : public virtual IConstActionWrapper
{
public:
    // The command may be null; owned is 1 (the action deletes it) or 0.
    explicit CAction(Core::ICommand* command = nullptr, std::int32_t owned = Core::kBorrowed);
    CAction(const CAction&) = delete;
    CAction& operator=(const CAction&) = delete;
    ~CAction() override;

    bool IsEnabled() const override { return m_enabled; }
    Core::IEventProvider& GetEventProvider() override { return m_enabledChanged; }
    bool IsRunning() const override { return m_runningDepth > 0; }
    Core::IEventProvider& GetRunningChangedEvent() const override { return m_runningChanged; }
    const IConstActionInfo& GetInfo() const override { return m_info; }

    // Notifies only on a change.
    void SetEnabled(bool enabled) override;
    // Runs the command when enabled and one is set.
    void Execute() override;
    // Drops the command (deleted when owned); later executions do nothing.
    void Disconnect() override;

    // Deletes the current command when it is owned and is not the new one.
    void SetCommand(Core::ICommand* command, std::int32_t owned);
    Core::ICommand* GetCommand() const { return m_command.GetObject(); }
    // The description, for whoever builds the action (name, comment, picture).
    CActionInfo& GetActionInfo() { return m_info; }
    std::int32_t GetRunningDepth() const { return m_runningDepth; }

private:
    // Hands the current command over for deletion: at once, or after the run when running.
    void RetireCommand(Core::ICommand* replacement, std::int32_t owned);
    void DeleteRetired();

    CActionInfo m_info;
    Core::TOwnership<Core::ICommand> m_command;
    mutable Core::CEventProvider m_enabledChanged;
    mutable Core::CEventProvider m_runningChanged;
    bool m_enabled = true;
    std::int32_t m_runningDepth = 0;
    std::vector<Core::ICommand*> m_retired; // owned commands replaced during a run
};

} // namespace Velto::DataModel

VELTO_TYPE_INFO(Velto::DataModel::IConstAction, "IConstAction", "{4C631B07-8FDD-4987-9124-736B79C0F3E0}")
