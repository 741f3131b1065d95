#pragma once

// The options with which a plug-in core is built; the GUI connections record carries a copy.
// The defaults are those of a record that no core has filled yet.

#include <cstdint>

namespace Velto::Audio::Plugin
{

struct CPluginInternalsOptions
{
    // False: the state chunk and saved presets carry no state.
    bool serializeState = true;
    std::int32_t undoHistoryDepth = 128;
    // Carried unchanged; nothing acts on them.
    bool guiFlags[4] = {false, true, false, false};
    // Retired custom property values are released by the GUI service command on the GUI thread.
    bool releaseCustomPropertiesOnGUIThread = false;
    // Pending program changes are applied by the GUI service command.
    bool programChangesOnGUIThread = false;
};

} // namespace Velto::Audio::Plugin
