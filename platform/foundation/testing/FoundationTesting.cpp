/*
 * Sets or clears the folder overrides under their shared lock; null restores the normal lookup,
 * while an empty path still counts as an override.
 */
#include "platform/foundation/FoundationTesting.h"

#include "platform/foundation/FolderOverrides.h"

namespace FoundationStandIn
{

void SetHomeDirectoryForTesting(const char* path)
{
    std::lock_guard<std::mutex> guard(GetFolderOverrides().lock);
    GetFolderOverrides().home = path != nullptr ? std::optional<std::string>(path) : std::nullopt;
}

void SetTemporaryDirectoryForTesting(const char* path)
{
    std::lock_guard<std::mutex> guard(GetFolderOverrides().lock);
    GetFolderOverrides().temporary = path != nullptr ? std::optional<std::string>(path) : std::nullopt;
}

} // namespace FoundationStandIn
