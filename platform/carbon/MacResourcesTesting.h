#pragma once

// Test hooks of the Resource Manager stand-in: writes a resource file in the layout that
// CFBundleOpenBundleResourceMap reads, and builds the data of the resource kinds with a fixed layout.

#include <string>
#include <vector>

#include "platform/carbon/MacTypes.h"

namespace CarbonStandIn
{

struct TestResource
{
    ResType type;
    SInt16 id;
    std::vector<std::uint8_t> data;
    std::string name = {}; // empty: no name
};

// Opens a resource file by path and makes it current (CloseResFile closes it); -1 when it is
// missing or damaged.
SInt16 OpenResourceFileForTesting(const std::string& path);

// True when the file was written.
bool WriteResourceFile(const std::string& path, const std::vector<TestResource>& resources);

// 'STR#': a big-endian count, then that many Pascal strings (each cut to 255 bytes).
std::vector<std::uint8_t> MakeStringList(const std::vector<std::string>& strings);
// 'vers': major, minor/bug (BCD), stage, pre-release, region (big-endian), then the short and the
// long version as Pascal strings.
std::vector<std::uint8_t> MakeVersion(std::uint8_t major, std::uint8_t minorAndBug, std::uint8_t stage,
                                      std::uint8_t preRelease, std::uint16_t region,
                                      const std::string& shortVersion, const std::string& longVersion);

} // namespace CarbonStandIn
