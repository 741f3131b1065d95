/*
 * Turns a path into a shared bundle object and drives the dynamic loader through it. Creation
 * resolves the path, looks it up in a registry and, for a new folder, searches for the executable;
 * nothing is loaded until a load or a function lookup asks for it. Two kinds of lock divide the
 * state: the registry lock covers the path map and the dropping of bundle references, while each
 * bundle's loadLock covers its loader handle. The last release removes the bundle from the map
 * before destroying it, and its destructor closes the handle.
 */
#include <dlfcn.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/corefoundation/CFBundle.h"
#include "platform/corefoundation/CFRuntime.h"

namespace
{

#if defined(__x86_64__)
constexpr const char* kArchitectureFolder = "x86_64-linux";
#elif defined(__aarch64__)
constexpr const char* kArchitectureFolder = "aarch64-linux";
#elif defined(__i386__)
constexpr const char* kArchitectureFolder = "i386-linux";
#else
constexpr const char* kArchitectureFolder = "unknown-linux";
#endif

std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

// Allocated once and never deleted, so a bundle released while the process exits can still erase
// its entry. The map holds plain pointers without a reference of its own; Release removes the
// entry when the count runs out.
std::map<std::string, CFBundleObject*>& Registry()
{
    static auto* bundles = new std::map<std::string, CFBundleObject*>();
    return *bundles;
}

// stat follows symbolic links, so a link to a regular file passes, while a folder or a missing
// path does not.
bool IsRegularFile(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Decodes in one pass and does not look at its own output again: "&amp;lt;" becomes "&lt;", not
// "<". An ampersand that starts none of the five entities, a numeric reference included, is copied
// as it stands.
std::string DecodeEntities(const std::string& text)
{
    static const struct
    {
        const char* entity;
        char character;
    } entities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size();)
    {
        bool replaced = false;
        if (text[i] == '&')
        {
            for (const auto& e : entities)
            {
                if (text.compare(i, std::strlen(e.entity), e.entity) == 0)
                {
                    out += e.character;
                    i += std::strlen(e.entity);
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
        {
            out += text[i++];
        }
    }
    return out;
}

// The string value of a key of the top-level dictionary of an XML property list; "" when absent.
std::string ReadInfoPlistString(const std::string& plistPath, const std::string& wantedKey)
{
    std::ifstream in(plistPath, std::ios::binary);
    if (!in)
    {
        return {};
    }
    // At most kMaxInfoPlistBytes are read; gcount then cuts the buffer to what arrived, since a
    // shorter file ends the read early.
    std::string xml(static_cast<std::size_t>(CFStandIn::kMaxInfoPlistBytes), '\0');
    in.read(xml.data(), CFStandIn::kMaxInfoPlistBytes);
    xml.resize(static_cast<std::size_t>(in.gcount()));

    // Depth 1 is the top-level dictionary. Keys and strings of nested dictionaries lie deeper and
    // are skipped, so a nested key of the same name cannot be taken for the wanted one.
    int dictDepth = 0;
    std::string pendingKey;
    bool keyPending = false;
    std::size_t pos = 0;
    while ((pos = xml.find('<', pos)) != std::string::npos)
    {
        if (xml.compare(pos, 4, "<!--") == 0)
        {
            // Comments are skipped as a whole, because they may contain tags or a '>' that the tag
            // scan below would take for markup. An unclosed comment ends the scan.
            const std::size_t end = xml.find("-->", pos + 4);
            pos = end == std::string::npos ? xml.size() : end + 3;
            continue;
        }
        const std::size_t close = xml.find('>', pos);
        if (close == std::string::npos)
        {
            break;
        }
        const std::string tag = xml.substr(pos + 1, close - pos - 1);
        pos = close + 1;
        if (tag.empty() || tag[0] == '?' || tag[0] == '!')
        {
            continue;
        }
        if (tag == "dict")
        {
            ++dictDepth;
            keyPending = false;
            continue;
        }
        if (tag == "/dict")
        {
            --dictDepth;
            keyPending = false;
            continue;
        }
        if (dictDepth != 1)
        {
            continue;
        }
        if (tag == "key" || tag == "string")
        {
            const std::string endTag = "</" + tag + ">";
            // The text runs to the matching end tag, and pos moves past that tag, so the loop
            // never sees the end tag of a key or string at this depth.
            const std::size_t end = xml.find(endTag, pos);
            if (end == std::string::npos)
            {
                break;
            }
            std::string text = DecodeEntities(xml.substr(pos, end - pos));
            pos = end + endTag.size();
            if (tag == "key")
            {
                pendingKey = std::move(text);
                keyPending = true;
                continue;
            }
            if (keyPending && pendingKey == wantedKey)
            {
                return text;
            }
        }
        // Any other value (or a string) ends the pending key's value.
        if (tag[0] != '/')
        {
            // An opening tag such as <array> or <true/> is itself the value of the pending key.
            // Without this reset, the first string inside an array would be returned as the key's
            // value.
            keyPending = false;
        }
    }
    return {};
}

// Refuses an empty name, the two dot names and anything with a slash, so that a name read from
// Info.plist cannot lead out of the folders it is appended to.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Takes the name from Info.plist, or else from the folder: "/p/Gain.vst" gives "Gain". The first
// candidate that is a regular file wins; an empty result means that the bundle has no executable.
std::string FindBundleExecutable(const std::string& folder)
{
    const std::string contents = folder + "/Contents/";
    std::string name = ReadInfoPlistString(contents + "Info.plist", "CFBundleExecutable");
    if (!IsPlainName(name))
    {
        const std::size_t slash = folder.rfind('/');
        name = folder.substr(slash + 1);
        const std::size_t dot = name.rfind('.');
        // A dot in first place is kept: cutting ".vst" there would leave an empty name.
        if (dot != std::string::npos && dot > 0)
        {
            name.resize(dot);
        }
        if (!IsPlainName(name))
        {
            return {};
        }
    }
    // The Mac layout first, then the Linux one, then the flat Name.vst/Name.so folders that Linux
    // plug-in packages install.
    const std::string candidates[] = {contents + "MacOS/" + name, contents + kArchitectureFolder + "/" + name,
                                      contents + kArchitectureFolder + "/" + name + ".so",
                                      folder + "/" + name + ".so"};
    for (const std::string& candidate : candidates)
    {
        if (IsRegularFile(candidate))
        {
            return candidate;
        }
    }
    return {};
}

} // namespace

struct CFBundleObject : CFStandIn::CFRuntimeObject
{
    CFBundleObject(std::string bundlePath, std::string executablePath)
        : path(std::move(bundlePath)), executable(std::move(executablePath))
    {
    }

    ~CFBundleObject() override
    {
        if (handle != nullptr)
        {
            dlclose(handle);
        }
    }

    // The registry hands out bundles under its lock, so the last release is taken under it too.
    void Release() noexcept override
    {
        {
            std::lock_guard<std::mutex> guard(RegistryLock());
            if (!DropReference())
            {
                return;
            }
            // Must come before Destroy: the entry is found by the object's own path, and a later
            // CFBundleCreate must not meet a pointer to a destroyed bundle.
            Registry().erase(path);
        }
        // Runs after the lock is given back, because closing the executable can run its
        // termination code, and a call from there into CFBundleCreate would wait on the same lock.
        Destroy();
    }

    const std::string path;
    const std::string executable;
    std::mutex loadLock;
    void* handle = nullptr;
};

extern "C"
{

    CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL)
    {
        if (bundleURL == nullptr)
        {
            return nullptr;
        }
        char resolved[PATH_MAX];
        // Resolves links and relative parts, so different spellings of one path share a registry
        // entry. It fails for a path that does not exist.
        if (realpath(bundleURL->path.c_str(), resolved) == nullptr)
        {
            return nullptr;
        }
        const std::string path = resolved;
        struct stat info
        {
        };
        if (stat(path.c_str(), &info) != 0 || !(S_ISDIR(info.st_mode) || S_ISREG(info.st_mode)))
        {
            return nullptr;
        }

        // Held from the lookup to the insertion, so two threads asking for the same path cannot
        // both create a bundle.
        std::lock_guard<std::mutex> guard(RegistryLock());
        auto found = Registry().find(path);
        if (found != Registry().end())
        {
            found->second->Retain();
            return found->second;
        }
        // A plain file is its own executable. For a folder the search is made just once, here, so
        // a later change to Info.plist has no effect on a living bundle.
        auto* bundle = new CFBundleObject(path, S_ISREG(info.st_mode) ? path : FindBundleExecutable(path));
        Registry().emplace(path, bundle);
        return bundle;
    }

    Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle)
    {
        std::lock_guard<std::mutex> guard(bundle->loadLock);
        return bundle->handle != nullptr;
    }

    Boolean CFBundleLoadExecutable(CFBundleRef bundle)
    {
        return CFBundleLoadExecutableAndReturnError(bundle, nullptr);
    }

    // Loading a loaded bundle again succeeds without another dlopen, so the handle stands for one
    // loader reference however often this is called. A second thread waits on loadLock and then
    // finds the handle set. The error object is created after the lock is given back.
    Boolean CFBundleLoadExecutableAndReturnError(CFBundleRef bundle, CFErrorRef* error)
    {
        if (error != nullptr)
        {
            *error = nullptr;
        }
        std::string failure;
        {
            std::lock_guard<std::mutex> guard(bundle->loadLock);
            if (bundle->handle != nullptr)
            {
                return true;
            }
            if (bundle->executable.empty())
            {
                failure = "not a plug-in bundle";
            }
            else
            {
                // Bound at once: a plug-in missing a symbol must fail here, where it can be
                // reported, not take the process down at its first call.
                dlerror();
                bundle->handle = dlopen(bundle->executable.c_str(), RTLD_NOW | RTLD_LOCAL);
                if (bundle->handle == nullptr)
                {
                    // dlerror returns the message once and may reuse its buffer, so the text is
                    // copied at once. The call before dlopen discarded any older message.
                    const char* message = dlerror();
                    failure = message != nullptr ? message : "the executable did not load";
                }
            }
            if (bundle->handle != nullptr)
            {
                return true;
            }
        }
        if (error != nullptr)
        {
            *error = new CFErrorObject(failure);
        }
        return false;
    }

    // One call undoes any number of loads, since they share one handle. Function pointers obtained
    // earlier must not be used afterwards. The bundle itself stays valid and can be loaded again.
    void CFBundleUnloadExecutable(CFBundleRef bundle)
    {
        std::lock_guard<std::mutex> guard(bundle->loadLock);
        if (bundle->handle != nullptr)
        {
            dlclose(bundle->handle);
            bundle->handle = nullptr;
        }
    }

    // A failed load gives null just like a missing symbol; a caller that needs the reason must
    // load with CFBundleLoadExecutableAndReturnError first. dlsym also searches the libraries that
    // the executable depends on.
    void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName)
    {
        if (bundle == nullptr || functionName == nullptr || !CFBundleLoadExecutable(bundle))
        {
            return nullptr;
        }
        std::lock_guard<std::mutex> guard(bundle->loadLock);
        return dlsym(bundle->handle, functionName->utf8.c_str());
    }

    // Works from the path found at creation, so the executable need not be loaded.
    CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle)
    {
        if (bundle == nullptr || bundle->executable.empty())
        {
            return nullptr;
        }
        return new CFURLObject(bundle->executable, false);
    }

} // extern "C"
