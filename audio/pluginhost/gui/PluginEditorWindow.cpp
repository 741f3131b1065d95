/*
 * Shows one plug-in editor at a time in a native window built for it. SetEditor stores the editor
 * before Create, because creation leads to CWindowEvents::OnCreate, which opens m_editor inside
 * the content widget and starts the fit timer. Size changes come back through m_sizeListener,
 * while destruction runs through OnDestroy, which closes the editor and stops the timer.
 */
#include "audio/pluginhost/gui/PluginEditorWindow.h"

#include "audio/dsp/FilterProductInfo.h"
#include "audio/plugin/PluginEditor.h"
#include "core/TimerProvider.h"

#include <string>

namespace Velto::Audio::PluginHost
{

CPluginEditorWindow::CPluginEditorWindow() = default;

CPluginEditorWindow::~CPluginEditorWindow()
{
    if (m_editor != nullptr)
    {
        // Detached first, so that a size change raised by closing cannot reach a window being torn
        // down.
        m_editor->GetSizeChangedEvent().DetachListener(&m_sizeListener);
        m_editor->Close();
        m_editor = nullptr;
    }
    m_events.StopFitTimer();
    // The native window must not call back into a half-destroyed object.
    Destroy();
}

bool CPluginEditorWindow::SetEditor(Plugin::IPluginEditor* editor, const DSP::IConstFilterProductInfo* info,
                                    NSWindow* parent)
{
    if (m_editor != nullptr)
    {
        m_editor->GetSizeChangedEvent().DetachListener(&m_sizeListener);
        m_editor->Close();
        Close();
        m_editor = nullptr;
    }
    m_editor = editor;
    if (editor == nullptr)
        return false;
    editor->GetSizeChangedEvent().AddListener(&m_sizeListener);
    SetTitle(kLoadingTitle);
    const bool created = Create(parent);
    // The name is filled in after Create, so the loading title stands while the plug-in's editor
    // opens. A null info or a null name gives the fallback name.
    m_pluginName = info != nullptr && info->GetName() != nullptr ? info->GetName() : kUnnamedPlugin;
    UpdateTitle();
    return created;
}

void CPluginEditorWindow::SetTitlePrefix(const char* prefix)
{
    const char* text = prefix != nullptr ? prefix : "";
    if (std::string(text) == m_titlePrefix.GetString())
        return;
    m_titlePrefix = text;
    UpdateTitle();
}

void CPluginEditorWindow::Close()
{
    if (m_editor != nullptr)
        m_editor->Close();
    Destroy();
}

void CPluginEditorWindow::OnFitTimer()
{
    if (m_editor != nullptr)
        m_editor->UpdateBounds();
}

void CPluginEditorWindow::OnEditorSizeChanged()
{
    FitContentToEditor();
}

void CPluginEditorWindow::UpdateTitle()
{
    // No separator is added: the prefix "2: " and the name "Echo" give "2: Echo", so a prefix has
    // to bring its own space.
    SetTitle((std::string(m_titlePrefix.GetString()) + m_pluginName.GetString()).c_str());
}

void CPluginEditorWindow::FitContentToEditor()
{
    if (m_editor == nullptr || !IsCreated())
        return;
    if (GUI::CWidgetBase* content = GetContentWidget())
        content->SetSize(m_editor->GetSize());
}

CPluginEditorWindow::CWindowEvents::CWindowEvents(CPluginEditorWindow& owner)
    : GUI::CWidgetEventsTarget(m_defaults), m_defaults(owner), m_owner(&owner)
{
}

CPluginEditorWindow::CWindowEvents::~CWindowEvents()
{
    StopFitTimer();
}

bool CPluginEditorWindow::CWindowEvents::OnCreate(const GUI::IWindowCreateEvent& event)
{
    bool result = false;
    if (m_defaults.OnCreate(event) && m_owner->m_editor != nullptr)
    {
        GUI::CWidgetBase* content = m_owner->GetContentWidget();
        result = m_owner->m_editor->Open(content);
        // Opening may have run code of the plug-in that dropped the editor or the content.
        if (result && m_owner->m_editor != nullptr)
            if (GUI::CWidgetBase* fitted = m_owner->GetContentWidget())
                fitted->SetSize(m_owner->m_editor->GetSize());
    }
    // One timer at most per native window; StopFitTimer clears the field when the window goes, so
    // the next window starts its own.
    if (m_fitTimer == nullptr)
    {
        m_fitTimer = new Core::TCommand<CPluginEditorWindow>(m_owner, &CPluginEditorWindow::OnFitTimer);
        m_owner->GetTimerProvider().AddTimer(kFitPeriodMilliseconds, m_fitTimer);
    }
    return result;
}

void CPluginEditorWindow::CWindowEvents::OnDestroy(const GUI::IEvent&)
{
    if (m_owner->m_editor != nullptr)
        m_owner->m_editor->Close();
    StopFitTimer();
}

void CPluginEditorWindow::CWindowEvents::StopFitTimer()
{
    if (m_fitTimer == nullptr)
        return;
    // The field is cleared before the removal, so a second call returns at once; true makes
    // RemoveTimer delete the command.
    Core::ICommand* timer = m_fitTimer;
    m_fitTimer = nullptr;
    m_owner->GetTimerProvider().RemoveTimer(timer, true);
}

} // namespace Velto::Audio::PluginHost
