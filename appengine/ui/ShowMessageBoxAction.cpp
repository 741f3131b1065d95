/*
 * Shows a modal box and acts on its answer. The factory fills the public fields, Connect turns the
 * ids into model pointers, and Run shows the box, stores the answer and then runs the button's
 * action.
 */
#include "appengine/ui/ShowMessageBoxAction.h"

#include "core/NamedAttributes.h"
#include "gui/NativeHandles.h"
#include "gui/mac/OSXGUIUtils.h"

namespace Velto::AppEngine
{

CShowMessageBoxAction::CShowMessageBoxAction(std::string title, std::string message)
    : m_title(std::move(title)), m_message(std::move(message))
{
}

bool CShowMessageBoxAction::Connect(IAppModelConnect& model)
{
    // Clears the pointers first, so a new connection keeps none from an earlier model.
    Disconnect();
    bool result = true;
    // &= does not short-circuit, so one failed lookup does not stop the others. Actions past
    // buttonCount are not looked up and stay null.
    for (int i = 0; i < buttonCount; ++i)
        result &= LookUpIfSet(m_actions[i], actionIds[i], model, GetMessageLog(), "action");
    result &= LookUpIfSet(m_resultParam, resultParamId, model, GetMessageLog(), "writable parameter");
    return result;
}

void CShowMessageBoxAction::Disconnect()
{
    for (auto& action : m_actions)
        action = nullptr;
    m_resultParam = nullptr;
}

void CShowMessageBoxAction::Execute()
{
    Run();
}

int CShowMessageBoxAction::Run()
{
    GUI::CMessageBoxParams params;
    // The texts are borrowed from this object's strings, which must stay unchanged while the box
    // is open.
    params.text = m_message.c_str();
    params.title = m_title.c_str();
    for (int i = 0; i < kMaxButtons; ++i)
        params.buttons[i] = labels[i].c_str();
    params.buttonCount = buttonCount;
    params.timeoutSeconds = timeoutSeconds;
    params.style = style;
    int answer = GUI::ShowMessageBox(params);
    // closeButton may itself be -1, which then goes to the result parameter and runs no action.
    if (answer < 0)
        answer = closeButton;
    // Written before the action runs, so the action can already read the answer.
    if (m_resultParam != nullptr)
        SetParamAsChange(*m_resultParam, answer);
    if (answer >= 0 && answer < kMaxButtons && m_actions[answer] != nullptr)
        m_actions[answer]->Execute();
    return answer;
}

ICustomAction*
CShowMessageBoxActionFactory::CreateCustomAction(const Containers::IConstNamedAttributes& attributes)
{
    auto* action =
        new CShowMessageBoxAction(AttributeText(attributes, "title"), AttributeText(attributes, "message"));
    const std::string style = AttributeText(attributes, "style");
    action->style = style == "info"      ? CShowMessageBoxAction::kStyleInfo
                    : style == "warning" ? CShowMessageBoxAction::kStyleWarning
                    : style == "error"   ? CShowMessageBoxAction::kStyleError
                                         : CShowMessageBoxAction::kStyleNone;
    action->timeoutSeconds = Containers::GetIntAttribute(attributes, "timeout", -1);
    static const char* const kLabels[] = {"button0", "button1", "button2", "button3"};
    static const char* const kActions[] = {"button0_action_id", "button1_action_id", "button2_action_id",
                                           "button3_action_id"};
    for (int i = 0; i < CShowMessageBoxAction::kMaxButtons; ++i)
    {
        const char* label = attributes.GetValue(kLabels[i]);
        // Labels must follow on without a gap, so that an answer's index matches its button. With
        // only button0 and button2 given, the count is 1 when i is 2, and button2 is skipped.
        if (label == nullptr || action->buttonCount != i)
            continue;
        action->labels[i] = label;
        ++action->buttonCount;
    }
    for (int i = 0; i < CShowMessageBoxAction::kMaxButtons; ++i)
        action->actionIds[i] = AttributeText(attributes, kActions[i]);
    const std::string close = AttributeText(attributes, "close_button");
    // A name that matches none of the four leaves closeButton at -1.
    for (int i = 0; i < CShowMessageBoxAction::kMaxButtons; ++i)
        if (close == kLabels[i])
            action->closeButton = i;
    action->resultParamId = AttributeText(attributes, "result_param_id");
    return action;
}

} // namespace Velto::AppEngine
