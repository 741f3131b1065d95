#pragma once

// An environment variable set for a scope (a test's display in DISPLAY, a stand-in program first
// on PATH); what it held before, or its absence, comes back when the scope ends, also when an
// assertion leaves the test early.

#include <cstdlib>
#include <optional>
#include <string>

namespace TessellarTest
{

class CScopedEnvironment
{
public:
    CScopedEnvironment(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* previous = std::getenv(name))
            m_previous = previous;
        setenv(name, value.c_str(), 1);
    }
    ~CScopedEnvironment()
    {
        if (m_previous)
            setenv(m_name.c_str(), m_previous->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    CScopedEnvironment(const CScopedEnvironment&) = delete;
    CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;

    // What the variable held before the scope (nullopt: it was not set).
    const std::optional<std::string>& GetPrevious() const { return m_previous; }

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

} // namespace TessellarTest
