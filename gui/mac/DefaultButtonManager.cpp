/*
 * A registered button gets a focus command that calls SetDefaultButton for it, so focus changes
 * and direct calls set the default the same way. The commands refer to both the manager and the
 * button, which is why removal and the destructor unhook them.
 */
#include "gui/mac/DefaultButtonManager.h"

#include <algorithm>

#include "gui/WidgetInterfaces.h"

namespace Velto::GUI
{

void CDefaultButtonManager::CButtonFocusCommand::Execute()
{
    m_manager.SetDefaultButton(&m_button);
}

CDefaultButtonManager::~CDefaultButtonManager()
{
    RemoveAllButtons();
}

void CDefaultButtonManager::AddButton(IButton& button)
{
    auto* command = new CButtonFocusCommand(*this, button);
    button.GetFocusChangedEvent().AddListener(command);
    m_buttons.push_back({&button, command});
}

void CDefaultButtonManager::Release(CEntry& entry)
{
    // The focus event owns the command, so the entry is stale after this and both callers drop it.
    entry.button->GetFocusChangedEvent().RemoveListener(entry.command, true);
}

void CDefaultButtonManager::RemoveButton(IButton& button)
{
    const auto found =
        std::find_if(m_buttons.begin(), m_buttons.end(), [&button](const CEntry& e) { return e.button == &button; });
    if (found == m_buttons.end())
        return;
    Release(*found);
    // A button added twice has two entries: the first removal leaves it watched and still the
    // default, the second also clears m_default.
    m_buttons.erase(found);
    // Nothing may keep naming a button that is no longer watched: its owner may delete it now.
    if (m_default == &button &&
        std::none_of(m_buttons.begin(), m_buttons.end(), [&button](const CEntry& e) { return e.button == &button; }))
        m_default = nullptr;
}

void CDefaultButtonManager::RemoveAllButtons()
{
    for (CEntry& entry : m_buttons)
        Release(entry);
    m_buttons.clear();
    m_default = nullptr;
}

void CDefaultButtonManager::SetDefaultButton(IButton* button)
{
    if (button == nullptr)
    {
        m_default = nullptr;
        return;
    }
    if (std::none_of(m_buttons.begin(), m_buttons.end(), [button](const CEntry& e) { return e.button == button; }))
        AddButton(*button);
    // Off before on: when the button already is the default, the reverse order would leave it
    // switched off.
    if (m_default != nullptr)
        m_default->SetDefault(false);
    button->SetDefault(true);
    m_default = button;
}

} // namespace Velto::GUI
