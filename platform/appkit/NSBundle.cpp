/*
 * Opens a folder as an autoreleased bundle and finds classes by name in the run time's one
 * registry, so the path decides only whether there is a bundle, not which classes it finds.
 */
#include "platform/appkit/NSBundle.h"

#include <sys/stat.h>

Class NSBundle::classObject()
{
    static objc_class theClass{"NSBundle", NSObject::classObject()};
    return &theClass;
}

Class NSBundle::objectClass() const
{
    return classObject();
}

NSBundle* NSBundle::bundleWithPath(const char* path)
{
    struct stat info
    {
    };
    if (path == nullptr || stat(path, &info) != 0 || !S_ISDIR(info.st_mode))
    {
        return nullptr;
    }
    auto* bundle = new NSBundle(path);
    bundle->autorelease();
    return bundle;
}

Class NSBundle::classNamed(const char* name) const
{
    return objc_getClass(name);
}
