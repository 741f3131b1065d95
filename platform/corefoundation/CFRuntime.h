#pragma once

// Inside of the stand-in: every CoreFoundation object is a CFRuntimeObject with an atomic count.
// Not for use outside platform/corefoundation.

#include <atomic>
#include <ios>
#include <string>
#include <utility>

#include "platform/corefoundation/CoreFoundation.h"

namespace CFStandIn
{

class CFRuntimeObject
{
public:
    CFRuntimeObject() = default;
    CFRuntimeObject(const CFRuntimeObject&) = delete;
    CFRuntimeObject& operator=(const CFRuntimeObject&) = delete;

    void Retain() noexcept { m_refs.fetch_add(1, std::memory_order_relaxed); }
    // Objects that are also reachable from a table (bundles) take the table's lock here.
    virtual void Release() noexcept;
    CFIndex GetRetainCount() const noexcept { return m_refs.load(std::memory_order_relaxed); }

protected:
    virtual ~CFRuntimeObject() = default;
    // Drops one reference; true when it was the last one. The caller then deletes the object.
    bool DropReference() noexcept { return m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    void Destroy() noexcept { delete this; }

private:
    std::atomic<CFIndex> m_refs{1};
};

// The retain and release callbacks of the CFType arrays and dictionaries.
inline const void* RetainCFTypeValue(CFAllocatorRef, const void* value)
{
    return CFRetain(value);
}

inline void ReleaseCFTypeValue(CFAllocatorRef, const void* value)
{
    CFRelease(value);
}

// Info.plist is read from disk that anyone may have written: bound what is read.
inline constexpr std::streamsize kMaxInfoPlistBytes = 1 << 20;

} // namespace CFStandIn

// The opaque references of the public headers name these structs.
struct CFAllocatorObject
{
};

struct CFStringObject : CFStandIn::CFRuntimeObject
{
    explicit CFStringObject(const char* text, std::size_t length) : utf8(text, length) {}
    std::string utf8;
};

struct CFErrorObject : CFStandIn::CFRuntimeObject
{
    explicit CFErrorObject(std::string text) : description(std::move(text)) {}
    std::string description;
};

struct CFURLObject : CFStandIn::CFRuntimeObject
{
    CFURLObject(std::string absolutePath, bool directory)
        : path(std::move(absolutePath)), isDirectory(directory)
    {
    }
    std::string path;
    bool isDirectory;
};
