#pragma once

// The menu button of skins: an action button whose action pops up a menu listing every position
// of a parameter by its value text, with a check mark on the current one, and moves the parameter
// to the chosen one (one gesture from the menu's opening to its closing). In front of the action
// button's own input, the arrows step the parameter through the list order, "+" and "-" raise and
// lower its value, "d" resets it, and a right click resets it without opening the menu. A
// parameter with a single position shows one item, checked, which sets that position. A
// continuous parameter opens no menu; a button not hosted in a native widget neither.
//
// The image button draws one image per pushable state; the invisible twin draws nothing.
//
// Threads: GUI thread only; the menu runs modally on it.

#include "core/EventProvider.h"
#include "datamodel/ActionInfo.h"
#include "datamodel/CaptureParam.h"
#include "gui/widgets/ImageActionButton.h"
#include "gui/widgets/ParamControl.h"
#include "gui/widgets/ParamTextViewer.h"

namespace Velto::DataModel::GUIWidgets
{

class CDropDownListButtonAction : public virtual IConstAction
{
public:
    // The parameter is borrowed; the widget is set by the button that runs the action.
    explicit CDropDownListButtonAction(ICaptureParam& param);
    ~CDropDownListButtonAction() override;

    bool IsEnabled() const override { return m_enabled; }
    Core::IEventProvider& GetEventProvider() override { return m_enabledChanged; }
    bool IsRunning() const override { return m_executing > 0; }
    Core::IEventProvider& GetRunningChangedEvent() const override { return m_executingChanged; }
    const IConstActionInfo& GetInfo() const override { return m_info; }
    void Execute() override;

    // Notifies only on a change.
    void SetEnabled(bool enabled);
    void SetWidget(GUI::CLightWidget* widget) { m_widget = widget; }

    Controls::CParamControl& GetControl() { return m_control; }
    // Formats the item texts.
    Controls::CParamTextViewer& GetTextViewer() { return m_textViewer; }
    // The position of each item, in order; empty for a continuous parameter.
    std::vector<double> GetItemPositions() const;
    // The text of each item, in order (what the menu lists).
    std::vector<std::string> GetItemTexts();
    // The item the check mark goes to.
    int GetCheckedItem() const;

private:
    bool m_enabled = true;
    Core::CEventProvider m_enabledChanged;
    CActionInfo m_info;
    Objects::CCaptureParam m_valueParam;
    int m_executing = 0;
    mutable Core::CEventProvider m_executingChanged;
    GUI::CLightWidget* m_widget = nullptr; // borrowed
    Controls::CParamControl m_control;
    Controls::CParamTextViewer m_textViewer;
};

class CSkinParamDropDownUserControl : public GUI::IMouseTarget, public GUI::CKeyboardTarget
{
public:
    // All borrowed; every event goes on to the delegates after the control.
    CSkinParamDropDownUserControl(GUI::IMouseTarget& mouseDelegate, GUI::IKeyboardTarget& keyDelegate,
                                  Controls::IParamControl& control);

    void OnLeftButtonDown(const GUI::IMouseEvent& event) override { m_mouse.OnLeftButtonDown(event); }
    void OnLeftButtonUp(const GUI::IMouseEvent& event) override { m_mouse.OnLeftButtonUp(event); }
    void OnLeftClick(const GUI::IMouseEvent& event) override { m_mouse.OnLeftClick(event); }
    void OnLeftDoubleClick(const GUI::IMouseEvent& event) override { m_mouse.OnLeftDoubleClick(event); }
    void OnRightButtonDown(const GUI::IMouseEvent& event) override { m_mouse.OnRightButtonDown(event); }
    void OnRightButtonUp(const GUI::IMouseEvent& event) override { m_mouse.OnRightButtonUp(event); }
    void OnRightClick(const GUI::IMouseEvent& event) override;
    void OnRightDoubleClick(const GUI::IMouseEvent& event) override { m_mouse.OnRightDoubleClick(event); }
    void OnMouseDrag(const GUI::IMouseEvent& event) override { m_mouse.OnMouseDrag(event); }
    void OnMouseWheel(const GUI::IMouseWheelEvent& event) override { m_mouse.OnMouseWheel(event); }
    void OnMouseEnter(const GUI::IEvent& event) override { m_mouse.OnMouseEnter(event); }
    void OnMouseMove(const GUI::IMouseEvent& event) override { m_mouse.OnMouseMove(event); }
    void OnMouseLeave(const GUI::IEvent& event) override { m_mouse.OnMouseLeave(event); }

    bool AcceptsKeyEvent(const GUI::IKeyEvent& event) override;
    void OnKeyDown(const GUI::IKeyEvent& event) override;
    void OnKeyUp(const GUI::IKeyEvent& event) override;
    void OnFocusGained(const GUI::IEvent& event) override { m_keys.OnFocusGained(event); }
    void OnFocusLost(const GUI::IEvent& event) override;

private:
    bool IsOwnKey(const GUI::IKeyEvent& event) const;

    GUI::IMouseTarget& m_mouse;
    GUI::IKeyboardTarget& m_keys;
    Controls::IParamControl& m_control;
    // A key's step opened the control's capture and its key-up has not come yet.
    bool m_keyGesture = false;
};

// Builds the action before the button that runs it.
class CDropDownActionHolder
{
protected:
    explicit CDropDownActionHolder(ICaptureParam& param) : m_action(param) {}
    CDropDownListButtonAction m_action;
};

class CGUIImageParamDropDownList : private CDropDownActionHolder, public CGUIImageActionButton
{
public:
    // The parameter is borrowed (the skin model's placeholder until the link binds it).
    explicit CGUIImageParamDropDownList(ICaptureParam& param);
    ~CGUIImageParamDropDownList() override;

    GUI::IMouseTarget& GetMouseTarget() override { return m_keysControl; }
    // A right click resets what the control sets.
    bool TakesRightClick() const override { return true; }
    GUI::IKeyboardTarget& GetKeyboardTarget() override { return m_keysControl; }

    CDropDownListButtonAction& GetAction() { return m_action; }
    Controls::CParamControl& GetParamControl() { return m_action.GetControl(); }

private:
    CSkinParamDropDownUserControl m_keysControl;
};

class CGUIInvisibleParamDropDownList : private CDropDownActionHolder, public CGUIInvisibleActionButton
{
public:
    explicit CGUIInvisibleParamDropDownList(ICaptureParam& param);
    ~CGUIInvisibleParamDropDownList() override;

    GUI::IMouseTarget& GetMouseTarget() override { return m_keysControl; }
    // A right click resets what the control sets.
    bool TakesRightClick() const override { return true; }
    GUI::IKeyboardTarget& GetKeyboardTarget() override { return m_keysControl; }

    CDropDownListButtonAction& GetAction() { return m_action; }
    Controls::CParamControl& GetParamControl() { return m_action.GetControl(); }

private:
    CSkinParamDropDownUserControl m_keysControl;
};

} // namespace Velto::DataModel::GUIWidgets
