#pragma once

// The element sink of the skin reader. The reader itself implements it (its dispatcher), and
// recorded templates replay their elements through it, so a replayed element gets exactly the
// treatment of one read from a document.

namespace Velto::Containers
{
class INamedAttributes;
}

namespace Velto::AppEngine
{

class CBudgetAccount;

class IParserElementHandler
{
public:
    // The attributes may be completed and rewritten by the handler (definition defaults,
    // variable references); they live for the call only.
    virtual bool StartElement(const char* name, Containers::INamedAttributes& attributes) = 0;
    virtual bool EndElement(const char* name) = 0;
    // Where a replay charges the attribute text it writes; null charges nothing.
    virtual CBudgetAccount* GetBudgetAccount() { return nullptr; }
    virtual ~IParserElementHandler() = default;
};

} // namespace Velto::AppEngine
