#pragma once

// A home folder of a program's own for its whole run: the product keeps its settings and user
// folders (presets among them, which an instance reads as it starts) under the home folder, and a
// test or a benchmark must not touch or depend on the machine's. The folder reaches the program's
// own framework, the framework copy inside each bundle it loads and the programs it starts
// (through CFFIXED_USER_HOME, which the framework reads as CoreFoundation does).
//
// A CFFIXED_USER_HOME the program inherits is someone else's folder (a shell's, a desktop
// session's), never the program's own home: it is put back when the program's home is removed.
// The one program that shares a home is one its owner started to run part of its tests afresh (a
// death test's child, which may die before it could remove a home of its own): the owner names its
// home in TESSELLAR_TEST_HOME with its process id, and the home is shared only with its children.

#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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

    // False when no folder could be made.
    bool Start()
    {
        Remember("CFFIXED_USER_HOME", m_previousFixedHome);
        Remember(kSharedHome, m_previousSharedHome);
        if (std::optional<std::string> parents = ParentsHome())
        {
            m_home = *parents;
            setenv("CFFIXED_USER_HOME", m_home.c_str(), 1);
            return true;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "tessellar-home-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return false;
        m_home = pattern;
        m_owner = getpid();
        setenv("CFFIXED_USER_HOME", m_home.c_str(), 1);
        setenv(kSharedHome, (std::to_string(m_owner) + ":" + m_home).c_str(), 1);
        return true;
    }
    void Stop()
    {
        if (m_home.empty())
            return;
        Restore("CFFIXED_USER_HOME", m_previousFixedHome);
        Restore(kSharedHome, m_previousSharedHome);
        // A forked child (a death test's, a benchmark's) leaves its parent's home alone.
        if (m_owner == getpid())
        {
            std::error_code ignored;
            std::filesystem::remove_all(m_home, ignored);
        }
        m_home.clear();
        m_owner = -1;
    }
    const std::string& GetPath() const { return m_home; }

    // The variable through which an owner shares its home with its children ("<pid>:<path>").
    static constexpr const char* kSharedHome = "TESSELLAR_TEST_HOME";

private:
    // The home the parent process made and shares, when it does.
    static std::optional<std::string> ParentsHome()
    {
        const char* shared = getenv(kSharedHome);
        if (shared == nullptr)
            return std::nullopt;
        const std::string_view text(shared);
        const std::size_t colon = text.find(':');
        pid_t owner = -1;
        if (colon == std::string_view::npos ||
            std::from_chars(text.data(), text.data() + colon, owner).ptr != text.data() + colon ||
            owner != getppid())
            return std::nullopt;
        std::string home(text.substr(colon + 1));
        std::error_code error;
        if (home.empty() || !std::filesystem::is_directory(home, error))
            return std::nullopt;
        return home;
    }
    static void Remember(const char* name, std::optional<std::string>& previous)
    {
        const char* value = getenv(name);
        previous = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& previous)
    {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }

    std::string m_home;
    pid_t m_owner = -1; // the process that made the home and removes it; -1 when shared
    std::optional<std::string> m_previousFixedHome;
    std::optional<std::string> m_previousSharedHome;
};

} // namespace TessellarTest
