#pragma once

// Binds a widget to an action: relays the action's enabled and description changes, and carries
// the gesture state (a CCapture) that widgets start before and stop after they execute the action
// for the user. A control is connected from construction to its end; Connect moves it to another
// action.
//
// Threads: GUI thread only. The connected action must outlive the control or be replaced first.

#include "core/Command.h"
#include "core/Enable.h"
#include "core/EventProvider.h"
#include "datamodel/Action.h"
#include "datamodel/Capture.h"
#include "datamodel/ControlInterfaces.h"

namespace Velto::DataModel
{

class CActionControl : public Core::CCapture,
                       public virtual Core::TIConnect<IConstAction>,
                       public virtual Core::IConstEnable
{
public:
    explicit CActionControl(IConstAction& action);
    CActionControl(const CActionControl&) = delete;
    CActionControl& operator=(const CActionControl&) = delete;
    ~CActionControl() override;

    // The connected action's state.
    bool IsEnabled() const override;
    // Notified when the enabled state seen through the control changes.
    Core::IEventProvider& GetEventProvider() override { return m_enabledChanged; }
    // Detaches from the current action, attaches to this one, then notifies action-changed,
    // enabled-changed (only when the state differs from the old action's) and info-changed.
    void Connect(IConstAction& action) override;

    IConstAction* GetAction() const { return m_action; }
    Core::IEventProvider& GetActionChangedEvent() { return m_actionChanged; }
    Core::IEventProvider& GetInfoChangedEvent() { return m_infoChanged; }

private:
    void OnActionEnabledChanged() { m_enabledChanged.Notify(); }
    void OnActionInfoChanged() { m_infoChanged.Notify(); }

    Core::TCommand<CActionControl> m_enabledRelay{this, &CActionControl::OnActionEnabledChanged};
    Core::TCommand<CActionControl> m_infoRelay{this, &CActionControl::OnActionInfoChanged};
    IConstAction* m_action = nullptr; // borrowed
    Core::CEventProvider m_actionChanged;
    Core::CEventProvider m_enabledChanged;
    Core::CEventProvider m_infoChanged;
};

} // namespace Velto::DataModel
