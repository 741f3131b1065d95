#pragma once

// The home and temporary folders as tests may re-root them (platform/foundation/testing): the
// bundles link no setter, so there they always come from the system.

#include <mutex>
#include <optional>
#include <string>

namespace FoundationStandIn
{

struct FolderOverrides
{
    std::mutex lock;
    std::optional<std::string> home;
    std::optional<std::string> temporary;
};

FolderOverrides& GetFolderOverrides();

} // namespace FoundationStandIn
