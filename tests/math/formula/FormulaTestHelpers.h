#pragma once

// Helpers of the formula tests.

#include "core/Iterator.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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
