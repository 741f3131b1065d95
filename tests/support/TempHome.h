#pragma once

// A home folder of a program's own for its whole run: the product keeps its settings and user
// folders (presets among them, which an instance reads as it starts) under the home folder, and a
// test or a benchmark must not touch or depend on the machine's. The folder reaches the program's
// own framework, the framework copy inside each bundle it loads and the programs it starts
// (through CFFIXED_USER_HOME, which the framework reads as CoreFoundation does).

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace TessellarTest
{

class CTempHome
{
public:
    CTempHome() = default;
    CTempHome(const CTempHome&) = delete;
    CTempHome& operator=(const CTempHome&) = delete;
    ~CTempHome() { Stop(); }

    // False when no folder could be made. A program started by one that has a home of its own (a
    // death test's child run afresh) shares its parent's, which the parent removes.
    bool Start()
    {
        if (const char* inherited = getenv("CFFIXED_USER_HOME"); inherited != nullptr && inherited[0] != '\0')
        {
            m_home = inherited;
            return true;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "tessellar-home-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return false;
        m_home = pattern;
        m_owned = true;
        setenv("CFFIXED_USER_HOME", m_home.c_str(), 1);
        return true;
    }
    void Stop()
    {
        if (!m_owned)
            return;
        m_owned = false;
        unsetenv("CFFIXED_USER_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }
    const std::string& GetPath() const { return m_home; }

private:
    std::string m_home;
    bool m_owned = false;
};

} // namespace TessellarTest
