#pragma once

// Helpers of the plug-in framework tests: a home folder re-rooted into a fresh temporary folder,
// and small file helpers.

#include "platform/foundation/FoundationTesting.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace PluginTest
{

namespace fs = std::filesystem;

// Takes over an array-new text; "<null>" for null.
inline std::string Take(char* text)
{
    std::unique_ptr<char[]> owned(text);
    return owned ? std::string(owned.get()) : std::string("<null>");
}

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The permission bits of a path, or -1 when it does not exist.
inline int ModeOf(const fs::path& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// Every test runs with its own empty home folder.
class CTempHomeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tessellar-plugin-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_home = m_root / "home";
        fs::create_directories(m_home);
        FoundationStandIn::SetHomeDirectoryForTesting(m_home.c_str());
    }
    void TearDown() override
    {
        FoundationStandIn::SetHomeDirectoryForTesting(nullptr);
        std::error_code ignored;
        fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_root, ignored);
    }

    fs::path Preferences() const { return m_home / ".config" / "Preferences"; }
    fs::path Documents() const { return m_home / "Documents"; }

    fs::path m_root;
    fs::path m_home;
};

} // namespace PluginTest
