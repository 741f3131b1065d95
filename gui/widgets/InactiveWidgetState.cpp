/*
 * Reduces the widget's state changes to active or inactive: each change runs Update, and Set drops
 * a value equal to the current one.
 */
#include "gui/widgets/InactiveWidgetState.h"

#include "gui/LightWidget.h"

namespace Velto::DataModel::GUIWidgets
{

CInactiveWidgetState::CInactiveWidgetState(GUI::CLightWidget& widget) : m_widget(widget)
{
    m_widget.GetStateChangedEvent().AddListener(m_updateCommand);
    // A widget already disabled sends no event now, so read its state once.
    Update();
}

CInactiveWidgetState::~CInactiveWidgetState()
{
    m_widget.GetStateChangedEvent().DetachListener(&m_updateCommand);
}

void CInactiveWidgetState::Set(InactiveWidget::EStateValue value)
{
    if (value == m_value)
        return;
    m_value = value;
    m_valueChanged.Notify();
}

void CInactiveWidgetState::Update()
{
    Set(m_widget.IsEnabled() ? InactiveWidget::kActive : InactiveWidget::kInactive);
}

} // namespace Velto::DataModel::GUIWidgets
