#pragma once

// A command that runs one compiled script: skin actions, parameter change scripts and trigger
// scripts are commands like any other. Until it has a script it does nothing.
//
// Threads: the thread that runs the skin's scripts.

#include "core/Command.h"
#include "core/Ownership.h"

#include <memory>

namespace Velto::Core
{
class IMessageLog;
}

namespace Velto::AngelScriptEngine
{

class IASScript;

class CASCommand : public virtual Core::ICommand
{
public:
    CASCommand(IASScript* script, std::int32_t owned, Core::IMessageLog* log);
    // Tells whoever kept the alive flag that the command is gone. A command deleted by what its
    // own script changed (its owner retired) leaves its script to go once the runs are over.
    ~CASCommand() override;

    CASCommand(const CASCommand&) = delete;
    CASCommand& operator=(const CASCommand&) = delete;

    // Deletes an owned current script unless it is the new one (once it has returned, if it runs).
    void SetScript(IASScript* script, std::int32_t owned);
    bool HasScript() const { return m_script.GetObject() != nullptr; }
    IASScript* GetScript() const { return m_script.GetObject(); }

    // Runs the script with the command's log; the result of the last run is kept for tests.
    void Execute() override;
    bool GetLastResult() const { return m_lastResult; }
    // False once the command is destroyed: lets a builder that only borrows it stay safe.
    std::shared_ptr<bool> GetAliveFlag() const { return m_alive; }

private:
    Core::TOwnership<IASScript> m_script;
    Core::IMessageLog* m_log; // not owned
    bool m_lastResult = false;
    int m_running = 0; // runs of the script going on, nested ones included
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace Velto::AngelScriptEngine
