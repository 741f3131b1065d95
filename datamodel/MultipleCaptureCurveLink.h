#pragma once

// The curve multiple link: targets receive one operation (sum by default; difference, quotient or
// product) over clones of the sources' curves, in source order. Each target keeps its own copy;
// the link empties the operation again after every update. Without sources the targets receive the
// empty operation.
//
// Threads: as every link, the thread on which its sources notify; no lock.

#include "datamodel/MultipleCaptureObjectLink.h"
#include "math/FunctionsAggregate.h"

#include <memory>

namespace Velto::DataModel::Objects
{

class CMultipleCaptureCurveLink : public TMultipleCaptureObjectLink<IConstCaptureCurve, ICaptureCurve>
{
public:
    using Operation = Math::TNFunctionsAggregate<Math::IFunction>;

    CMultipleCaptureCurveLink();
    ~CMultipleCaptureCurveLink() override;

    // Holds an empty copy of the operation (owning its operands) in place of the current one;
    // refreshes when enabled and not triggerOnModify. The caller keeps its argument.
    void SetOperation(const Operation& operation);
    const Operation& GetOperation() const { return *m_operation; }

protected:
    void Update(IConstCaptureCurve* changed) override;

private:
    std::unique_ptr<Operation> m_operation;
};

} // namespace Velto::DataModel::Objects
