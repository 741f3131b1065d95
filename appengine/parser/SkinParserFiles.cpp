// File attributes of skin elements: paths relative to the root skin's folder, and look-ups that
// try several attribute names and derived file names, every existence probe through the cache.

#include "appengine/parser/SkinParser.h"

#include "core/File.h"
#include "core/Path.h"

#include <vector>

namespace Velto::AppEngine
{

namespace
{

using Parts = std::vector<const char*>;

// Copies only the pointers, so the strings behind the list must live as long as the parts made
// from it.
Parts ToParts(const CNamePartList& list)
{
    Parts parts;
    parts.reserve(static_cast<std::size_t>(list.GetCount()));
    for (int i = 0; i < list.GetCount(); ++i)
        parts.push_back(list[i]);
    return parts;
}

Core::CCharString Join(const Parts& parts, std::size_t first, std::size_t last)
{
    Core::CCharString name;
    for (std::size_t i = first; i < last && i < parts.size(); ++i)
        name.Append(parts[i]);
    return name;
}

} // namespace

bool CSkinParser::FileExists(const char* path)
{
    if (path == nullptr || *path == '\0')
        return false;
    const std::string key(path);
    const auto found = m_fileCache.find(key);
    if (found != m_fileCache.end())
        return found->second;
    // A missing file is remembered as well as a present one, so a file created after the first
    // probe keeps reading as missing until ClearFileCache runs.
    const bool exists = System::FileExists(path);
    m_fileCache.emplace(key, exists);
    return exists;
}

void CSkinParser::ClearFileCache()
{
    m_fileCache.clear();
}

// The attribute called name plus nameSuffix wins; failing that, fileSuffix goes into the file name
// held by the plain attribute. With name "image", nameSuffix "Hover" and fileSuffix "_h", a
// missing "imageHover" and image="a.png" give a_h.png. Neither file is probed for existence, and
// the caller owns the result.
char* CSkinParser::GetFileAttribute(const Containers::IConstNamedAttributes& attributes, const char* name,
                                    const char* nameSuffix, const char* fileSuffix)
{
    Core::CCharString full(name);
    full.Append(nameSuffix);
    if (char* path = MakePath(attributes, full.GetString()))
        return path;
    if (fileSuffix == nullptr)
        return nullptr;
    System::CPath path;
    char* plain = MakePath(attributes, name);
    if (plain == nullptr)
        return nullptr;
    path.Adopt(plain);
    path.InsertBeforeExtension(fileSuffix);
    return path.Detach();
}

char* CSkinParser::GetFileAttributeByParts(const Containers::IConstNamedAttributes& attributes, const CNamePartList& parts)
{
    const Parts list = ToParts(parts);
    return MakePath(attributes, Join(list, 0, list.size()).GetString());
}

namespace
{

// The first k = n .. 1 for which the attribute named by parts 0 .. k-1, with parts k .. n-1
// inserted before its extension, names an existing file.
template <class Exists, class MakePathFn>
char* FindExisting(const Parts& parts, Exists&& exists, MakePathFn&& makePath)
{
    // For parts a, b, c this tries attribute abc, then ab with c put into the file name, then a
    // with bc. The test fails at 0 before the unsigned counter could wrap, and an empty list
    // returns null at once.
    for (std::size_t k = parts.size(); k >= 1; --k)
    {
        char* made = makePath(Join(parts, 0, k).GetString());
        if (made == nullptr)
            continue;
        System::CPath path;
        path.Adopt(made);
        if (k < parts.size())
            path.InsertBeforeExtension(Join(parts, k, parts.size()).GetString());
        if (exists(path.GetString()))
            return path.Detach();
    }
    return nullptr;
}

} // namespace

char* CSkinParser::FindExistingFileAttribute(const Containers::IConstNamedAttributes& attributes, const CNamePartList& parts)
{
    return FindExisting(
        ToParts(parts), [this](const char* path) { return FileExists(path); },
        [&](const char* name) { return MakePath(attributes, name); });
}

char* CSkinParser::FindFileAttribute(const Containers::IConstNamedAttributes& attributes, const CNamePartList& parts)
{
    const Parts list = ToParts(parts);
    // A path given under the full name is returned even if its file is missing; the names derived
    // below must pass the existence check.
    if (char* path = MakePath(attributes, Join(list, 0, list.size()).GetString()))
        return path;
    // Drops trailing parts one at a time while no file is found: for a, b the first round tries a
    // with b in the file name, the second plain a.
    for (std::size_t j = list.size(); j >= 1; --j)
    {
        const Parts head(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(j));
        if (char* path = FindExisting(
                head, [this](const char* p) { return FileExists(p); }, [&](const char* name) { return MakePath(attributes, name); }))
            return path;
    }
    return nullptr;
}

char* CSkinParser::FindFileAttributeWithSuffixes(const Containers::IConstNamedAttributes& attributes,
                                                 const CNamePartList& parts, const CNamePartList& suffixParts)
{
    const Parts list = ToParts(parts);
    const Parts suffixes = ToParts(suffixParts);
    Core::CCharString all = Join(list, 0, list.size());
    all.AppendString(Join(suffixes, 0, suffixes.size()));
    if (char* path = MakePath(attributes, all.GetString()))
        return path;
    // Longer prefixes come first, and for each the suffix list loses parts from its front: parts
    // a, b with suffixes x, y give abxy, aby, axy, ay. The first part and the last suffix stay in
    // all of them. Without suffixes only the exact name above counts.
    for (std::size_t j = list.size(); j >= 1 && !suffixes.empty(); --j)
    {
        for (std::size_t t = 0; t < suffixes.size(); ++t)
        {
            Parts candidate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(j));
            candidate.insert(candidate.end(), suffixes.begin() + static_cast<std::ptrdiff_t>(t), suffixes.end());
            // FindExisting splits the candidate further: a, b, y tries attribute aby, then ab with
            // y in the file name, then a with by.
            if (char* path = FindExisting(
                    candidate, [this](const char* p) { return FileExists(p); },
                    [&](const char* name) { return MakePath(attributes, name); }))
                return path;
        }
    }
    return nullptr;
}

} // namespace Velto::AppEngine
