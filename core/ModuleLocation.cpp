/*
 * Finds the loaded executable or shared object that holds an address by asking the loader, and
 * keeps the image's base address with a private copy of its path. When the loader knows no such
 * image, the given address and the executable's path, read from /proc/self/exe, stand in. Each
 * object owns its path text, so copying duplicates it and destruction frees it. FromAddress first
 * reduces an address to its image's base, then goes through the ordinary constructor.
 */
#include "core/ModuleLocation.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace Velto::System
{

namespace
{

char* CopyModulePath(const char* text)
{
    if (text == nullptr)
    {
        return nullptr;
    }
    char* copy = new char[std::strlen(text) + 1];
    std::strcpy(copy, text);
    return copy;
}

// The process's executable, as an array-new text; null when the system does not tell.
char* ExecutablePath()
{
    std::vector<char> buffer(256);
    while (buffer.size() <= (1u << 16))
    {
        // readlink writes no terminator and cuts a long path silently, so a full buffer counts as
        // cut. A 300-byte path fills 256, is read again with 512, and gets its terminator at index
        // 300. Growth stops after a try with 65536 bytes.
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
        {
            return nullptr;
        }
        if (static_cast<std::size_t>(length) < buffer.size())
        {
            buffer[static_cast<std::size_t>(length)] = '\0';
            return CopyModulePath(buffer.data());
        }
        buffer.resize(buffer.size() * 2);
    }
    return nullptr;
}

// Asks the loader for the image holding the address. The main program's image has no name of its
// own in the loader's list: its path is the executable's.
bool FindImage(const void* address, const void*& base, char*& path)
{
    Dl_info info{};
    link_map* image = nullptr;
    if (address == nullptr || dladdr1(address, &info, reinterpret_cast<void**>(&image), RTLD_DL_LINKMAP) == 0)
    {
        return false;
    }
    base = info.dli_fbase;
    if (image != nullptr && (image->l_name == nullptr || image->l_name[0] == '\0'))
    {
        path = ExecutablePath();
    }
    else
    {
        path = CopyModulePath(info.dli_fname);
    }
    return true;
}

} // namespace

CModuleLocation::CModuleLocation(const void* address) : m_pBaseAddress(address), m_pPath(nullptr)
{
    if (!FindImage(address, m_pBaseAddress, m_pPath))
    {
        m_pBaseAddress = address;
        m_pPath = ExecutablePath();
    }
}

CModuleLocation::CModuleLocation(const CModuleLocation& other)
    : m_pBaseAddress(other.m_pBaseAddress), m_pPath(CopyModulePath(other.m_pPath))
{
}

CModuleLocation& CModuleLocation::operator=(const CModuleLocation& other)
{
    if (this != &other)
    {
        // Copied before the old path is freed, so an allocation that throws leaves this object
        // unchanged.
        char* path = CopyModulePath(other.m_pPath);
        delete[] m_pPath;
        m_pPath = path;
        m_pBaseAddress = other.m_pBaseAddress;
    }
    return *this;
}

CModuleLocation::~CModuleLocation()
{
    delete[] m_pPath;
}

CModuleLocation CModuleLocation::FromAddress(const void* address)
{
    if (address == nullptr)
    {
        address = reinterpret_cast<const void*>(&CModuleLocation::FromAddress);
    }
    Dl_info info{};
    if (dladdr(address, &info) != 0 && info.dli_fbase != nullptr)
    {
        address = info.dli_fbase;
    }
    return CModuleLocation(address);
}

const char* CModuleLocation::GetPath() const
{
    return m_pPath != nullptr ? m_pPath : "";
}

// The result points into the stored path and lasts until assignment or destruction; a path ending
// in '/' gives "".
const char* CModuleLocation::GetFileName() const
{
    if (m_pPath == nullptr)
    {
        return "";
    }
    const char* slash = std::strrchr(m_pPath, '/');
    return slash != nullptr ? slash + 1 : m_pPath;
}

} // namespace Velto::System
