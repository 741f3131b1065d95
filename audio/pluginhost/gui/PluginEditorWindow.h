#pragma once

// The floating window in which a slot shows its hosted plug-in's editor. The slot keeps one window
// for its whole life and hands it each editor to show; every SetEditor makes a new native window
// whose content takes the editor's size. While the native window exists the editor is re-fitted to
// its host view every 50 ms (editors that cannot announce their size changes are polled), and an
// editor that announces a new size resizes the content at once. Whatever closes the native window
// (close box, Close, a new editor, the parent window going) closes the editor first. The window
// never deletes an editor: the slot owns or borrows them.
//
// Threads: GUI thread only, the fit timer included (a run-loop timer of the window).

#include "core/CharString.h"
#include "core/Command.h"
#include "gui/InputTargets.h"
#include "gui/mac/Window.h"

namespace Velto::Audio::DSP
{
class IConstFilterProductInfo;
}
namespace Velto::Audio::Plugin
{
class IPluginEditor;
}

namespace Velto::Audio::PluginHost
{

class CPluginEditorWindow : public GUI::CFrameWindow
{
public:
    static constexpr int kFitPeriodMilliseconds = 50;
    static constexpr const char* kLoadingTitle = "Loading...";
    static constexpr const char* kUnnamedPlugin = "Plug-In";

    CPluginEditorWindow();
    // Detaches from the held editor, closes it, stops the fit timer; the editor is not deleted.
    ~CPluginEditorWindow() override;
    CPluginEditorWindow(const CPluginEditorWindow&) = delete;
    CPluginEditorWindow& operator=(const CPluginEditorWindow&) = delete;

    // Closes what is shown, then opens the editor in a new native window under the parent (may be
    // null). A null editor only closes and answers false, leaving the title alone. False also when
    // the editor would not open: the native window is gone again and the editor stays held, closed.
    bool SetEditor(Plugin::IPluginEditor* editor, const DSP::IConstFilterProductInfo* info, NSWindow* parent);
    // The title becomes the prefix followed at once by the plug-in's name; an equal prefix does
    // nothing. Null counts as empty.
    void SetTitlePrefix(const char* prefix);
    // Closes the held editor, then the window.
    void Close();

    GUI::IWidgetEventsTarget* GetEventsTarget() override { return &m_events; }
    Plugin::IPluginEditor* GetEditor() const { return m_editor; }
    const char* GetTitlePrefix() const { return m_titlePrefix.GetString(); }
    bool IsFitTimerRunning() const { return m_events.IsFitTimerRunning(); }

    // Timer and size-event handlers (GUI thread).
    void OnFitTimer();
    void OnEditorSizeChanged();

private:
    class CWindowEvents final : public GUI::CWidgetEventsTarget
    {
    public:
        explicit CWindowEvents(CPluginEditorWindow& owner);
        ~CWindowEvents() override;
        CWindowEvents(const CWindowEvents&) = delete;
        CWindowEvents& operator=(const CWindowEvents&) = delete;
        bool OnCreate(const GUI::IWindowCreateEvent& event) override;
        void OnDestroy(const GUI::IEvent& event) override;
        void StopFitTimer();
        bool IsFitTimerRunning() const { return m_fitTimer != nullptr; }

    private:
        GUI::CNativeWidgetEventsHandler m_defaults;
        Core::TCommand<CPluginEditorWindow>* m_fitTimer = nullptr; // owned while it runs
        CPluginEditorWindow* m_owner;
    };

    void UpdateTitle();
    void FitContentToEditor();

    Plugin::IPluginEditor* m_editor = nullptr; // not owned
    Core::TCommand<CPluginEditorWindow> m_sizeListener{this, &CPluginEditorWindow::OnEditorSizeChanged};
    CWindowEvents m_events{*this};
    Core::CCharString m_titlePrefix;
    Core::CCharString m_pluginName;
};

} // namespace Velto::Audio::PluginHost
