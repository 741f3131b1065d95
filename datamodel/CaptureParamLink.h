#pragma once

// The parameter link: maps the source value through a response function into the target,
// optionally in normalised units (source range to target range), reversed, or as a difference
// (the target moves by the mapped change of the source and keeps its own offset). It follows
// changes of the target's description. The configuration setters update the target at once
// (unless triggerOnModify), also while the link is disabled or paused.
//
// Threads: as every link, on the thread on which its source notifies; no lock.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/Ownership.h"
#include "datamodel/CaptureObjectLink.h"
#include "datamodel/ParamInfo.h"
#include "math/FunctionInterfaces.h"

namespace Velto::DataModel::Objects
{

class CCaptureParamLink : public TCaptureObjectLink<IConstCaptureParam, ICaptureParam>,
                          public virtual IReverse
{
public:
    explicit CCaptureParamLink(IConstCaptureParam* source = nullptr, ICaptureParam* target = nullptr);
    ~CCaptureParamLink() override;

    // Updates the target (unless triggerOnModify) and notifies the reverse-changed event.
    void SetReverse(bool reverse) override;
    bool IsReverse() const override { return m_reverse; }
    Core::IEventProvider& GetReverseChangedEvent() const override { return m_reverseChanged; }

    void SetNormalized(bool normalized);
    bool IsNormalized() const { return m_normalized; }
    // Switching diff mode off updates the target.
    void SetDiffMode(bool diffMode);
    bool IsDiffMode() const { return m_diffMode; }
    // Deletes the current function when owned and not the new one; null installs the identity.
    void SetFunction(const Math::IFunction* function, bool owned);
    // The forward function of the mapping pair of a response curve type, borrowed.
    void SetResponseCurve(unsigned int curveType);
    const Math::IFunction& GetFunction() const { return *m_function.GetObject(); }

    // The target value for a source value x (no clamping: the target clamps). Needs a source and
    // a target.
    double Map(double x) const;

protected:
    void Update() override;
    void OnEnabled() override;
    void DetachTarget() override;
    void AttachTarget() override;

private:
    void OnTargetInfoChanged();

    Core::TOwnership<const Math::IFunction> m_function;
    bool m_reverse = false;
    mutable Core::CEventProvider m_reverseChanged;
    bool m_normalized = false;
    bool m_diffMode = false;
    double m_lastSourceValue = 0.0;
    Core::TCommand<CCaptureParamLink> m_targetInfoListener{this, &CCaptureParamLink::OnTargetInfoChanged};
};

} // namespace Velto::DataModel::Objects
