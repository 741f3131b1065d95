#pragma once

// The plug-in's own window over the host's plug-in window. The host gives an instance a Carbon
// port inside its plug-in window and asks for the size of the view; the plug-in's GUI lives in a
// Cocoa window. The helper wraps the host's Carbon window in an NSWindow, makes a borderless window
// of ours a child of it (so it moves with the host window), places it over the port's area, opens
// the GUI in its content, answers the GUI's size as the view rectangle, keeps the host's view
// rectangle in step when the GUI changes size, and gives the host window the GUI's opacity.
//
// Main thread only: the host calls it from its user-interface thread and the GUI's events arrive
// there. No locks.

#include <memory>

#include "core/Command.h"
#include "core/Geometry.h"
#include "gui/mac/Window.h"
#include "platform/carbon/CarbonWindows.h"

class NSView;
class NSWindow;
struct OpaqueGrafPtr;

namespace VeltoExt::RTASPlugin
{

class IRTASPluginGUI;
class IRTASViewInstance;

// A borderless window that hands key-down events back to the host, so that the host's keyboard
// shortcuts keep working while the plug-in window has the focus; Tab and Shift-Tab stay, and move
// the keyboard among the plug-in's controls.
class CMyRTASWindow : public Velto::GUI::CWindow
{
public:
    CMyRTASWindow() = default;
    ~CMyRTASWindow() override;

protected:
    // The parent is the host window's wrapper.
    bool CreateWindow(NSWindow* parent) override;
    void HandleKey(Velto::GUI::Private::COSXNativeNSEvent& event) override;

private:
    void RedirectKeyDown(NSEvent* event);
    bool IsSkippedHostWindow(WindowRef candidate) const;

    // True only while one key-down is on its way to the host: a key-down that comes back to us
    // meanwhile is dropped, not redirected twice.
    bool m_redirecting = false;
};

class CRTASPluginViewHelper
{
public:
    // Both are borrowed; the GUI outlives the helper.
    CRTASPluginViewHelper(IRTASPluginGUI& gui, IRTASViewInstance& instance);
    // Leaves the host window and closes the GUI when it is open in one of our views.
    virtual ~CRTASPluginViewHelper();
    CRTASPluginViewHelper(const CRTASPluginViewHelper&) = delete;
    CRTASPluginViewHelper& operator=(const CRTASPluginViewHelper&) = delete;

    // The GUI's size as (0, 0) .. (height, width), each cut to 16 bits. Before any port the GUI
    // is opened in a measuring view so that it knows its size. Null does nothing.
    void GetViewRect(Rect* rect);
    // Attaches to the host window that holds the port (moving over from the previous one), or
    // detaches with null.
    void SetViewPort(OpaqueGrafPtr* port);

    void OnGUISizeChanged();
    void OnGUIOpacityChanged();

    bool IsAttached() const { return m_attached; }
    CMyRTASWindow& GetWindow() { return *m_window; }
    // Our wrapper of the host's Carbon window; null while detached.
    NSWindow* GetHostWindowWrapper() const { return m_hostWindow; }

private:
    void ApplyOpacity();

    Velto::Core::TCommand<CRTASPluginViewHelper> m_sizeListener{this,
                                                                &CRTASPluginViewHelper::OnGUISizeChanged};
    IRTASPluginGUI* m_gui;
    IRTASViewInstance* m_instance;
    NSView* m_measuringView = nullptr;
    std::unique_ptr<CMyRTASWindow> m_window;
    NSWindow* m_hostWindow = nullptr;
    Velto::Core::C2DSize m_lastSize;
    Velto::Core::TCommand<CRTASPluginViewHelper> m_opacityListener{
        this, &CRTASPluginViewHelper::OnGUIOpacityChanged};
    bool m_attached = false;
    // The GUI was last opened in the measuring view.
    bool m_measuring = false;
};

} // namespace VeltoExt::RTASPlugin
