/*
 * Turns a fired event into a run of an action, at once or through the thread invoker. Execute
 * takes the event, notes it if paused, and otherwise leads to RunAction, which checks the
 * condition. Queued runs reach the trigger only through a shared token, so they can be cut off
 * without touching the queue.
 */
#include "appengine/factory/ActionTrigger.h"

#include "core/EventProvider.h"
#include "core/ThreadInvoker.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureObject.h"

#include <cmath>

using namespace Velto;

class CActionTrigger::CQueuedRun : public Core::ICommand
{
public:
    explicit CQueuedRun(std::shared_ptr<CRunToken> token) : m_token(std::move(token)) {}
    void Execute() override
    {
        if (m_token->trigger != nullptr)
            m_token->trigger->RunAction();
    }

private:
    std::shared_ptr<CRunToken> m_token;
};

CActionTrigger::CActionTrigger(System::IThreadInvoker* invoker, Core::ICapture* capture)
    : m_invoker(invoker), m_capture(capture), m_token(std::make_shared<CRunToken>(CRunToken{this}))
{
}

CActionTrigger::~CActionTrigger()
{
    CancelQueuedRuns();
    SetEvent(nullptr);
}

void CActionTrigger::CancelQueuedRuns()
{
    // Queued runs hold the old token and find it cleared; the new token lets later events queue
    // runs again.
    m_token->trigger = nullptr;
    m_token = std::make_shared<CRunToken>(CRunToken{this});
}

void CActionTrigger::SetEvent(Core::IEventProvider* event)
{
    if (m_event != nullptr)
        m_event->DetachListener(static_cast<Core::ICommand*>(this));
    m_event = event;
    if (m_event != nullptr)
        m_event->AddListener(static_cast<Core::ICommand*>(this));
}

void CActionTrigger::Disconnect()
{
    CancelQueuedRuns();
    SetEvent(nullptr);
    m_action = nullptr;
    if (m_condition)
    {
        if (auto* disconnect = dynamic_cast<Core::IDisconnect*>(m_condition.get()))
            disconnect->Disconnect();
    }
}

void CActionTrigger::Pause(bool pause)
{
    if (pause == m_paused)
        return;
    // The flag must change before Execute below, which would otherwise only mark the event as
    // pending again.
    m_paused = pause;
    if (!pause && m_pending)
    {
        m_pending = false;
        Execute();
    }
}

void CActionTrigger::Execute()
{
    if (m_paused)
    {
        m_pending = true;
        return;
    }
    if (m_capture != nullptr && m_capture->IsCapturing())
    {
        ++m_openCaptures;
        m_capture->StartCapture();
    }
    if (m_async && m_invoker != nullptr)
    {
        m_invoker->InvokeAsync(new CQueuedRun(m_token), true);
        return;
    }
    RunAction();
}

void CActionTrigger::RunAction()
{
    // Checked again because a pause can arrive between queueing a run and its execution.
    if (m_paused)
    {
        m_pending = true;
        return;
    }
    if (m_action != nullptr)
    {
        bool run = true;
        if (m_condition)
        {
            const double value = m_condition->GetValue();
            // NaN compares unequal to 0, so it needs its own test; 0.5 or -1 runs the action.
            run = value != 0.0 && !std::isnan(value);
        }
        if (run)
            m_action->Execute();
    }
    if (m_capture != nullptr && m_openCaptures > 0)
    {
        --m_openCaptures;
        m_capture->StopCapture();
    }
}
