#pragma once

// Everything a loaded skin made, and its model. The element handlers hand what they create to it;
// the skin host releases it all at once when the skin is unloaded, in an order that lets nothing
// outlive what it refers to: the model is disconnected first (bound widgets go back to their
// placeholders, closing commands run), then cells, table rows, windows, native widgets and light
// widgets go, last the font files.
//
// It is also the skin's gesture indicator: the captures of all its controls are counted, and the
// skin reports one capture from the first begin to the last end, however they overlap.
//
// Threads: GUI thread only.

#include "appengine/model/SkinModel.h"
#include "appengine/ui/SkinUI.h"
#include "core/Command.h"
#include "core/EventProvider.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Velto::AppEngine
{

class CGUISkinData : public virtual ISkinUI
{
public:
    // All three borrowed; the log may be null.
    CGUISkinData(System::ITimerProvider* timers, System::IThreadInvoker* invoker, Core::IMessageLog* log);
    ~CGUISkinData() override;

    CGUISkinData(const CGUISkinData&) = delete;
    CGUISkinData& operator=(const CGUISkinData&) = delete;

    // ICapture: the whole skin's gesture.
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureBegin; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnd; }
    bool IsCapturing() const override { return m_captureCount > 0; }
    void StartCapture() override;
    void StopCapture() override;

    void AddFontFile(const char* path, int descriptor = -1) override;
    void AddWindow(GUI::IWindow* window) override;
    void AddWidget(GUI::IWidget* widget) override;
    void AddLightWidget(GUI::CLightWidget* widget) override;
    void AddLayoutCell(Layout::ILayoutCell* cell) override;
    void AddTableRow(Layout::ITableLayoutRow* row) override;
    void AddClosingCommand(Core::ICommand* command) override;
    void AddCapture(Core::IConstCapture& source) override;
    void RemoveCapture(Core::IConstCapture& source) override;

    int GetRefreshPriority() const override { return m_refreshPriority; }
    void SetRefreshPriority(int priority) override { m_refreshPriority = priority; }

    const ISkinModel& GetSkinModel() const override { return m_model; }
    ISkinModel& GetSkinModel() override { return m_model; }
    CSkinModel& GetModel() { return m_model; }

    // Disconnects the model, detaches the top-level cells and light widgets, runs the closing
    // commands.
    void Disconnect() override;
    // Everything the skin made goes; the model object, the refresh priority and the listeners of
    // the capture events stay for the next load.
    void Release();
    // Takes the open commands of this skin's native widgets and windows out of the list.
    void RemoveOpenCommands(ISkinWidgetOpenList& list);

    std::size_t GetWidgetCount() const { return m_widgets.size(); }
    GUI::IWidget* GetWidget(std::size_t index) const { return m_widgets[index]; }
    std::size_t GetLightWidgetCount() const { return m_lightWidgets.size(); }
    GUI::CLightWidget* GetLightWidget(std::size_t index) const { return m_lightWidgets[index]; }
    std::size_t GetLayoutCellCount() const { return m_cells.size(); }
    Layout::ILayoutCell* GetLayoutCell(std::size_t index) const { return m_cells[index]; }
    std::size_t GetTableRowCount() const { return m_tableRows.size(); }
    std::size_t GetWindowCount() const { return m_windows.size(); }
    std::size_t GetClosingCommandCount() const { return m_closingCommands.size(); }
    std::size_t GetCaptureSourceCount() const { return m_captureSources.size(); }
    int GetCaptureCount() const { return m_captureCount; }

private:
    void OnSourceBegin() { StartCapture(); }
    void OnSourceEnd() { StopCapture(); }

    CSkinModel m_model;
    int m_refreshPriority = 0;
    std::vector<GUI::IWindow*> m_windows;
    std::vector<GUI::IWidget*> m_widgets;
    std::vector<GUI::CLightWidget*> m_lightWidgets;
    std::vector<Layout::ILayoutCell*> m_cells;
    std::vector<Layout::ITableLayoutRow*> m_tableRows;
    std::vector<std::pair<std::string, int>> m_fontFiles; // path, owned descriptor or -1
    std::vector<Core::IConstCapture*> m_captureSources;
    std::vector<std::unique_ptr<Core::ICommand>> m_closingCommands;
    int m_captureCount = 0;
    mutable Core::CEventProvider m_captureBegin;
    mutable Core::CEventProvider m_captureEnd;
    Core::TCommand<CGUISkinData> m_beginCommand{this, &CGUISkinData::OnSourceBegin};
    Core::TCommand<CGUISkinData> m_endCommand{this, &CGUISkinData::OnSourceEnd};
};

} // namespace Velto::AppEngine
