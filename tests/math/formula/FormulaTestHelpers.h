#pragma once

// Helpers of the formula tests.

#include "core/Iterator.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace MathFormulaTest
{

// The recognizers report lexical and syntax errors on the standard error stream; tests that feed
// many invalid formulas silence it while they run.
class CStderrSilencer
{
public:
    CStderrSilencer()
    {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
        {
            dup2(null, STDERR_FILENO);
            close(null);
        }
    }
    ~CStderrSilencer()
    {
        std::fflush(stderr);
        if (m_saved >= 0)
        {
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
        }
    }
    CStderrSilencer(const CStderrSilencer&) = delete;
    CStderrSilencer& operator=(const CStderrSilencer&) = delete;

private:
    int m_saved = -1;
};

// What the standard error stream receives while it lives, kept in a file of its own.
class CStderrCapture
{
public:
    CStderrCapture()
    {
        std::fflush(stderr);
        m_file = std::tmpfile();
        m_saved = dup(STDERR_FILENO);
        if (m_file != nullptr)
            dup2(fileno(m_file), STDERR_FILENO);
    }
    ~CStderrCapture()
    {
        Restore();
        if (m_file != nullptr)
            std::fclose(m_file);
    }
    CStderrCapture(const CStderrCapture&) = delete;
    CStderrCapture& operator=(const CStderrCapture&) = delete;

    // Everything written so far; the stream goes back to where it went before.
    std::string Take()
    {
        Restore();
        std::string text;
        if (m_file == nullptr)
            return text;
        std::rewind(m_file);
        char buffer[512];
        for (std::size_t read; (read = std::fread(buffer, 1, sizeof(buffer), m_file)) > 0;)
            text.append(buffer, read);
        return text;
    }

private:
    void Restore()
    {
        std::fflush(stderr);
        if (m_saved >= 0)
        {
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            m_saved = -1;
        }
    }

    std::FILE* m_file = nullptr;
    int m_saved = -1;
};

// The names of a name iterator, sorted; deletes the iterator.
inline std::vector<std::string> TakeNames(Velto::Containers::IConstValueIterator<const char*>* iterator)
{
    std::unique_ptr<Velto::Containers::IConstValueIterator<const char*>> owned(iterator);
    std::vector<std::string> names;
    for (owned->GoToFirst(); !owned->IsEnd(); owned->GoToNext())
        names.emplace_back(owned->GetValue());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace MathFormulaTest
