/*
 * Builds the id-to-name tables of both host libraries at compile time by including each entry list
 * three times under different macros. The passes produce the name constants, then the table rows,
 * then the ids that share a name. The static assertions check the results against each other, and
 * the two functions hand out the finished tables.
 */
#include "protools/library/hostlibs/EntryNameTables.h"

#include <iterator>

#include "protools/library/hostlibs/LibAccess.h"

namespace
{

// One name constant per name.
#define HOST_ENTRY_NAME(id, Name) inline constexpr auto k##Name = MakePascalName(#Name);
// An alias makes no constant, since a second one of the same name in the namespace would not
// compile.
#define HOST_ENTRY_ALIAS(id, Name)
#include "protools/library/hostlibs/HostEntryRows.h"
namespace DAE
{
#include "protools/library/hostlibs/DAEEntryList.inc"
} // namespace DAE
namespace DSI
{
#include "protools/library/hostlibs/DSIEntryList.inc"
} // namespace DSI
#include "protools/library/hostlibs/HostEntryRowsEnd.h"

// One row per id.
#define HOST_ENTRY_NAME(id, Name) {id, HOST_ENTRY_NAMES::k##Name.text},
// An alias still gets its own row, pointing at the constant its name already has.
#define HOST_ENTRY_ALIAS(id, Name) HOST_ENTRY_NAME(id, Name)
#include "protools/library/hostlibs/HostEntryRows.h"
// Picks the namespace the rows take their constants from, so a name may occur in both lists.
#define HOST_ENTRY_NAMES DAE
constexpr SHostEntryName kDAENames[] = {
#include "protools/library/hostlibs/DAEEntryList.inc"
};
#undef HOST_ENTRY_NAMES
#define HOST_ENTRY_NAMES DSI
constexpr SHostEntryName kDSINames[] = {
#include "protools/library/hostlibs/DSIEntryList.inc"
};
#undef HOST_ENTRY_NAMES
#include "protools/library/hostlibs/HostEntryRowsEnd.h"

// The second ids under a name, and the ids without an entry, as the host's libraries have them.
#define HOST_ENTRY_NAME(id, Name)
#define HOST_ENTRY_ALIAS(id, Name) id,
#include "protools/library/hostlibs/HostEntryRows.h"
constexpr std::int32_t kDAEAliases[] = {
#include "protools/library/hostlibs/DAEEntryList.inc"
};
constexpr std::int32_t kDSIAliases[] = {
#include "protools/library/hostlibs/DSIEntryList.inc"
};
#include "protools/library/hostlibs/HostEntryRowsEnd.h"

constexpr std::int32_t kDAEGaps[] = {529};
constexpr std::int32_t kDSIGaps[] = {141, 157};

// Adding or removing an entry means changing these counts too. The DAE's 531 rows and 1 gap must
// make an entry count of 532, the DSI's 223 and 2 one of 225.
static_assert(std::size(kDAENames) == 531 && std::size(kDAEAliases) == 2);
static_assert(std::size(kDSINames) == 223 && std::size(kDSIAliases) == 1);
static_assert(NameTableIsSound(kDAENames, CDAELibAccess::kEntryCount, kDAEGaps, kDAEAliases),
              "the DAE's entry list has a gap or a doubled name the library does not have");
static_assert(NameTableIsSound(kDSINames, CDSILibAccess::kEntryCount, kDSIGaps, kDSIAliases),
              "the DSI's entry list has a gap or a doubled name the library does not have");

} // namespace

// `rows` is written unconditionally and must not be null; the table is static, so callers never
// free it.
const SHostEntryName* GetDAENameTable(std::size_t* rows)
{
    *rows = std::size(kDAENames);
    return kDAENames;
}

const SHostEntryName* GetDSINameTable(std::size_t* rows)
{
    *rows = std::size(kDSINames);
    return kDSINames;
}
