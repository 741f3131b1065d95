/*
 * Checks how parameter events travel from a unit to a listener. The fixture opens a gain unit and
 * listens to its parameter 0 for value changes and both gesture events. Notifications wait until
 * the main run loop runs, and then the callback appends them to a list that the tests examine. A
 * test therefore has to run the loop before it looks, and clear the list before its next step.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/audiounit/AudioUnit.h"
#include "platform/audiounit/FakeUnits.h"

using namespace AudioUnitStandIn;

namespace
{

struct Heard
{
    AudioUnitEventType type;
    AudioUnitParameterID id;
    AudioUnitParameterValue value;
    void* object;
};

// refCon is the list given when the listener was created. Reading the parameter member of the
// event is valid because the fixture registers parameter events only.
void Listen(void* refCon, void* object, const AudioUnitEvent* event, UInt64, AudioUnitParameterValue value)
{
    static_cast<std::vector<Heard>*>(refCon)->push_back(
        {event->mEventType, event->mArgument.mParameter.mParameterID, value, object});
}

// A timeout of zero never waits, and the loop returns after each handled source. Repeating until
// something else is returned drains what is pending.
void RunMainLoop()
{
    while (CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true) == kCFRunLoopRunHandledSource)
    {
    }
}

class ParameterListenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterFakeAudioUnits();
        ComponentDescription looking = kFakeGainEffect;
        m_unit = OpenComponent(FindNextComponent(nullptr, &looking));
        ASSERT_EQ(AUEventListenerCreate(&Listen, &m_heard, GetCFRunLoopFromEventLoop(GetMainEventLoop()),
                                        kCFRunLoopDefaultMode, 0.05f, 0.05f, &m_listener),
                  noErr);
        for (AudioUnitEventType type : {kAudioUnitEvent_ParameterValueChange, kAudioUnitEvent_BeginParameterChangeGesture,
                                        kAudioUnitEvent_EndParameterChangeGesture})
        {
            ASSERT_EQ(AUEventListenerAddEventType(m_listener, &m_heard, &Event(type, 0)), noErr);
        }
    }

    // The loop runs after the disposal and before the unit closes, so pending events neither refer
    // to a closed unit nor reach the next test. The listener is null when a test has disposed of
    // it already.
    void TearDown() override
    {
        if (m_listener != nullptr)
        {
            AUListenerDispose(m_listener);
        }
        RunMainLoop();
        CloseComponent(m_unit);
    }

    // Fills one shared member and returns a reference to it, which gives callers an address to
    // pass. The next call overwrites it, so use it at once.
    const AudioUnitEvent& Event(AudioUnitEventType type, AudioUnitParameterID id)
    {
        m_event = {};
        m_event.mEventType = type;
        m_event.mArgument.mParameter = {m_unit, id, kAudioUnitScope_Global, 0};
        return m_event;
    }

    AudioUnit m_unit = nullptr;
    AUEventListenerRef m_listener = nullptr;
    std::vector<Heard> m_heard;
    AudioUnitEvent m_event{};
};

TEST_F(ParameterListenerTest, EventsArriveOnTheRunLoopInOrderWithTheValue)
{
    auto* gain = dynamic_cast<CAudioUnitBase*>(GetUnitObject(m_unit));
    // The true flag wraps the value change in a begin and an end gesture, which makes three
    // events.
    gain->ChangeParameterFromUnit(0, 1.5f, true);
    EXPECT_TRUE(m_heard.empty()); // nothing before the loop runs
    RunMainLoop();
    ASSERT_EQ(m_heard.size(), 3u);
    EXPECT_EQ(m_heard[0].type, kAudioUnitEvent_BeginParameterChangeGesture);
    EXPECT_EQ(m_heard[1].type, kAudioUnitEvent_ParameterValueChange);
    EXPECT_EQ(m_heard[1].value, 1.5f);
    EXPECT_EQ(m_heard[1].object, &m_heard);
    EXPECT_EQ(m_heard[2].type, kAudioUnitEvent_EndParameterChangeGesture);

    // Another parameter is not listened to; setting a value alone notifies nobody.
    m_heard.clear();
    gain->ChangeParameterFromUnit(1, 2.0f, false);
    AudioUnitSetParameter(m_unit, 0, kAudioUnitScope_Global, 0, 0.5f, 0);
    RunMainLoop();
    EXPECT_TRUE(m_heard.empty());
}

TEST_F(ParameterListenerTest, WaitingValueChangesMergeAndTheSenderIsSkipped)
{
    // All three notifications are made before the loop runs, so they merge into one event with the
    // last value, 0.6.
    for (float v : {0.2f, 0.4f, 0.6f})
    {
        AudioUnitSetParameter(m_unit, 0, kAudioUnitScope_Global, 0, v, 0);
        AUEventListenerNotify(nullptr, nullptr, &Event(kAudioUnitEvent_ParameterValueChange, 0));
    }
    RunMainLoop();
    ASSERT_EQ(m_heard.size(), 1u);
    EXPECT_EQ(m_heard[0].value, 0.6f);

    m_heard.clear();
    // A listener named as the sender does not hear its own notification.
    AUEventListenerNotify(m_listener, nullptr, &Event(kAudioUnitEvent_ParameterValueChange, 0));
    RunMainLoop();
    EXPECT_TRUE(m_heard.empty());

    // A gesture in between keeps the two value changes apart.
    const AudioUnitParameter p{m_unit, 0, kAudioUnitScope_Global, 0};
    // AUParameterSet both sets the value and notifies. The first event must still report 0.1
    // although the parameter is 0.3 by the time the loop runs, so the value has to be kept with
    // the event.
    AUParameterSet(nullptr, nullptr, &p, 0.1f, 0);
    AUEventListenerNotify(nullptr, nullptr, &Event(kAudioUnitEvent_EndParameterChangeGesture, 0));
    AUParameterSet(nullptr, nullptr, &p, 0.3f, 0);
    RunMainLoop();
    ASSERT_EQ(m_heard.size(), 3u);
    EXPECT_EQ(m_heard[0].value, 0.1f);
    EXPECT_EQ(m_heard[2].value, 0.3f);
}

TEST_F(ParameterListenerTest, DisposedListenerHearsNothingMore)
{
    // Queued while the listener still exists; disposing of it has to drop events that were not yet
    // delivered.
    AUEventListenerNotify(nullptr, nullptr, &Event(kAudioUnitEvent_BeginParameterChangeGesture, 0));
    ASSERT_EQ(AUListenerDispose(m_listener), noErr);
    EXPECT_EQ(AUListenerDispose(m_listener), kAudio_ParamError);
    // Keeps TearDown from disposing of the listener again.
    m_listener = nullptr;
    RunMainLoop();
    EXPECT_TRUE(m_heard.empty());
}

} // namespace
