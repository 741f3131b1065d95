/*
 * Edits and takes apart a path held as one text in m_path. The getters look for the last '/' or
 * '.' in a view of that text and return new copies, while the editing methods change m_path in
 * place or rebuild it from a separate string. GoToParent and MakeRelative normalise first, so that
 * their searches meet only single '/' separators; the other searches take the text as it stands,
 * and a backslash is an ordinary character to them.
 */
#include "core/Path.h"

#include <cstring>
#include <string>
#include <string_view>

namespace Velto::System
{

namespace
{

char* NewText(std::string_view text)
{
    char* copy = new char[text.size() + 1];
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!text.empty())
    {
        std::memcpy(copy, text.data(), text.size());
    }
    copy[text.size()] = '\0';
    return copy;
}

std::string Normalized(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        // Converted before the test for a repeated '/', so mixed runs fold too: 'a\/b//c' becomes
        // 'a/b/c'.
        if (c == '\\')
        {
            c = '/';
        }
        if (c == '/' && !out.empty() && out.back() == '/')
        {
            continue;
        }
        out += c;
    }
    return out;
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i)
    {
        if (AsciiLower(text[i]) != AsciiLower(prefix[i]))
        {
            return false;
        }
    }
    return true;
}

} // namespace

CPath::CPath(const char* path) : m_path(path) {}

CPath::CPath(const Core::CCharString& path) : m_path(path) {}

CPath::~CPath() = default;

void CPath::Adopt(char* text)
{
    m_path.Adopt(text);
}

char* CPath::Detach()
{
    return m_path.Detach();
}

bool CPath::IsAbsolute() const
{
    return GetString()[0] == '/';
}

char* CPath::GetFolder() const
{
    const std::string_view text = GetString();
    const std::size_t slash = text.rfind('/');
    return NewText(slash == std::string_view::npos ? std::string_view() : text.substr(0, slash + 1));
}

int CPath::FindExtensionDot() const
{
    const std::string_view text = GetString();
    const std::size_t dot = text.rfind('.');
    const std::size_t slash = text.rfind('/');
    // A dot before the last '/' belongs to a folder: in "dir.old/file" the dot is at 3 and the
    // slash at 7, so the answer is -1.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    {
        return -1;
    }
    return static_cast<int>(dot);
}

char* CPath::GetExtension() const
{
    const int dot = FindExtensionDot();
    return NewText(dot < 0 ? std::string_view() : std::string_view(GetString()).substr(dot));
}

char* CPath::GetFileName() const
{
    std::string_view text = GetString();
    while (!text.empty() && text.back() == '/')
    {
        text.remove_suffix(1);
    }
    const std::size_t slash = text.rfind('/');
    return NewText(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

char* CPath::GetFileNameWithoutExtension() const
{
    char* name = GetFileName();
    if (char* dot = std::strrchr(name, '.'))
    {
        *dot = '\0';
    }
    return name;
}

char* CPath::GetPathWithoutExtension() const
{
    const int dot = FindExtensionDot();
    const std::string_view text = GetString();
    return NewText(dot < 0 ? text : text.substr(0, dot));
}

void CPath::InsertBeforeExtension(const char* text)
{
    const int dot = FindExtensionDot();
    if (dot >= 0 && text != nullptr)
    {
        m_path.Insert(text, dot);
    }
}

void CPath::Append(const char* name)
{
    // An empty path gets no '/', so appending to it gives the bare name, not one at the root.
    AddTrailingSlash();
    m_path.Append(name);
}

void CPath::AddTrailingSlash()
{
    const int length = m_path.GetLength();
    if (length > 0 && GetString()[length - 1] != '/')
    {
        m_path.Append("/");
    }
}

void CPath::RemoveTrailingSlashes()
{
    int length = m_path.GetLength();
    while (length > 0 && GetString()[length - 1] == '/')
    {
        --length;
    }
    m_path.Truncate(length);
}

void CPath::ConvertBackslashes()
{
    if (char* buffer = m_path.GetBuffer(); buffer != nullptr && !m_path.IsEmpty())
    {
        for (char* c = buffer; *c != '\0'; ++c)
        {
            if (*c == '\\')
            {
                *c = '/';
            }
        }
    }
}

void CPath::Normalize()
{
    const std::string normalized = Normalized(GetString());
    m_path = normalized.c_str();
}

void CPath::GoToParent()
{
    Normalize();
    std::string text = GetString();
    const std::size_t length = text.size();

    // The last component [first, last) and the position at which the text is cut to drop it.
    std::size_t first = 0;
    std::size_t last = length;
    bool hasSlashBefore = false;
    std::size_t cut = 0;
    if (length > 0 && text.back() == '/')
    {
        // The component between the last two '/'. With a single '/' in front (the text "/") that
        // '/' counts as both; with none the component is empty and has no '/' before it.
        const std::size_t previous = length >= 2 ? text.rfind('/', length - 2) : 0;
        if (previous != std::string::npos)
        {
            first = previous + 1;
            // For "/" first is 1 and length - 1 is 0; the clamp gives an empty component instead
            // of a length below zero, and cutting at 1 leaves "/" as it is.
            last = length - 1 < first ? first : length - 1;
            hasSlashBefore = true;
            cut = first;
        }
        else
        {
            first = last = 0;
        }
    }
    else
    {
        const std::size_t slash = text.rfind('/');
        if (slash != std::string::npos)
        {
            first = slash + 1;
            hasSlashBefore = true;
            cut = slash;
        }
    }
    const std::string_view component = std::string_view(text).substr(first, last - first);

    // Nothing can be cut here, so ".." is added: "a" becomes "a/..", "/a" becomes "/a/.." and
    // "a/.." becomes "a/../..".
    if (component == ".." || (hasSlashBefore && cut == 0) || (!hasSlashBefore && component != "."))
    {
        Append("..");
        return;
    }
    if (component == ".")
    {
        // A "." names the folder itself, so dropping it is no step up and the work starts again on
        // the shorter text: "a/b/." turns into "a/b", then "a".
        text.resize(hasSlashBefore ? cut : 0);
        m_path = text.c_str();
        GoToParent();
        return;
    }
    // A trailing '/' survives: "a/b" is cut at 1 to "a", "a/b/" at 2 to "a/".
    text.resize(cut);
    m_path = text.c_str();
}

bool CPath::MakeAbsolute(const char* baseFolder)
{
    if (IsAbsolute())
    {
        return false;
    }
    if (baseFolder == nullptr || baseFolder[0] == '\0')
    {
        return true;
    }
    CPath absolute(baseFolder);
    absolute.Normalize();
    absolute.AddTrailingSlash();
    absolute.m_path.Append(GetString());
    m_path.Adopt(absolute.Detach());
    return true;
}

bool CPath::MakeRelative(const char* baseFolder)
{
    Normalize();
    if (baseFolder == nullptr || baseFolder[0] == '\0')
    {
        return false;
    }
    // The '/' at the end makes the match stop at a whole component, so base "/a/b" does not take
    // in "/a/bc"; a base that already ends with '/' has the double one folded.
    const std::string prefix = Normalized(std::string(baseFolder) + "/");
    const std::string_view text = GetString();
    if (!StartsWithIgnoringCase(text, prefix))
    {
        return false;
    }
    // Copied out first, because text is a view into m_path, which the assignment replaces.
    const std::string rest(text.substr(prefix.size()));
    m_path = rest.c_str();
    return true;
}

} // namespace Velto::System
