#include "audio/pluginhost/PluginPath.h"

#include <cstring>
#include <sys/stat.h>

namespace Velto::Audio::PluginHost
{

namespace
{

bool EndsWith(const char* text, const char* suffix)
{
    const std::size_t length = std::strlen(text);
    const std::size_t suffixLength = std::strlen(suffix);
    return length > suffixLength && std::strcmp(text + length - suffixLength, suffix) == 0;
}

// No "." or ".." component: a document must not steer loading outside the folder it names.
bool HasDotComponent(const char* path)
{
    const char* component = path;
    while (true)
    {
        const char* end = component;
        while (*end != '\0' && *end != '/' && *end != '\\')
            ++end;
        const std::size_t length = static_cast<std::size_t>(end - component);
        if ((length == 1 && component[0] == '.') || (length == 2 && component[0] == '.' && component[1] == '.'))
            return true;
        if (*end == '\0')
            return false;
        component = end + 1;
    }
}

} // namespace

bool IsAcceptablePluginPath(const char* path, const char* bundleExtension)
{
    if (path == nullptr || path[0] == '\0' || bundleExtension == nullptr || HasDotComponent(path))
        return false;
    struct stat info
    {
    };
    if (stat(path, &info) != 0)
        return false;
    if (EndsWith(path, ".so"))
        return S_ISREG(info.st_mode);
    if (EndsWith(path, bundleExtension))
        return S_ISDIR(info.st_mode);
    return false;
}

} // namespace Velto::Audio::PluginHost
