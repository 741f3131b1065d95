/*
 * Runs one script as a command and keeps whether the last run succeeded; without a script the
 * result is false.
 */
#include "scripting/ASCommand.h"

#include "scripting/ASEngine.h"

namespace Velto::AngelScriptEngine
{

CASCommand::CASCommand(IASScript* script, std::int32_t owned, Core::IMessageLog* log)
    : m_script(script, owned), m_log(log)
{
}

void CASCommand::Execute()
{
    IASScript* script = m_script.GetObject();
    m_lastResult = script != nullptr && script->Execute(m_log);
}

} // namespace Velto::AngelScriptEngine
