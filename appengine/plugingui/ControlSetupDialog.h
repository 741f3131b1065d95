#pragma once

// The small modeless window in which the user edits the MIDI CC assignment of one control: MIDI on
// or off, host automation on or off (outputs only), channel, controller number, a "Learn" switch
// that takes channel and number from the next CC messages, the response curve, and the minimum and
// maximum of the control's range that the CC spans. Every widget writes straight into the
// borrowed setting; there is no Ok and no Cancel. The change event fires whenever the user starts
// changing a control, and each change is one gesture of the loaded skin.
//
// Closing the window (close box or Escape) destroys the window and everything built in it; the
// dialog object stays with its opener, which may open it again at any time: a new build then shows
// the setting as it is by then.
//
// Threads: GUI thread only.

#include "appengine/plugingui/SettingsContent.h"
#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureObject.h"
#include "gui/InputTargets.h"
#include "gui/IsolationWidget.h"
#include "gui/mac/Window.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Velto::DataModel::Objects
{
class IConstParamInfo;
}

namespace Velto::Audio::Plugin
{

class IMIDICCSetting;
class IConstMIDICCMessage;
class CMIDILearner;

class CGUIControlSetupDialog : public GUI::CWindow
{
public:
    static constexpr const char* kTitleSuffix = " - MIDI & Automation Setttings";

    // Everything is borrowed and must outlive the dialog; the description may be null.
    CGUIControlSetupDialog(IMIDICCSetting& setting, const IConstMIDICCMessage& lastMessage,
                           const DataModel::Objects::IConstParamInfo* info, Core::ICapture& capture, bool output);
    ~CGUIControlSetupDialog() override;

    GUI::IWidgetEventsTarget* GetEventsTarget() override { return &m_events; }
    Core::IEventProvider& GetChangeEvent() { return m_changed; }

    // The dialog's parameter of that name ("automationEnabled", "midiEnabled", "channel", "number",
    // "curve", "min", "max", "learn"); null when there is none.
    DataModel::ICaptureParam* FindParam(const char* name) const;
    bool IsLearning() const;
    // The native widgets of the window now shown, in the order made (empty while closed).
    const std::vector<std::unique_ptr<GUI::CWidget>>& GetWidgets() const { return m_widgets; }
    SettingsContent::CBackground& GetBackground() { return m_background; }

protected:
    bool CreateWindow(NSWindow* parent) override { return CreateUtilityPanel(parent); }

private:
    class CEvents final : public GUI::CWidgetEventsTarget
    {
    public:
        CEvents(CGUIControlSetupDialog& dialog, GUI::IWidgetEventsTarget& fallback)
            : CWidgetEventsTarget(fallback), m_dialog(dialog)
        {
        }
        bool OnCreate(const GUI::IWindowCreateEvent& event) override;
        void OnDestroy(const GUI::IEvent& event) override;

    private:
        CGUIControlSetupDialog& m_dialog;
    };

    bool OnCreate();
    void OnContentDestroyed();
    void WatchControl(const Core::IConstCapture& control);
    void UnwatchAll();
    void NotifyChanged() { m_changed.Notify(); }
    template <class Widget> Widget* MakeWidget(Widget* widget, int width, int height);

    CEvents m_events;
    const DataModel::Objects::IConstParamInfo* m_info;
    bool m_output;
    std::unique_ptr<CMIDILearner> m_learner;
    // The dialog's parameters by name, over the setting and the learner.
    std::vector<std::pair<std::string, std::unique_ptr<DataModel::ICaptureParam>>> m_params;
    GUI::CIsolationWidget m_content;
    SettingsContent::CBackground m_background;
    std::vector<std::unique_ptr<GUI::CWidget>> m_widgets;
    Core::TCommand<Core::ICapture> m_startCommand;
    Core::TCommand<Core::ICapture> m_stopCommand;
    std::vector<const Core::IConstCapture*> m_watched;
    Core::CEventProvider m_changed;
    Core::TCommand<CGUIControlSetupDialog> m_notifyCommand{this, &CGUIControlSetupDialog::NotifyChanged};
    std::unique_ptr<Graphics::IFont> m_normalFont;
    std::unique_ptr<Graphics::IFont> m_boldFont;
};

} // namespace Velto::Audio::Plugin
