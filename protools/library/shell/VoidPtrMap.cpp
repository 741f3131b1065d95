/*
 * A thin wrapper around an ordered standard map, which reports exhausted memory as a thrown 16-bit
 * status instead of std::bad_alloc.
 */
#include "protools/library/shell/VoidPtrMap.h"

#include <cinttypes>
#include <map>
#include <new>

#include "protools/library/shell/ShellErrors.h"

class CVoidPtrMap
{
public:
    std::map<std::int32_t, void*> entries;
};

CVoidPtrMap* CreateVoidPtrMap()
{
    // The nothrow form yields null on failure, which lets the check below throw the shell's own
    // status.
    auto* map = new (std::nothrow) CVoidPtrMap;
    if (map == nullptr)
    {
        ThrowShellStatus(kShellContainerFailure);
    }
    return map;
}

void DestroyVoidPtrMap(CVoidPtrMap* map)
{
    // Frees only the entries; the objects they point to are left alone.
    delete map;
}

void* Lookup(const CVoidPtrMap* map, std::int32_t key)
{
    // find is used because operator[] would insert a null entry for an unknown key.
    const auto found = map->entries.find(key);
    return found == map->entries.end() ? nullptr : found->second;
}

void Store(CVoidPtrMap* map, std::int32_t key, void* object)
{
    try
    {
        map->entries[key] = object;
    }
    catch (const std::bad_alloc&)
    {
        ThrowShellStatus(kShellContainerFailure);
    }
}

void Erase(CVoidPtrMap* map, std::int32_t key)
{
    map->entries.erase(key);
}

void Dump(const CVoidPtrMap* map, std::FILE* out)
{
    std::fprintf(out, "Dumping CVoidPtrMap  0x%08" PRIXPTR "\n", reinterpret_cast<std::uintptr_t>(map));
    for (const auto& [key, object] : map->entries)
    {
        // The pointer is printed as a signed decimal and again as unsigned hexadecimal.
        const auto value = reinterpret_cast<std::intptr_t>(object);
        std::fprintf(out, " item:  key: %d (0x%x)  value: %" PRIdPTR " (0x%" PRIxPTR ")\n", key,
                     static_cast<unsigned>(key), value, static_cast<std::uintptr_t>(value));
    }
}
