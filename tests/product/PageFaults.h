#pragma once

// The minor page faults of the calling thread: a page the audio thread is the first to touch has
// it wait on the kernel. Under AddressSanitizer a function's frame may live on a "fake stack" that
// the sanitizer maps and touches as it goes (to find uses after return), whose faults are not the
// code's own: CRealStackFrames keeps the frames on the thread's real stack while it lives.

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __asan_option_detect_stack_use_after_return;
#endif

namespace PluginsFilters::Tests
{

inline std::int64_t ThreadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// The page faults a block takes, of `run` (a fresh chain built, warmed up and its block measured):
// a loaded machine may take back a clean page (of the program's code, of a file) between a warm-up
// and the block, since without swap only pages that can be read again are taken, and touching it
// again faults. That fault is the machine's. A page the block itself makes fresh is fresh in every
// chain built alike: the block's are the fewer of two runs in a row.
template <class Run> std::int64_t FaultsOfFreshRuns(Run run)
{
    const std::int64_t first = run();
    return first == 0 ? 0 : std::min(first, run());
}

// Touches the calling thread's stack `bytes` deep below here, as the deepest calls of an audio
// thread that has run for a while have: a block that reaches deeper than the blocks before it
// (a sort's cache on the stack) meets no fresh stack page then.
[[gnu::noinline]] inline void TouchStack()
{
    constexpr int kBytes = 256 * 1024;
    unsigned char pages[kBytes];
    for (int i = 0; i < kBytes; i += 512)
        pages[i] = 0;
    // Kept: the compiler must not leave the writes out.
    asm volatile("" : : "r"(pages) : "memory");
}

// Open it before the blocks that warm the real stack's pages up (and TouchStack), and keep it
// open over those measured after them.
class CRealStackFrames
{
public:
#if defined(__SANITIZE_ADDRESS__)
    CRealStackFrames() : m_saved(__asan_option_detect_stack_use_after_return)
    {
        __asan_option_detect_stack_use_after_return = 0;
    }
    ~CRealStackFrames() { __asan_option_detect_stack_use_after_return = m_saved; }
#else
    // User-provided, so that a build without the sanitizer does not call the guard unused.
    CRealStackFrames() {}
    ~CRealStackFrames() {}
#endif
    CRealStackFrames(const CRealStackFrames&) = delete;
    CRealStackFrames& operator=(const CRealStackFrames&) = delete;

#if defined(__SANITIZE_ADDRESS__)
private:
    int m_saved;
#endif
};

} // namespace PluginsFilters::Tests
