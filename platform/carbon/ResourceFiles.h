#pragma once

// Opening a resource file by its path, internal to the stand-in: the Resource Manager opens a
// bundle's file through it, and its test library (platform/carbon/testing) any file a test wrote.

#include <string>

#include "platform/carbon/MacResources.h"

namespace CarbonStandIn
{

// Opens the file and makes it current (CloseResFile closes it); -1 when it is missing or damaged.
ResFileRefNum OpenResourceFileAt(const std::string& path);

} // namespace CarbonStandIn
