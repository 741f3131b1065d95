#pragma once

// Turns on flush-to-zero and denormals-are-zero for the current thread while alive, where the
// hardware has them, and restores the previous mode afterwards. Put one around our own
// processing: subnormal arithmetic can cost a hundred times a normal operation.
//
// Threads: affects only the thread that creates it; cheap enough to create once per block.

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace Velto::Audio::DSP
{

class CDenormalsGuard
{
public:
#if defined(__SSE__) || defined(__x86_64__)
    // MXCSR: FTZ is bit 15, DAZ bit 6.
    static constexpr unsigned int kFlushBits = 0x8040u;
    CDenormalsGuard() : m_saved(_mm_getcsr())
    {
        if ((m_saved & kFlushBits) != kFlushBits)
            _mm_setcsr(m_saved | kFlushBits);
    }
    ~CDenormalsGuard()
    {
        if ((m_saved & kFlushBits) != kFlushBits)
            _mm_setcsr(m_saved);
    }
    static bool IsSupported()
    {
        return true;
    }
    // Whether this thread flushes now: subnormal results are ±0 and subnormal operands read as ±0.
    static bool IsFlushing()
    {
        return (_mm_getcsr() & kFlushBits) == kFlushBits;
    }

private:
    unsigned int m_saved;
#elif defined(__aarch64__)
    // FPCR: FZ is bit 24.
    static constexpr unsigned long kFlushBit = 1ul << 24;
    CDenormalsGuard()
    {
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(m_saved));
        if ((m_saved & kFlushBit) == 0)
            __asm__ __volatile__("msr fpcr, %0" : : "r"(m_saved | kFlushBit));
    }
    ~CDenormalsGuard()
    {
        if ((m_saved & kFlushBit) == 0)
            __asm__ __volatile__("msr fpcr, %0" : : "r"(m_saved));
    }
    static bool IsSupported()
    {
        return true;
    }
    // FZ alone does not make subnormal operands read as zero in every case: answer false.
    static bool IsFlushing()
    {
        return false;
    }

private:
    unsigned long m_saved;
#else
    CDenormalsGuard() = default;
    static bool IsSupported()
    {
        return false;
    }
    static bool IsFlushing()
    {
        return false;
    }
#endif

public:
    CDenormalsGuard(const CDenormalsGuard&) = delete;
    CDenormalsGuard& operator=(const CDenormalsGuard&) = delete;
};

} // namespace Velto::Audio::DSP
