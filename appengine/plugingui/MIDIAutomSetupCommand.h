#pragma once

// The MIDI menu of one plug-in control, behind the skin's "Show_dsp.input<i>_ControlSetup" and
// "Show_dsp.output<i>_ControlSetup" actions: learn the CC from the next incoming message, forget
// it, switch host automation of an output control, or open the settings of all controls. Every
// change from the menu is one gesture of the skin, and any edit of the assignment puts the plug-in
// on its own CC settings (the MIDI default flag goes false); forgetting alone leaves the flag.
//
// Threads: GUI thread only; the learner follows the GUI-side copy of the last CC message.

#include "appengine/plugingui/AudioPluginSkinGUI.h"
#include "core/Command.h"
#include "datamodel/CaptureObject.h"

#include <memory>

namespace Velto::Core
{
class ICapture;
}

namespace Velto::DataModel::Objects
{
class IConstParamInfo;
}

namespace Velto::GUI
{
class CWidgetBase;
}

namespace Velto::Audio::Plugin
{

class IMIDICCSetting;
class IConstMIDICCMessage;
class CMIDILearner;
class CGUIControlSetupDialog;

class CAudioPluginSkinGUI::CMIDIAutomSetupCommand : public virtual Core::ICommand
{
public:
    // The entries of the menu, in order; the index is the menu's answer.
    enum EEntry
    {
        kLearn = 0,
        kUnlearn,
        kAutomation,
        kControlSettings,
        kAllControlsSettings,
    };

    // Everything is borrowed; the flag and the all-controls command may be null. The change
    // listener hears every change of the setting and of the flag.
    CMIDIAutomSetupCommand(GUI::CWidgetBase& owner, IMIDICCSetting& setting, const IConstMIDICCMessage& lastMessage,
                           const DataModel::Objects::IConstParamInfo* info, Core::ICapture& capture,
                           Core::TIValue<bool>* midiDefault, bool output, Core::ICommand* changeListener,
                           Core::ICommand* allControlsCommand);
    ~CMIDIAutomSetupCommand() override;
    CMIDIAutomSetupCommand(const CMIDIAutomSetupCommand&) = delete;
    CMIDIAutomSetupCommand& operator=(const CMIDIAutomSetupCommand&) = delete;

    // Shows the menu at the mouse and does what was chosen.
    void Execute() override;
    // What a chosen entry does (the menu's answer; -1 for none).
    void Choose(int entry);
    bool IsLearning() const { return m_learner != nullptr; }
    // The control's own dialog (null until "Control Settings..." was chosen once).
    CGUIControlSetupDialog* GetDialog() const { return m_dialog.get(); }
    // The user started changing a control of the dialog: the plug-in uses its own settings.
    void OnDialogChange();

private:
    void UseOwnSettings();
    void ShowDialog(const Core::C2DPoint& position);

    GUI::CWidgetBase& m_owner;
    IMIDICCSetting& m_setting;
    const IConstMIDICCMessage& m_lastMessage;
    const DataModel::Objects::IConstParamInfo* m_info;
    Core::ICapture& m_capture;
    Core::TIValue<bool>* m_midiDefault;
    bool m_output;
    std::unique_ptr<CMIDILearner> m_learner;
    Core::ICommand* m_changeListener;
    Core::ICommand* m_allControlsCommand;
    std::unique_ptr<CGUIControlSetupDialog> m_dialog;
    Core::TCommand<CMIDIAutomSetupCommand> m_dialogListener{this, &CMIDIAutomSetupCommand::OnDialogChange};
    Core::C2DPoint m_menuPosition;
};

} // namespace Velto::Audio::Plugin
