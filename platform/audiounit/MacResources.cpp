/*
 * Parses big-endian resource files into memory and hands out copies of single resources.
 * CFBundleOpenBundleResourceMap reads the file, Parse checks and splits it, and the result goes
 * into a table under a new reference number, which becomes current. Counting and fetching then
 * look only in the current file. The table, the current number and the next number share one lock,
 * while the last error is kept per thread. WriteResourceFileForTesting builds the same layout from
 * a list of resources.
 */
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/audiounit/MacResources.h"
#include "platform/audiounit/MacResourcesTesting.h"
#include "platform/corefoundation/CFBundleInfo.h"

namespace
{

constexpr std::size_t kMaxResourceFileBytes = 16u << 20;

struct Resource
{
    ResType type;
    SInt16 id;
    std::vector<std::uint8_t> data;
};

std::mutex& ResourceLock()
{
    static std::mutex lock;
    return lock;
}

// The map is never deleted, so calls made while the process shuts down still find it.
std::map<ResFileRefNum, std::vector<Resource>>& OpenFiles()
{
    static auto* files = new std::map<ResFileRefNum, std::vector<Resource>>();
    return *files;
}

// 0 means that no file is current; reference numbers start at 100, so 0 never names an open one.
ResFileRefNum g_current = 0;
ResFileRefNum g_nextRefNum = 100;
// One per thread, so a failure on one thread does not change what ResError tells another; it needs
// no lock.
thread_local OSErr t_lastError = noErr;

// The caller must have checked that `size` bytes exist at `at`. The bytes 01 02 give 258; more
// than 4 bytes would push the first ones out.
std::uint32_t Big(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t size)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < size; ++i)
    {
        v = (v << 8) | b[at + i];
    }
    return v;
}

// Appends the highest byte first: 0x1234 in 2 bytes becomes 12 34. Bits above `size` bytes are
// dropped.
void PutBig(std::vector<std::uint8_t>& b, std::uint32_t v, std::size_t size)
{
    for (std::size_t i = size; i-- > 0;)
    {
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// Reads every resource of a resource file; false when the file is damaged.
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
    // Lengths are compared with what remains after their offset, so offset plus length stays
    // inside the file. 30 bytes is the smallest map: 28 of fixed fields and the 2-byte type count.
    if (dataOffset > n || dataLength > n - dataOffset || mapOffset > n || mapLength > n - mapOffset || mapLength < 30)
    {
        return false;
    }
    const std::size_t typeList = mapOffset + Big(b, mapOffset + 24, 2);
    if (typeList + 2 > mapOffset + mapLength)
    {
        return false;
    }
    // The file stores the count less one, so an empty list is 0xFFFF, which the mask turns from
    // 65536 into 0.
    const std::size_t typeCount = (Big(b, typeList, 2) + 1) & 0xFFFF;
    // A type entry takes 8 bytes. In a 30-byte map with its type list at 28 nothing is left after
    // the count, so only 0 types pass.
    if (typeCount > (mapOffset + mapLength - typeList - 2) / 8)
    {
        return false;
    }
    // Resources are appended as they are checked, so a false answer can leave some in `out`; the
    // open call discards them.
    for (std::size_t t = 0; t < typeCount; ++t)
    {
        const std::size_t entry = typeList + 2 + 8 * t;
        const ResType type = Big(b, entry, 4);
        // Also stored less one, but not masked: a listed type has at least one resource, and
        // 0xFFFF means 65536.
        const std::size_t count = Big(b, entry + 4, 2) + 1;
        // Reference lists are placed relative to the start of the type list, not of the map.
        const std::size_t refList = typeList + Big(b, entry + 6, 2);
        if (refList > mapOffset + mapLength || count > (mapOffset + mapLength - refList) / 12)
        {
            return false;
        }
        for (std::size_t r = 0; r < count; ++r)
        {
            const std::size_t ref = refList + 12 * r;
            const auto id = static_cast<SInt16>(Big(b, ref, 2));
            // Only the low 24 bits are the offset into the data area; the top byte holds
            // attributes and is ignored.
            const std::size_t at = dataOffset + (Big(b, ref + 4, 4) & 0xFFFFFF);
            if (at + 4 > dataOffset + dataLength)
            {
                return false;
            }
            const std::size_t length = Big(b, at, 4);
            // The check above ensured that the 4 length bytes fit, so this subtraction cannot go
            // below zero.
            if (length > dataOffset + dataLength - at - 4)
            {
                return false;
            }
            out.push_back({type, id, std::vector<std::uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                                               b.begin() + static_cast<std::ptrdiff_t>(at + 4 + length))});
        }
    }
    return true;
}

// For a bundle folder /x/Synth.component with the executable Synth.so this gives
// /x/Synth.component/Contents/Resources/Synth.rsrc. An empty string means that the folder or the
// executable could not be found. The executable's URL is a copy, so each way out releases it.
std::string ResourceFilePath(CFBundleRef bundle)
{
    const std::string folder = CFStandIn::BundleFolderPath(bundle);
    CFURLRef executable = CFBundleCopyExecutableURL(bundle);
    if (folder.empty() || executable == nullptr)
    {
        if (executable != nullptr)
        {
            CFRelease(executable);
        }
        return {};
    }
    char path[4096];
    const bool ok = CFURLGetFileSystemRepresentation(executable, true, reinterpret_cast<std::uint8_t*>(path), sizeof path);
    CFRelease(executable);
    if (!ok)
    {
        return {};
    }
    std::string name = path;
    // Without a slash rfind gives npos, and npos + 1 is 0, so the whole name is kept.
    name = name.substr(name.rfind('/') + 1);
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
    {
        name.resize(name.size() - 3);
    }
    return folder + "/Contents/Resources/" + name + ".rsrc";
}

} // namespace

extern "C"
{

    ResFileRefNum CFBundleOpenBundleResourceMap(CFBundleRef bundle)
    {
        const std::string path = bundle == nullptr ? std::string() : ResourceFilePath(bundle);
        std::ifstream in(path, std::ios::binary);
        if (path.empty() || !in)
        {
            t_lastError = resFNotFound;
            return -1;
        }
        // One byte above the limit, so a file that is too large shows itself by filling the
        // buffer; gcount tells how much was really read.
        std::vector<std::uint8_t> bytes(kMaxResourceFileBytes + 1);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        std::vector<Resource> resources;
        if (bytes.size() > kMaxResourceFileBytes || !Parse(bytes, resources))
        {
            t_lastError = resFNotFound;
            return -1;
        }
        // Reading and parsing are done by now, so the lock is held only for the table update and a
        // damaged file changes nothing in it.
        std::lock_guard<std::mutex> guard(ResourceLock());
        const ResFileRefNum refNum = g_nextRefNum++;
        // After 32767 the 16-bit number turns negative and restarts at 100, which keeps -1 for
        // failure and 0 for no file.
        if (g_nextRefNum <= 0)
        {
            g_nextRefNum = 100;
        }
        OpenFiles()[refNum] = std::move(resources);
        g_current = refNum;
        t_lastError = noErr;
        return refNum;
    }

    void CloseResFile(ResFileRefNum refNum)
    {
        std::lock_guard<std::mutex> guard(ResourceLock());
        // An unknown number erases nothing. Closing the current file leaves none current; it does
        // not go back to one opened earlier.
        OpenFiles().erase(refNum);
        if (g_current == refNum)
        {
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
        // 0 is accepted and deselects the current file. An unknown number leaves the selection
        // alone and only sets the error.
        if (OpenFiles().count(refNum) != 0 || refNum == 0)
        {
            g_current = refNum;
            t_lastError = noErr;
        }
        else
        {
            t_lastError = resFNotFound;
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
            // Stops at 32767, the largest SInt16, rather than turning negative.
            count = static_cast<SInt16>(count + (r.type == theType && count < 0x7FFF ? 1 : 0));
        }
        return count;
    }

    Handle Get1IndResource(ResType theType, SInt16 index)
    {
        // The bytes are copied under the lock and the handle is made after it, so the handle stays
        // valid when the file is closed.
        std::vector<std::uint8_t> data;
        {
            std::lock_guard<std::mutex> guard(ResourceLock());
            const auto found = OpenFiles().find(g_current);
            SInt16 seen = 0;
            bool got = false;
            if (found != OpenFiles().end() && index >= 1)
            {
                for (const Resource& r : found->second)
                {
                    // `seen` grows only on a matching type: for types A, B, A, index 2 of A picks
                    // the third resource.
                    if (r.type == theType && ++seen == index)
                    {
                        data = r.data;
                        got = true;
                        break;
                    }
                }
            }
            if (!got)
            {
                t_lastError = resNotFound;
                return nullptr;
            }
        }
        Handle h = NewHandle(static_cast<Size>(data.size()));
        if (h == nullptr)
        {
            t_lastError = memFullErr;
            return nullptr;
        }
        // An empty vector's data pointer may be null, which memcpy must not be given.
        if (!data.empty())
        {
            std::memcpy(*h, data.data(), data.size());
        }
        t_lastError = noErr;
        return h;
    }

    void ReleaseResource(Handle theResource)
    {
        if (theResource != nullptr)
        {
            DisposeHandle(theResource);
        }
    }

    OSErr ResError(void)
    {
        // Reading does not clear the error; it stays until a later call on this thread sets it.
        return t_lastError;
    }

} // extern "C"

namespace AudioUnitStandIn
{

bool WriteResourceFileForTesting(const std::string& path, const std::vector<TestResource>& resources)
{
    // Types in order of first appearance, each with its references.
    std::vector<ResType> types;
    // Resources of one type need not be adjacent in the input, because the map groups them by
    // type.
    for (const TestResource& r : resources)
    {
        if (std::find(types.begin(), types.end(), r.type) == types.end())
        {
            types.push_back(r.type);
        }
    }
    std::vector<std::uint8_t> data;
    std::vector<std::uint32_t> dataOffsets;
    for (const TestResource& r : resources)
    {
        // The offset points at the length prefix, not at the bytes: after a first resource of 5
        // bytes the second is at 9.
        dataOffsets.push_back(static_cast<std::uint32_t>(data.size()));
        PutBig(data, static_cast<std::uint32_t>(r.data.size()), 4);
        data.insert(data.end(), r.data.begin(), r.data.end());
    }
    // The 16-byte header is padded with zeros up to here.
    const std::uint32_t dataOffset = 256;
    const std::uint32_t mapOffset = dataOffset + static_cast<std::uint32_t>(data.size());
    std::vector<std::uint8_t> typeList;
    std::vector<std::uint8_t> refLists;
    const std::size_t typeListSize = 2 + 8 * types.size();
    // With no types this wraps to 0xFFFF, which Parse reads back as 0.
    PutBig(typeList, static_cast<std::uint32_t>(types.size() - 1) & 0xFFFF, 2);
    for (ResType type : types)
    {
        std::uint32_t count = 0;
        // Counted from the start of the type list. With two types the first list is at 2 + 16 =
        // 18; if it holds 3 references of 12 bytes, the second is at 54.
        const std::size_t refListOffset = typeListSize + refLists.size();
        for (std::size_t i = 0; i < resources.size(); ++i)
        {
            if (resources[i].type != type)
            {
                continue;
            }
            ++count;
            PutBig(refLists, static_cast<std::uint16_t>(resources[i].id), 2);
            // 0xFFFF in the name field marks a resource without a name.
            PutBig(refLists, 0xFFFF, 2);
            PutBig(refLists, dataOffsets[i] & 0xFFFFFF, 4);
            PutBig(refLists, 0, 4);
        }
        PutBig(typeList, type, 4);
        PutBig(typeList, count - 1, 2);
        PutBig(typeList, static_cast<std::uint32_t>(refListOffset), 2);
    }
    // Map: header copy (16), next map (4), file ref (2), attributes (2), type list offset (2),
    // name list offset (2), then the type list and the reference lists; no names.
    std::vector<std::uint8_t> map(28, 0);
    // The high byte at 24 stays 0, so the type list begins at 28, right after the fixed fields.
    map[25] = 28;
    map.insert(map.end(), typeList.begin(), typeList.end());
    map.insert(map.end(), refLists.begin(), refLists.end());
    // The name list offset is the map's end, as there are no names; it can be set only once both
    // lists are in.
    map[26] = static_cast<std::uint8_t>(map.size() >> 8);
    map[27] = static_cast<std::uint8_t>(map.size());
    std::vector<std::uint8_t> file;
    PutBig(file, dataOffset, 4);
    PutBig(file, mapOffset, 4);
    PutBig(file, static_cast<std::uint32_t>(data.size()), 4);
    PutBig(file, static_cast<std::uint32_t>(map.size()), 4);
    file.resize(dataOffset, 0);
    file.insert(file.end(), data.begin(), data.end());
    file.insert(file.end(), map.begin(), map.end());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}

} // namespace AudioUnitStandIn
