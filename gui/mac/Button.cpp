/*
 * A native click travels from the NSButton through its onAction: message to an action target made
 * around the widget's click command, and ends in OnNativeClick, which calls the virtual hook or
 * handler before it notifies the clicked event. The widget holds the target from construction to
 * destruction, while the NSButton comes later, in CreateNative. Until then the push button keeps
 * its title and default flag in members and hands them over at creation; the checked state exists
 * only in the native button.
 */
#include "gui/mac/Button.h"

#include "gui/mac/OSXGUIUtils.h"
#include "platform/appkit/NSButton.h"
#include "platform/appkit/NSWindow.h"

namespace Velto::GUI::Widgets
{

namespace
{

// A view of another class gives null too, so callers need one test for a missing view and an
// unsuitable one.
NSButton* AsButton(NSView* view)
{
    return view != nullptr && view->isKindOfClass(NSButton::classObject()) ? static_cast<NSButton*>(view)
                                                                           : nullptr;
}

void SetUpAction(NSButton* button, NSObject* target)
{
    static const SEL onAction = sel_registerName("onAction:");
    button->setAction(onAction);
    // NSControl does not retain its target, so the widget has to keep its own reference for as
    // long as the button can send the action.
    button->setTarget(target);
}

} // namespace

// m_clickCommand is declared before m_actionTarget in the class and so exists when its address is
// passed here; keep that order.
CButton::CButton() : m_actionTarget(OSXGUIUtils::CreateActionTarget(&m_clickCommand))
{
    SetSize(Core::C2DSize(80, 25));
    SetAcceptsKeyFocus(true);
}

CButton::~CButton()
{
    if (NSButton* button = GetButton())
    {
        // The view may outlive us inside its superview: it must not reach the target any more.
        button->setTarget(nullptr);
        // Takes this button's cell out of the window if it is the default one, so Return no longer
        // reaches it.
        SetDefault(false);
    }
    if (m_actionTarget != nullptr)
    {
        m_actionTarget->release();
    }
}

NSButton* CButton::GetButton() const
{
    return AsButton(GetHandle());
}

bool CButton::CreateNative(IWidget& parent)
{
    if (!CreateNativeView(parent.GetNativeHandle(), NSButton::classObject(), "CButton"))
    {
        return false;
    }
    NSButton* button = GetButton();
    if (button == nullptr)
    {
        return false;
    }
    button->setAllowsMixedState(false);
    button->setButtonType(NSMomentaryLightButton);
    SetUpAction(button, m_actionTarget);
    button->setBezelStyle(NSRoundedBezelStyle);
    button->setTitle(m_title.GetString());
    // An earlier SetDefault(true) found no window and left only the flag, so the call is repeated
    // now that the view exists.
    if (m_default)
    {
        SetDefault(true);
    }
    return true;
}

void CButton::SetText(const char* text)
{
    m_title = text != nullptr ? text : "";
    if (NSButton* button = GetButton())
    {
        button->setTitle(m_title.GetString());
    }
}

const char* CButton::GetText()
{
    if (NSButton* button = GetButton())
    {
        // Copied into the member so that the returned pointer does not depend on the title object
        // fetched here.
        m_title = button->title().c_str();
    }
    return m_title.GetString();
}

void CButton::SetDefault(bool isDefault)
{
    m_default = isDefault;
    NSButton* button = GetButton();
    NSWindow* window = button != nullptr ? button->window() : nullptr;
    if (window == nullptr)
    {
        return;
    }
    if (isDefault)
    {
        window->setDefaultButtonCell(button->cell());
    }
    else if (window->defaultButtonCell() == button->cell())
    {
        // Reached only when this button holds the default, so clearing it cannot take the default
        // from another button.
        window->setDefaultButtonCell(nullptr);
    }
}

void CButton::PerformClick()
{
    if (NSButton* button = GetButton())
    {
        objc_send<void, id>(button, "performClick:", nullptr);
    }
}

void CButton::OnNativeClick()
{
    // An override of OnClicked has to leave this object alive, as m_clicked is used right after
    // it.
    OnClicked();
    m_clicked.Notify();
}

CCheckBoxBase::CCheckBoxBase() : m_actionTarget(OSXGUIUtils::CreateActionTarget(&m_clickCommand))
{
    SetSize(Core::C2DSize(18, 18));
    SetAcceptsKeyFocus(true);
}

CCheckBoxBase::~CCheckBoxBase()
{
    if (NSButton* button = GetButton())
    {
        button->setTarget(nullptr);
    }
    if (m_actionTarget != nullptr)
    {
        m_actionTarget->release();
    }
}

NSButton* CCheckBoxBase::GetButton() const
{
    return AsButton(GetHandle());
}

void CCheckBoxBase::ApplyStyle()
{
    NSButton* button = GetButton();
    if (button == nullptr)
    {
        return;
    }
    if (m_pushButtonStyle)
    {
        button->setButtonType(NSPushOnPushOffButton);
        button->setBezelStyle(NSRoundedBezelStyle);
    }
    else
    {
        button->setButtonType(NSSwitchButton);
    }
}

bool CCheckBoxBase::CreateNative(IWidget& parent)
{
    if (!CreateNativeView(parent.GetNativeHandle(), NSButton::classObject(), "CCheckBoxBase"))
    {
        return false;
    }
    NSButton* button = GetButton();
    if (button == nullptr)
    {
        return false;
    }
    button->setAllowsMixedState(false);
    // A style chosen before the view existed was only stored, and takes effect here.
    ApplyStyle();
    SetUpAction(button, m_actionTarget);
    Invalidate();
    return true;
}

void CCheckBoxBase::SetPushButtonStyle(bool pushButton)
{
    m_pushButtonStyle = pushButton;
    ApplyStyle();
}

void CCheckBoxBase::SetText(const char* text)
{
    m_title = text != nullptr ? text : "";
    if (NSButton* button = GetButton())
    {
        button->setTitle(m_title.GetString());
    }
}

const char* CCheckBoxBase::GetText()
{
    if (NSButton* button = GetButton())
    {
        m_title = button->title().c_str();
    }
    return m_title.GetString();
}

// Without a native button the answer is false, and SetChecked leaves nothing behind for later.
bool CCheckBoxBase::IsChecked() const
{
    NSButton* button = GetButton();
    return button != nullptr && button->state() == 1;
}

void CCheckBoxBase::SetChecked(bool checked)
{
    if (NSButton* button = GetButton())
    {
        button->setState(checked ? 1 : 0);
    }
}

void CCheckBoxBase::PerformClick()
{
    if (NSButton* button = GetButton())
    {
        objc_send<void, id>(button, "performClick:", nullptr);
    }
}

void CCheckBoxBase::OnNativeClick()
{
    GetEventsHandler().OnClicked();
    m_clicked.Notify();
}

} // namespace Velto::GUI::Widgets
