/*
 * Counts what a document uses of each limited resource and refuses charges that do not fit.
 * CBudgetAccount passes its charges on to a budget that may be shared and tallies the accepted
 * ones, so its own part can be told from the whole.
 */
#include "appengine/parser/DocumentBudget.h"

#include <algorithm>

namespace Velto::AppEngine
{

CDocumentBudget::CDocumentBudget()
{
    std::copy(std::begin(kDefaultLimits), std::end(kDefaultLimits), std::begin(m_limits));
}

bool CDocumentBudget::Charge(EKind kind, std::int64_t amount)
{
    if (amount <= 0)
        return true;
    // A refused amount is not added to the use: with 10 left, 11 is refused and a later 10 still
    // fits.
    if (amount > GetLeft(kind))
    {
        ++m_refusals;
        m_lastRefused = kind;
        return false;
    }
    m_use.amount[kind] += amount;
    return true;
}

void CDocumentBudget::Release(EKind kind, std::int64_t amount)
{
    // A negative amount releases nothing, and the use never drops below 0.
    m_use.amount[kind] = std::max<std::int64_t>(0, m_use.amount[kind] - std::max<std::int64_t>(0, amount));
}

void CDocumentBudget::Release(const CUse& use)
{
    for (int kind = 0; kind < kKindCount; ++kind)
        Release(static_cast<EKind>(kind), use.amount[kind]);
}

CDocumentBudget::EKind CDocumentBudget::FindKindBeyond(const CUse& each, std::int64_t count) const
{
    for (int kind = 0; kind < kKindCount; ++kind)
    {
        // With 10 left and 3 each, 10 / 3 = 3 rules out a count of 4 without multiplying; a count
        // of 3 gives 9, which fits.
        const std::int64_t amount = each.amount[kind];
        // amount * count > left, without the product overflowing.
        if (amount > 0 && count > 0 &&
            (count > GetLeft(static_cast<EKind>(kind)) / amount ||
             amount * count > GetLeft(static_cast<EKind>(kind))))
            return static_cast<EKind>(kind);
    }
    return kKindCount;
}

std::string CDocumentBudget::DescribeLimit(EKind kind) const
{
    // Indexed by kind, so the order must follow EKind, and kKindCount, the answer of
    // FindKindBeyond when everything fits, must not be passed in.
    static constexpr const char* kUnits[kKindCount] = {
        " elements once its REPEAT, TEMPLATE, DEFINE and INCLUDE elements are carried out",
        " bytes of attribute text once its references and definitions are expanded",
        " file reads",
        " collection items",
        " bytes read from files",
        " pixels of decoded pictures",
        " ms of the window's time to load (or, once it has shown, its share of the window): the rest of it is left out",
    };
    return "the skin goes beyond its limit of " + std::to_string(m_limits[kind]) + kUnits[kind];
}

void CBudgetAccount::Open(std::shared_ptr<CDocumentBudget> budget)
{
    m_budget = budget ? std::move(budget) : std::make_shared<CDocumentBudget>();
    m_use = {};
    m_refusalBase = m_budget->GetRefusalCount();
}

bool CBudgetAccount::Charge(CDocumentBudget::EKind kind, std::int64_t amount)
{
    if (!m_budget->Charge(kind, amount))
        return false;
    // The budget accepts negative amounts without effect; they must not lower this tally either.
    if (amount > 0)
        m_use.amount[kind] += amount;
    return true;
}

} // namespace Velto::AppEngine
