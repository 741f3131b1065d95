/*
 * Resolves entries of the host's audio engine library by id and calls through the addresses found.
 * The entry list expands into wrapper bodies that use GetDAEEntry as their lookup, and StartFic
 * uses the same lookup after binding.
 */
#include "protools/library/hostlibs/DAEEntries.h"

#include "protools/library/hostlibs/DSIEntries.h"
#include "protools/library/hostlibs/LibAccess.h"

namespace
{

constexpr SInt32 kFicMainID = 0;

} // namespace

void* GetDAEEntry(SInt32 id, SInt16* failure)
{
    const CDAELibAccess* dae = GetDAELibAccess();
    void* entry = dae == nullptr ? nullptr : dae->GetEntry(id);
    // `failure` is written only when the lookup fails, so callers preset it to 0.
    if (entry == nullptr && failure != nullptr)
    {
        *failure = dae == nullptr ? kHostLibNotBound : kHostLibEntryMissing;
    }
    return entry;
}

// The order of these lines is the point.
// clang-format off
#define HOST_ENTRY_LOOKUP(id, failure) GetDAEEntry(id, failure)
#include "protools/library/hostlibs/HostEntryDefinitions.h"
#include "protools/library/hostlibs/DAEEntryList.inc"
#include "protools/library/hostlibs/HostEntryRowsEnd.h"
#undef HOST_ENTRY_LOOKUP
// clang-format on

SInt32 StartFic()
{
    InitSADriver();
    const SInt16 bound = BindDAELibAccess();
    if (bound != 0)
    {
        return bound;
    }
    SInt16 failure = 0;
    void* entry = GetDAEEntry(kFicMainID, &failure);
    return HostEntryCall::Code(entry, failure);
}
