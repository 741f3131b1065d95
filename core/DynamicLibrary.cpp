#include "core/DynamicLibrary.h"

#include <dlfcn.h>

#include <cstring>

namespace Velto::System
{

// Each call first clears a message left by an earlier call, so that GetLibraryError speaks
// about the last call only.

void* OpenLibrary(const char* path)
{
    dlerror();
    if (path == nullptr || path[0] == '\0')
    {
        return nullptr;
    }
    // Every reference bound at once: a library missing a symbol fails here, with the loader's
    // message, instead of ending the process at its first call.
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void* GetLibrarySymbol(void* handle, const char* name)
{
    dlerror();
    if (handle == nullptr || name == nullptr)
    {
        return nullptr;
    }
    return dlsym(handle, name);
}

int CloseLibrary(void* handle)
{
    dlerror();
    if (handle == nullptr)
    {
        return -1;
    }
    return dlclose(handle);
}

void GetLibraryError(char*& error)
{
    error = nullptr;
    if (const char* message = dlerror())
    {
        error = new char[std::strlen(message) + 1];
        std::strcpy(error, message);
    }
}

} // namespace Velto::System
