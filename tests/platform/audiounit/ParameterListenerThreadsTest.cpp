/*
 * Sets a parameter 500 times on a second thread while the main thread runs its loop and receives
 * the changes through a listener. How many calls arrive depends on timing, since waiting changes
 * may merge, but the last value must get through.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/audiounit/AudioUnit.h"
#include "platform/audiounit/FakeUnits.h"

using namespace AudioUnitStandIn;

namespace
{

struct Heard
{
    std::atomic<int> count{0};
    // Starts at -1, which the writer never sends, as its values run from 1/500 to 1.
    std::atomic<float> last{-1.0f};
};

void Listen(void* refCon, void*, const AudioUnitEvent*, UInt64, AudioUnitParameterValue value)
{
    auto* heard = static_cast<Heard*>(refCon);
    heard->count.fetch_add(1);
    heard->last.store(value);
}

TEST(ParameterListenerThreadsTest, ValuesSetOnAnotherThreadArriveOnTheMainLoop)
{
    RegisterFakeAudioUnits();
    ComponentDescription looking = kFakeGainEffect;
    AudioUnit unit = OpenComponent(FindNextComponent(nullptr, &looking));
    Heard heard;
    AUEventListenerRef listener = nullptr;
    ASSERT_EQ(AUEventListenerCreate(&Listen, &heard, CFRunLoopGetMain(), kCFRunLoopDefaultMode, 0.05f, 0.05f, &listener),
              noErr);
    AudioUnitEvent event{};
    event.mEventType = kAudioUnitEvent_ParameterValueChange;
    event.mArgument.mParameter = {unit, 0, kAudioUnitScope_Global, 0};
    ASSERT_EQ(AUEventListenerAddEventType(listener, nullptr, &event), noErr);

    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= 500; ++i)
        {
            AUParameterSet(nullptr, nullptr, &event.mArgument.mParameter, static_cast<float>(i) / 500.0f, 0);
        }
        done.store(true);
        // Wakes the main loop after the flag is set, so it does not sleep out its timeout before
        // seeing it.
        CFRunLoopWakeUp(CFRunLoopGetMain());
    });
    while (!done.load())
    {
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.01, false);
    }
    writer.join();
    // The last value may have been posted after the final pass of the loop above, so one more pass
    // follows the join.
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
    EXPECT_GE(heard.count.load(), 1);
    EXPECT_LE(heard.count.load(), 500);
    EXPECT_EQ(heard.last.load(), 1.0f);
    // The callback holds a pointer to the local heard, so the listener goes first.
    AUListenerDispose(listener);
    CloseComponent(unit);
}

} // namespace
