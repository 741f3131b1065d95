/*
 * Reads the chain's shape and row switches from a processor's parameters, found by name, into a
 * plain snapshot. Whether a row plays is worked out from that snapshot, so later parameter changes
 * show only after another read.
 */
#include "platform/host/ChainLayout.h"

#include "audio/plugin/AudioPlugin.h"
#include "core/ObjectInfo.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ParamInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace Velto::OfflineHost
{

namespace
{

constexpr int kMaxRows = 8;

int FindParam(const Audio::Plugin::IAudioProcessor& processor, const std::string& name)
{
    const auto& params = processor.GetParams();
    for (int i = 0; i < params.GetCount(); ++i)
        if (name == params.GetAt(i).GetInfo().GetName())
            return i;
    return -1;
}

} // namespace

bool CChainLayout::Plays(int row) const
{
    if (row < 0 || row >= static_cast<int>(rowStates.size()))
        return false;
    // A soloed row counts here even when it is powered off. With row 1 powered and row 2 off but
    // soloed, neither plays.
    const bool anySolo =
        std::any_of(rowStates.begin(), rowStates.end(), [](const CRow& r) { return r.soloed; });
    return rowStates[static_cast<std::size_t>(row)].powered &&
           (!anySolo || rowStates[static_cast<std::size_t>(row)].soloed);
}

int CChainLayout::PlayingRowCount() const
{
    int count = 0;
    for (int r = 0; r < static_cast<int>(rowStates.size()); ++r)
        count += Plays(r) ? 1 : 0;
    return count;
}

bool ReadChainLayout(const Audio::Plugin::IAudioProcessor& processor, CChainLayout& layout)
{
    // Old contents go first, but a failure further down can leave the layout partly filled, so use
    // it only when the answer is true.
    layout = CChainLayout();
    const auto& params = processor.GetParams();
    const int columns = FindParam(processor, "Columns");
    const int rows = FindParam(processor, "Rows");
    const int summing = FindParam(processor, "Summing");
    if (columns < 0 || rows < 0 || summing < 0)
        return false;
    layout.columns = static_cast<int>(std::lround(params.GetAt(columns).GetValue()));
    // The clamp bounds the loop below: a value of 9 gives 8 rows, a negative one gives none.
    layout.rows = std::clamp(static_cast<int>(std::lround(params.GetAt(rows).GetValue())), 0, kMaxRows);
    layout.averaged = params.GetAt(summing).GetValue() < 0.5;
    for (int r = 0; r < layout.rows; ++r)
    {
        CChainLayout::CRow row;
        // Parameter names count rows from 1, so index 0 looks up "Power 1" and "Solo 1".
        row.powerParam = FindParam(processor, "Power " + std::to_string(r + 1));
        const int solo = FindParam(processor, "Solo " + std::to_string(r + 1));
        if (row.powerParam < 0 || solo < 0)
            return false;
        row.powered = params.GetAt(row.powerParam).GetValue() > 0.5;
        row.soloed = params.GetAt(solo).GetValue() > 0.5;
        layout.rowStates.push_back(row);
    }
    return true;
}

} // namespace Velto::OfflineHost
