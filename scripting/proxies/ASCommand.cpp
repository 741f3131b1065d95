#include "scripting/proxies/ASCommand.h"

#include "core/ScriptRun.h"
#include "scripting/engine/ASEngine.h"

namespace Velto::AngelScriptEngine
{

CASCommand::CASCommand(IASScript* script, std::int32_t owned, Core::IMessageLog* log)
    : m_script(script, owned), m_log(log)
{
}

CASCommand::~CASCommand()
{
    *m_alive = false;
    if (m_running > 0 && m_script.IsOwned())
        Core::DeleteAfterScriptRuns(m_script.Release());
}

void CASCommand::SetScript(IASScript* script, std::int32_t owned)
{
    if (m_running > 0 && m_script.IsOwned() && m_script.GetObject() != script)
        Core::DeleteAfterScriptRuns(m_script.Release());
    m_script.Set(script, owned);
}

void CASCommand::Execute()
{
    IASScript* script = m_script.GetObject();
    if (script == nullptr)
    {
        m_lastResult = false;
        return;
    }
    // The run may delete this command (through what it retires): nothing of it is touched after
    // the run unless it is still there.
    const std::shared_ptr<bool> alive = m_alive;
    ++m_running;
    const bool result = script->Execute(m_log);
    if (!*alive)
        return;
    --m_running;
    m_lastResult = result;
}

} // namespace Velto::AngelScriptEngine
