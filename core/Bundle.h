#pragma once

// Loading of code bundles (plug-ins) by path, over CoreFoundation bundles.

#include "core/CharString.h"
#include "platform/corefoundation/CFBundle.h"

namespace Velto::System
{

// The bundle at the path (UTF-8) with its executable loaded; null when there is none or it does
// not load. A loaded bundle stays loaded until the process ends: it keeps one reference of its own
// besides the caller's, which ReleaseBundle gives back.
CFBundleRef LoadBundle(const char* path);
// The same; when it answers null, `why` receives the reason: "no such file", "not a plug-in
// bundle" (a folder without an executable), the dynamic loader's own message (a file that is no
// library, a library missing a symbol: every symbol is bound as it loads)...
CFBundleRef LoadBundle(const char* path, Core::CCharString& why);
// The address of a function the bundle exports; null when missing or for a null bundle or name.
void* GetBundleFunction(CFBundleRef bundle, const char* name);
// Gives back the caller's reference (nothing for null).
void ReleaseBundle(CFBundleRef bundle);

} // namespace Velto::System
