/*
 * Shows a popup menu for one control and carries out the chosen entry on the borrowed setting.
 * Execute opens the menu inside a capture and passes its answer to Choose, which starts or stops
 * the learner, flips the setting's switches or opens the dialog. The learner and the dialog are
 * made on demand and outlive the menu; the learner's existence is itself the learning state. The
 * setting and the flag must outlive the command when there is a change listener, since the
 * destructor detaches it from them.
 */
#include "appengine/plugingui/MIDIAutomSetupCommand.h"

#include "appengine/plugingui/ControlSetupDialog.h"

#include "audio/midi/MIDICCSetting.h"
#include "audio/midi/MIDILearner.h"
#include "datamodel/CaptureObject.h"
#include "gui/NativeHandles.h"
#include "gui/mac/Menu.h"

namespace Velto::Audio::Plugin
{

CAudioPluginSkinGUI::CMIDIAutomSetupCommand::CMIDIAutomSetupCommand(
    GUI::CWidgetBase& owner, IMIDICCSetting& setting, const IConstMIDICCMessage& lastMessage,
    const DataModel::Objects::IConstParamInfo* info, Core::ICapture& capture, Core::TIValue<bool>* midiDefault,
    bool output, Core::ICommand* changeListener, Core::ICommand* allControlsCommand)
    : m_owner(owner), m_setting(setting), m_lastMessage(lastMessage), m_info(info), m_capture(capture),
      m_midiDefault(midiDefault), m_output(output), m_changeListener(changeListener),
      m_allControlsCommand(allControlsCommand)
{
    if (m_changeListener != nullptr)
    {
        m_setting.GetChangedEvent().AddListener(*m_changeListener);
        if (m_midiDefault != nullptr)
            m_midiDefault->GetValueChangedEvent().AddListener(*m_changeListener);
    }
}

CAudioPluginSkinGUI::CMIDIAutomSetupCommand::~CMIDIAutomSetupCommand()
{
    // m_dialogListener is declared after m_dialog and would be destroyed first, so the dialog's
    // event must let go of it here.
    if (m_dialog != nullptr)
        m_dialog->GetChangeEvent().DetachListener(&m_dialogListener);
    m_learner.reset();
    m_dialog.reset();
    if (m_changeListener != nullptr)
    {
        m_setting.GetChangedEvent().DetachListener(m_changeListener);
        if (m_midiDefault != nullptr)
            m_midiDefault->GetValueChangedEvent().DetachListener(m_changeListener);
    }
}

void CAudioPluginSkinGUI::CMIDIAutomSetupCommand::Execute()
{
    m_capture.StartCapture();
    int chosen = -1;
    {
        GUI::CPopupMenu menu;
        // The order of the items must match EEntry: the same index serves CheckItem, EnableItem
        // and the answer given to Choose, so the fourth item answers 3, kControlSettings.
        menu.AddItem("MIDI Learn", "");
        menu.AddItem("MIDI Unlearn", "");
        menu.AddItem("Enable Automation", "");
        menu.AddItem("Control Settings...", "");
        menu.AddItem("All Controls Settings...", "");
        menu.CheckItem(kLearn, m_learner != nullptr);
        menu.CheckItem(kAutomation, m_setting.IsAutomationEnabled());
        menu.EnableItem(kAutomation, m_output);
        menu.EnableItem(kAllControlsSettings, m_allControlsCommand != nullptr);
        m_menuPosition = GUI::GetMouseScreenPosition();
        chosen = menu.Popup(m_owner, m_menuPosition);
    }
    Choose(chosen);
    m_capture.StopCapture();
}

void CAudioPluginSkinGUI::CMIDIAutomSetupCommand::UseOwnSettings()
{
    if (m_midiDefault != nullptr)
        m_midiDefault->SetValue(false);
}

void CAudioPluginSkinGUI::CMIDIAutomSetupCommand::Choose(int entry)
{
    switch (entry)
    {
    case kLearn:
        if (m_learner != nullptr)
        {
            // Learning stops; what was learnt stays.
            m_learner.reset();
            break;
        }
        m_learner = std::make_unique<CMIDILearner>(m_lastMessage, m_setting, true);
        UseOwnSettings();
        m_setting.SetMIDIEnabled(true);
        break;
    case kUnlearn:
        m_learner.reset();
        m_setting.SetMIDIEnabled(false);
        break;
    case kAutomation:
        // Choose is public, so the output check is repeated here and does not rest on the disabled
        // menu item.
        if (!m_output)
            break;
        UseOwnSettings();
        m_setting.SetAutomationEnabled(!m_setting.IsAutomationEnabled());
        break;
    case kControlSettings:
        ShowDialog(m_menuPosition);
        break;
    case kAllControlsSettings:
        if (m_allControlsCommand != nullptr)
            m_allControlsCommand->Execute();
        break;
    default:
        break;
    }
}

void CAudioPluginSkinGUI::CMIDIAutomSetupCommand::ShowDialog(const Core::C2DPoint& position)
{
    if (m_dialog == nullptr)
    {
        m_dialog = std::make_unique<CGUIControlSetupDialog>(m_setting, m_lastMessage, m_info, m_capture, m_output);
        m_dialog->GetChangeEvent().AddListener(m_dialogListener);
    }
    // The dialog object is kept, but its window is checked on each call and created again if it
    // has gone. It is made hidden and shown only once placed; if Create fails, the next call tries
    // again.
    if (!m_dialog->IsCreated())
    {
        m_dialog->SetVisible(false);
        if (!m_dialog->Create(static_cast<GUI::IWidget&>(m_owner)))
            return;
    }
    m_dialog->SetFocus(true);
    m_dialog->SetPosition(position);
    m_dialog->SetVisible(true);
    m_dialog->BringToFront();
}

void CAudioPluginSkinGUI::CMIDIAutomSetupCommand::OnDialogChange()
{
    if (m_midiDefault == nullptr)
        return;
    // Dialog edits do not come through Execute, so the flag's change gets a capture of its own.
    m_capture.StartCapture();
    m_midiDefault->SetValue(false);
    m_capture.StopCapture();
}

} // namespace Velto::Audio::Plugin
