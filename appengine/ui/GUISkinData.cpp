/*
 * Records raw pointers to the objects made for a skin and tears them down together, while folding
 * overlapping gestures into one counted capture. The Add methods only fill lists; cells, windows
 * and widgets handed over are deleted here, whereas capture sources stay borrowed and are merely
 * listened to. Release unhooks those sources, runs Disconnect while the recorded objects still
 * exist, then empties one list after another, which leaves the object ready to be filled again.
 */
#include "appengine/ui/GUISkinData.h"

#include "graphics/Font.h"
#include "gui/LayoutInterfaces.h"
#include "gui/LightWidget.h"
#include "gui/TableLayoutCell.h"
#include "gui/WidgetInterfaces.h"

#include <algorithm>

#include <unistd.h>

namespace Velto::AppEngine
{

CGUISkinData::CGUISkinData(System::ITimerProvider* timers, System::IThreadInvoker* invoker, Core::IMessageLog* log)
    : m_model(timers, invoker, log)
{
}

CGUISkinData::~CGUISkinData()
{
    Release();
}

void CGUISkinData::StartCapture()
{
    // Only the step from 0 to 1 notifies: two overlapping gestures take the count through 1, 2, 1,
    // 0, giving one begin and one end. The count rises before the call, so a listener already sees
    // IsCapturing() as true.
    if (m_captureCount++ == 0)
        m_captureBegin.Notify();
}

void CGUISkinData::StopCapture()
{
    // An end with no matching begin is dropped. Were the count to reach -1, the next begin would
    // not find 0 and would go unannounced.
    if (m_captureCount <= 0)
        return;
    if (--m_captureCount == 0)
        m_captureEnd.Notify();
}

void CGUISkinData::AddFontFile(const char* path, int descriptor)
{
    m_fontFiles.emplace_back(path != nullptr ? path : "", descriptor);
}

void CGUISkinData::AddWindow(GUI::IWindow* window)
{
    if (window != nullptr)
        m_windows.push_back(window);
}

void CGUISkinData::AddWidget(GUI::IWidget* widget)
{
    if (widget != nullptr)
        m_widgets.push_back(widget);
}

void CGUISkinData::AddLightWidget(GUI::CLightWidget* widget)
{
    if (widget != nullptr)
        m_lightWidgets.push_back(widget);
}

void CGUISkinData::AddLayoutCell(Layout::ILayoutCell* cell)
{
    if (cell != nullptr)
        m_cells.push_back(cell);
}

void CGUISkinData::AddTableRow(Layout::ITableLayoutRow* row)
{
    if (row != nullptr)
        m_tableRows.push_back(row);
}

void CGUISkinData::AddClosingCommand(Core::ICommand* command)
{
    if (command != nullptr)
        m_closingCommands.emplace_back(command);
}

void CGUISkinData::AddCapture(Core::IConstCapture& source)
{
    // The source must stay alive until RemoveCapture or Release, since Release calls through this
    // pointer.
    m_captureSources.push_back(&source);
    source.GetCaptureStartedEvent().AddListener(m_beginCommand);
    source.GetCaptureEndedEvent().AddListener(m_endCommand);
}

void CGUISkinData::RemoveCapture(Core::IConstCapture& source)
{
    const auto end = std::remove(m_captureSources.begin(), m_captureSources.end(), &source);
    if (end == m_captureSources.end())
        return;
    m_captureSources.erase(end, m_captureSources.end());
    source.GetCaptureStartedEvent().DetachListener(&m_beginCommand);
    source.GetCaptureEndedEvent().DetachListener(&m_endCommand);
}

// Release runs this again after an earlier direct call: cells and light widgets stay listed and
// are detached once more, but closing commands are cleared and so run once.
void CGUISkinData::Disconnect()
{
    // Layout stops before the model's objects go: the items of a collection take their cells out
    // of these, one by one, and each removal would lay the whole skin out again.
    for (Layout::ILayoutCell* cell : m_cells)
        cell->SetAutoLayout(false);
    m_model.DisconnectObjects();
    // Newest first, each from the end of the container it shares with what was built before it.
    for (auto cell = m_cells.rbegin(); cell != m_cells.rend(); ++cell)
        (*cell)->DetachFromParent();
    for (auto widget = m_lightWidgets.rbegin(); widget != m_lightWidgets.rend(); ++widget)
        (*widget)->SetParent(nullptr, true);
    // A closing command may add another one: run by index, then drop them all.
    for (std::size_t i = 0; i < m_closingCommands.size(); ++i)
        m_closingCommands[i]->Execute();
    m_closingCommands.clear();
}

void CGUISkinData::Release()
{
    // With the listeners gone first, controls being torn down can no longer change the count.
    // Zeroing it sends no end notification.
    for (Core::IConstCapture* source : m_captureSources)
    {
        source->GetCaptureStartedEvent().DetachListener(&m_beginCommand);
        source->GetCaptureEndedEvent().DetachListener(&m_endCommand);
    }
    m_captureSources.clear();
    m_captureCount = 0;

    Disconnect();
    m_model.Clear();

    std::vector<Layout::ILayoutCell*> cells;
    // The member list is empty before the first destructor runs, so code reached from there finds
    // no dangling entries, and a second Release deletes nothing twice. The lists below follow the
    // same pattern.
    cells.swap(m_cells);
    for (Layout::ILayoutCell* cell : cells)
        delete cell;
    std::vector<Layout::ITableLayoutRow*> rows;
    rows.swap(m_tableRows);
    for (Layout::ITableLayoutRow* row : rows)
        row->Remove();
    std::vector<GUI::IWindow*> windows;
    windows.swap(m_windows);
    for (GUI::IWindow* window : windows)
        delete window;
    std::vector<GUI::IWidget*> widgets;
    widgets.swap(m_widgets);
    for (GUI::IWidget* widget : widgets)
        delete widget;
    std::vector<GUI::CLightWidget*> lightWidgets;
    lightWidgets.swap(m_lightWidgets);
    for (GUI::CLightWidget* widget : lightWidgets)
        delete widget;

    std::vector<std::pair<std::string, int>> fonts;
    fonts.swap(m_fontFiles);
    for (const auto& [path, descriptor] : fonts)
    {
        Graphics::UnregisterFontFile(path.c_str());
        // 0 is a valid descriptor; only a negative value means there is none to close.
        if (descriptor >= 0)
            ::close(descriptor);
    }
}

// Call this before Release, which empties both lists it walks. Entries that do not implement
// IChildCreate are skipped.
void CGUISkinData::RemoveOpenCommands(ISkinWidgetOpenList& list)
{
    for (GUI::IWidget* widget : m_widgets)
    {
        if (auto* child = dynamic_cast<GUI::IChildCreate*>(widget))
            list.RemoveOpenCommand(child);
    }
    // Windows wait in the list too (a collection item's window inside a skin window).
    for (GUI::IWindow* window : m_windows)
    {
        if (auto* child = dynamic_cast<GUI::IChildCreate*>(window))
            list.RemoveOpenCommand(child);
    }
}

} // namespace Velto::AppEngine
