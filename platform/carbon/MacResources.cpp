/*
 * Reads whole resource files into memory and serves their resources as handles. OpenResourceFileAt
 * loads and checks a file, gives it a number and makes it current; lookups then search the current
 * file alone or the chain behind it. Attach copies a resource into a handle on first request, and
 * the table of loaded handles leads from a handle back to its resource. One lock guards the file
 * tables, while the last error is kept for each thread.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/carbon/MacResources.h"
#include "platform/carbon/ResourceFiles.h"
#include "platform/corefoundation/CFBundleInfo.h"

namespace
{

constexpr std::size_t kMaxResourceFileBytes = 16u << 20;
constexpr ResType kStringListType = 0x53545223; // 'STR#'

struct Resource
{
    ResType type;
    SInt16 id;
    std::string name;
    std::vector<std::uint8_t> data;
    Handle loaded = nullptr; // attached handle, while loaded
};

// Says where a handle's resource lives. The index stays good because a file's list is not changed
// after it is opened.
struct Loaded
{
    ResFileRefNum file;
    std::size_t index;
};

// Not recursive: helpers marked as needing the lock must not take it again. It covers the open
// files, their order, the loaded handles, the current file and the next number.
std::mutex& ResourceLock()
{
    static std::mutex lock;
    return lock;
}

// Files by reference number.
std::map<ResFileRefNum, std::vector<Resource>>& OpenFiles()
{
    // Never destroyed, so resource calls made during static destruction still find it.
    static auto* files = new std::map<ResFileRefNum, std::vector<Resource>>();
    return *files;
}

// The open files' numbers, oldest first: the order the chain is searched in, newest first. Numbers
// are reused, so their size says nothing of when a file was opened.
std::vector<ResFileRefNum>& OpenOrder()
{
    static auto* order = new std::vector<ResFileRefNum>();
    return *order;
}

// Attached handles and the resource they hold.
std::map<Handle, Loaded>& LoadedHandles()
{
    static auto* handles = new std::map<Handle, Loaded>();
    return *handles;
}

// Takes the handle off its resource, which loads afresh the next time it is asked for; false when
// the handle holds no loaded resource. The caller holds the resource lock.
bool Unload(Handle handle)
{
    const auto found = LoadedHandles().find(handle);
    if (found == LoadedHandles().end())
    {
        return false;
    }
    // Done before the erase, because the map entry is what names the file and index.
    OpenFiles()[found->second.file][found->second.index].loaded = nullptr;
    LoadedHandles().erase(found);
    return true;
}

// Open files never get 0, which stands for no current file, or -1, which reports failure.
constexpr ResFileRefNum kFirstRefNum = 100;
constexpr ResFileRefNum kLastRefNum = 0x7FFF;

ResFileRefNum g_current = 0;
ResFileRefNum g_nextRefNum = kFirstRefNum;

// A number no open file has, or -1 when every one is taken. The numbers go round from the last
// one given, so a number closed lately is not handed out again at once. Caller holds the lock.
ResFileRefNum TakeRefNum()
{
    for (int tried = 0; tried <= kLastRefNum - kFirstRefNum; ++tried)
    {
        const ResFileRefNum candidate = g_nextRefNum;
        // Wraps from 32767 to 100, so the addition never goes past the last number.
        g_nextRefNum = candidate == kLastRefNum ? kFirstRefNum : static_cast<ResFileRefNum>(candidate + 1);
        if (OpenFiles().count(candidate) == 0)
        {
            return candidate;
        }
    }
    return -1;
}

// Calls `visit` with the current file, then with the files opened before it, newest first, until
// it answers true. Nothing is visited when no file is current. Caller holds the lock.
template <typename Visit> void VisitChain(Visit visit)
{
    const auto& order = OpenOrder();
    const auto current = std::find(order.begin(), order.end(), g_current);
    if (current == order.end())
    {
        return;
    }
    // Starts one past the current file and steps back before each visit, so the current file is
    // included. With 100, 101 and 102 opened in that order and 101 current, it visits 101 and then
    // 100.
    for (auto it = current + 1; it != order.begin();)
    {
        --it;
        if (visit(*it))
        {
            return;
        }
    }
}

// Each thread sees the result of its own calls, so no lock is needed to read it.
thread_local OSErr t_lastResourceError = noErr;

// Big-endian number of up to four bytes. It checks no bounds: the caller must know that at + size
// lies within the data.
std::uint32_t Big(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t size)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < size; ++i)
    {
        v = (v << 8) | b[at + i];
    }
    return v;
}

// Bytes [begin, end) of the file that one list, name or data block takes.
struct Span
{
    std::size_t begin;
    std::size_t end;
};

// True when no two spans share a byte.
bool Disjoint(std::vector<Span>& spans)
{
    // Once sorted by start, comparing neighbours is enough. Spans 0 to 10 and 10 to 20 only touch
    // and pass; 0 to 10 and 8 to 12 do not.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    for (std::size_t i = 1; i < spans.size(); ++i)
    {
        if (spans[i].begin < spans[i - 1].end)
        {
            return false;
        }
    }
    return true;
}

// No offset inside a file can reach this value.
constexpr std::size_t kNoName = SIZE_MAX;

// Holds offsets rather than copies, so no name or data is copied before the whole file has been
// checked.
struct Reference
{
    ResType type;
    SInt16 id;
    std::size_t nameAt; // the name's length byte, or kNoName
    std::size_t dataAt; // the data's first byte, after its length
    std::size_t length;
};

// Reads every resource of a resource file; false when the file is damaged. A reference list, a
// name and a data block each have bytes of their own: a file whose entries share them would make
// many resources of few bytes, so what is read stays within a few times the file's size.
bool Parse(const std::vector<std::uint8_t>& b, std::vector<Resource>& out)
{
    const std::size_t n = b.size();
    if (n < 16)
    {
        return false;
    }
    const std::size_t dataOffset = Big(b, 0, 4);
    const std::size_t mapOffset = Big(b, 4, 4);
    const std::size_t dataLength = Big(b, 8, 4);
    const std::size_t mapLength = Big(b, 12, 4);
    // Each offset is tested before it is subtracted from the size, so the differences cannot wrap
    // below zero. The 30 bytes cover the two list offsets read next, at 24 and 26 in the map.
    if (dataOffset > n || dataLength > n - dataOffset || mapOffset > n || mapLength > n - mapOffset ||
        mapLength < 30)
    {
        return false;
    }
    const std::size_t mapEnd = mapOffset + mapLength;
    const std::size_t typeList = mapOffset + Big(b, mapOffset + 24, 2);
    const std::size_t nameList = mapOffset + Big(b, mapOffset + 26, 2);
    if (typeList + 2 > mapEnd)
    {
        return false;
    }
    // The file stores the number of types less one, so 0xFFFF wraps to 0 and means that there are
    // none.
    const std::size_t typeCount = (Big(b, typeList, 2) + 1) & 0xFFFF;
    // Divides the room left by the 8 bytes of a type entry, which rejects a count too big for the
    // map before it is used.
    if (typeCount > (mapEnd - typeList - 2) / 8)
    {
        return false;
    }
    std::vector<Span> lists;
    lists.reserve(typeCount + 1);
    // The type list counts as a span too, its two count bytes included, so no reference list may
    // lie over it.
    lists.push_back({typeList, typeList + 2 + 8 * typeCount});
    std::size_t referenceCount = 0;
    // The first pass only measures: it checks that each reference list lies inside the map and
    // adds up the entries. The second pass can then read them without checking the lists again.
    for (std::size_t t = 0; t < typeCount; ++t)
    {
        const std::size_t entry = typeList + 2 + 8 * t;
        // Also stored less one, but not wrapped: 0 means 1 entry and 0xFFFF means 65536.
        const std::size_t count = Big(b, entry + 4, 2) + 1;
        // Counted from the start of the type list, not from the start of the map.
        const std::size_t refList = typeList + Big(b, entry + 6, 2);
        if (refList > mapEnd || count > (mapEnd - refList) / 12)
        {
            return false;
        }
        lists.push_back({refList, refList + 12 * count});
        referenceCount += count;
    }
    // Must come before the reserves below: lists that share no bytes hold at most one entry for
    // every 12 bytes of the map, which bounds the memory set aside.
    if (!Disjoint(lists))
    {
        return false;
    }

    std::vector<Reference> references;
    references.reserve(referenceCount);
    std::vector<Span> names;
    names.reserve(referenceCount);
    std::vector<Span> blocks;
    blocks.reserve(referenceCount);
    for (std::size_t t = 0; t < typeCount; ++t)
    {
        const std::size_t entry = typeList + 2 + 8 * t;
        const ResType type = Big(b, entry, 4);
        const std::size_t count = Big(b, entry + 4, 2) + 1;
        const std::size_t refList = typeList + Big(b, entry + 6, 2);
        for (std::size_t r = 0; r < count; ++r)
        {
            const std::size_t ref = refList + 12 * r;
            std::size_t nameAt = kNoName;
            // An offset of 0xFFFF marks a resource without a name.
            if (const std::size_t nameOffset = Big(b, ref + 2, 2); nameOffset != 0xFFFF)
            {
                nameAt = nameList + nameOffset;
                // The first test makes the length byte readable; the second makes sure that the
                // characters it counts end within the map.
                if (nameAt >= mapEnd || b[nameAt] > mapEnd - nameAt - 1)
                {
                    return false;
                }
                names.push_back({nameAt, nameAt + 1 + b[nameAt]});
            }
            // Only the low 24 bits are the offset, counted from the start of the data area; the
            // top byte is masked off.
            const std::size_t at = dataOffset + (Big(b, ref + 4, 4) & 0xFFFFFF);
            if (at + 4 > dataOffset + dataLength)
            {
                return false;
            }
            const std::size_t length = Big(b, at, 4);
            // The check above leaves room for the four length bytes, so this subtraction cannot go
            // below zero.
            if (length > dataOffset + dataLength - at - 4)
            {
                return false;
            }
            blocks.push_back({at, at + 4 + length});
            references.push_back({type, static_cast<SInt16>(Big(b, ref, 2)), nameAt, at + 4, length});
        }
    }
    // Sorting reorders these two lists, which does no harm: each reference carries its own
    // offsets. Two resources that point at the same name or block make the whole file fail.
    if (!Disjoint(names) || !Disjoint(blocks))
    {
        return false;
    }
    // `out` is first touched here, so a damaged file leaves it as it was.
    out.reserve(references.size());
    for (const Reference& r : references)
    {
        std::string name;
        if (r.nameAt != kNoName)
        {
            name.assign(reinterpret_cast<const char*>(b.data() + r.nameAt + 1), b[r.nameAt]);
        }
        const auto data = b.begin() + static_cast<std::ptrdiff_t>(r.dataAt);
        out.push_back({r.type, r.id, std::move(name),
                       std::vector<std::uint8_t>(data, data + static_cast<std::ptrdiff_t>(r.length))});
    }
    return true;
}

std::string ResourceFilePath(CFBundleRef bundle)
{
    const std::string folder = CFStandIn::BundleFolderPath(bundle);
    CFURLRef executable = CFBundleCopyExecutableURL(bundle);
    if (folder.empty() || executable == nullptr)
    {
        // The URL comes from a Copy call, so it has to be released on this way out as well.
        if (executable != nullptr)
        {
            CFRelease(executable);
        }
        return {};
    }
    char path[4096];
    const bool ok = CFURLGetFileSystemRepresentation(executable, true, reinterpret_cast<std::uint8_t*>(path),
                                                     sizeof path);
    CFRelease(executable);
    if (!ok)
    {
        return {};
    }
    std::string name = path;
    // Without a slash rfind gives npos, and adding 1 makes it 0, so the whole name is kept.
    name = name.substr(name.rfind('/') + 1);
    // A name that is nothing but ".so" is left alone, as cutting it would leave nothing.
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
    {
        name.resize(name.size() - 3);
    }
    return folder + "/Contents/Resources/" + name + ".rsrc";
}

// The attached handle of a resource, made on first use. Caller holds the lock.
Handle Attach(ResFileRefNum file, std::size_t index)
{
    Resource& r = OpenFiles()[file][index];
    // Later requests get the same handle until it is detached, released or its file is closed.
    if (r.loaded == nullptr)
    {
        // The handle holds a copy, so what a caller writes into it does not reach the stored data,
        // and a fresh load starts from the file's bytes again.
        Handle h = NewHandle(static_cast<Size>(r.data.size()));
        if (h == nullptr)
        {
            t_lastResourceError = memFullErr;
            return nullptr;
        }
        if (!r.data.empty())
        {
            std::memcpy(*h, r.data.data(), r.data.size());
        }
        r.loaded = h;
        LoadedHandles()[h] = {file, index};
    }
    t_lastResourceError = noErr;
    return r.loaded;
}

// First resource of the file that the test accepts. Caller holds the lock.
template <typename Test> Handle FindIn(ResFileRefNum file, Test test)
{
    // Uses find rather than the index operator, which would add an empty file under an unknown
    // number.
    const auto found = OpenFiles().find(file);
    if (found == OpenFiles().end())
    {
        return nullptr;
    }
    for (std::size_t i = 0; i < found->second.size(); ++i)
    {
        // Tests run in file order and stop at the first match; Get1IndResource relies on this to
        // count.
        if (test(found->second[i]))
        {
            return Attach(file, i);
        }
    }
    return nullptr;
}

template <typename Test> Handle FindInCurrent(Test test)
{
    std::lock_guard<std::mutex> guard(ResourceLock());
    Handle h = FindIn(g_current, test);
    if (h == nullptr && t_lastResourceError != memFullErr)
    {
        t_lastResourceError = resNotFound;
    }
    return h;
}

template <typename Test> Handle FindInChain(Test test)
{
    std::lock_guard<std::mutex> guard(ResourceLock());
    Handle found = nullptr;
    OSErr error = resNotFound;
    VisitChain(
        [&](ResFileRefNum file)
        {
            // Cleared for each file, so that a memFullErr left by an earlier call is not taken for
            // a failure of this search.
            t_lastResourceError = noErr;
            found = FindIn(file, test);
            error = found != nullptr ? noErr : t_lastResourceError == memFullErr ? memFullErr : resNotFound;
            // Running out of memory ends the search too; otherwise an older file's resource with
            // the same ID could be answered in place of the one that failed to load.
            return error != resNotFound;
        });
    t_lastResourceError = error;
    return found;
}

} // namespace

namespace CarbonStandIn
{

ResFileRefNum OpenResourceFileAt(const std::string& path)
{
    // Only what the file holds is taken, up to the largest file read at all; no stream buffer
    // either, as a host may open and close the bundle's file many times.
    std::vector<std::uint8_t> bytes;
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status = {};
    // Each test guards the next: the status is looked at only after fstat has filled it. Anything
    // but a regular file is refused.
    bool whole = fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                static_cast<std::uintmax_t>(status.st_size) <= kMaxResourceFileBytes;
    if (whole)
    {
        bytes.resize(static_cast<std::size_t>(status.st_size));
        std::size_t at = 0;
        // A read may bring less than asked for, so it goes on until the buffer is full. An
        // interrupted read is tried again, while an early end or another error clears `whole`.
        while (whole && at < bytes.size())
        {
            const ssize_t got = ::read(fd, bytes.data() + at, bytes.size() - at);
            whole = got > 0 || (got < 0 && errno == EINTR);
            at += got > 0 ? static_cast<std::size_t>(got) : 0;
        }
    }
    if (fd >= 0)
    {
        ::close(fd);
    }
    // Reading and parsing happen before the lock is taken, so a slow disk does not hold up other
    // threads.
    std::vector<Resource> resources;
    if (!whole || !Parse(bytes, resources))
    {
        t_lastResourceError = resFNotFound;
        return -1;
    }
    std::lock_guard<std::mutex> guard(ResourceLock());
    const ResFileRefNum refNum = TakeRefNum();
    if (refNum < 0)
    {
        t_lastResourceError = resFNotFound;
        return -1;
    }
    // The file table and the opening order must hold the same numbers; CloseResFile counts on it.
    OpenFiles()[refNum] = std::move(resources);
    OpenOrder().push_back(refNum);
    // A newly opened file becomes the current one, at the head of the search.
    g_current = refNum;
    t_lastResourceError = noErr;
    return refNum;
}

} // namespace CarbonStandIn

extern "C"
{

    ResFileRefNum CFBundleOpenBundleResourceMap(CFBundleRef bundle)
    {
        // A null bundle turns into an empty path, which fails like a file that cannot be opened.
        return CarbonStandIn::OpenResourceFileAt(bundle == nullptr ? std::string() : ResourceFilePath(bundle));
    }

    // Frees the handles still attached to the file, so pointers to them are dead afterwards.
    // Detached handles are no longer listed and survive. An unknown number is ignored.
    void CloseResFile(ResFileRefNum refNum)
    {
        std::lock_guard<std::mutex> guard(ResourceLock());
        const auto found = OpenFiles().find(refNum);
        if (found == OpenFiles().end())
        {
            return;
        }
        for (Resource& r : found->second)
        {
            if (r.loaded != nullptr)
            {
                LoadedHandles().erase(r.loaded);
                DisposeHandle(r.loaded);
            }
        }
        OpenFiles().erase(found);
        auto& order = OpenOrder();
        order.erase(std::find(order.begin(), order.end(), refNum));
        if (g_current == refNum)
        {
            // No older file takes over: lookups find nothing until UseResFile or another open sets
            // a current file.
            g_current = 0;
        }
    }

    void CFBundleCloseBundleResourceMap(CFBundleRef, ResFileRefNum refNum)
    {
        CloseResFile(refNum);
    }

    void UseResFile(ResFileRefNum refNum)
    {
        std::lock_guard<std::mutex> guard(ResourceLock());
        // 0 is accepted as well and leaves no file current.
        if (OpenFiles().count(refNum) != 0 || refNum == 0)
        {
            g_current = refNum;
            t_lastResourceError = noErr;
        }
        else
        {
            t_lastResourceError = resFNotFound;
        }
    }

    ResFileRefNum CurResFile(void)
    {
        std::lock_guard<std::mutex> guard(ResourceLock());
        return g_current;
    }

    SInt16 Count1Resources(ResType theType)
    {
        std::lock_guard<std::mutex> guard(ResourceLock());
        const auto found = OpenFiles().find(g_current);
        if (found == OpenFiles().end())
        {
            return 0;
        }
        SInt16 count = 0;
        for (const Resource& r : found->second)
        {
            // Stops at 0x7FFF, the most that the result can hold.
            count = static_cast<SInt16>(count + (r.type == theType && count < 0x7FFF ? 1 : 0));
        }
        return count;
    }

    Handle Get1IndResource(ResType theType, SInt16 index)
    {
        // Counts matches from 1. The type is compared before the increment, so other types are not
        // counted: index 2 picks the second resource of theType. An index below 1 matches nothing.
        SInt16 seen = 0;
        return FindInCurrent([&](const Resource& r)
                             { return index >= 1 && r.type == theType && ++seen == index; });
    }

    Handle Get1Resource(ResType theType, ResID theID)
    {
        return FindInCurrent([&](const Resource& r) { return r.type == theType && r.id == theID; });
    }

    Handle Get1NamedResource(ResType theType, ConstStr255Param name)
    {
        if (name == nullptr)
        {
            t_lastResourceError = paramErr;
            return nullptr;
        }
        // Names are compared byte for byte, so upper and lower case differ.
        const std::string wanted(reinterpret_cast<const char*>(name + 1), name[0]);
        return FindInCurrent([&](const Resource& r) { return r.type == theType && r.name == wanted; });
    }

    Handle GetResource(ResType theType, ResID theID)
    {
        return FindInChain([&](const Resource& r) { return r.type == theType && r.id == theID; });
    }

    void LoadResource(Handle theResource)
    {
        // Attach has already filled every handle it gives out, so there is nothing to read here.
        t_lastResourceError = theResource == nullptr ? nilHandleErr : noErr;
    }

    // Works only while the handle is attached; after DetachResource it answers resNotFound and
    // leaves the outputs alone. Outputs passed as null are skipped.
    void GetResInfo(Handle theResource, ResID* theID, ResType* theType, Str255 name)
    {
        std::lock_guard<std::mutex> guard(ResourceLock());
        const auto found = LoadedHandles().find(theResource);
        if (found == LoadedHandles().end())
        {
            t_lastResourceError = resNotFound;
            return;
        }
        const Resource& r = OpenFiles()[found->second.file][found->second.index];
        if (theID != nullptr)
        {
            *theID = r.id;
        }
        if (theType != nullptr)
        {
            *theType = r.type;
        }
        if (name != nullptr)
        {
            const std::size_t length = std::min<std::size_t>(r.name.size(), 255);
            name[0] = static_cast<unsigned char>(length);
            std::memcpy(name + 1, r.name.data(), length);
        }
        t_lastResourceError = noErr;
    }

    // The handle and its bytes stay alive and now belong to the caller, who frees them with
    // DisposeHandle.
    void DetachResource(Handle theResource)
    {
        std::lock_guard<std::mutex> guard(ResourceLock());
        t_lastResourceError = Unload(theResource) ? noErr : resNotFound;
    }

    void ReleaseResource(Handle theResource)
    {
        std::lock_guard<std::mutex> guard(ResourceLock());
        // A handle that is not attached is refused and not freed, so a detached one stays with its
        // owner.
        if (!Unload(theResource))
        {
            t_lastResourceError = resNotFound;
            return;
        }
        DisposeHandle(theResource);
        t_lastResourceError = noErr;
    }

    OSErr ResError(void)
    {
        return t_lastResourceError;
    }

    void GetIndString(Str255 theString, SInt16 strListID, SInt16 index)
    {
        if (theString == nullptr)
        {
            return;
        }
        // Set first, so that each early return below leaves an empty string.
        theString[0] = 0;
        std::vector<std::uint8_t> list;
        {
            std::lock_guard<std::mutex> guard(ResourceLock());
            VisitChain(
                [&](ResFileRefNum file)
                {
                    for (const Resource& r : OpenFiles()[file])
                    {
                        if (r.type == kStringListType && r.id == strListID)
                        {
                            // Copied out so that the walk through the strings runs without the
                            // lock. The first file in the chain that has the list decides, even if
                            // its list is too short for the index.
                            list = r.data;
                            return true;
                        }
                    }
                    return false;
                });
        }
        // The list is untrusted: every length byte is checked against what is left.
        if (index < 1 || list.size() < 2 || index > static_cast<SInt16>(Big(list, 0, 2)))
        {
            return;
        }
        // The strings follow the two count bytes, packed one after another as Pascal strings.
        std::size_t at = 2;
        for (SInt16 i = 1; i < index; ++i)
        {
            if (at >= list.size())
            {
                return;
            }
            // Skips a length byte and its characters. If the first string has 3 characters, the
            // second starts at 2 + 1 + 3 = 6.
            at += 1 + list[at];
        }
        if (at >= list.size() || list[at] > list.size() - at - 1)
        {
            return;
        }
        // Copies the length byte along with the text, at most 256 bytes, which is what a Str255
        // holds.
        std::memcpy(theString, list.data() + at, static_cast<std::size_t>(list[at]) + 1);
    }

} // extern "C"
