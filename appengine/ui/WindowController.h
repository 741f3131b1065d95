#pragma once

// One top-level window of a skin. The window is not made while the skin is built: the commands
// that create it and the native widgets inside it wait in this controller (it is the open list of
// the window's content) and run the first time the window is shown. A window that comes into
// existence that way is centred on the axes for which the skin gave no position. The skin model
// disconnects the controller when it is released; from then on the controller leaves the window
// alone.
//
// Threads: GUI thread only.

#include "appengine/ui/SkinUI.h"
#include "core/Command.h"
#include "datamodel/ControlInterfaces.h"

#include <memory>
#include <utility>
#include <vector>

namespace Velto::GUI
{
class CWindowBase;
}

namespace Velto::AppEngine
{

// Centres the window on the screen on the chosen axes and keeps its position on the others.
class CenterWindowCommand : public Core::TIReturnCommand<bool>
{
public:
    // Borrowed.
    explicit CenterWindowCommand(GUI::CWindowBase* window) : m_window(window) {}

    bool Execute() override;

    void SetWindow(GUI::CWindowBase* window) { m_window = window; }
    void SetCenterHorizontally(bool center) { m_centerH = center; }
    void SetCenterVertically(bool center) { m_centerV = center; }
    bool IsCenteringHorizontally() const { return m_centerH; }
    bool IsCenteringVertically() const { return m_centerV; }

private:
    GUI::CWindowBase* m_window;
    bool m_centerH = false;
    bool m_centerV = false;
};

class CWindowController : public Core::IDisconnect, public ISkinWidgetOpenList
{
public:
    // The window is borrowed: its owner (the skin UI) keeps it until after the model released us.
    explicit CWindowController(GUI::CWindowBase* window);
    ~CWindowController() override;
    CWindowController(const CWindowController&) = delete;
    CWindowController& operator=(const CWindowController&) = delete;

    void Disconnect() override;

    // Runs the command at once when the native window exists, else keeps it for the first show.
    void AddOpenCommand(const void* key, Core::ICommand* command) override;
    void RemoveOpenCommand(const void* key) override;
    bool IsTransient() const override { return false; }
    void RunOpenCommands();

    // Showing makes the window (and centres it) the first time.
    void SetVisible(bool visible);
    // SetVisible(true) with the modal flag; always true (the post-open command of a visible window).
    bool Show();
    bool IsVisible() const;
    // Stored; applied at once only to a visible window.
    void SetModal(bool modal);
    bool IsModal() const { return m_modal; }

    CenterWindowCommand& GetCenterCommand() { return m_center; }
    GUI::CWindowBase* GetWindow() const { return m_window; }
    std::size_t GetOpenCommandCount() const { return m_openList.size(); }

private:
    CenterWindowCommand m_center;
    bool m_modal = false;
    GUI::CWindowBase* m_window;
    std::vector<std::pair<const void*, std::unique_ptr<Core::ICommand>>> m_openList;
};

} // namespace Velto::AppEngine
