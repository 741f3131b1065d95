/*
 * Finds a bundle's folder from its executable path and reads the folder's Info.plist into a
 * dictionary. Parsed dictionaries go into a process-wide cache that owns them for good, which lets
 * callers use the result without a reference. One lock covers both lookup and parsing. The file
 * also builds file URLs from raw path bytes.
 */
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/corefoundation/CFBundleInfo.h"
#include "platform/corefoundation/CFPropertyListRuntime.h"
#include "platform/corefoundation/PropertyListCoding.h"

namespace
{

// Gives "/a" for "/a/b", but "" for "/a" or a name without a slash: the root never counts as a
// folder here.
std::string Parent(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

std::string LastName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Size and modification time belong to the key, so an edited Info.plist is parsed anew under a new
// entry, while the dictionary handed out earlier stays valid.
struct CachedInfo
{
    std::string folder;
    std::int64_t size;
    std::int64_t modified;
    bool operator<(const CachedInfo& other) const
    {
        return std::tie(folder, size, modified) < std::tie(other.folder, other.size, other.modified);
    }
};

std::mutex& CacheLock()
{
    static std::mutex lock;
    return lock;
}

// Dictionaries handed out stay alive for the process: callers hold them without a reference.
std::map<CachedInfo, CFDictionaryRef>& Cache()
{
    static auto* cache = new std::map<CachedInfo, CFDictionaryRef>();
    return *cache;
}

} // namespace

namespace CFStandIn
{

// Works on the path alone in the usual case: "/p/Gain.vst/Contents/MacOS/Gain" lies in a folder
// whose parent is named Contents, which gives "/p/Gain.vst". Otherwise the executable's own folder
// is the answer, provided it has no Contents entry.
std::string BundleFolderPath(CFBundleRef bundle)
{
    CFURLRef executable = bundle == nullptr ? nullptr : CFBundleCopyExecutableURL(bundle);
    if (executable == nullptr)
    {
        return {};
    }
    const std::string path = executable->path;
    CFRelease(executable);
    const std::string folder = Parent(path);
    // Folder/Contents/<MacOS or arch>/Name
    if (LastName(Parent(folder)) == "Contents")
    {
        return Parent(Parent(folder));
    }
    // Folder/Name.so, the flat layout
    struct stat info
    {
    };
    if (!folder.empty() && stat((folder + "/Contents").c_str(), &info) != 0)
    {
        return folder;
    }
    return {};
}

} // namespace CFStandIn

extern "C"
{

    CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle)
    {
        const std::string folder = CFStandIn::BundleFolderPath(bundle);
        if (folder.empty())
        {
            return nullptr;
        }
        const std::string plistPath = folder + "/Contents/Info.plist";
        struct stat info
        {
        };
        if (stat(plistPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_size > CFStandIn::kMaxInfoPlistBytes)
        {
            return nullptr;
        }
        // Seconds and nanoseconds are joined into one number, so 2 s and 5 ns become 2000000005,
        // and two edits within the same second can still differ.
        const CachedInfo key{folder, static_cast<std::int64_t>(info.st_size),
                             static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
        // Held while the file is parsed, so two threads cannot both build a dictionary for the
        // same key.
        std::lock_guard<std::mutex> guard(CacheLock());
        if (auto found = Cache().find(key); found != Cache().end())
        {
            return found->second;
        }
        std::ifstream in(plistPath, std::ios::binary);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(CFStandIn::kMaxInfoPlistBytes));
        in.read(reinterpret_cast<char*>(bytes.data()), CFStandIn::kMaxInfoPlistBytes);
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        std::string error;
        // A binary list begins with an 8-byte header, "bplist" and two version characters.
        // Anything shorter or different goes to the XML reader.
        CFPropertyListRef list = bytes.size() >= 8 && std::memcmp(bytes.data(), "bplist", 6) == 0
                                     ? CFStandIn::ReadBinaryPropertyList(bytes.data(), bytes.size(), error)
                                     : CFStandIn::ReadXMLPropertyList(bytes.data(), bytes.size(), error);
        // A property list may have another root, such as an array. That is given back and treated
        // as unreadable.
        if (list != nullptr && CFGetTypeID(list) != CFDictionaryGetTypeID())
        {
            CFRelease(list);
            list = nullptr;
        }
        if (list == nullptr)
        {
            return nullptr;
        }
        const auto dictionary = static_cast<CFDictionaryRef>(list);
        // The cache takes over the reader's reference and never releases it. Failures are not
        // stored, so an unreadable file is tried again on the next call.
        Cache().emplace(key, dictionary);
        return dictionary;
    }

    CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key)
    {
        CFDictionaryRef dictionary = CFBundleGetInfoDictionary(bundle);
        return dictionary == nullptr || key == nullptr ? nullptr : CFDictionaryGetValue(dictionary, key);
    }

    CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const std::uint8_t* buffer,
                                                     CFIndex bufLen, Boolean isDirectory)
    {
        if (buffer == nullptr || bufLen <= 0)
        {
            return nullptr;
        }
        const std::string path(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(bufLen));
        CFStringRef string = CFStringCreateWithCString(allocator, path.c_str(), kCFStringEncodingUTF8);
        // A C string ends at its first zero byte, so the bytes "a", 0, "b" would silently become
        // the path "a". Such input is refused, and the string made from it is released first.
        if (string == nullptr || path.find('\0') != std::string::npos)
        {
            if (string != nullptr)
            {
                CFRelease(string);
            }
            return nullptr;
        }
        CFURLRef url = CFURLCreateWithFileSystemPath(allocator, string, kCFURLPOSIXPathStyle, isDirectory);
        CFRelease(string);
        return url;
    }

} // extern "C"
