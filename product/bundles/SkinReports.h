#pragma once

// The errors and warnings of every skin the bundle loaded, as the user was told them: the skin
// widget forgets its load report once it has shown it, and an offline host still asks how its
// insert's view loaded. Private to the bundle.

#include <string>

namespace PluginsFilters
{

// One line per report ("Error: " or "Warning: ", then the report's title and text); empty when
// every skin loaded cleanly. Any thread.
std::string GetSkinProblemReports();

} // namespace PluginsFilters
