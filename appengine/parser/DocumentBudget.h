#pragma once

// What one skin document may cost once its directives are carried out. Every directive is bounded
// on its own (a REPEAT count, template recursion, include nesting, one collection's items), but
// they multiply: two nested REPEATs, a template using the one before it twice, a variable made of
// its predecessor twice, a collection inside a collection. The budget bounds the product:
//
//   elements         every element start the reader dispatches: read, replayed from a template or
//                    a REPEAT body, or handled once more under the base type of a definition
//   attribute bytes  attribute text the reader writes: values whose references were replaced,
//                    definition defaults added to an element, texts expanded for a handler; and
//                    the text the XML library delivers beyond the document's own size (internal
//                    entities used again and again, attribute defaults of the DTD)
//   file reads       the skin file and every file it has read: INCLUDEs, nested skins, images
//                    and masks, fonts, scripts
//   items            collection items alive, nested collections included
//   bytes read       the sizes of those files together
//   pixels           the pixels of every picture decoded for the skin
//   load time        the thread's time a skin's load takes (core/SkinShare.h: all of its work
//                    before its first frame, its model read ahead and its nested skins included;
//                    after it, its share); not charged, but looked at as each element starts
//
// One budget serves the whole tree of documents a skin opens: its nested skins (VUIML_WIDGET,
// from a file or inline) and the items of its collections charge the budget of the skin that
// holds them. A real skin of 20,000 elements uses under a tenth of it. A charge that would go beyond a limit
// is refused whole and counted; the reader then refuses the rest of the document with one Error,
// and a collection refuses the count change that asked for it.
//
// The reader of a document charges the budget through an account; the collection items built from
// that document, at load and later, share the budget through accounts of their own and give back
// what they took when they go, so that the budget bounds what a document holds alive, not how
// often its counts change.
//
// Threads: the thread that reads the skin and drives its model.

#include "core/SkinShare.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Velto::AppEngine
{

class CDocumentBudget
{
public:
    enum EKind : int
    {
        kElements,
        kAttributeBytes,
        kFileReads,
        kItems,
        kReadBytes,
        kPixels,
        kLoadTime,
        kKindCount
    };

    static constexpr std::int64_t kDefaultLimits[kKindCount] = {
        std::int64_t{1} << 19, // elements
        std::int64_t{16} << 20, // attribute bytes
        4096,                   // file reads
        8192,                   // collection items
        std::int64_t{64} << 20, // bytes read
        std::int64_t{1} << 25,  // pixels (128 MiB at 32 bits a pixel)
        Core::CSkinShare::kLoadMs, // milliseconds of a skin's work before its first frame
    };

    struct CUse
    {
        std::int64_t amount[kKindCount] = {};

        void Add(const CUse& other)
        {
            for (int kind = 0; kind < kKindCount; ++kind)
                amount[kind] += other.amount[kind];
        }
    };

    CDocumentBudget();

    // False, with nothing taken and the refusal counted, when the amount would take the document
    // beyond the limit of its kind.
    bool Charge(EKind kind, std::int64_t amount);
    void Release(EKind kind, std::int64_t amount);
    void Release(const CUse& use);

    // Counts a refusal of that kind without a charge (a limit measured elsewhere, the load's time).
    void Refuse(EKind kind)
    {
        ++m_refusals;
        m_lastRefused = kind;
    }

    // The kind whose limit `count` more of `each` would take the document beyond, kKindCount when
    // they all fit; nothing is charged or counted.
    EKind FindKindBeyond(const CUse& each, std::int64_t count) const;
    const CUse& GetUse() const { return m_use; }

    std::int64_t GetLimit(EKind kind) const { return m_limits[kind]; }
    void SetLimit(EKind kind, std::int64_t limit) { m_limits[kind] = limit; }
    std::int64_t GetUsed(EKind kind) const { return m_use.amount[kind]; }
    std::int64_t GetLeft(EKind kind) const { return m_limits[kind] - m_use.amount[kind]; }
    int GetRefusalCount() const { return m_refusals; }
    EKind GetLastRefused() const { return m_lastRefused; }

    // The reason of a refusal of that kind, as the load report shows it.
    std::string DescribeLimit(EKind kind) const;

private:
    std::int64_t m_limits[kKindCount];
    CUse m_use;
    int m_refusals = 0;
    EKind m_lastRefused = kElements;
};

// One reader's or one item's share of a document budget: what it charged, so that it can be given
// back, and whether a charge was refused since the account was opened.
class CBudgetAccount
{
public:
    CBudgetAccount() : CBudgetAccount(std::make_shared<CDocumentBudget>()) {}
    explicit CBudgetAccount(std::shared_ptr<CDocumentBudget> budget) { Open(std::move(budget)); }

    // Starts over on a budget (the charges made so far stay with the budget they were made on).
    void Open(std::shared_ptr<CDocumentBudget> budget);

    bool Charge(CDocumentBudget::EKind kind, std::int64_t amount);
    std::int64_t GetLeft(CDocumentBudget::EKind kind) const { return m_budget->GetLeft(kind); }
    // True once any charge on the budget was refused since the account was opened, this
    // account's or another's made while it was open.
    bool IsRefused() const { return m_budget->GetRefusalCount() != m_refusalBase; }

    const CDocumentBudget::CUse& GetUse() const { return m_use; }
    const std::shared_ptr<CDocumentBudget>& GetBudget() const { return m_budget; }

private:
    std::shared_ptr<CDocumentBudget> m_budget;
    CDocumentBudget::CUse m_use;
    int m_refusalBase = 0;
};

} // namespace Velto::AppEngine
