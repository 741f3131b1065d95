/*
 * Clones each source's curve into one aggregate function, hands that aggregate to every target
 * except the one that changed, then empties it.
 */
#include "datamodel/MultipleCaptureCurveLink.h"

#include "datamodel/CurveInfo.h"

namespace Velto::DataModel::Objects
{

CMultipleCaptureCurveLink::CMultipleCaptureCurveLink() : m_operation(new Math::CFunctionsSum(0, true)) {}

CMultipleCaptureCurveLink::~CMultipleCaptureCurveLink()
{
    // Done here and not left to the base destructor, which runs after m_operation is gone and
    // without this class's overrides.
    SetEnabled(false);
    RemoveAllSources();
}

void CMultipleCaptureCurveLink::SetOperation(const Operation& operation)
{
    // Copied before the reset, so passing the link's own GetOperation() is valid.
    Operation* copy = operation.CreateCopy();
    copy->SetCount(0);
    copy->SetOwned();
    m_operation.reset(copy);
    RefreshIf(IsRefreshDue());
}

void CMultipleCaptureCurveLink::Update(IConstCaptureCurve* changed)
{
    const int count = static_cast<int>(m_sources.size());
    m_operation->SetCount(count);
    for (int i = 0; i < count; ++i)
        m_operation->SetFunction(i, m_sources[static_cast<std::size_t>(i)]->source->GetValue().Clone());
    for (std::size_t i = 0; i < m_targets.size(); ++i)
    {
        ICaptureCurve* target = m_targets[i].target;
        if (!IsSame(target, changed))
            target->SetValue(*m_operation);
    }
    m_operation->SetCount(0);
}

} // namespace Velto::DataModel::Objects
