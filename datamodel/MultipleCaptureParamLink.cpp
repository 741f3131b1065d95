/*
 * Reduces the sources' current values to one number and writes it to the targets. An update first
 * tests the changed source against the trigger bounds; ComputeValue then walks the sources through
 * an iterator and runs the aggregate through the response, clamp and reversal, and WriteTarget
 * scales the result for each target. The setters here change one stage of this chain, then request
 * a refresh, which is the same update with a null source.
 */
#include "datamodel/MultipleCaptureParamLink.h"

#include "datamodel/ParamInfo.h"
#include "math/LibraryFunction.h"
#include "math/MappingTypes.h"

namespace Velto::DataModel::Objects
{

// The sources' values in source order, normalized when the link is. The element handed out stays
// valid until the iterator moves, which is all an aggregate needs.
class CMultipleCaptureParamLink::CSourceValues final : public Graphics::CValueIterator
{
    // One source's value mapped to [0, 1] of its own range.
    class CNormalizedValue final : public Core::TIConstValue<double>
    {
    public:
        double GetValue() const override
        {
            const IConstParamInfo& info = source->GetInfo();
            return Math::NormalizeValue(source->GetValue(), info.GetMin(), info.GetMax());
        }
        Core::IEventProvider& GetValueChangedEvent() const override { return source->GetValueChangedEvent(); }

        const IConstCaptureParam* source = nullptr;
    };

public:
    // Starts at the end, so a consumer must call GoToFirst before GetValue, which indexes the
    // sources without a bounds check.
    explicit CSourceValues(const CMultipleCaptureParamLink& link)
        : m_link(link), m_index(link.m_sources.size())
    {
    }

    bool IsEnd() const override { return m_index >= m_link.m_sources.size(); }
    void GoToEnd() override { m_index = m_link.m_sources.size(); }
    void GoToFirst() override { m_index = 0; }
    void GoToNext() override
    {
        if (m_index < m_link.m_sources.size())
            ++m_index;
    }
    const Core::TIConstValue<double>& GetValue() const override
    {
        const IConstCaptureParam* source = m_link.m_sources[m_index]->source;
        if (!m_link.m_normalized)
            return *source;
        // One adapter is re-pointed on each call, so a reference kept from an earlier element
        // would read the current one.
        m_normalized.source = source;
        return m_normalized;
    }

private:
    const CMultipleCaptureParamLink& m_link;
    std::size_t m_index;
    mutable CNormalizedValue m_normalized;
};

CMultipleCaptureParamLink::CMultipleCaptureParamLink()
    : m_response(Math::GetIdentityFunction(), Core::kBorrowed), m_muxFunction(&Graphics::MaxAggregate)
{
}

CMultipleCaptureParamLink::~CMultipleCaptureParamLink()
{
    SetEnabled(false);
    RemoveAllSources();
}

void CMultipleCaptureParamLink::SetReverse(bool reverse)
{
    if (reverse == m_reverse)
        return;
    m_reverse = reverse;
    RefreshIf(IsRefreshDue());
    m_reverseChanged.Notify();
}

void CMultipleCaptureParamLink::SetMuxFunction(MuxFunction function)
{
    m_muxFunction = function;
    RefreshIf(IsRefreshDue());
}

void CMultipleCaptureParamLink::SetResponseCurve(std::int32_t mappingType)
{
    const Math::IFunction* curve = nullptr;
    const Math::IFunction* inverse = nullptr;
    Math::GetMappingFunctionPair(mappingType, curve, inverse);
    m_response.Set(curve, Core::kBorrowed);
    RefreshIf(IsRefreshDue());
}

void CMultipleCaptureParamLink::SetNormalized(bool normalized)
{
    if (normalized == m_normalized)
        return;
    m_normalized = normalized;
    RefreshIf(IsRefreshDue());
}

void CMultipleCaptureParamLink::SetResponseFunction(const Math::IFunction* function, std::int32_t owned)
{
    // The identity stands in for null because ComputeValue calls the response without a check.
    if (function == nullptr)
        m_response.Set(Math::GetIdentityFunction(), Core::kBorrowed);
    else
        m_response.Set(function, owned);
    RefreshIf(!m_triggerOnModify);
}

bool CMultipleCaptureParamLink::IsInTriggerRange(const IConstCaptureParam* object) const
{
    if (object == nullptr)
        return true;
    double x = object->GetValue();
    if (m_normalized)
    {
        const IConstParamInfo& info = object->GetInfo();
        x = Math::NormalizeValue(x, info.GetMin(), info.GetMax());
    }
    if (m_triggerMinEnabled && x < m_triggerMin)
        return false;
    if (m_triggerMaxEnabled && x > m_triggerMax)
        return false;
    return true;
}

double CMultipleCaptureParamLink::ComputeValue()
{
    CSourceValues values(*this);
    double r = m_response->GetValue(m_muxFunction(values));
    // Clamping comes before the reversal, so a normalised result stays in [0, 1]: a response of
    // 1.2 becomes 1, then 0 when reversed. Without normalisation nothing is clamped, and a
    // reversed 5 becomes -4.
    if (m_normalized)
    {
        if (r > 1.0)
            r = 1.0;
        if (r < 0.0)
            r = 0.0;
    }
    if (m_reverse)
        r = 1.0 - r;
    return r;
}

void CMultipleCaptureParamLink::Update(IConstCaptureParam* changed)
{
    if (!IsInTriggerRange(changed))
        return;
    // Without sources or a mux function there is nothing to combine, so the targets keep their
    // values.
    if (!m_sources.empty() && m_muxFunction != nullptr)
    {
        // Computed once before any write, so all targets get the same value even when writing one
        // of them changes a source.
        const double value = ComputeValue();
        // On a refresh with a bound enabled, targets already in range are left alone: with a
        // minimum of 0.5, a target at 0.7 keeps its value and one at 0.2 is written. With no bound
        // enabled every target counts as in range, so without this flag a refresh would write
        // nothing.
        const bool triggered = m_triggerMinEnabled || m_triggerMaxEnabled;
        for (std::size_t i = 0; i < m_targets.size(); ++i)
        {
            ICaptureParam* target = m_targets[i].target;
            if (changed != nullptr)
            {
                if (IsSame(target, changed))
                    continue;
            }
            else if (triggered && IsInTriggerRange(target))
            {
                continue;
            }
            WriteTarget(*target, value);
        }
    }
    m_updating = false;
}

void CMultipleCaptureParamLink::WriteTarget(ICaptureParam& target, double value) const
{
    // The shared value is expanded per target: 1.0 becomes each target's own maximum.
    if (m_normalized)
    {
        const IConstParamInfo& info = target.GetInfo();
        value = Math::DenormalizeValue(value, info.GetMin(), info.GetMax());
    }
    target.SetValue(value);
}

} // namespace Velto::DataModel::Objects
