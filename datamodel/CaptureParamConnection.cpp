/*
 * Couples two parameters through six listener commands, three per object. Value changes run
 * through Propagate and Map, while gestures run through the four capture hooks, each direction
 * with its own forwarded flag. Replacing an object, resuming and destruction all go through
 * SetEnabled, so wiring and unwiring happen in one place and in a fixed order. Both directions
 * share one depth counter, which is how the echo of a write is recognised. The last values,
 * re-read after a propagation, are the baseline for diff mode.
 */
#include "datamodel/CaptureParamConnection.h"

#include "datamodel/ParamInfo.h"
#include "datamodel/ValueDifference.h"
#include "math/FunctionInterfaces.h"
#include "math/MappingTypes.h"

namespace Velto::DataModel::Objects
{

CCaptureParamConnection::CCaptureParamConnection(ICaptureParam* secondObject, ICaptureParam* firstObject)
    : m_first(firstObject), m_second(secondObject)
{
    // Map dereferences both functions without a check, so they are filled in before anything can
    // propagate.
    Math::GetMappingFunctionPair(Math::kLinearMappingType, m_function, m_inverse);
}

CCaptureParamConnection::~CCaptureParamConnection()
{
    // Both objects must still be alive here, since disabling removes listeners from them and ends
    // forwarded gestures. Hooks called from here run this class's versions, as a derived part is
    // already gone.
    SetEnabled(false);
}

void CCaptureParamConnection::AddListeners(ICaptureParam& object, Core::ICommand*& valueListener,
                                           Core::ICommand*& startedListener, Core::ICommand*& endedListener,
                                           void (CCaptureParamConnection::*onValue)(),
                                           void (CCaptureParamConnection::*onStarted)(),
                                           void (CCaptureParamConnection::*onEnded)())
{
    // The callbacks are pointers to virtual members, so an override in a derived class is the one
    // that gets called.
    valueListener = new Core::TCommand<CCaptureParamConnection>(this, onValue);
    startedListener = new Core::TCommand<CCaptureParamConnection>(this, onStarted);
    endedListener = new Core::TCommand<CCaptureParamConnection>(this, onEnded);
    object.GetValueChangedEvent().AddListener(valueListener);
    object.GetCaptureStartedEvent().AddListener(startedListener);
    object.GetCaptureEndedEvent().AddListener(endedListener);
}

void CCaptureParamConnection::RemoveListeners(ICaptureParam& object, Core::ICommand*& valueListener,
                                              Core::ICommand*& startedListener,
                                              Core::ICommand*& endedListener)
{
    object.GetValueChangedEvent().RemoveListener(valueListener, true);
    object.GetCaptureStartedEvent().RemoveListener(startedListener, true);
    object.GetCaptureEndedEvent().RemoveListener(endedListener, true);
}

void CCaptureParamConnection::SetEnabled(bool enabled)
{
    const bool changed = enabled != m_enabled;
    if (m_first && m_second)
    {
        if (enabled && !m_enabled)
        {
            // A gesture already running on first is forwarded before any listener exists, so the
            // start it causes on second has no echo here.
            if (m_first->IsCapturing())
                OnFirstCaptureStarted();
            AddListeners(*m_first, m_firstValueListener, m_firstCaptureStartedListener,
                         m_firstCaptureEndedListener, &CCaptureParamConnection::OnFirstValueChanged,
                         &CCaptureParamConnection::OnFirstCaptureStarted,
                         &CCaptureParamConnection::OnFirstCaptureEnded);
            // First is already being listened to, so forwarding from second does echo;
            // OnFirstCaptureStarted then sees second capturing and returns.
            if (!m_first->IsCapturing() && m_second->IsCapturing())
                OnSecondCaptureStarted();
            AddListeners(*m_second, m_secondValueListener, m_secondCaptureStartedListener,
                         m_secondCaptureEndedListener, &CCaptureParamConnection::OnSecondValueChanged,
                         &CCaptureParamConnection::OnSecondCaptureStarted,
                         &CCaptureParamConnection::OnSecondCaptureEnded);
            m_enabled = true;
            // Taking the baselines before the initial write means that in diff mode the mapped
            // difference is zero: enabling keeps second's offset instead of overwriting it.
            m_lastFirstValue = m_first->GetValue();
            m_lastSecondValue = m_second->GetValue();
            OnFirstValueChanged();
        }
        else if (!enabled && m_enabled)
        {
            // The listeners go first, so that the StopCapture calls below cannot come back through
            // them.
            RemoveListeners(*m_second, m_secondValueListener, m_secondCaptureStartedListener,
                            m_secondCaptureEndedListener);
            RemoveListeners(*m_first, m_firstValueListener, m_firstCaptureStartedListener,
                            m_firstCaptureEndedListener);
            if (m_firstCaptureForwarded)
                OnFirstCaptureEnded();
            if (m_secondCaptureForwarded)
                OnSecondCaptureEnded();
        }
    }
    // Also reached with an object missing: the flag is then only remembered, and the wiring
    // happens once SetFirst or SetSecond completes the pair.
    m_enabled = enabled;
    if (changed)
        m_enabledChanged.Notify();
}

void CCaptureParamConnection::Pause(bool pause)
{
    if (pause == m_paused)
        return;
    m_paused = pause;
    if (!pause && m_enabled)
    {
        // Switching off and on re-reads the baselines, which went stale because Propagate returns
        // early while paused. In diff mode, changes made during the pause are therefore not
        // carried over. Forwarded gestures are ended and restarted, and the enabled event fires
        // twice.
        SetEnabled(false);
        SetEnabled(true);
    }
}

void CCaptureParamConnection::Disconnect()
{
    SetFirst(nullptr);
    SetSecond(nullptr);
}

void CCaptureParamConnection::SetFirst(ICaptureParam* object)
{
    const bool wasEnabled = m_enabled;
    // Disabling must come before the pointer changes: the listeners and any forwarded gesture
    // belong to the old object.
    SetEnabled(false);
    m_first = object;
    SetEnabled(wasEnabled);
}

void CCaptureParamConnection::SetSecond(ICaptureParam* object)
{
    const bool wasEnabled = m_enabled;
    SetEnabled(false);
    m_second = object;
    SetEnabled(wasEnabled);
}

void CCaptureParamConnection::SetReverse(bool reverse)
{
    if (reverse == m_reverse)
        return;
    m_reverse = reverse;
    if (m_enabled)
        OnFirstValueChanged();
    m_reverseChanged.Notify();
}

void CCaptureParamConnection::SetNormalized(bool normalized)
{
    if (normalized == m_normalized)
        return;
    m_normalized = normalized;
    if (m_enabled)
        OnFirstValueChanged();
}

void CCaptureParamConnection::SetDiffMode(bool diffMode)
{
    if (diffMode == m_diffMode)
        return;
    m_diffMode = diffMode;
    // Switching on needs no write, as the baselines are kept up to date in both modes. Switching
    // off drops the offset by writing first into second.
    if (m_enabled && !diffMode)
        OnFirstValueChanged();
}

void CCaptureParamConnection::SetResponseCurve(std::int32_t curveType)
{
    Math::GetMappingFunctionPair(curveType, m_function, m_inverse);
    if (m_enabled)
        OnFirstValueChanged();
}

void CCaptureParamConnection::OnFirstValueChanged()
{
    Propagate(true, m_lastFirstValue);
}

void CCaptureParamConnection::OnSecondValueChanged()
{
    Propagate(false, m_lastSecondValue);
}

// A gesture is forwarded only to an object that is not capturing yet, and only a forwarded one is
// ended: the echo of a forwarded start (the other object's capture-started event) must not mark
// the gesture's own object as forwarded, or disabling would end the user's gesture where it began.
void CCaptureParamConnection::OnFirstCaptureStarted()
{
    if (!m_second || m_second->IsCapturing())
        return;
    // Set before the call, so that a gesture ending from within StartCapture is still passed on.
    m_firstCaptureForwarded = true;
    m_second->StartCapture();
}

void CCaptureParamConnection::OnFirstCaptureEnded()
{
    if (!m_firstCaptureForwarded)
        return;
    // Cleared before the call, so that a nested end does not stop second twice.
    m_firstCaptureForwarded = false;
    if (m_second)
        m_second->StopCapture();
}

void CCaptureParamConnection::OnSecondCaptureStarted()
{
    if (!m_first || m_first->IsCapturing())
        return;
    m_secondCaptureForwarded = true;
    m_first->StartCapture();
}

void CCaptureParamConnection::OnSecondCaptureEnded()
{
    if (!m_secondCaptureForwarded)
        return;
    m_secondCaptureForwarded = false;
    if (m_first)
        m_first->StopCapture();
}

double CCaptureParamConnection::Map(bool forward, double x) const
{
    const ICaptureParam& from = forward ? *m_first : *m_second;
    const ICaptureParam& to = forward ? *m_second : *m_first;
    const Math::IFunction& function = forward ? *m_function : *m_inverse;
    const double tmin = to.GetInfo().GetMin();
    const double tmax = to.GetInfo().GetMax();
    if (!m_normalized)
    {
        double y = function.GetValue(x);
        if (m_reverse)
            y = tmax - y + tmin;
        return y;
    }
    // With linear mapping, 2.5 in a source range of 0 to 10 becomes 0.25, reversed 0.75, and lands
    // on 75 in a target range of 0 to 100.
    double y = function.GetValue(Math::NormalizeValue(x, from.GetInfo().GetMin(), from.GetInfo().GetMax()));
    if (m_reverse)
        y = 1.0 - y;
    return Math::DenormalizeValue(y, tmin, tmax);
}

void CCaptureParamConnection::Propagate(bool forward, double previous)
{
    // Leaves before the counter is touched, so increments and decrements stay paired.
    if (m_paused)
        return;
    ++m_depth;
    // Constraint chains settle when a write changes nothing; one that does not (a parameter that
    // notifies without a change, or a mapping that never converges) is cut here.
    const bool proceed = m_depth == 1 || (m_constraint && !m_diffMode && m_depth <= kMaxConstraintDepth);
    if (proceed && m_first && m_second)
    {
        ICaptureParam& from = forward ? *m_first : *m_second;
        ICaptureParam& to = forward ? *m_second : *m_first;
        const double value = from.GetValue();
        if (!m_diffMode)
        {
            // The receiver may clamp. Say first moves from 100 to 120 while second already sits at
            // its maximum of 100, with identity mapping: the write changes nothing, so second does
            // not notify and no nested call corrects first. The explicit reverse call below then
            // writes 100 back into first. Its previous value of 0.0 is unused outside diff mode.
            const double mapped = Map(forward, value);
            to.SetValue(mapped);
            // The objects may have been detached by a listener of the write.
            if (m_first && m_second && Differs(to.GetValue(), mapped) && m_constraint && m_depth == 1)
                Propagate(!forward, 0.0);
        }
        else
        {
            // Adds only the mapped change: with identity mapping, first going from 10 to 14 moves
            // second from 50 to 54.
            to.SetValue(Map(forward, value) + to.GetValue() - Map(forward, previous));
        }
        if (m_first && m_second)
        {
            // Both are read back rather than taken from the computed values, so the next
            // difference starts from what the objects really hold after clamping.
            m_lastFirstValue = m_first->GetValue();
            m_lastSecondValue = m_second->GetValue();
        }
    }
    --m_depth;
}

} // namespace Velto::DataModel::Objects
