#pragma once

// What malloc and new handed out, on any thread, while a probe lived: the largest single block and
// the bytes of all blocks together. How a test shows that reading a small hostile file costs
// little, whoever asks for the memory (our code, libpng, cairo). It rides on the sanitizers'
// allocation hooks, so it works in the ASan and TSan builds the tests run in; elsewhere
// Available() is false and the test should skip.

#include <atomic>
#include <cstddef>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));

namespace Velto::Tests
{

class CAllocationProbe
{
public:
    CAllocationProbe()
    {
        Available();
        s_largest.store(0);
        s_total.store(0);
        s_counting.store(true);
    }
    ~CAllocationProbe() { s_counting.store(false); }
    CAllocationProbe(const CAllocationProbe&) = delete;
    CAllocationProbe& operator=(const CAllocationProbe&) = delete;

    // Installs the hooks once for the process (they cannot be taken out; they do nothing between
    // probes).
    static bool Available()
    {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                      __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnFree) != 0;
        return installed;
    }

    std::size_t GetLargest() const { return s_largest.load(); }
    std::size_t GetTotal() const { return s_total.load(); }

private:
    static void OnAllocate(const volatile void*, std::size_t size)
    {
        if (!s_counting.load(std::memory_order_relaxed))
            return;
        s_total.fetch_add(size, std::memory_order_relaxed);
        std::size_t seen = s_largest.load(std::memory_order_relaxed);
        while (size > seen && !s_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed))
        {
        }
    }
    static void OnFree(const volatile void*) {}

    inline static std::atomic<bool> s_counting{false};
    inline static std::atomic<std::size_t> s_largest{0};
    inline static std::atomic<std::size_t> s_total{0};
};

} // namespace Velto::Tests
