#pragma once

// The chain's arrangement as a host sees it through the insert's host controls (by their names, as
// the host lists them): columns, rows, how the rows are summed, and each row's power and solo.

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
};

// False when the controls lack the chain's ("Columns", "Rows", "Summing", "Power n", "Solo n") or
// a count does not read as a number.
bool ReadChainLayout(const std::vector<CProToolsControl>& controls, CChainLayout& layout);

} // namespace Velto::OfflineHost
