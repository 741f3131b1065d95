/*
 * Judges whether a path may be loaded as a plug-in, and finds the file that a document's path
 * stands for. CheckPluginPath looks at the text first, then at whether something exists there,
 * then at its kind. The search builds candidates and puts each through that same check, so a path
 * it returns has met the same rules as one checked directly.
 */
#include "audio/pluginhost/PluginPath.h"

#include "core/Path.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace Velto::Audio::PluginHost
{

namespace
{

bool EndsWith(const char* text, const char* suffix)
{
    const std::size_t length = std::strlen(text);
    const std::size_t suffixLength = std::strlen(suffix);
    // Strictly longer, so a bare ".so" does not pass but "a.so" does; this also keeps the pointer
    // from falling before the start of text. Case counts.
    return length > suffixLength && std::strcmp(text + length - suffixLength, suffix) == 0;
}

// No "." or ".." component: a document must not steer loading outside the folder it names.
bool HasDotComponent(const char* path)
{
    const char* component = path;
    while (true)
    {
        const char* end = component;
        while (*end != '\0' && *end != '/' && *end != '\\')
            ++end;
        const std::size_t length = static_cast<std::size_t>(end - component);
        // Whole components are compared: "a/../b" is refused for its middle one, while "a..b" and
        // "..a" pass.
        if ((length == 1 && component[0] == '.') || (length == 2 && component[0] == '.' && component[1] == '.'))
            return true;
        if (*end == '\0')
            return false;
        component = end + 1;
    }
}

} // namespace

EPluginPathProblem CheckPluginPath(const char* path, const char* bundleExtension)
{
    if (path == nullptr || path[0] == '\0' || bundleExtension == nullptr || HasDotComponent(path))
        return EPluginPathProblem::kRefusedPath;
    struct stat info
    {
    };
    if (stat(path, &info) != 0)
    {
        // Readers add the extension to the name a document gives: something there under the name
        // as written (a folder named like a plug-in, say) is no plug-in, rather than a missing one.
        for (const char* extension : {bundleExtension, ".so"})
        {
            if (!EndsWith(path, extension))
                continue;
            // For a missing "/p/Echo.so" this looks at "/p/Echo".
            const std::string named(path, std::strlen(path) - std::strlen(extension));
            if (stat(named.c_str(), &info) == 0)
                return EPluginPathProblem::kNotAPlugin;
        }
        return EPluginPathProblem::kNoSuchFile;
    }
    // Name and kind must agree: with ".vst3", a folder named x.so or a plain file named x.vst3
    // falls through to kNotAPlugin. stat follows links, so a link is judged by its target.
    if (EndsWith(path, ".so") && S_ISREG(info.st_mode))
        return EPluginPathProblem::kNone;
    if (EndsWith(path, bundleExtension) && S_ISDIR(info.st_mode))
        return EPluginPathProblem::kNone;
    return EPluginPathProblem::kNotAPlugin;
}

bool IsAcceptablePluginPath(const char* path, const char* bundleExtension)
{
    return CheckPluginPath(path, bundleExtension) == EPluginPathProblem::kNone;
}

const char* DescribePluginPathProblem(EPluginPathProblem problem)
{
    switch (problem)
    {
    case EPluginPathProblem::kRefusedPath:
        return "refused path";
    case EPluginPathProblem::kNoSuchFile:
        return "no such file";
    case EPluginPathProblem::kNotAPlugin:
        return "not a plug-in of that format";
    case EPluginPathProblem::kFailedToLoad:
        return "failed to load";
    case EPluginPathProblem::kNone:
        break;
    }
    return "";
}

std::string FindPluginFile(const char* text, const std::vector<std::string>& folders, const char* bundleExtension,
                           std::vector<std::string>* tried)
{
    if (text == nullptr || text[0] == '\0' || bundleExtension == nullptr)
        return std::string();
    System::CPath path(text);
    path.Normalize();
    const bool absolute = path.GetString()[0] == '/';
    // An absolute path ignores the folders; the single empty base only makes the loops below run
    // once.
    const std::vector<std::string> bases = absolute ? std::vector<std::string>{std::string()} : folders;
    const auto place = [&](const std::string& base)
    {
        System::CPath candidate(path.GetString());
        if (!absolute)
            candidate.MakeAbsolute(base.c_str());
        return std::string(candidate.GetString());
    };
    const auto accept = [&](const std::string& candidate)
    {
        // Noted before the check, so that refused candidates are listed too.
        if (tried != nullptr)
            tried->push_back(candidate);
        return IsAcceptablePluginPath(candidate.c_str(), bundleExtension);
    };
    // With folders A and B, the text "Echo" and ".vst3", the order is A/Echo.vst3, A/Echo.so,
    // B/Echo.vst3, B/Echo.so, and only then A/Echo and B/Echo.
    for (const std::string& base : bases)
        for (const char* extension : {bundleExtension, ".so"})
            if (const std::string candidate = place(base) + extension; accept(candidate))
                return candidate;
    for (const std::string& base : bases)
        if (const std::string candidate = place(base); accept(candidate))
            return candidate;
    return std::string();
}

} // namespace Velto::Audio::PluginHost
