/*
 * Keeps the user's picks in a queue with the newest at the back, where a text occurs at most once.
 */
#include "appengine/parser/ChosenFiles.h"

#include <algorithm>

namespace Velto::AppEngine
{

void CChosenFiles::Remember(const std::string& text, const std::string& path, bool forSaving)
{
    if (text.empty() || path.empty())
        return;
    // Removing the older pick and appending the new one also renews its age, so it is dropped
    // later.
    m_files.erase(std::remove_if(m_files.begin(), m_files.end(), [&text](const CFile& file) { return file.text == text; }),
                  m_files.end());
    m_files.push_back(CFile{text, path, forSaving});
    // A call adds one entry, so dropping one restores the limit.
    if (m_files.size() > kMaxFiles)
        m_files.pop_front();
}

const CChosenFiles::CFile* CChosenFiles::Find(const std::string& text) const
{
    if (text.empty())
        return nullptr;
    const auto found =
        std::find_if(m_files.rbegin(), m_files.rend(), [&text](const CFile& file) { return file.text == text; });
    return found != m_files.rend() ? &*found : nullptr;
}

} // namespace Velto::AppEngine
