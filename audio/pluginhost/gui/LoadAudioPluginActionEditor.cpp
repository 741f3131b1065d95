// The slot's editor window: opening, positioning, reusing and closing it, the generic editor, and
// the three skin parameters (show editor, horizontal and vertical position) kept in step with it.

#include "appengine/parser/SkinParser.h"
#include "appengine/plugingui/AudioPluginSkinGUI.h"
#include "appengine/ui/SkinUILoader.h"
#include "audio/dsp/FilterProductInfo.h"
#include "audio/plugin/GUIConnections.h"
#include "audio/plugin/PluginEditor.h"
#include "audio/pluginhost/gui/GenericPluginEditor.h"
#include "audio/pluginhost/gui/LoadAudioPluginAction.h"
#include "audio/pluginhost/gui/PluginEditorWindow.h"
#include "gui/mac/WidgetAdapter.h"

namespace Velto::Audio::PluginHost
{

namespace
{

// Writes a skin parameter inside its own capture, so the start, the value and the stop reach the
// parameter in that order. A slot need not have every parameter, so null is ignored here and
// callers pass their fields unchecked.
template <class T> void SetCapturedParam(T* param, double value)
{
    if (param == nullptr)
        return;
    param->StartCapture();
    param->SetValue(value);
    param->StopCapture();
}

// Compares after truncation to int, because window coordinates are whole numbers while the
// parameters hold doubles. A value that differs from kUnsetPosition only in its fraction, without
// crossing a whole number, still counts as unset.
bool IsUnset(double value)
{
    return static_cast<int>(value) == static_cast<int>(CLoadAudioPluginAction::kUnsetPosition);
}

} // namespace

// The show parameter, where the slot has one, decides the answer even if no window exists. The
// window itself is asked only when there is no such parameter.
bool CLoadAudioPluginAction::IsEditorShown() const
{
    if (m_showEditor != nullptr)
        return m_showEditor->GetValue() != 0.0;
    return m_editorWindow && m_editorWindow->IsCreated();
}

// A slot without an alive parameter counts as alive.
bool CLoadAudioPluginAction::IsAlive() const
{
    return m_alive == nullptr || m_alive->GetValue() != 0.0;
}

// The horizontal parameter is required: without it the answer is false even if a vertical one is
// set. A missing vertical parameter does not matter, but one that is present must hold a real
// position.
bool CLoadAudioPluginAction::HasEditorPosition() const
{
    return m_hPosition != nullptr && !IsUnset(m_hPosition->GetValue()) &&
           (m_vPosition == nullptr || !IsUnset(m_vPosition->GetValue()));
}

void CLoadAudioPluginAction::DestroyEditorWindow()
{
    if (!m_editorWindow)
        return;
    // Both listeners come off before Close(), so that tearing the window down cannot run
    // OnEditorWindowClosed and set the show parameter to 0. The parameter then still tells whether
    // an editor was wanted.
    m_editorWindow->GetClosedEvent().DetachListener(&m_editorClosedListener);
    m_editorWindow->GetPositionChangedEvent().DetachListener(&m_editorMovedListener);
    m_editorWindow->Close();
    m_editorWindow.reset();
}

// Prefers the plug-in's own editor and otherwise builds the generic one on first use, keeping it
// in m_genericEditor for later calls. Returns null when the plug-in has no editor and no generic
// skin path is set. The result is not the caller's to delete.
Plugin::IPluginEditor* CLoadAudioPluginAction::GetPluginEditor(IAudioPluginItem& plugin)
{
    if (Plugin::IPluginEditor* own = plugin.Get().GetEditor())
        return own;
    if (m_attributes.genericEditorSkinPath.empty())
        return nullptr;
    if (m_genericEditor)
        return m_genericEditor->editor.get();
    Plugin::IAudioProcessor* processor = plugin.Get().GetAudioProcessor();
    auto generic = std::make_unique<CGenericPluginEditor>();
    generic->gui = std::make_unique<Plugin::CAudioPluginSkinGUI>();
    // A hosted plug-in does not tell of every change of its values (a program it loads, its own
    // modulation): the editor reads them at every tick.
    generic->gui->SetPollValues(true);
    Plugin::CGUIConnections connections;
    connections.GetItems().productInfo = plugin.Get().GetProductInfo();
    if (processor != nullptr)
    {
        connections.GetItems().processInfo = &processor->GetProcessInfo();
        connections.GetItems().inputParams = &processor->GetParams();
    }
    generic->gui->Connect(&connections);
    if (m_attributes.genericEditorSkinFolders)
    {
        // The reader judges again the very file it opens, and what that skin reads in turn.
        AppEngine::CSkinParser& parser = generic->gui->GetSkinWidget().GetLoader().GetHandler().GetParser();
        // The folder limits are set before SetSkinFile names the file, so that they already hold
        // when the skin is read.
        parser.SetSkinFolders(*m_attributes.genericEditorSkinFolders);
        parser.SetConfinedToSkinFolders(true);
    }
    generic->gui->SetSkinFile(m_attributes.genericEditorSkinPath.c_str());
    generic->editor = std::make_unique<Plugin::CPluginEditor>(*generic->gui);
    m_genericEditor = std::move(generic);
    return m_genericEditor->editor.get();
}

// Reuses an existing window, so opening again swaps the editor inside it and attaches no second
// pair of listeners. The window stays hidden until the editor, position and title are in place.
void CLoadAudioPluginAction::OpenEditor(GUI::IWidget* owner)
{
    if (m_plugin == nullptr)
        return;
    if (!m_editorWindow)
    {
        m_editorWindow = std::make_unique<CPluginEditorWindow>();
        m_editorWindow->GetClosedEvent().AddListener(&m_editorClosedListener);
        m_editorWindow->GetPositionChangedEvent().AddListener(&m_editorMovedListener);
        m_editorWindow->SetTitlePrefix(m_attributes.displayPrefix.c_str());
    }
    m_editorWindow->SetVisible(false);
    // A move caused by putting in the new editor must not reach OnEditorWindowMoved: it would
    // overwrite the stored position parameters before ApplyEditorPosition reads them.
    m_editorWindow->GetPositionChangedEvent().DetachListener(&m_editorMovedListener);
    Plugin::IPluginEditor* editor = GetPluginEditor(*m_plugin);
    m_editorWindow->SetEditor(editor, m_plugin->Get().GetProductInfo(),
                              owner != nullptr ? owner->GetOwnerHandle() : nullptr);
    m_editorWindow->GetPositionChangedEvent().AddListener(&m_editorMovedListener);
    ApplyEditorPosition();
    const char* custom = m_customName != nullptr ? m_customName->GetValue() : nullptr;
    // A custom name goes between the display prefix and whatever the window adds: prefix "A: " and
    // name "Lead" give "A: Lead / ".
    if (custom != nullptr && *custom != '\0')
        m_editorWindow->SetTitlePrefix((m_attributes.displayPrefix + custom + " / ").c_str());
    // In a slot that is not alive the window is prepared but stays hidden; OnAliveChanged
    // positions and shows it later.
    m_editorWindow->SetVisible(IsAlive());
}

// Moves the window to the stored position, keeping the current coordinate on an axis that has no
// parameter. With the window at (100, 80), a horizontal value of 300 and no vertical parameter, it
// goes to (300, 80).
void CLoadAudioPluginAction::ApplyEditorPosition()
{
    if (!m_editorWindow || (m_alive != nullptr && m_alive->GetValue() == 0.0))
        return;
    const Core::C2DPoint current = m_editorWindow->GetPosition();
    int x = current.GetX();
    int y = current.GetY();
    if (m_hPosition != nullptr)
        x = static_cast<int>(m_hPosition->GetValue());
    if (m_vPosition != nullptr)
        y = static_cast<int>(m_vPosition->GetValue());
    if (x == current.GetX() && y == current.GetY())
        return;
    // The listener is off during the move, so that a centred or restored window does not write its
    // coordinates back into the parameters. One unset axis is enough to centre the window on both.
    m_editorWindow->GetPositionChangedEvent().DetachListener(&m_editorMovedListener);
    if (IsUnset(x) || IsUnset(y))
        GUI::CenterWindowOnScreen(*m_editorWindow);
    else
        m_editorWindow->SetPosition(Core::C2DPoint(x, y));
    m_editorWindow->GetPositionChangedEvent().AddListener(&m_editorMovedListener);
}

void CLoadAudioPluginAction::OnEditorWindowMoved()
{
    if (!m_editorWindow)
        return;
    const Core::C2DPoint position = m_editorWindow->GetPosition();
    // With the fields cleared the position listeners find no parameter and leave the window alone.
    IParam* h = m_hPosition;
    IParam* v = m_vPosition;
    m_hPosition = nullptr;
    m_vPosition = nullptr;
    // The fields are already null here, so the saved pointers are used; they must be put back
    // afterwards or the slot would lose its position parameters.
    SetCapturedParam(h, position.GetX());
    SetCapturedParam(v, position.GetY());
    m_hPosition = h;
    m_vPosition = v;
}

void CLoadAudioPluginAction::OnEditorWindowClosed()
{
    if (m_showEditor == nullptr)
        return;
    // The previous flag is saved and later restored, not simply set to true, so a caller that had
    // already switched reactions off keeps them off. While it is false, writing 0 does not make
    // OnShowEditorChanged close the window again.
    const bool react = m_reactToShowEditor;
    m_reactToShowEditor = false;
    // The skin UI capture encloses the parameter's own capture, so the change made by closing the
    // window falls within both.
    if (m_skinUICapture != nullptr)
        m_skinUICapture->StartCapture();
    SetCapturedParam(m_showEditor, 0.0);
    if (m_skinUICapture != nullptr)
        m_skinUICapture->StopCapture();
    m_reactToShowEditor = react;
}

// Follows the parameter when something other than this class's own guarded writes changes it. A
// value that is on but has no host widget to open over takes the closing branch.
void CLoadAudioPluginAction::OnShowEditorChanged()
{
    if (!m_reactToShowEditor || m_plugin == nullptr)
        return;
    if (m_showEditor != nullptr && m_showEditor->GetValue() != 0.0 && m_hostWidget != nullptr)
        OpenEditor(m_hostWidget);
    else if (m_editorWindow)
        m_editorWindow->Close();
}

// Acts on the window directly, then brings the parameter in line if asked. With updateParameter
// false the parameter may differ from the window, and the caller has to deal with that.
void CLoadAudioPluginAction::ShowEditor(bool show, bool updateParameter)
{
    if (m_plugin != nullptr)
    {
        if (show && m_hostWidget != nullptr)
            OpenEditor(m_hostWidget);
        else if (m_editorWindow)
            m_editorWindow->Close();
    }
    if (m_showEditor != nullptr && updateParameter)
    {
        // A plug-in with no editor (and no generic one to stand in) shows nothing: the parameter
        // says so, or the menu would offer to hide a window that never opened.
        const bool shown = show && m_plugin != nullptr && GetPluginEditor(*m_plugin) != nullptr;
        const bool react = m_reactToShowEditor;
        m_reactToShowEditor = false;
        // Reactions are off because the window has already been handled above; otherwise this
        // write would open or close it a second time.
        SetCapturedParam(m_showEditor, shown ? 1.0 : 0.0);
        m_reactToShowEditor = react;
    }
}

void CLoadAudioPluginAction::OnAliveChanged()
{
    if (m_alive == nullptr || !m_editorWindow || m_alive->GetValue() == 0.0)
        return;
    // Positioning was skipped while the slot was not alive, so it is made up for here before the
    // window becomes visible.
    ApplyEditorPosition();
    m_editorWindow->SetVisible(true);
}

// Ties an open editor window to the host's current native window and raises it. Both windows must
// exist, since the owner handle comes from the host widget.
void CLoadAudioPluginAction::OnHostWindowChanged()
{
    if (!m_editorWindow || !m_editorWindow->IsCreated() || m_hostWidget == nullptr || !m_hostWidget->IsCreated())
        return;
    m_editorWindow->SetParentWindow(m_hostWidget->GetOwnerHandle(), false);
    m_editorWindow->BringToFront();
}

} // namespace Velto::Audio::PluginHost
