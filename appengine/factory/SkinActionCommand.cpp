/*
 * Runs an action's inner command and keeps it from re-entering itself. Execute tests m_running,
 * opens a work scope on the model's activity, then calls the inner command with the flag raised,
 * so a nested call on the same object finds the flag and returns.
 */
#include "appengine/factory/SkinActionCommand.h"

#include "appengine/model/SkinLoadingReports.h"
#include "appengine/model/SkinModel.h"
#include "core/MessageLog.h"
#include "core/ScriptRun.h"

namespace Velto::AppEngine
{

CSkinActionCommand::CSkinActionCommand(ISkinModel& model, std::string id, std::string place, Core::ICommand* inner,
                                       std::int32_t owned)
    : m_model(model), m_id(std::move(id)), m_place(std::move(place)), m_inner(inner, owned)
{
}

CSkinActionCommand::~CSkinActionCommand() = default;

void CSkinActionCommand::Execute()
{
    // An action without an inner command does nothing and logs nothing.
    Core::ICommand* inner = m_inner.GetObject();
    if (inner == nullptr)
        return;
    if (m_running)
    {
        // Said once: a timer would start the chain again at every tick.
        if (!m_reported)
            LogSkinRunProblem(Core::kSeverityError, "Error: Action '" + m_id +
                                                        "' not run: it was started again while it ran (the actions "
                                                        "it runs lead back to it) in " + m_place);
        m_reported = true;
        return;
    }
    // Opened after the re-entry check, so a refused start never opens a scope. It closes on
    // leaving the method, when m_running is already false.
    const Core::CSkinWorkScope running(m_model.GetSkinActivity(), Core::CSkinWorkScope::EKind::kAction,
                                       "the skin's action " + m_id + " of " + m_place + " ran");
    m_running = true;
    inner->Execute();
    m_running = false;
}

} // namespace Velto::AppEngine
