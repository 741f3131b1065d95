#pragma once

// Decides which button of a window Return clicks. Dialogs register their buttons and name the first
// default; from then on the default follows the keyboard focus: a registered button whose focus
// changes (gained or lost) becomes the default. Every window holds one. The manager listens to its
// buttons' focus events, so a button must be removed (or the manager gone) before the button is
// destroyed. GUI thread only.

#include <vector>

#include "core/Command.h"

namespace Velto::GUI
{

class IButton;

class CDefaultButtonManager
{
public:
    CDefaultButtonManager() = default;
    virtual ~CDefaultButtonManager();
    CDefaultButtonManager(const CDefaultButtonManager&) = delete;
    CDefaultButtonManager& operator=(const CDefaultButtonManager&) = delete;

    // No check for a button registered already.
    void AddButton(IButton& button);
    // The first entry of the button. When it was the default, the manager forgets it as the
    // default but leaves its native default state as it is.
    void RemoveButton(IButton& button);
    // Every button, and the default with them.
    void RemoveAllButtons();
    // Null: no default (the old one keeps its native state). Otherwise registers the button when
    // needed, takes the default state from the current default and gives it to the button (false
    // then true, also when it already was the default).
    void SetDefaultButton(IButton* button);
    IButton* GetDefaultButton() const { return m_default; }

    class CButtonFocusCommand final : public Core::ICommand
    {
    public:
        CButtonFocusCommand(CDefaultButtonManager& manager, IButton& button) : m_manager(manager), m_button(button)
        {
        }
        void Execute() override;

    private:
        CDefaultButtonManager& m_manager;
        IButton& m_button;
    };

private:
    struct CEntry
    {
        IButton* button;
        Core::ICommand* command; // owned by the button's focus event while registered
    };
    void Release(CEntry& entry);

    IButton* m_default = nullptr;
    std::vector<CEntry> m_buttons;
};

} // namespace Velto::GUI
