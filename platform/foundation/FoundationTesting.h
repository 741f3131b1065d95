#pragma once

// Test hooks of the Foundation stand-in, in the test-only library platform_foundation_testing.

namespace FoundationStandIn
{

// Re-roots the home folder (and so every user-domain folder); null goes back to the password database.
void SetHomeDirectoryForTesting(const char* path);
// Replaces the temporary folder; null goes back to the system's.
void SetTemporaryDirectoryForTesting(const char* path);

} // namespace FoundationStandIn
