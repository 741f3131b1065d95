#pragma once

// The parameter multiple link: targets receive a combination of the sources' values. The mux
// function combines the values (the largest by default; a skin chooses by keyword through
// Graphics::GetAggregateByName), the response function maps the result, and
// then, optionally: normalisation (sources compared on [0, 1] of their own ranges, the result
// clamped to [0, 1] and written into each target's own range), reversal (1 - r), and a trigger
// range that a changed source must lie in for the link to write.
//
// A source that is also a target is not written by its own change, only by the other sources'.
//
// Threads: as every link, the thread on which its sources notify; no lock.

#include "core/Ownership.h"
#include "datamodel/MultipleCaptureObjectLink.h"
#include "graphics/MultipleValueAggregates.h"
#include "math/FunctionInterfaces.h"

#include <cstdint>

namespace Velto::DataModel::Objects
{

// Combines the sources' values into one: one of the graphics library's multiple-value aggregates.
using MuxFunction = Graphics::MultipleValueAggregate;

class CMultipleCaptureParamLink : public TMultipleCaptureObjectLink<IConstCaptureParam, ICaptureParam>,
                                  public virtual IReverse
{
public:
    CMultipleCaptureParamLink();
    ~CMultipleCaptureParamLink() override;

    // Refreshes (when enabled and not triggerOnModify), then notifies reverse-changed; nothing
    // when the flag does not change.
    void SetReverse(bool reverse) override;
    bool IsReverse() const override { return m_reverse; }
    Core::IEventProvider& GetReverseChangedEvent() const override { return m_reverseChanged; }

    // Each refreshes when enabled and not triggerOnModify.
    void SetMuxFunction(MuxFunction function);
    // The forward function of a mapping type's pair (shared, borrowed).
    void SetResponseCurve(std::int32_t mappingType);
    void SetNormalized(bool normalized);
    // Deletes the previous function when owned and not the new one; refreshes whenever not
    // triggerOnModify, also while disabled. Null installs the identity.
    void SetResponseFunction(const Math::IFunction* function, std::int32_t owned);

    // Stored only; they apply from the next update.
    void SetTriggerMin(double value) { m_triggerMin = value; }
    void SetTriggerMax(double value) { m_triggerMax = value; }
    void SetTriggerMinEnabled(bool enabled) { m_triggerMinEnabled = enabled; }
    void SetTriggerMaxEnabled(bool enabled) { m_triggerMaxEnabled = enabled; }

    MuxFunction GetMuxFunction() const { return m_muxFunction; }
    bool IsNormalized() const { return m_normalized; }
    const Math::IFunction& GetResponseFunction() const { return *m_response.GetObject(); }

    // True for null; otherwise whether the object's value (normalised over its own range when the
    // link is) lies within the enabled trigger bounds, both inclusive.
    bool IsInTriggerRange(const IConstCaptureParam* object) const;
    // The combined, mapped value; needs at least one source and a mux function.
    double ComputeValue();

protected:
    void Update(IConstCaptureParam* changed) override;

private:
    void WriteTarget(ICaptureParam& target, double value) const;
    class CSourceValues;

    Core::TOwnership<const Math::IFunction> m_response;
    bool m_reverse = false;
    MuxFunction m_muxFunction;
    mutable Core::CEventProvider m_reverseChanged;
    bool m_normalized = false;
    double m_triggerMin = 0.0;
    double m_triggerMax = 0.0;
    bool m_triggerMinEnabled = false;
    bool m_triggerMaxEnabled = false;
};

} // namespace Velto::DataModel::Objects
