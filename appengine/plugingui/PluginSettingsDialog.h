#pragma once

// The plug-in's settings window: the skin and the output data refresh rate on "General", the MIDI
// CC assignments of the control inputs and outputs on "Control Input" and "Control Output" (a tab
// only when its list is not empty; the later tabs then move up). The pages edit the objects they
// are lent while the window is open; the window itself only reports whether it was closed with
// "Ok". An opener that must be able to cancel lends copies and copies them back on Ok.
//
// The chosen tab is the window's own state ("v", "tab"), which the opener keeps between openings.
//
//     CPluginSettingsDialog dialog(...);   // then: Create, SetTitle, DeSerializeFrom, SelectTab,
//     dialog.ShowModal();                  // and afterwards SerializeTo into the kept state
//
// Threads: GUI thread only; ShowModal runs a modal loop on it.

#include "appengine/plugingui/GeneralSettingsPane.h"
#include "appengine/plugingui/MIDICCSettingsPane.h"
#include "core/Command.h"
#include "core/DataStream.h"
#include "gui/InputTargets.h"
#include "gui/IsolationWidget.h"
#include "gui/mac/Button.h"
#include "gui/mac/TabWidget.h"
#include "gui/mac/Window.h"

#include <memory>

namespace Velto::Audio::Plugin
{

class CPluginSettingsDialog : public GUI::CWindow, public virtual Serialization::ISerializable
{
public:
    static constexpr Core::C2DSize kTabViewSize{700, 540};
    static constexpr Core::C2DSize kPaneSize{685, 510};

    // Everything is borrowed and must outlive the dialog. The refresh rate and the three flags may
    // be null: without a flag its switch is not shown.
    CPluginSettingsDialog(const IConstMIDICCMessage& lastMessage, DataModel::CCaptureText& skinPath,
                          const IControlParams& inputParams, Containers::IVector<IMIDICCSetting>& inputSettings,
                          const IControlParams& outputParams, Containers::IVector<IMIDICCSetting>& outputSettings,
                          Core::TIValue<double>* refreshRate, Core::TIValue<bool>* useGlobalSkin,
                          Core::TIValue<bool>* useGlobalInput, Core::TIValue<bool>* useGlobalOutput);
    ~CPluginSettingsDialog() override;

    GUI::IWidgetEventsTarget* GetEventsTarget() override { return &m_events; }

    // Runs the window modally; true when it was closed with "Ok". The native window is gone after.
    bool ShowModal();
    // "v" = 0 and "tab" = the tab shown (the last one chosen once the window is gone).
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // Shows the stored tab when both keys are there; false otherwise (nothing changes).
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;
    // A negative index does nothing; one past the last tab selects nothing.
    void SelectTab(int index);

    void OnOk();
    void OnCancel();

    bool GetResult() const { return m_result; }
    GUI::Widgets::CTabWidget& GetTabs() { return m_tabs; }
    CGeneralSettingsPane& GetGeneralPane() { return m_general; }
    CMIDICCSettingsPane& GetInputPane() { return m_input; }
    CMIDICCSettingsPane& GetOutputPane() { return m_output; }
    GUI::Widgets::CButton& GetOkButton() { return m_ok; }
    GUI::Widgets::CButton& GetCancelButton() { return m_cancel; }

protected:
    bool CreateWindow(NSWindow* parent) override { return CreateStandardWindow(parent); }

private:
    class CEvents final : public GUI::CWidgetEventsTarget
    {
    public:
        CEvents(CPluginSettingsDialog& dialog, GUI::IWidgetEventsTarget& fallback)
            : CWidgetEventsTarget(fallback), m_dialog(dialog)
        {
        }
        bool OnCreate(const GUI::IWindowCreateEvent& event) override;
        void OnDestroy(const GUI::IEvent& event) override;

    private:
        CPluginSettingsDialog& m_dialog;
    };

    bool OnCreate();
    void OnContentDestroyed();
    void Close();
    void DestroyNow() { Destroy(); }

    CEvents m_events;
    std::unique_ptr<Core::TCommand<CPluginSettingsDialog>> m_okListener;
    std::unique_ptr<Core::TCommand<CPluginSettingsDialog>> m_cancelListener;
    const Containers::IConstCount& m_inputSettings;
    const Containers::IConstCount& m_outputSettings;
    GUI::CIsolationWidget m_content;
    GUI::Widgets::CTabWidget m_tabs;
    CGeneralSettingsPane m_general;
    CMIDICCSettingsPane m_input;
    CMIDICCSettingsPane m_output;
    GUI::Widgets::CButton m_ok;
    GUI::Widgets::CButton m_cancel;
    bool m_result = false;
};

} // namespace Velto::Audio::Plugin
