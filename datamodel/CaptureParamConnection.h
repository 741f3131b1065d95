#pragma once

// Keeps two writable parameters consistent in both directions: a change of either is written,
// mapped, into the other, and a gesture on either is repeated on the other. It listens to both
// objects, so it guards against echo with a depth counter: a change travels once (the nested
// call that the write provokes does nothing), except in constraint mode, where nested calls go on
// so that a value the receiving parameter had to clamp comes back to the first one. Constraint
// mode relies on parameters notifying only on a change; a chain that never settles is cut at
// kMaxConstraintDepth.
//
// From first to second the response function is applied, from second to first its inverse; the
// reversal and the normalisation use the receiving parameter's range in both directions.
//
// Enabling writes first into second. Pausing stops value propagation; gestures keep travelling.
//
// Threads: none of its own; it runs on the thread that notifies, takes no lock, and both
// parameters must belong to one thread. The parameters and their descriptions must outlive the
// connection or be detached first.

#include "core/Command.h"
#include "core/Enable.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ControlInterfaces.h"

#include <cstdint>

namespace Velto::Math
{
class IFunction;
}

namespace Velto::DataModel::Objects
{

class CCaptureParamConnection : public virtual Core::IEnable,
                                public virtual IReverse,
                                public virtual IDisconnectAndPause
{
public:
    // Nested propagations beyond this depth are dropped.
    static constexpr std::int32_t kMaxConstraintDepth = 16;

    // Note the order: the first argument becomes the second object and the second argument the
    // first (skins name them so). Either may be null. Disabled; identity mapping.
    explicit CCaptureParamConnection(ICaptureParam* secondObject = nullptr,
                                     ICaptureParam* firstObject = nullptr);
    CCaptureParamConnection(const CCaptureParamConnection&) = delete;
    CCaptureParamConnection& operator=(const CCaptureParamConnection&) = delete;
    ~CCaptureParamConnection() override;

    bool IsEnabled() const override { return m_enabled; }
    Core::IEventProvider& GetEventProvider() override { return m_enabledChanged; }
    // With both objects set, enabling registers the listeners, forwards a running gesture and
    // writes first into second; disabling removes them and ends forwarded gestures.
    void SetEnabled(bool enabled) override;
    // Resuming an enabled connection re-synchronises second from first.
    void Pause(bool pause) override;
    void Disconnect() override;
    void SetReverse(bool reverse) override;
    bool IsReverse() const override { return m_reverse; }
    Core::IEventProvider& GetReverseChangedEvent() const override { return m_reverseChanged; }

    // Each keeps the enabled state across the change.
    void SetFirst(ICaptureParam* object);
    void SetSecond(ICaptureParam* object);
    ICaptureParam* GetFirst() const { return m_first; }
    ICaptureParam* GetSecond() const { return m_second; }

    void SetNormalized(bool normalized);
    bool IsNormalized() const { return m_normalized; }
    void SetDiffMode(bool diffMode);
    bool IsDiffMode() const { return m_diffMode; }
    void SetConstraint(bool constraint) { m_constraint = constraint; }
    bool IsConstraint() const { return m_constraint; }
    // The mapping pair of a response curve type (shared functions, not owned).
    void SetResponseCurve(std::int32_t curveType);
    bool IsPaused() const { return m_paused; }

protected:
    virtual void OnFirstCaptureStarted();
    virtual void OnFirstValueChanged();
    virtual void OnFirstCaptureEnded();
    virtual void OnSecondCaptureStarted();
    virtual void OnSecondValueChanged();
    virtual void OnSecondCaptureEnded();

private:
    // forward: from first to second.
    void Propagate(bool forward, double previous);
    double Map(bool forward, double x) const;
    void AddListeners(ICaptureParam& object, Core::ICommand*& valueListener, Core::ICommand*& startedListener,
                      Core::ICommand*& endedListener, void (CCaptureParamConnection::*onValue)(),
                      void (CCaptureParamConnection::*onStarted)(),
                      void (CCaptureParamConnection::*onEnded)());
    static void RemoveListeners(ICaptureParam& object, Core::ICommand*& valueListener,
                                Core::ICommand*& startedListener, Core::ICommand*& endedListener);

    ICaptureParam* m_first = nullptr;  // borrowed
    ICaptureParam* m_second = nullptr; // borrowed
    // Owned; present and registered only while enabled.
    Core::ICommand* m_firstValueListener = nullptr;
    Core::ICommand* m_firstCaptureStartedListener = nullptr;
    Core::ICommand* m_firstCaptureEndedListener = nullptr;
    Core::ICommand* m_secondValueListener = nullptr;
    Core::ICommand* m_secondCaptureStartedListener = nullptr;
    Core::ICommand* m_secondCaptureEndedListener = nullptr;
    bool m_enabled = false;
    const Math::IFunction* m_function = nullptr; // shared, first to second
    const Math::IFunction* m_inverse = nullptr;  // shared, second to first
    bool m_reverse = false;
    mutable Core::CEventProvider m_reverseChanged;
    bool m_normalized = false;
    bool m_constraint = false;
    std::int32_t m_depth = 0;
    bool m_diffMode = false;
    double m_lastFirstValue = 0.0;
    double m_lastSecondValue = 0.0;
    Core::CEventProvider m_enabledChanged;
    bool m_paused = false;
    bool m_firstCaptureForwarded = false;
    bool m_secondCaptureForwarded = false;
};

} // namespace Velto::DataModel::Objects
