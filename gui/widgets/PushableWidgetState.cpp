/*
 * Reduces enabled, pushed, hover and focus to one value, re-evaluated on the widget's state event
 * and in SetPushed.
 */
#include "gui/widgets/PushableWidgetState.h"

#include "gui/LightWidget.h"

namespace Velto::DataModel::GUIWidgets
{

CPushableWidgetState::CPushableWidgetState(GUI::CLightWidget& widget) : m_widget(widget)
{
    m_widget.GetStateChangedEvent().AddListener(m_updateCommand);
    Update();
}

CPushableWidgetState::~CPushableWidgetState()
{
    m_widget.GetStateChangedEvent().DetachListener(&m_updateCommand);
}

void CPushableWidgetState::Update()
{
    using namespace PushableWidget;
    // The order is the priority: disabling hides a push without clearing the flag, so enabling
    // again shows kPushed.
    if (!m_widget.IsEnabled())
        Set(kDisabled);
    else if (m_pushed)
        Set(kPushed);
    else if (m_widget.IsMouseOver())
        Set(kHovered);
    else if (m_widget.HasFocus())
        Set(kFocused);
    else
        Set(kNormal);
}

void CPushableWidgetState::Set(PushableWidget::EStateValue value)
{
    if (value == m_value)
        return;
    m_value = value;
    m_valueChanged.Notify();
}

void CPushableWidgetState::SetPushed(bool pushed)
{
    if (pushed == m_pushed)
        return;
    m_pushed = pushed;
    // Updated before notifying, so that listeners of the pushed event read the matching value.
    Update();
    m_pushedChanged.Notify();
}

} // namespace Velto::DataModel::GUIWidgets
