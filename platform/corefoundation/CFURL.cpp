#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/corefoundation/CFRuntime.h"

namespace
{

bool CurrentFolder(std::string& folder)
{
    std::vector<char> buffer(256);
    while (buffer.size() <= (1u << 20))
    {
        if (getcwd(buffer.data(), buffer.size()) != nullptr)
        {
            folder = buffer.data();
            return true;
        }
        if (errno != ERANGE)
        {
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
    return false;
}

} // namespace

extern "C"
{

    CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle pathStyle,
                                           Boolean isDirectory)
    {
        if (filePath == nullptr || pathStyle != kCFURLPOSIXPathStyle || filePath->utf8.empty())
        {
            return nullptr;
        }
        std::string path = filePath->utf8;
        if (path.find('\0') != std::string::npos)
        {
            return nullptr;
        }
        if (path[0] != '/')
        {
            std::string folder;
            if (!CurrentFolder(folder))
            {
                return nullptr;
            }
            if (folder.back() != '/')
            {
                folder += '/';
            }
            path = folder + path;
        }
        // The file-system representation carries no trailing '/', as on the Mac.
        while (path.size() > 1 && path.back() == '/')
        {
            path.pop_back();
        }
        return new CFURLObject(std::move(path), isDirectory != 0);
    }

    Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, std::uint8_t* buffer, CFIndex maxBufLen)
    {
        if (url == nullptr || buffer == nullptr || maxBufLen <= 0 ||
            static_cast<std::size_t>(maxBufLen) <= url->path.size())
        {
            return false;
        }
        std::memcpy(buffer, url->path.c_str(), url->path.size() + 1);
        return true;
    }

    Boolean CFURLHasDirectoryPath(CFURLRef url)
    {
        return url != nullptr && url->isDirectory;
    }

} // extern "C"
