/*
 * Keeps a map from identifier to bundle, filled by RegisterBundleIdentifier and read by
 * CFBundleGetBundleWithIdentifier. One lock guards the map, which owns a reference to each bundle
 * in it; lookups hand out the pointer without adding one.
 */
#include <map>
#include <mutex>
#include <vector>

#include "platform/corefoundation/CFBundleIdentifiers.h"
#include "platform/corefoundation/CFString.h"

namespace
{

std::mutex& IdentifierLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::string, CFBundleRef>& Identifiers()
{
    static auto* identifiers = new std::map<std::string, CFBundleRef>();
    return *identifiers;
}

} // namespace

extern "C"
{

    CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID)
    {
        if (bundleID == nullptr)
        {
            return nullptr;
        }
        // The worst-case UTF-8 size plus one byte for the terminator, so a string that can be
        // converted also fits.
        const CFIndex size =
            CFStringGetMaximumSizeForEncoding(CFStringGetLength(bundleID), kCFStringEncodingUTF8) + 1;
        std::vector<char> text(static_cast<std::size_t>(size));
        if (!CFStringGetCString(bundleID, text.data(), size, kCFStringEncodingUTF8))
        {
            return nullptr;
        }
        std::lock_guard<std::mutex> guard(IdentifierLock());
        const auto found = Identifiers().find(text.data());
        return found == Identifiers().end() ? nullptr : found->second;
    }

} // extern "C"

namespace CFStandIn
{

void RegisterBundleIdentifier(const std::string& identifier, CFBundleRef bundle)
{
    CFBundleRef previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(IdentifierLock());
        auto& identifiers = Identifiers();
        const auto found = identifiers.find(identifier);
        if (found != identifiers.end())
        {
            previous = found->second;
            identifiers.erase(found);
        }
        if (bundle != nullptr)
        {
            // Retained before the previous reference is released: registering the same bundle
            // again would otherwise drop its count to zero and destroy it if the map held the only
            // reference. With a null bundle only the removal above takes place.
            CFRetain(bundle);
            identifiers[identifier] = bundle;
        }
    }
    // Released outside the lock: the last reference unloads the executable.
    if (previous != nullptr)
    {
        CFRelease(previous);
    }
}

} // namespace CFStandIn
