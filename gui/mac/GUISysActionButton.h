#pragma once

// The native push button bound to an action (the skin's "SYSTEM_ACTION_BUTTON"): its title is the
// action's name, it is enabled while the action is, and a click executes the action. Text and
// enabled state follow the action, also when the control is connected to another action later.
//
// Main thread only. The action must outlive the button or be replaced first.

#include "core/Command.h"
#include "datamodel/ActionControl.h"
#include "gui/mac/Button.h"

namespace Velto::GUI::Widgets
{

class CGUISysActionButton : public CButton
{
public:
    explicit CGUISysActionButton(DataModel::IConstAction& action);
    ~CGUISysActionButton() override;

    DataModel::CActionControl& GetControl() { return m_control; }

    // Executes the action when it is enabled; the clicked event follows as for every button. No
    // gesture is started around it.
    void OnClicked() override;

private:
    void UpdateEnabled();
    void UpdateText();

    DataModel::CActionControl m_control;
    Core::TCommand<CGUISysActionButton> m_enabledRelay{this, &CGUISysActionButton::UpdateEnabled};
    Core::TCommand<CGUISysActionButton> m_textRelay{this, &CGUISysActionButton::UpdateText};
};

} // namespace Velto::GUI::Widgets
