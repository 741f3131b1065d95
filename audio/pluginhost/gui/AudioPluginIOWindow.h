#pragma once

// The modal dialog in which the user connects a hosted plug-in's audio pins inside its slot: how
// many inputs and outputs of the plug-in are used ("Automatic" or a count) and, for each used pin,
// which channel of the slot feeds it or receives it ("None" or a channel). It edits the I/O map it
// is given in place; the caller passes a copy and decides from ShowModal's answer whether to keep
// the edits. The window never touches the slot, the plug-in or the audio thread: the processor is
// read for its pin counts only.
//
// The contents are built in code when the native window is made and released when it goes.
//
// Threads: GUI thread only. Ok and Cancel act through the window's thread invoker, after the
// click that asked for them has been handled.

#include "audio/plugin/ProcessorIOMap.h"
#include "core/AsyncCommand.h"
#include "core/Command.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/wrappers/CaptureValueWrapper.h"
#include "gui/DropDownList.h"
#include "gui/InputTargets.h"
#include "gui/IsolationWidget.h"
#include "gui/mac/Button.h"
#include "gui/mac/Window.h"

#include <memory>
#include <vector>

namespace Velto::Audio::Plugin
{
class IAudioProcessor;
}
namespace Velto::DataModel::GUIWidgets
{
class CGUISysParamDropDownList;
}
namespace Velto::GUI
{
class CWidgetLayoutCell;
}
namespace Velto::Layout
{
class CGroupLayoutCell;
class ILayoutCell;
}

namespace Velto::Audio::PluginHost
{

class CAudioPluginIOWindow : public GUI::CWindow, public GUI::CWidgetEventsTarget
{
public:
    // The map and the processor are borrowed and must outlive the window; the processor may be
    // null (no pins). The channel counts are what each pin's list offers.
    CAudioPluginIOWindow(DSP::CProcessorIOMap& map, Plugin::IAudioProcessor* processor, int inputChannels,
                         int outputChannels);
    ~CAudioPluginIOWindow() override;
    CAudioPluginIOWindow(const CAudioPluginIOWindow&) = delete;
    CAudioPluginIOWindow& operator=(const CAudioPluginIOWindow&) = delete;

    // Makes the native window (over the parent widget's window when one is given), centres it,
    // shows it and runs it modally; true when the user confirmed with Ok. The caller sets the
    // title first.
    bool ShowModal(GUI::IWidget* parent);

    GUI::IWidgetEventsTarget* GetEventsTarget() override { return static_cast<GUI::CWidgetEventsTarget*>(this); }
    // Builds the contents; true even when the window has no content to build them in.
    bool OnCreate(const GUI::IWindowCreateEvent& event) override;
    void OnDestroy(const GUI::IEvent& event) override;

    // What the dialog shows, for callers and tests.
    bool IsAccepted() const { return m_accepted; }
    int GetInputPinCount() const { return m_inputPins; }
    int GetOutputPinCount() const { return m_outputPins; }
    DataModel::GUIWidgets::CGUISysParamDropDownList* GetInputsCountList() const { return m_inputsCountList; }
    DataModel::GUIWidgets::CGUISysParamDropDownList* GetOutputsCountList() const { return m_outputsCountList; }
    GUI::Widgets::CDropDownList& GetInputChannelList(int pin) { return *m_inputLists[static_cast<std::size_t>(pin)]; }
    GUI::Widgets::CDropDownList& GetOutputChannelList(int pin)
    {
        return *m_outputLists[static_cast<std::size_t>(pin)];
    }
    // Null before the contents are built.
    Layout::ILayoutCell* GetInputHeader() const { return m_inputHeader; }
    Layout::ILayoutCell* GetOutputHeader() const { return m_outputHeader; }
    Layout::ILayoutCell* GetInputPinRow(int pin) const { return m_inputRows[static_cast<std::size_t>(pin)]; }
    Layout::ILayoutCell* GetOutputPinRow(int pin) const { return m_outputRows[static_cast<std::size_t>(pin)]; }
    Layout::ILayoutCell* GetPinsContainer(bool inputs) const { return inputs ? m_inputPinsCell : m_outputPinsCell; }
    GUI::Widgets::CButton& GetOkButton() { return m_ok; }
    GUI::Widgets::CButton& GetCancelButton() { return m_cancel; }

    // The texts of the count lists' items.
    static std::string AutomaticItemText(int currentCount, bool automatic);
    static std::string CountItemText(int count, bool inputs);
    // "01." for the first pin.
    static std::string PinNumberText(int pin);

protected:
    bool CreateWindow(NSWindow* parent) override { return CreateStandardWindow(parent); }

private:
    // The map's counts as members with setters that answer nothing, so that the counts can be
    // model parameters.
    class CMapCounts
    {
    public:
        explicit CMapCounts(DSP::CProcessorIOMap& map) : m_map(map) {}
        int GetInputsCount() const { return m_map.GetInputsCount(); }
        int GetOutputsCount() const { return m_map.GetOutputsCount(); }
        void SetInputsCount(int count) { m_map.SetInputsCount(count); }
        void SetOutputsCount(int count) { m_map.SetOutputsCount(count); }

    private:
        DSP::CProcessorIOMap& m_map;
    };
    using CCountValue = DataModel::TCaptureValueWrapper<CMapCounts, DataModel::Objects::IConstParamInfo,
                                                        DataModel::Objects::CParamInfo, int, int>;
    using CListListener = Core::TArgCommandWrapper<Core::TArgCommand<CAudioPluginIOWindow, int>>;

    void OnInputsCountChanged();
    void OnOutputsCountChanged();
    void OnInputChannelSelected(int pin);
    void OnOutputChannelSelected(int pin);
    void OnOk();
    void OnCancel();

    void UpdateChannelRows();
    void FillChannelLists();
    void ClearLayout();
    // The pieces of OnCreate.
    GUI::CWidgetLayoutCell* AddLabel(GUI::CWidget& parent, const std::string& text, int width);
    void AddCountRow(GUI::CWidget& parent, Layout::CGroupLayoutCell& root, bool inputs);
    Layout::ILayoutCell* AddChannelColumn(GUI::CWidget& parent, Layout::CGroupLayoutCell& row, bool inputs);
    template <class W> W& Own(std::unique_ptr<W> widget);

    DSP::CProcessorIOMap& m_map;
    Plugin::IAudioProcessor* m_processor;
    int m_inputChannels;
    int m_outputChannels;
    int m_inputPins;
    int m_outputPins;
    GUI::CWidgetLayoutCell* m_root = nullptr; // owned
    std::vector<std::unique_ptr<GUI::CWidget>> m_ownedWidgets;
    CMapCounts m_counts;
    CCountValue m_inputsCount;
    CCountValue m_outputsCount;
    Core::TCommand<CAudioPluginIOWindow> m_inputsCountListener{this, &CAudioPluginIOWindow::OnInputsCountChanged};
    Core::TCommand<CAudioPluginIOWindow> m_outputsCountListener{this, &CAudioPluginIOWindow::OnOutputsCountChanged};
    std::vector<std::unique_ptr<CListListener>> m_inputListListeners;
    std::vector<std::unique_ptr<CListListener>> m_outputListListeners;
    System::TAsyncCommand<CAudioPluginIOWindow> m_okCommand;
    System::TAsyncCommand<CAudioPluginIOWindow> m_cancelCommand;
    // The window's content when its native content view is not one of our widgets.
    GUI::CIsolationWidget m_pane;
    GUI::Widgets::CButton m_ok;
    GUI::Widgets::CButton m_cancel;
    bool m_accepted = false;
    bool m_filling = false;
    DataModel::GUIWidgets::CGUISysParamDropDownList* m_inputsCountList = nullptr;  // in m_ownedWidgets
    DataModel::GUIWidgets::CGUISysParamDropDownList* m_outputsCountList = nullptr; // in m_ownedWidgets
    // Cells owned by the layout.
    Layout::ILayoutCell* m_inputHeader = nullptr;
    Layout::ILayoutCell* m_outputHeader = nullptr;
    Layout::ILayoutCell* m_inputPinsCell = nullptr;
    Layout::ILayoutCell* m_outputPinsCell = nullptr;
    std::vector<Layout::ILayoutCell*> m_inputRows;
    std::vector<Layout::ILayoutCell*> m_outputRows;
    std::vector<std::unique_ptr<GUI::Widgets::CDropDownList>> m_inputLists;
    std::vector<std::unique_ptr<GUI::Widgets::CDropDownList>> m_outputLists;
};

} // namespace Velto::Audio::PluginHost
