/*
 * Gives the custom actions their common look-ups and path handling. Root folders named by a skin
 * come in as one text, which SplitRootPaths cuts into a list and ConfineRootPaths reduces to the
 * folders the skin's places allow; file paths are then resolved against that list or made relative
 * to it again. The functions keep no state between calls, and the comparisons by prefix depend on
 * NormalizeActionPath having brought both sides to the same form.
 */
#include "appengine/ui/BaseCustomAction.h"

#include "appengine/factory/SkinModelFactory.h"
#include "appengine/parser/SkinFileRule.h"
#include "appengine/parser/SkinParser.h"
#include "core/File.h"
#include "core/NamedAttributes.h"

#include <sys/stat.h>

#include <cmath>

namespace Velto::AppEngine
{

// The empty test comes first because building the message from a null id would be undefined. The
// typed look-up in the header returns early on null, so a missing object is reported once and not
// also as a wrong type.
Runtime::IDynamicObject* FindAppModelObject(const char* id, IAppModelConnect& model, Core::IMessageLog* log)
{
    if (id == nullptr || *id == '\0')
        return nullptr;
    Runtime::IDynamicObject* object = model.FindObject(id);
    if (object == nullptr && log != nullptr)
        log->Log(Core::kSeverityError,
                 (std::string(id) + ": Unknown identifier (object does not exist).").c_str(), 0);
    return object;
}

// Works on the text alone and never asks the disk, so links are not followed here. "/a/./b/../c"
// collects a and b, drops b at the "..", adds c and gives "/a/c"; "/../x" gives "/x", "../../x"
// stays as it is, and "a/.." gives an empty text.
std::string NormalizeActionPath(const std::string& path)
{
    std::string text = path;
    for (char& c : text)
        if (c == '\\')
            c = '/';
    const bool absolute = !text.empty() && text[0] == '/';
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Running up to and including the size handles the last component, even an empty one; start
    // then becomes size + 1 and the loop ends.
    while (start <= text.size())
    {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(start, end - start);
        if (part.empty() || part == ".")
        {
        }
        else if (part == ".." && !parts.empty() && parts.back() != "..")
            parts.pop_back();
        else if (part == ".." && absolute)
        {
            // Above the root there is nothing to remove.
        }
        else
            parts.push_back(part);
        start = end + 1;
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        if (i > 0)
            result += '/';
        result += parts[i];
    }
    return result;
}

// Tokens that normalise to nothing are dropped too, so "a;;b/;." appends "a" and "b". Folders
// already in roots stay in front.
void SplitRootPaths(CRootPaths& roots, const std::string& text)
{
    std::size_t start = 0;
    while (start <= text.size())
    {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string folder = NormalizeActionPath(text.substr(start, end - start));
        if (!folder.empty())
            roots.push_back(folder);
        start = end + 1;
    }
}

namespace
{

// The root, then the path, normalised as one: a ".." in the path takes away what it names.
std::string JoinRoot(const std::string& root, const std::string& path)
{
    std::string candidate = NormalizeActionPath(root);
    if (candidate.empty() || candidate.back() != '/')
        candidate += '/';
    return NormalizeActionPath(candidate + path);
}

} // namespace

int ResolveAgainstRootPaths(const CRootPaths& roots, std::string& path, bool mustExist, int preferredIndex)
{
    if (!path.empty() && path[0] == '/')
        return -1;
    const int count = static_cast<int>(roots.size());
    // Writes path only on success, so a root that fails leaves the relative path intact for the
    // next one. With roots "/a" and "/b", mustExist and only "/b/x.xml" on disk, "x.xml" becomes
    // "/b/x.xml" and the answer is 1.
    auto qualifies = [&](int index)
    {
        const std::string candidate = JoinRoot(roots[static_cast<std::size_t>(index)], path);
        if (mustExist && !PathExists(candidate))
            return false;
        path = candidate;
        return true;
    };
    if (preferredIndex >= 0 && preferredIndex < count && qualifies(preferredIndex))
        return preferredIndex;
    for (int i = 0; i < count; ++i)
        if (qualifies(i))
            return i;
    return -1;
}

std::string ResolveInsideRootPaths(const CRootPaths& roots, const std::string& path, bool mustExist, int preferredIndex)
{
    const std::string normalized = NormalizeActionPath(path);
    if (normalized.empty())
        return {};
    const bool absolute = normalized[0] == '/';
    const auto candidateIn = [&](std::size_t index) -> std::string {
        const std::string& root = roots[index];
        // An absolute path is the same candidate for every root; the root then only decides
        // whether it is admitted.
        std::string candidate = absolute ? normalized : JoinRoot(root, normalized);
        // A root folder that does not exist has no links to follow: its name is the rule.
        std::string prefix = NormalizeActionPath(root);
        // The closing slash stops a root "/s" from admitting "/s2/x" by its first letters.
        if (prefix.empty() || prefix.back() != '/')
            prefix += '/';
        const bool inside = IsExistingFolder(root) ? CSkinFileRule(root, {}).Contains(candidate.c_str())
                                                   : candidate.compare(0, prefix.size(), prefix) == 0;
        // A candidate no longer than the prefix names no file below the root, so the root folder
        // itself is refused. The empty text returned here tells the loops below to try the next
        // root.
        if (!inside || candidate.size() <= prefix.size() || (mustExist && !PathExists(candidate)))
            return {};
        return candidate;
    };
    const int count = static_cast<int>(roots.size());
    if (preferredIndex >= 0 && preferredIndex < count)
        if (std::string candidate = candidateIn(static_cast<std::size_t>(preferredIndex)); !candidate.empty())
            return candidate;
    for (std::size_t i = 0; i < roots.size(); ++i)
        if (std::string candidate = candidateIn(i); !candidate.empty())
            return candidate;
    return {};
}

// Without a parser the skin folder stays empty, and ConfineRootPaths then refuses every relative
// root.
CActionFilePlaces GetActionFilePlaces(const CSkinModelFactory& factory)
{
    CActionFilePlaces places;
    if (const CSkinParser* parser = factory.GetParser())
    {
        places.skinFolder = NormalizeActionPath(parser->GetRootFolder());
        places.rule = parser->GetDataFileRule();
        places.chosen = parser->GetChosenFiles();
    }
    return places;
}

// The list is rebuilt in its old order, so a root behind a refused one moves up: of three roots
// with the second refused, the third is found at index 1 afterwards. Refused roots are reported as
// the skin wrote them, not in joined form.
void ConfineRootPaths(CRootPaths& roots, const CActionFilePlaces& places, std::vector<std::string>& refused)
{
    CRootPaths kept;
    for (const std::string& root : roots)
    {
        const std::string folder = !root.empty() && root[0] == '/' ? root
                                   : places.skinFolder.empty()     ? std::string()
                                                                   : JoinRoot(places.skinFolder, root);
        if (folder.empty() || folder[0] != '/' || !places.rule.ContainsFolder(folder.c_str()))
            refused.push_back(root);
        else
            kept.push_back(folder);
    }
    roots = std::move(kept);
}

std::string DescribeLeftOutFolder(const std::string& owner, const char* attribute, const std::string& folder)
{
    return owner + ": " + attribute + " \"" + folder +
           "\" lies outside the skin's folders and the user's preset and data folders; it is left out.";
}

int MakeRelativeToRootPaths(const CRootPaths& roots, std::string& path)
{
    const std::string normalized = NormalizeActionPath(path);
    for (std::size_t i = 0; i < roots.size(); ++i)
    {
        std::string prefix = NormalizeActionPath(roots[i]);
        if (prefix.empty())
            continue;
        if (prefix.back() != '/')
            prefix += '/';
        // The path must be longer than the prefix, so the root folder itself is not inside. With
        // the root "/a/skins", "/a/skins/x/b.xml" becomes "x/b.xml", while "/a/skins2/b.xml" does
        // not match.
        if (normalized.size() > prefix.size() && normalized.compare(0, prefix.size(), prefix) == 0)
        {
            path = normalized.substr(prefix.size());
            return static_cast<int>(i);
        }
    }
    return -1;
}

int ReadRootIndex(const DataModel::IConstCaptureParam* param)
{
    if (param == nullptr)
        return -1;
    const double value = param->GetValue();
    // Converting NaN, an infinity or a value outside int's range is undefined, so these become -1
    // before the cast. Within the range the fraction is cut off: 1.9 gives 1.
    if (!std::isfinite(value) || value <= -2147483648.0 || value >= 2147483647.0)
        return -1;
    return static_cast<int>(value);
}

void SetParamAsChange(DataModel::ICaptureParam& param, double value)
{
    param.StartCapture();
    param.SetValue(value);
    param.StopCapture();
}

// "*.xml;*.txt" gives "xml". Without a ';' the find answers npos and substr takes the whole text.
std::string DefaultExtensionOf(const std::string& fileTypes)
{
    std::string first = fileTypes.substr(0, fileTypes.find(';'));
    for (std::size_t at = first.find("*."); at != std::string::npos; at = first.find("*."))
        first.erase(at, 2);
    return first;
}

std::string AttributeText(const Containers::IConstNamedAttributes& attributes, const char* name)
{
    const char* value = attributes.GetValue(name);
    return value != nullptr ? value : "";
}

// stat follows links, so a link whose target is gone counts as missing; a folder counts as
// existing just as a file does.
bool PathExists(const std::string& path)
{
    struct stat info
    {
    };
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

bool IsExistingFolder(const std::string& path)
{
    struct stat info
    {
    };
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The rule is asked before anything is created. Nothing is answered, so a caller that depends on
// the folder has to test for it afterwards.
void MakeFolderIfAllowed(const std::string& folder, const CActionFilePlaces& places)
{
    if (!IsExistingFolder(folder) && places.rule.ContainsFolder(folder.c_str()))
        System::CreateFolderTree(folder.c_str());
}

} // namespace Velto::AppEngine
