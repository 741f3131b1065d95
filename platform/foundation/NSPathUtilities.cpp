/*
 * Turns a folder kind and a domain mask into path strings. Fixed tables give the folder for each
 * domain, and user folders are appended to the home folder or to a literal "~". The home and
 * temporary folders can be overridden through one shared, locked record, which is consulted on
 * each lookup before the system's own answer, so a change takes effect at the next call.
 */
#include "platform/foundation/NSPathUtilities.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/FolderOverrides.h"

namespace
{

using FoundationStandIn::FolderOverrides;

FolderOverrides& Overrides()
{
    return FoundationStandIn::GetFolderOverrides();
}

bool HomeFromPasswordDatabase(std::string& home)
{
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it has no limit to suggest, so the buffer then starts at 1024 bytes.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    for (;;)
    {
        passwd entry{};
        passwd* found = nullptr;
        const int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit: the buffer doubles, 1024 to 2048 and so on, until it
        // holds 1 MiB or more. At that size the error falls through to the failure below, which
        // keeps the loop finite.
        if (error == ERANGE && buffer.size() < (1u << 20))
        {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0')
        {
            return false;
        }
        home = found->pw_dir;
        return true;
    }
}

bool Home(std::string& home)
{
    {
        std::lock_guard<std::mutex> guard(Overrides().lock);
        if (Overrides().home)
        {
            home = *Overrides().home;
            // An override that is set but empty means "no home": the lookup fails here and does
            // not go on to the environment or the password database.
            return !home.empty();
        }
    }
    // CoreFoundation's own override of the user's home, which reaches every copy of the framework
    // in the process (a bundle keeps one of its own) and the programs it starts.
    if (const char* fixed = std::getenv("CFFIXED_USER_HOME"); fixed != nullptr && fixed[0] != '\0')
    {
        home = fixed;
        return true;
    }
    return HomeFromPasswordDatabase(home);
}

const char* UserFolder(NSSearchPathDirectory directory)
{
    switch (directory)
    {
    case NSLibraryDirectory:
        return "/.config";
    case NSApplicationSupportDirectory:
        return "/.local/share";
    case NSCachesDirectory:
        return "/.cache";
    case NSDocumentDirectory:
        return "/Documents";
    default:
        return nullptr;
    }
}

const char* LocalFolder(NSSearchPathDirectory directory)
{
    switch (directory)
    {
    case NSLibraryDirectory:
        return "/usr/local/lib";
    case NSApplicationSupportDirectory:
        return "/usr/local/share";
    case NSApplicationDirectory:
        return "/opt";
    default:
        return nullptr;
    }
}

} // namespace

namespace FoundationStandIn
{

FolderOverrides& GetFolderOverrides()
{
    // Built on first use, and only once even when threads race to it, so the lock inside exists
    // before anyone takes it.
    static FolderOverrides overrides;
    return overrides;
}

} // namespace FoundationStandIn

NSArray* NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                             NSSearchPathDomainMask domainMask, bool expandTilde)
{
    std::vector<NSObject*> paths;
    std::string home;
    const char* userFolder = UserFolder(directory);
    // With expandTilde off, Home() is not called, so an unknown home cannot drop the user path.
    // For NSLibraryDirectory with both domains in the mask the list is then "~/.config",
    // "/usr/local/lib".
    if ((domainMask & NSUserDomainMask) != 0 && userFolder != nullptr && (!expandTilde || Home(home)))
    {
        const std::string path = (expandTilde ? home : std::string("~")) + userFolder;
        if (NSString* text = NSString::stringWithUTF8String(path.c_str()))
        {
            paths.push_back(text);
        }
    }
    const char* localFolder = LocalFolder(directory);
    if ((domainMask & NSLocalDomainMask) != 0 && localFolder != nullptr)
    {
        paths.push_back(NSString::stringWithUTF8String(localFolder));
    }
    return NSArray::arrayWithObjects(paths.data(), paths.size());
}

NSString* NSHomeDirectory()
{
    std::string home;
    return Home(home) ? NSString::stringWithUTF8String(home.c_str()) : nullptr;
}

NSString* NSTemporaryDirectory()
{
    std::string folder = P_tmpdir;
    {
        std::lock_guard<std::mutex> guard(Overrides().lock);
        if (Overrides().temporary)
        {
            folder = *Overrides().temporary;
        }
    }
    // "/tmp" becomes "/tmp/", a path that already ends in a slash stays as it is, and an empty one
    // becomes "/".
    if (folder.empty() || folder.back() != '/')
    {
        folder += '/';
    }
    return NSString::stringWithUTF8String(folder.c_str());
}
