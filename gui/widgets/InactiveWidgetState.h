#pragma once

// The two-valued state of read-only widgets (meters): disabled or enabled, by which their images
// are indexed. It follows the light widget's state but tells only when enabled turns to disabled
// or back, so focus and hover cost a meter no redraw. The widget must outlive it.
//
// Threads: GUI thread only.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureObject.h"

namespace Velto::GUI
{
class CLightWidget;
}

namespace Velto::DataModel::GUIWidgets
{

namespace InactiveWidget
{
enum EStateValue
{
    kInactive = 0,
    kActive = 1,
};
inline constexpr int kStateValuesCount = 2;
} // namespace InactiveWidget

class CInactiveWidgetState : public virtual Core::TIConstValue<InactiveWidget::EStateValue>
{
public:
    explicit CInactiveWidgetState(GUI::CLightWidget& widget);
    ~CInactiveWidgetState() override;
    CInactiveWidgetState(const CInactiveWidgetState&) = delete;
    CInactiveWidgetState& operator=(const CInactiveWidgetState&) = delete;

    InactiveWidget::EStateValue GetValue() const override { return m_value; }
    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
    // Notifies only on a change.
    void Set(InactiveWidget::EStateValue value);
    void Update();

private:
    GUI::CLightWidget& m_widget;
    InactiveWidget::EStateValue m_value = InactiveWidget::kActive;
    mutable Core::CEventProvider m_valueChanged;
    Core::TCommand<CInactiveWidgetState> m_updateCommand{this, &CInactiveWidgetState::Update};
};

} // namespace Velto::DataModel::GUIWidgets
