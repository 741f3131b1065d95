/*
 * Update is the one place that writes the target: it reads the source, runs it through Map and
 * stores the source value. That stored value serves twice, as the change test in trigger mode and
 * as the baseline in diff mode. The setters change one option and then call Update, except in
 * trigger mode, where the option takes effect with the next source change.
 */
#include "datamodel/CaptureParamLink.h"

#include "datamodel/ValueDifference.h"
#include "math/LibraryFunction.h"
#include "math/MappingTypes.h"

namespace Velto::DataModel::Objects
{

CCaptureParamLink::CCaptureParamLink(IConstCaptureParam* source, ICaptureParam* target)
{
    // Installed before the ends are bound, because Map uses the function without a null check.
    m_function.Set(Math::GetIdentityFunction(), Core::kBorrowed);
    // The ends are bound here, not by the base, so that this class's hooks run.
    SetSource(source);
    SetTarget(target);
}

CCaptureParamLink::~CCaptureParamLink()
{
    // The listener is a member of this class, so it has to leave the target's event before it is
    // destroyed; the base destructor could no longer reach this override.
    DetachTarget();
}

double CCaptureParamLink::Map(double x) const
{
    // The range is read on each call, so a changed description counts from the next update.
    // Reversal mirrors within it: for 20 to 100, a mapped 30 becomes 100 - 30 + 20 = 90.
    const Objects::IConstParamInfo& targetInfo = m_target->GetInfo();
    const double tmin = targetInfo.GetMin();
    const double tmax = targetInfo.GetMax();
    if (!m_normalized)
    {
        double y = m_function->GetValue(x);
        if (m_reverse)
            y = tmax - y + tmin;
        return y;
    }
    const Objects::IConstParamInfo& sourceInfo = m_source->GetInfo();
    double y = m_function->GetValue(Math::NormalizeValue(x, sourceInfo.GetMin(), sourceInfo.GetMax()));
    if (m_reverse)
        y = 1.0 - y;
    return Math::DenormalizeValue(y, tmin, tmax);
}

void CCaptureParamLink::Update()
{
    if (!m_source)
        return;
    const double value = m_source->GetValue();
    if ((!m_triggerOnModify || Differs(value, m_lastSourceValue)) && m_target)
    {
        // In diff mode with the identity function, a source going from 2 to 5 moves a target at 40
        // to 43; an unchanged source leaves it in place.
        if (!m_diffMode)
            m_target->SetValue(Map(value));
        else
            m_target->SetValue(Map(value) + m_target->GetValue() - Map(m_lastSourceValue));
    }
    // Stored after the write, which still needs the old value, and also when there is no target,
    // so one attached later in diff mode gets only later changes.
    m_lastSourceValue = value;
}

void CCaptureParamLink::OnEnabled()
{
    // Changes made while disabled thus stay out of the next difference. A source must be set.
    m_lastSourceValue = m_source->GetValue();
}

void CCaptureParamLink::AttachTarget()
{
    if (m_target)
        m_target->GetInfo().GetEventProvider().AddListener(&m_targetInfoListener);
}

void CCaptureParamLink::DetachTarget()
{
    if (m_target)
        m_target->GetInfo().GetEventProvider().DetachListener(&m_targetInfoListener);
}

void CCaptureParamLink::OnTargetInfoChanged()
{
    if (!m_triggerOnModify)
        OnSourceValueChanged();
}

void CCaptureParamLink::SetReverse(bool reverse)
{
    if (reverse == m_reverse)
        return;
    m_reverse = reverse;
    if (!m_triggerOnModify)
        Update();
    m_reverseChanged.Notify();
}

void CCaptureParamLink::SetNormalized(bool normalized)
{
    if (normalized == m_normalized)
        return;
    m_normalized = normalized;
    if (!m_triggerOnModify)
        Update();
}

void CCaptureParamLink::SetDiffMode(bool diffMode)
{
    if (diffMode == m_diffMode)
        return;
    m_diffMode = diffMode;
    if (!diffMode && !m_triggerOnModify)
        Update();
}

void CCaptureParamLink::SetFunction(const Math::IFunction* function, bool owned)
{
    if (function)
        m_function.Set(function, owned ? Core::kOwned : Core::kBorrowed);
    else
        m_function.Set(Math::GetIdentityFunction(), Core::kBorrowed);
    if (!m_triggerOnModify)
        Update();
}

void CCaptureParamLink::SetResponseCurve(unsigned int curveType)
{
    const Math::IFunction* forward = nullptr;
    const Math::IFunction* inverse = nullptr;
    // Every type above 12 is linear; keep large ones clear of the signed conversion.
    const auto type = curveType > 12u ? std::int32_t{-1} : static_cast<std::int32_t>(curveType);
    // The link runs one way, so the inverse is discarded.
    Math::GetMappingFunctionPair(type, forward, inverse);
    SetFunction(forward, false);
}

} // namespace Velto::DataModel::Objects
