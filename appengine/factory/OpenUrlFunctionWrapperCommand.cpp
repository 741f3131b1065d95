#include "appengine/factory/OpenUrlFunctionWrapperCommand.h"

#include "core/SystemFolders.h"

#include <cctype>
#include <cstring>
#include <string>
#include <thread>

namespace Velto::AppEngine
{

namespace
{

void OpenInBackground(const std::string& url)
{
    std::thread([url] { System::OpenWithApplication(url.c_str(), nullptr); }).detach();
}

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
    if (!IsAcceptedUrl(url))
        return false;
    // The system opener waits for the handler to start; the GUI thread must not.
    OpenInBackground(url);
    return true;
}

} // namespace Velto::AppEngine
