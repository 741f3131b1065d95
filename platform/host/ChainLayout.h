#pragma once

// The chain's arrangement as a host sees it through the plug-in's parameters (by their names, as a
// host shows them): columns, rows, how the rows are summed, and each row's power and solo.

#include <vector>

namespace Velto::Audio::Plugin
{
class IAudioProcessor;
}

namespace Velto::OfflineHost
{

struct CChainLayout
{
    struct CRow
    {
        bool powered = false;
        bool soloed = false;
        // The processor's parameter index of the row's power.
        int powerParam = -1;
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

// False when the processor lacks the chain's parameters.
bool ReadChainLayout(const Audio::Plugin::IAudioProcessor& processor, CChainLayout& layout);

} // namespace Velto::OfflineHost
