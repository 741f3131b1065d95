#pragma once

// Test hook of the Resource Manager stand-in: writes a resource file in the layout that
// CFBundleOpenBundleResourceMap reads.

#include <string>
#include <vector>

#include "platform/audiounit/MacTypes.h"

namespace AudioUnitStandIn
{

struct TestResource
{
    ResType type;
    SInt16 id;
    std::vector<std::uint8_t> data;
};

// True when the file was written.
bool WriteResourceFileForTesting(const std::string& path, const std::vector<TestResource>& resources);

} // namespace AudioUnitStandIn
