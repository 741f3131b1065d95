#pragma once

// The chain's arrangement as a host sees it through the insert's host controls (by their names, as
// the host lists them): columns, rows, how the rows are summed, and each row's power and solo.

#include <string>
#include <vector>

namespace Velto::OfflineHost
{

struct CProToolsControl;

struct CChainLayout
{
    struct CRow
    {
        bool powered = false;
        bool soloed = false;
        // The host control of the row's power.
        int powerControl = -1;
    };

    int columns = 0;
    int rows = 0;
    bool averaged = true;
    // One per row in use.
    std::vector<CRow> rowStates;

    // Rows are parallel paths only in middle columns, which exist from three columns on.
    bool HasMiddleColumns() const { return columns >= 3; }
    // A row plays when it is powered and, while any row is soloed, soloed itself.
    bool Plays(int row) const;
    int PlayingRowCount() const;
    // Whether the arrangement runs slot `slot` (column slot / 8, row slot % 8) at all: its row is
    // one of the rows, and its column the first, the last or one of the middle columns there are.
    bool IsSlotInUse(int slot) const;
};

inline constexpr int kGridRows = 8;
inline constexpr int kGridColumns = 8;
inline constexpr int kSlotCount = kGridRows * kGridColumns;

// Where a slot lies in the grid, for the user: "first column, row 1", "column 2, row 3".
std::string SlotPlace(int slot);

// False when the controls lack the chain's ("Columns", "Rows", "Summing", "Power n", "Solo n") or
// a count does not read as a number.
bool ReadChainLayout(const std::vector<CProToolsControl>& controls, CChainLayout& layout);

} // namespace Velto::OfflineHost
