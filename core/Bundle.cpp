/*
 * Opens a plug-in in stages: check the path on disk, turn it into a URL, create the bundle, load
 * its executable. The string and the URL made on the way are released once the next object has
 * been built from them. A loaded bundle can then be asked for functions by name until the caller
 * hands it to `ReleaseBundle`.
 */
#include "core/Bundle.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace Velto::System
{

CFBundleRef LoadBundle(const char* path)
{
    Core::CCharString ignored;
    return LoadBundle(path, ignored);
}

CFBundleRef LoadBundle(const char* path, Core::CCharString& why)
{
    why = Core::CCharString();
    if (path == nullptr || path[0] == '\0')
    {
        why = Core::CCharString("no path");
        return nullptr;
    }
    struct stat info
    {
    };
    // ENOTDIR means that a parent in the path is a plain file, so it is reported like a missing
    // file; other causes get the system's text.
    if (stat(path, &info) != 0)
    {
        why = Core::CCharString(errno == ENOENT || errno == ENOTDIR ? "no such file" : std::strerror(errno));
        return nullptr;
    }
    CFStringRef text = CFStringCreateWithCString(kCFAllocatorDefault, path, kCFStringEncodingUTF8);
    if (text == nullptr)
    {
        why = Core::CCharString("the path is not UTF-8");
        return nullptr;
    }
    CFURLRef url = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, text, kCFURLPOSIXPathStyle, false);
    CFRelease(text);
    if (url == nullptr)
    {
        why = Core::CCharString("the path is not UTF-8");
        return nullptr;
    }
    CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
    CFRelease(url);
    if (bundle == nullptr)
    {
        why = Core::CCharString("not a file or bundle folder");
        return nullptr;
    }
    // `CFBundleCreate` gave the caller's reference; this second one keeps a loaded bundle alive
    // after `ReleaseBundle`.
    CFRetain(bundle);
    CFErrorRef error = nullptr;
    if (CFBundleIsExecutableLoaded(bundle) || CFBundleLoadExecutableAndReturnError(bundle, &error))
    {
        return bundle;
    }
    if (error != nullptr)
    {
        CFStringRef description = CFErrorCopyDescription(error);
        // The pointer may be null even for a good description, and it points into `description`,
        // so the text is copied into `why` before the release.
        const char* message =
            description != nullptr ? CFStringGetCStringPtr(description, kCFStringEncodingUTF8) : nullptr;
        why = Core::CCharString(message != nullptr ? message : "the executable did not load");
        if (description != nullptr)
        {
            CFRelease(description);
        }
        CFRelease(error);
    }
    CFRelease(bundle);
    return nullptr;
}

void* GetBundleFunction(CFBundleRef bundle, const char* name)
{
    if (bundle == nullptr || name == nullptr)
    {
        return nullptr;
    }
    CFStringRef text = CFStringCreateWithCString(kCFAllocatorDefault, name, kCFStringEncodingUTF8);
    if (text == nullptr)
    {
        return nullptr;
    }
    void* function = CFBundleGetFunctionPointerForName(bundle, text);
    CFRelease(text);
    return function;
}

void ReleaseBundle(CFBundleRef bundle)
{
    if (bundle != nullptr)
    {
        CFRelease(bundle);
    }
}

} // namespace Velto::System
