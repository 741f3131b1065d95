#pragma once

// The state of a pushable widget (buttons, switches, knobs, sliders, the joystick): the light
// widget's own state (disabled, normal, focused, hovered) combined with a pushed flag into one
// value, by which the widget's images are indexed. Follows the widget's state changes; the widget
// must outlive it (widgets destroy their state before their light-widget base).
//
// Threads: GUI thread.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureObject.h"
#include "gui/widgets/PushableWidgetStateValue.h"

namespace Velto::GUI
{
class CLightWidget;
}

namespace Velto::DataModel::GUIWidgets
{

class CPushableWidgetState : public virtual Core::TIConstValue<PushableWidget::EStateValue>
{
public:
    explicit CPushableWidgetState(GUI::CLightWidget& widget);
    ~CPushableWidgetState() override;
    CPushableWidgetState(const CPushableWidgetState&) = delete;
    CPushableWidgetState& operator=(const CPushableWidgetState&) = delete;

    void Update();
    PushableWidget::EStateValue Get() const { return m_value; }
    PushableWidget::EStateValue GetValue() const override { return m_value; }
    // Notifies only on a change.
    void Set(PushableWidget::EStateValue value);
    Core::IEventProvider& GetEventProvider() { return m_valueChanged; }
    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }

    void SetPushed(bool pushed);
    bool IsPushed() const { return m_pushed; }
    Core::IEventProvider& GetPushedChangedEvent() { return m_pushedChanged; }

private:
    Core::TCommand<CPushableWidgetState> m_updateCommand{this, &CPushableWidgetState::Update};
    GUI::CLightWidget& m_widget;
    bool m_pushed = false;
    Core::CEventProvider m_pushedChanged;
    PushableWidget::EStateValue m_value = PushableWidget::kNormal;
    mutable Core::CEventProvider m_valueChanged;
};

} // namespace Velto::DataModel::GUIWidgets
