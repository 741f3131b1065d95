/*
 * Four threads repeatedly create, use and release a bundle for one path, so its last reference can
 * go while another thread asks for it. The URL and the function name are made once, shared by the
 * threads and released only after all have been joined.
 */
#include "platform/corefoundation/CoreFoundation.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{

const std::string kBundle = std::string(TESSELLAR_FIXTURES_DIR) + "/test_bundle/TestBundle.bundle";

// Bundles are shared per path: creating one while another thread drops the last reference to it
// must either revive nothing or find a live bundle, never a dying one.
TEST(CFBundleThreads, CreateAndReleaseRaceOnOnePath)
{
    CFStringRef path = CFStringCreateWithCString(kCFAllocatorDefault, kBundle.c_str(), kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, path, kCFURLPOSIXPathStyle, true);
    CFRelease(path);
    ASSERT_NE(url, nullptr);
    CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, "TestBundleAdd", kCFStringEncodingUTF8);

    std::vector<std::thread> threads;
    // One slot per thread, so the counts need no lock.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
    {
        // The loop variable is captured by value because it changes while earlier threads run; the
        // rest outlives the joins.
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 50; ++i)
                {
                    CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
                    if (bundle == nullptr)
                    {
                        ++failures[t];
                        // Skips the release below, as CFRelease must not be given null.
                        continue;
                    }
                    // Nothing loads the code explicitly, so the lookup alone has to make it
                    // available.
                    auto add =
                        reinterpret_cast<int (*)(int, int)>(CFBundleGetFunctionPointerForName(bundle, name));
                    if (add == nullptr || add(i, t) != i + t)
                    {
                        ++failures[t];
                    }
                    // Comes after the call into the bundle, because dropping the last reference
                    // may take the code away.
                    CFRelease(bundle);
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    CFRelease(name);
    CFRelease(url);
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

} // namespace
