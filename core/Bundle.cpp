#include "core/Bundle.h"

namespace Velto::System
{

CFBundleRef LoadBundle(const char* path)
{
    if (path == nullptr || path[0] == '\0')
    {
        return nullptr;
    }
    CFStringRef text = CFStringCreateWithCString(kCFAllocatorDefault, path, kCFStringEncodingUTF8);
    if (text == nullptr)
    {
        return nullptr;
    }
    CFURLRef url = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, text, kCFURLPOSIXPathStyle, false);
    CFRelease(text);
    if (url == nullptr)
    {
        return nullptr;
    }
    CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
    CFRelease(url);
    if (bundle == nullptr)
    {
        return nullptr;
    }
    CFRetain(bundle);
    if (CFBundleIsExecutableLoaded(bundle) || CFBundleLoadExecutable(bundle))
    {
        return bundle;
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
