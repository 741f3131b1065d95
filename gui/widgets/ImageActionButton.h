#pragma once

// The push button of skins that runs an action of the skin model. It shows itself pushed while
// the left button or Return holds it and runs its action once per completed press, between the
// start and the end of one gesture of its action control; it is disabled (shows its disabled
// image) whenever the action is. Dragging out of a pressed button un-pushes it and a release
// outside runs nothing; a double click runs the action twice. With "execute on mouse down" the
// action runs on the press instead and the release runs nothing. The button of an action that pops
// up the menu of what it stands for (a plug-in slot's) runs it on a right click as well: that menu
// is what a right click on the place is expected to open.
//
// The image button shows one image per pushable state; the invisible twin draws nothing and is
// hit over its whole rectangle.
//
// Threads: GUI thread only. The action must outlive the button or be replaced first.

#include "core/Command.h"
#include "datamodel/ActionControl.h"
#include "gui/LightWidget.h"
#include "gui/widgets/InvisibleWidgetGraphics.h"
#include "gui/widgets/PushableImageWidgetGraphics.h"
#include "gui/widgets/PushableWidgetState.h"

namespace Velto::DataModel::GUIWidgets
{

class CActionButtonUserControl : public GUI::CMouseTarget, public GUI::CKeyboardTarget
{
public:
    // Everything borrowed; the delegates, when given, receive every event after the control.
    CActionButtonUserControl(GUI::IMouseTarget* mouseDelegate, GUI::IKeyboardTarget* keyDelegate,
                             GUI::CLightWidget& widget, CActionControl& control, CPushableWidgetState& state);

    void OnLeftButtonDown(const GUI::IMouseEvent& event) override;
    void OnLeftButtonUp(const GUI::IMouseEvent& event) override;
    void OnLeftDoubleClick(const GUI::IMouseEvent& event) override;
    void OnRightButtonDown(const GUI::IMouseEvent& event) override;
    void OnRightButtonUp(const GUI::IMouseEvent& event) override;
    void OnMouseEnter(const GUI::IEvent& event) override;
    void OnMouseLeave(const GUI::IEvent& event) override;

    bool AcceptsKeyEvent(const GUI::IKeyEvent& event) override;
    void OnKeyDown(const GUI::IKeyEvent& event) override;
    void OnKeyUp(const GUI::IKeyEvent& event) override;

    void SetExecuteOnMouseDown(bool onDown) { m_executeOnMouseDown = onDown; }
    bool IsExecuteOnMouseDown() const { return m_executeOnMouseDown; }
    // Whether the action is one that a right click runs too (see above).
    bool RunsOnRightClick() const;

private:
    bool IsShownPushed() const;
    void SetPushed(bool pushed, bool overWidget);
    void Run();
    using Forward = void (GUI::IMouseTarget::*)(const GUI::IMouseEvent&);
    void Press(const GUI::IMouseEvent& event, Forward forward);

    GUI::IMouseTarget* m_mouseDelegate;
    GUI::IKeyboardTarget* m_keyDelegate;
    GUI::CLightWidget& m_widget;
    bool m_pushedWhenLeft = false;
    bool m_executeOnMouseDown = false;
    // The button is held by the right button (a right click that runs the action).
    bool m_rightPress = false;
    CActionControl& m_control;
    CPushableWidgetState& m_state;
};

// The members of both action buttons but the graphics, which the widget itself holds.
class CActionButtonBase : public GUI::CLightWidget
{
public:
    ~CActionButtonBase() override;

    GUI::IMouseTarget& GetMouseTarget() override { return m_userControl; }
    GUI::IKeyboardTarget& GetKeyboardTarget() override { return m_userControl; }
    bool TakesRightClick() const override { return m_userControl.RunsOnRightClick(); }

    // Follows the action's enabled state.
    void UpdateEnabled();

    CActionControl& GetControl() { return m_control; }
    CPushableWidgetState& GetPushableState() { return m_state; }
    CActionButtonUserControl& GetUserControl() { return m_userControl; }

protected:
    explicit CActionButtonBase(IConstAction& action);
    // Called by the widget once its graphics exist.
    void Start();

private:
    CActionControl m_control;
    CPushableWidgetState m_state;
    CActionButtonUserControl m_userControl;
    Core::TCommand<CActionButtonBase> m_enableCommand{this, &CActionButtonBase::UpdateEnabled};
};

class CGUIImageActionButton : public CActionButtonBase
{
public:
    // The action is borrowed (the skin model's placeholder action until the link binds it).
    explicit CGUIImageActionButton(IConstAction& action);
    ~CGUIImageActionButton() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_graphics; }
    using CLightWidget::GetGraphics;
    CPushableImageWidgetGraphics& GetImageGraphics() { return m_graphics; }

private:
    CPushableImageWidgetGraphics m_graphics;
};

class CGUIInvisibleActionButton : public CActionButtonBase
{
public:
    explicit CGUIInvisibleActionButton(IConstAction& action);
    ~CGUIInvisibleActionButton() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_graphics; }
    using CLightWidget::GetGraphics;

private:
    CInvisibleWidgetGraphics m_graphics;
};

} // namespace Velto::DataModel::GUIWidgets
