#pragma once

// Resource files and resource data in the layouts the Resource Manager stand-in reads, for tests
// and for the build's resource tool; in the test-only library platform_carbon_testing.

#include <cstdint>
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
