/*
 * Puts off making a skin window until it is first shown, then shows, hides and centres it.
 * Commands wait in the open list while no native window exists; SetVisible runs them, centres a
 * window they brought into being, and only then sets visibility and modality. Disconnect nulls the
 * pointer here and in the centring command, and the calls that use the window then do nothing.
 */
#include "appengine/ui/WindowController.h"

#include "gui/mac/Window.h"
#include "gui/mac/WidgetAdapter.h"

namespace Velto::AppEngine
{

bool CenterWindowCommand::Execute()
{
    if (m_window == nullptr)
        return true;
    const Core::C2DPoint before = m_window->GetPosition();
    if (m_centerH || m_centerV)
        GUI::CenterWindowOnScreen(*m_window);
    // The centring call moves both axes, so the axis not chosen gets its old value back: with only
    // m_centerH set, (40, 60) centred to (300, 200) ends at (300, 60).
    const Core::C2DPoint centred = m_window->GetPosition();
    m_window->SetPosition(Core::C2DPoint(m_centerH ? centred.GetX() : before.GetX(),
                                         m_centerV ? centred.GetY() : before.GetY()));
    return true;
}

CWindowController::CWindowController(GUI::CWindowBase* window) : m_center(window), m_window(window) {}

CWindowController::~CWindowController() = default;

void CWindowController::Disconnect()
{
    m_window = nullptr;
    m_center.SetWindow(nullptr);
}

void CWindowController::AddOpenCommand(const void* key, Core::ICommand* command)
{
    std::unique_ptr<Core::ICommand> owned(command);
    if (owned == nullptr)
        return;
    if (m_window != nullptr && m_window->GetHandle() != nullptr)
    {
        owned->Execute();
        return;
    }
    m_openList.emplace_back(key, std::move(owned));
}

void CWindowController::RemoveOpenCommand(const void* key)
{
    for (auto it = m_openList.begin(); it != m_openList.end(); ++it)
    {
        // Only the first entry with this key goes; a second one under the same key stays queued.
        if (it->first == key)
        {
            m_openList.erase(it);
            return;
        }
    }
}

void CWindowController::RunOpenCommands()
{
    // A command may queue more (a widget that opens its own children): take the list first.
    while (!m_openList.empty())
    {
        auto list = std::move(m_openList);
        m_openList.clear();
        for (auto& [key, command] : list)
            command->Execute();
    }
}

void CWindowController::SetVisible(bool visible)
{
    if (m_window == nullptr)
        return;
    if (visible)
    {
        // Read before the queue runs, because the queued commands may create the native window.
        const bool existed = m_window->GetHandle() != nullptr;
        RunOpenCommands();
        if (!existed && m_window->GetHandle() != nullptr)
            m_center.Execute();
    }
    m_window->SetVisible(visible);
    m_window->SetModal(visible && m_modal);
}

bool CWindowController::Show()
{
    SetVisible(true);
    return true;
}

bool CWindowController::IsVisible() const
{
    return m_window != nullptr && m_window->IsVisible();
}

void CWindowController::SetModal(bool modal)
{
    if (modal == m_modal)
        return;
    m_modal = modal;
    if (m_window != nullptr)
        m_window->SetModal(m_window->IsVisible() && modal);
}

} // namespace Velto::AppEngine
