#pragma once

// A skin's context menu: a pop-up menu anchored to the element that encloses it. The anchor is
// known only once that element's native object exists (the open command of the build hands it
// over); until then a request to show the menu does nothing.
//
// Threads: GUI thread only.

#include "datamodel/ControlInterfaces.h"
#include "gui/WidgetInterfaces.h"
#include "gui/mac/Menu.h"

namespace Velto::AppEngine
{

class CPopupMenuWidget : public GUI::IChildCreate, public Core::IDisconnect
{
public:
    CPopupMenuWidget() = default;
    CPopupMenuWidget(const CPopupMenuWidget&) = delete;
    CPopupMenuWidget& operator=(const CPopupMenuWidget&) = delete;

    bool Create(GUI::ILightWidget& parent) override { return OnLightWidgetCreated(parent); }
    bool Create(GUI::IWidget& parent) override { return OnWidgetCreated(parent); }
    bool Create(GUI::IWindow& parent) override { return OnWindowCreated(parent); }
    // Each sets the anchor and forgets the other two.
    virtual bool OnLightWidgetCreated(GUI::ILightWidget& widget);
    virtual bool OnWidgetCreated(GUI::IWidget& widget);
    virtual bool OnWindowCreated(GUI::IWindow& window);
    ~CPopupMenuWidget() override;
    // Detaches every item, sub-menus included, from what it listens to.
    void Disconnect() override;

    // Opens the menu at the mouse over the anchor's native widget; the chosen item runs before
    // this returns. False, doing nothing, without an anchor.
    bool Popup();
    void OnPopupAction() { Popup(); }

    GUI::CPopupMenu& GetMenu() { return m_menu; }

    // A POPUP_MENU refused inside this one: its end must leave this menu current.
    void PushRefusedNested() { ++m_refusedNested; }
    bool PopRefusedNested();

private:
    GUI::IWidget* GetAnchorWidget() const;

    GUI::CPopupMenu m_menu;
    GUI::ILightWidget* m_lightWidget = nullptr;
    GUI::IWidget* m_widget = nullptr;
    GUI::IWindow* m_window = nullptr;
    int m_refusedNested = 0;
};

} // namespace Velto::AppEngine
