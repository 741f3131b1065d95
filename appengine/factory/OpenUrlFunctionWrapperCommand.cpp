/*
 * Filters the text of the bound string object by scheme and characters, then leaves the gesture
 * check, the item check and the start of the opener to OpenItemOnDesktop.
 */
#include "appengine/factory/OpenUrlFunctionWrapperCommand.h"

#include <cctype>
#include <cstring>
#include <string>

namespace Velto::AppEngine
{

namespace
{

// Only the URL's side is lowercased, so the scheme must be given in lowercase. The colon must
// follow at once: "https:" fails for "http" because url[4] is 's'.
bool HasScheme(const char* url, const char* scheme)
{
    const std::size_t length = std::strlen(scheme);
    for (std::size_t i = 0; i < length; ++i)
        if (url[i] == '\0' || std::tolower(static_cast<unsigned char>(url[i])) != scheme[i])
            return false;
    return url[length] == ':';
}

} // namespace

bool COpenUrlFunctionWrapperCommand::IsAcceptedUrl(const char* url)
{
    if (url == nullptr)
        return false;
    for (const char* c = url; *c != '\0'; ++c)
        if (std::iscntrl(static_cast<unsigned char>(*c)))
            return false;
    // Something must follow the colon: "mailto:" alone is refused, since url[7] is the terminator.
    for (const char* scheme : {"http", "https", "mailto", "file"})
        if (HasScheme(url, scheme) && url[std::strlen(scheme) + 1] != '\0')
            return true;
    return false;
}

bool COpenUrlFunctionWrapperCommand::Open()
{
    if (m_url == nullptr)
        return false;
    const char* url = m_url->GetValue();
    const std::string text = url != nullptr ? url : "";
    // Only addresses: a bare path is not what this function opens.
    if (!IsAcceptedUrl(url))
    {
        LogOpenRefusal(m_asker, text, EOpenRefusal::kNotAccepted);
        return false;
    }
    return OpenItemOnDesktop(text, m_asker) == EOpenRefusal::kNone;
}

} // namespace Velto::AppEngine
