/*
 * Rebuilds the chain's arrangement from a flat list of named host controls and answers questions
 * about it. ReadChainLayout fills the counts and one state per row; Plays and PlayingRowCount then
 * work from those states, while IsSlotInUse needs only the counts. Rows and columns are numbered
 * from 0 here and from 1 in control names and user text.
 */
#include "host/ChainLayout.h"

#include "host/ProToolsSession.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace Velto::OfflineHost
{

namespace
{

constexpr int kMaxRows = kGridRows;

// Returns the first exact match, or null; the pointer is good only while the vector stays
// unchanged.
const CProToolsControl* FindControl(const std::vector<CProToolsControl>& controls, const std::string& name)
{
    const auto found = std::find_if(controls.begin(), controls.end(),
                                    [&](const CProToolsControl& c) { return c.name == name; });
    return found != controls.end() ? &*found : nullptr;
}

// A switch is on in the upper half of the control range, as the host draws it.
bool IsOn(const CProToolsControl& control)
{
    return control.value > 0;
}

// Counts are read from the text the plug-in shows for them: the host knows no parameter ranges.
bool ReadCount(const CProToolsControl& control, int& count)
{
    const char* begin = control.text.data();
    const char* end = begin + control.text.size();
    const auto [stop, error] = std::from_chars(begin, end, count);
    // The whole text must be the number: "3" reads, while "3 rows" and an empty text fail.
    return error == std::errc() && stop == end;
}

} // namespace

bool CChainLayout::Plays(int row) const
{
    if (row < 0 || row >= static_cast<int>(rowStates.size()))
        return false;
    // A solo counts even on a row without power: if row 1 is off but soloed, a powered, unsoloed
    // row 2 does not play.
    const bool anySolo =
        std::any_of(rowStates.begin(), rowStates.end(), [](const CRow& r) { return r.soloed; });
    return rowStates[static_cast<std::size_t>(row)].powered &&
           (!anySolo || rowStates[static_cast<std::size_t>(row)].soloed);
}

bool CChainLayout::IsSlotInUse(int slot) const
{
    if (slot < 0 || slot >= kSlotCount)
        return false;
    const int column = slot / kGridRows;
    const int row = slot % kGridRows;
    // With 4 columns there are 2 middle ones, grid columns 1 and 2. The last column is grid column
    // 7 whatever the count.
    const int middleColumns = std::clamp(columns - 2, 0, kGridColumns - 2);
    return row < rows && (column == 0 || column == kGridColumns - 1 || column <= middleColumns);
}

// Expects a slot from 0 to kSlotCount - 1; slot 10 is column 1, row 2, so "column 2, row 3".
std::string SlotPlace(int slot)
{
    const int column = slot / kGridRows;
    const std::string row = "row " + std::to_string(slot % kGridRows + 1);
    if (column == 0)
        return "first column, " + row;
    if (column == kGridColumns - 1)
        return "last column, " + row;
    return "column " + std::to_string(column + 1) + ", " + row;
}

int CChainLayout::PlayingRowCount() const
{
    int count = 0;
    for (int r = 0; r < static_cast<int>(rowStates.size()); ++r)
        count += Plays(r) ? 1 : 0;
    return count;
}

bool ReadChainLayout(const std::vector<CProToolsControl>& controls, CChainLayout& layout)
{
    // Cleared first, so no old rows remain; after a false return the layout may be partly filled.
    layout = CChainLayout();
    const CProToolsControl* columns = FindControl(controls, "Columns");
    const CProToolsControl* rows = FindControl(controls, "Rows");
    const CProToolsControl* summing = FindControl(controls, "Summing");
    if (columns == nullptr || rows == nullptr || summing == nullptr || !ReadCount(*columns, layout.columns) ||
        !ReadCount(*rows, layout.rows))
        return false;
    // Bounds the loop below: a count of 12 becomes 8, and a negative one gives no rows.
    layout.rows = std::clamp(layout.rows, 0, kMaxRows);
    // "Average" is the switch's lower setting, "Sum" its upper.
    layout.averaged = !IsOn(*summing);
    for (int r = 0; r < layout.rows; ++r)
    {
        const CProToolsControl* power = FindControl(controls, "Power " + std::to_string(r + 1));
        const CProToolsControl* solo = FindControl(controls, "Solo " + std::to_string(r + 1));
        if (power == nullptr || solo == nullptr)
            return false;
        layout.rowStates.push_back(CChainLayout::CRow{IsOn(*power), IsOn(*solo), power->index});
    }
    return true;
}

} // namespace Velto::OfflineHost
