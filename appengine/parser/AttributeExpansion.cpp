/*
 * Replaces $name$ references in attribute values and charges the new text to the document's
 * budget. Both ExpandReferences overloads take a value through Limit, ReplaceReferences and Charge
 * in that order: the bytes left bound the text while it is built, then its length is charged, so
 * the next value meets a smaller limit. Values in which nothing is replaced skip the charge, and a
 * refused charge ends the run.
 */
#include "appengine/parser/AttributeExpansion.h"

#include "appengine/parser/DocumentBudget.h"
#include "appengine/parser/XMLNamedAttributes.h"
#include "core/NamedAttributes.h"

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Velto::AppEngine
{

namespace
{

std::size_t Limit(CBudgetAccount* account)
{
    if (account == nullptr)
        return std::numeric_limits<std::size_t>::max();
    const std::int64_t left = account->GetLeft(CDocumentBudget::kAttributeBytes);
    // A negative rest cast to size_t would turn into a huge limit, so it counts as 0.
    return left > 0 ? static_cast<std::size_t>(left) : 0;
}

// Charges a replaced value; a value that outgrew the limit is charged one byte beyond what is
// left, so that the budget refuses it.
bool Charge(CBudgetAccount* account, EReplaced replaced, std::size_t length)
{
    if (account == nullptr)
        return true;
    // After kTooLong, out holds a partial text that is within the limit; charging its own length
    // would be accepted.
    const std::int64_t amount = replaced == EReplaced::kTooLong
                                    ? account->GetLeft(CDocumentBudget::kAttributeBytes) + 1
                                    : static_cast<std::int64_t>(length);
    return account->Charge(CDocumentBudget::kAttributeBytes, amount);
}

} // namespace

// Scans the text once; inserted values are not searched for further references. If a stands for 1
// and b is unknown, "x$b$a$y" becomes "x$b1y": the '$' after b opens the candidate a, and "x$b" is
// copied as plain text ahead of the value.
EReplaced ReplaceReferences(const Containers::IConstNamedAttributes& dictionary, const char* text, std::string& out,
                            std::size_t limit)
{
    const char* open = text != nullptr ? std::strchr(text, '$') : nullptr;
    if (open == nullptr)
        return EReplaced::kNone;
    // GetValue needs a terminated copy of the name; one string per thread lets its buffer be
    // reused between calls.
    thread_local std::string name;
    const char* copiedUpTo = text;
    bool replaced = false;
    while (open != nullptr)
    {
        const char* close = std::strchr(open + 1, '$');
        // A '$' without a partner is plain text and is copied with the rest below.
        if (close == nullptr)
            break;
        name.assign(open + 1, static_cast<std::size_t>(close - open - 1));
        const char* value = dictionary.GetValue(name.c_str());
        if (value == nullptr)
        {
            open = close; // an unknown name stays; its closing '$' opens the next candidate
            continue;
        }
        // Cleared at the first hit only, so that a text without known references leaves out as it
        // was passed in.
        if (!replaced)
            out.clear();
        const std::size_t before = static_cast<std::size_t>(open - copiedUpTo);
        const std::size_t length = std::strlen(value);
        // Tested before appending, so that even a very long value cannot push out beyond the
        // limit.
        if (out.size() + before + length > limit)
            return EReplaced::kTooLong;
        out.append(copiedUpTo, before);
        out.append(value, length);
        copiedUpTo = close + 1;
        replaced = true;
        open = std::strchr(close + 1, '$');
    }
    if (!replaced)
        return EReplaced::kNone;
    const std::size_t rest = std::strlen(copiedUpTo);
    if (out.size() + rest > limit)
        return EReplaced::kTooLong;
    out.append(copiedUpTo, rest);
    return EReplaced::kReplaced;
}

bool ExpandReferences(const Containers::IConstNamedAttributes& dictionary, CXMLNamedAttributes& attributes,
                      CBudgetAccount* account)
{
    // The reader's own sets are rewritten in place, without iterators or string copies.
    thread_local std::string expanded;
    for (int i = 0; i < attributes.GetCount(); ++i)
    {
        const EReplaced replaced = ReplaceReferences(dictionary, attributes.GetValueAt(i), expanded, Limit(account));
        if (replaced == EReplaced::kNone)
            continue;
        if (!Charge(account, replaced, expanded.size()))
        {
            expanded.clear();
            expanded.shrink_to_fit(); // a refused value may have been long: keep no copy of it
            return false;
        }
        attributes.SetValueAt(i, expanded.c_str());
    }
    return true;
}

bool ExpandReferences(const Containers::IConstNamedAttributes& dictionary, Containers::INamedAttributes& attributes,
                      CBudgetAccount* account)
{
    // *flat has the derived type, so this picks the overload above and does not recurse.
    if (auto* flat = dynamic_cast<CXMLNamedAttributes*>(&attributes))
        return ExpandReferences(dictionary, *flat, account);
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(attributes.GetNames());
    std::unique_ptr<Containers::IConstValueIterator<const char*>> values(attributes.GetValues());
    if (!names || !values)
        return true;
    // Collected first: storing a value while walking would change the set under its iterators.
    std::vector<std::pair<std::string, std::string>> changed;
    // Names and values are paired by position, which relies on both iterators walking the set in
    // the same order.
    for (names->GoToFirst(), values->GoToFirst(); !names->IsEnd() && !values->IsEnd(); names->GoToNext(), values->GoToNext())
    {
        std::string text;
        const EReplaced replaced = ReplaceReferences(dictionary, values->GetValue(), text, Limit(account));
        if (replaced == EReplaced::kNone)
            continue;
        // The changes collected so far are dropped here, so this set keeps its old values, while
        // charges already accepted stand.
        if (!Charge(account, replaced, text.size()))
            return false;
        changed.emplace_back(names->GetValue(), std::move(text));
    }
    for (const auto& [name, text] : changed)
        attributes.SetValue(name.c_str(), text.c_str());
    return true;
}

} // namespace Velto::AppEngine
