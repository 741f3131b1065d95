#pragma once

// Bundles found by identifier. Nothing is scanned from disk: a host (or a test) registers the
// bundles it offers under their identifiers, the way an application carries its frameworks.
//
// Threads: any thread (one lock).

#include <string>

#include "platform/corefoundation/CFBundle.h"

extern "C"
{

    // The bundle registered under the identifier, not retained (valid while registered); null
    // when none is.
    CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID);

} // extern "C"

namespace CFStandIn
{

// The registry keeps one reference; registering again under the same identifier replaces the
// bundle. A null bundle removes the identifier.
void RegisterBundleIdentifier(const std::string& identifier, CFBundleRef bundle);

} // namespace CFStandIn
