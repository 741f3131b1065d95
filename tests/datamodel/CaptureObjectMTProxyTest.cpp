// Multi-thread proxies driven by hand-run invokers: push and pull, coalesced posts, gesture
// states, writes, update switches, destruction with posts still queued, and the named-objects
// factory that hands out text proxies.

#include "datamodel/CaptureObjectMTProxy.h"
#include "core/DynamicObject.h"
#include "core/DynamicObjectsDictionary.h"
#include "core/FakeTimerProvider.h"
#include "datamodel/AppNamedObjectsMTProxyFactory.h"
#include "datamodel/CaptureCurve.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/CaptureString.h"
#include "math/Constant.h"
#include "support/CountingCommand.h"
#include "support/TestValues.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Velto;
using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;
using TessellarTest::CFakeInvoker;

namespace
{

// Counts a proxy's three events.
struct SProxyEvents
{
    // Takes any proxy type that has these three events, so the same counters serve texts,
    // parameters and curves. A test creates it after the proxy, so whatever happens during
    // construction is not counted.
    template <class Proxy> explicit SProxyEvents(Proxy& proxy)
    {
        proxy.GetValueChangedEvent().AddListener(changed);
        proxy.GetCaptureStartedEvent().AddListener(started);
        proxy.GetCaptureEndedEvent().AddListener(ended);
    }
    TessellarTest::CCounter changed, started, ended;
};

// The invokers and sources are fixture members and the proxies are locals of each test, so a proxy
// is gone before the objects it was given pointers to.
class MTProxyTest : public testing::Test
{
protected:
    // The source clamps what it is given to its range. With the maximum at 10, the 2, 3 and 5 set
    // by the tests are held as written.
    MTProxyTest() { param.GetParamInfo().SetMax(10.0); }

    // Stands for the proxy's thread: posts wait here until RunAll. A proxy given this invoker is
    // pushed to, while one given null in its place works in pull mode and looks at the source only
    // when read.
    CFakeInvoker proxySide;
    CFakeInvoker sourceSide;
    CCaptureString text;
    CCaptureParam param;
    CCaptureCurve curve;
};

// Three changes leave one post, and the post reads the source when it runs, not when it was
// queued. The proxy therefore goes from "a" straight to "d" with a single event.
TEST_F(MTProxyTest, PushTextPostsOnceForABurstAndTakesTheNewestText)
{
    text.SetValue("a");
    CConstStringMTProxy proxy(&text, &proxySide, &sourceSide);
    EXPECT_STREQ(proxy.GetValue(), "a");
    SProxyEvents events(proxy);
    text.SetValue("b");
    text.SetValue("c");
    text.SetValue("d");
    EXPECT_EQ(proxySide.GetQueued(), 1u);
    EXPECT_STREQ(proxy.GetValue(), "a"); // push: nothing until the post runs
    proxySide.RunAll();
    EXPECT_STREQ(proxy.GetValue(), "d");
    EXPECT_EQ(events.changed.count, 1);
    text.SetValue("a");
    // The post finds "d", which the proxy already holds, so the detour over "a" raises nothing and
    // the count stays at 1.
    text.SetValue("d"); // back to the current text before the update runs
    proxySide.RunAll();
    EXPECT_EQ(events.changed.count, 1);
}

TEST_F(MTProxyTest, PullParamNotifiesOnTheReadingThreadAndIgnoresNaN)
{
    param.SetValue(2.0);
    CConstParamMTProxy proxy(&param, nullptr, &sourceSide);
    SProxyEvents events(proxy);
    // In pull mode the source's change alone raises nothing. The read below fetches 3, raises the
    // event on the reading thread and returns the new value; a second read finds no difference and
    // stays silent.
    param.SetValue(3.0);
    EXPECT_EQ(events.changed.count, 0);
    EXPECT_EQ(proxy.GetValue(), 3.0);
    EXPECT_EQ(events.changed.count, 1);
    EXPECT_EQ(proxy.GetValue(), 3.0);
    EXPECT_EQ(events.changed.count, 1);
    proxy.UpdateValue();
    EXPECT_EQ(events.changed.count, 1);
}

// A parameter source that holds whatever it is given, NaN included.
class CRawParamSource : public virtual IConstCaptureParam
{
public:
    Core::IEventProvider& GetValueChangedEvent() const override { return changed; }
    double GetValue() const override { return value; }
    const IConstParamInfo& GetInfo() const override { return info; }
    Core::IEventProvider& GetCaptureStartedEvent() const override { return started; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return ended; }
    bool IsCapturing() const override { return false; }
    // Stores before notifying, so a listener that reads the source from its callback sees the new
    // value. It also notifies for a value equal to the old one, which leaves the filtering
    // entirely to the proxy under test.
    void Set(double v)
    {
        value = v;
        changed.Notify();
    }

    // Both proxies in the test below pick up this 2.0 when they are created, and it is what the
    // pull proxy must still return after the NaN.
    double value = 2.0;
    CParamInfo info;
    // Mutable because the interface's getters are const yet hand out a non-const provider.
    mutable Core::CEventProvider changed, started, ended;
};

TEST(MTParamProxy, NaNFromTheSourceCountsAsEqual)
{
    CRawParamSource source;
    CFakeInvoker proxySide, sourceSide;
    CConstParamMTProxy pull(&source, nullptr, &sourceSide);
    CConstParamMTProxy push(&source, &proxySide, &sourceSide);
    SProxyEvents pullEvents(pull), pushEvents(push);
    // NaN compares unequal even to itself, so a plain "differs from the held value" test would
    // report a change at every look. The push proxy must not even post for it, and the pull proxy
    // must keep returning 2.
    source.Set(TessellarTest::kNaN);
    EXPECT_EQ(proxySide.GetQueued(), 0u);
    EXPECT_EQ(pull.GetValue(), 2.0);
    EXPECT_EQ(pullEvents.changed.count, 0);
    // An ordinary value after the NaN must still get through, which shows that the ignored
    // notification did not leave the push proxy believing a post was already on its way.
    source.Set(3.0);
    proxySide.RunAll();
    EXPECT_EQ(push.GetValue(), 3.0);
    EXPECT_EQ(pushEvents.changed.count, 1);
}

TEST_F(MTProxyTest, CapturingSourceAtCreationAndGesturesInBothModes)
{
    // The gesture opens before the proxies exist, so no started event can tell them of it. They
    // have to read the state when they are created.
    param.StartCapture();
    CConstParamMTProxy push(&param, &proxySide, &sourceSide);
    CConstParamMTProxy pull(&param, nullptr, &sourceSide);
    EXPECT_TRUE(push.IsCapturing());
    EXPECT_TRUE(pull.IsCapturing());
    SProxyEvents pushEvents(push);
    SProxyEvents pullEvents(pull);
    // Stop, start, stop shrinks to the final state. The push proxy knew "capturing" and finds "not
    // capturing", so it raises one ended event and never reports the short gesture in between.
    param.StopCapture();
    param.StartCapture();
    param.StopCapture();
    EXPECT_LE(proxySide.GetQueued(), 1u);
    proxySide.RunAll();
    EXPECT_FALSE(push.IsCapturing());
    EXPECT_EQ(pushEvents.ended.count, 1);
    EXPECT_EQ(pullEvents.ended.count, 0); // pull: only when read
    EXPECT_FALSE(pull.IsCapturing());
    EXPECT_EQ(pullEvents.ended.count, 1);
}

struct SWriteCase
{
    // Becomes the last part of the test's name through the generator below, so it has to be unique
    // and made of characters GoogleTest accepts, such as letters and digits.
    const char* label;
    double current, written, clamped;
    int ownEvents;   // raised by SetValue itself
    int laterEvents; // after the source's echo came back
};

class MTParamWriteTest : public testing::TestWithParam<SWriteCase>
{
};

// Traced for clampedBySource: the proxy goes from 1 to 25 and raises one event, the source's
// thread clamps 25 to 10, and the echo moves the proxy from 25 to 10 with a second event. For
// newValue the echo brings the same 4 and raises nothing.
TEST_P(MTParamWriteTest, WriteIsReportedAtOnceAndTheSourcesValueFollows)
{
    const SWriteCase& c = GetParam();
    CFakeInvoker proxySide, sourceSide;
    CCaptureParam param;
    param.GetParamInfo().SetMax(10.0);
    param.SetValue(c.current);
    CParamMTProxy proxy(&param, &proxySide, &sourceSide);
    SProxyEvents events(proxy);
    proxy.SetValue(c.written);
    EXPECT_EQ(events.changed.count, c.ownEvents);
    EXPECT_EQ(param.GetValue(), c.current); // not yet: the write waits for the source's thread
    // Holds for currentValue too: writing the value the proxy already holds raises no event but is
    // still sent, since the source may have moved on without the proxy knowing yet.
    EXPECT_EQ(sourceSide.GetQueued(), 1u);
    proxy.SetValue(c.written); // coalesced with the first
    EXPECT_EQ(sourceSide.GetQueued(), 1u);
    sourceSide.RunAll();
    EXPECT_EQ(param.GetValue(), c.clamped);
    proxySide.RunAll();
    EXPECT_EQ(proxy.GetValue(), c.clamped);
    EXPECT_EQ(events.changed.count, c.ownEvents + c.laterEvents);
}

INSTANTIATE_TEST_SUITE_P(MTProxies, MTParamWriteTest,
                         testing::Values(SWriteCase{"newValue", 1.0, 4.0, 4.0, 1, 0},
                                         SWriteCase{"currentValue", 4.0, 4.0, 4.0, 0, 0},
                                         SWriteCase{"clampedBySource", 1.0, 25.0, 10.0, 1, 1}),
                         [](const auto& info) { return std::string(info.param.label); });

// The proxy reports its own gesture and text at once, while the source follows when its thread
// runs. The echoes delivered at the end match what the proxy already reported, so each count stays
// at 1.
TEST_F(MTProxyTest, WritableTextGesturesReachTheSourceInOrder)
{
    CStringMTProxy proxy(&text, &proxySide, &sourceSide);
    SProxyEvents events(proxy);
    proxy.StartCapture();
    // A repeated start within an open gesture raises no second started event.
    proxy.StartCapture();
    proxy.SetValue("typed");
    EXPECT_EQ(events.started.count, 1);
    EXPECT_TRUE(proxy.IsCapturing());
    EXPECT_FALSE(text.IsCapturing());
    sourceSide.RunAll();
    EXPECT_TRUE(text.IsCapturing());
    EXPECT_STREQ(text.GetValue(), "typed");
    proxy.StopCapture();
    sourceSide.RunAll();
    EXPECT_FALSE(text.IsCapturing());
    proxySide.RunAll();
    EXPECT_EQ(events.started.count, 1);
    EXPECT_EQ(events.ended.count, 1);
    EXPECT_EQ(events.changed.count, 1);
}

// The source's own thread (the host, a connection on the model's side) may end or start the
// source's gesture behind the proxy's back; the proxy's next request of the same kind as its last
// one must still reach the source, or a drag runs on a source that is not capturing (or a source
// the proxy reports as released goes on capturing).
TEST_F(MTProxyTest, GestureRequestReachesTheSourceAfterTheSourceChangedItsGestureItself)
{
    struct SCase
    {
        bool requestStart; // the proxy requests this twice; the source flips in between
    };
    for (const SCase c : {SCase{true}, SCase{false}})
    {
        SCOPED_TRACE(c.requestStart ? "start twice" : "stop twice");
        CCaptureParam source;
        // The stop case needs an open gesture, so that the first stop has something to end.
        if (!c.requestStart)
            source.StartCapture();
        CParamMTProxy proxy(&source, &proxySide, &sourceSide);
        c.requestStart ? proxy.StartCapture() : proxy.StopCapture();
        sourceSide.RunAll();
        proxySide.RunAll();
        ASSERT_EQ(source.IsCapturing(), c.requestStart);
        // The source flips its gesture itself. Once the proxy's side has run, the proxy must
        // report the flipped state, although its own last request said the opposite.
        c.requestStart ? source.StopCapture() : source.StartCapture();
        proxySide.RunAll();
        ASSERT_EQ(proxy.IsCapturing(), !c.requestStart);
        // The same request as before. A proxy that dropped it as a repeat of its last one would
        // leave the source in the flipped state, and the two checks at the end would fail.
        c.requestStart ? proxy.StartCapture() : proxy.StopCapture();
        sourceSide.RunAll();
        proxySide.RunAll();
        EXPECT_EQ(source.IsCapturing(), c.requestStart);
        EXPECT_EQ(proxy.IsCapturing(), c.requestStart);
    }
}

// What a source was told, in order: "start", "stop" and each value it took ("=" and the value).
class CSourceLog
{
public:
    // The callback reads the source while the notification runs, so the log shows what the source
    // took after clamping, not what was asked for. The entries point into this object and are
    // registered as listeners by address, so it must stay where it was built.
    template <class Source> CSourceLog(Source& source, std::function<std::string()> value)
    {
        m_started.text = "start";
        m_ended.text = "stop";
        m_changed.value = std::move(value);
        for (CEntry* entry : {&m_started, &m_ended, &m_changed})
            entry->log = &entries;
        source.GetCaptureStartedEvent().AddListener(&m_started);
        source.GetCaptureEndedEvent().AddListener(&m_ended);
        source.GetValueChangedEvent().AddListener(&m_changed);
    }

    std::vector<std::string> entries;

private:
    struct CEntry final : public Core::ICommand
    {
        // A set callback marks a value entry and is called at each notification; the two gesture
        // entries leave it empty and log their fixed text.
        void Execute() override { log->push_back(value ? "=" + value() : text); }
        std::vector<std::string>* log = nullptr;
        std::string text;
        std::function<std::string()> value;
    };
    CEntry m_started, m_ended, m_changed;
};

// The writes and gestures of a writable proxy reach the source in the order they were made, all
// of them, however late the source's thread runs: start, 3, 4, stop is no lone write of 4. When
// the source's thread falls further behind than the queue has room for, what follows is folded
// into one step that keeps every gesture the source sees paired and leaves it where the proxy is.
TEST_F(MTProxyTest, WritesAndGesturesReachTheSourceInTheOrderMade)
{
    // Expected results are built from the queue's own limit, so the cases follow if it changes.
    // Each gesture step takes a place just as a value does: a start and kRoom - 1 values fill the
    // queue.
    constexpr int kRoom = TMTProxyWriteQueue<CParamFloatValueHolder>::kRoom;
    // Gesture steps share one int list with the values, so the values in the cases must not be
    // negative.
    constexpr int kStart = -1;
    constexpr int kStop = -2;
    const auto values = [](int from, int to)
    {
        std::vector<int> run;
        for (int v = from; v <= to; ++v)
            run.push_back(v);
        return run;
    };
    const auto join = [](std::initializer_list<std::vector<int>> parts)
    {
        std::vector<int> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    struct SCase
    {
        const char* name;
        std::vector<int> requests; // values, kStart, kStop, all made before the source's thread runs
        std::vector<int> seen;     // what the source is told, in the same terms
        bool capturingAtConnect = false; // the source's own gesture is open when the proxy is made
    };
    // In the long drag, the start and 1 to kRoom - 1 fill the queue. The values from kRoom to
    // kRoom + 10 and the stop are folded, leaving kRoom + 10 and then the stop. Where a gesture
    // ends and another begins past the room, the newest value 51 goes before the stop, so the
    // source sees 51, stop, start and ends up capturing as the proxy does.
    const SCase cases[] = {
        {"a gesture with two writes", {kStart, 3, 4, kStop}, {kStart, 3, 4, kStop}},
        {"two gestures", {kStart, 3, kStop, kStart, 4, kStop}, {kStart, 3, kStop, kStart, 4, kStop}},
        {"a drag longer than the room: its newest value closes it",
         join({{kStart}, values(1, kRoom + 10), {kStop}}),
         join({{kStart}, values(1, kRoom - 1), {kRoom + 10, kStop}})},
        {"whole gestures past the room become one",
         join({values(1, kRoom), {kStart, 50, kStop, kStart, 51, kStop}}),
         join({values(1, kRoom), {kStart, 51, kStop}})},
        {"a gesture ended and begun again past the room stays open",
         join({{kStart}, values(1, kRoom - 1), {50, kStop, kStart, 51}}),
         join({{kStart}, values(1, kRoom - 1), {51, kStop, kStart}})},
        {"a gesture begun past the room stays open",
         join({values(1, kRoom), {kStart, 50}}),
         join({values(1, kRoom), {kStart, 50}})},
        {"a gesture the source had open when the proxy connected, ended past the room",
         join({values(1, kRoom + 10), {kStop}}),
         join({values(1, kRoom), {kRoom + 10, kStop}}),
         true},
    };
    const auto describe = [](const std::vector<int>& items)
    {
        std::vector<std::string> texts;
        for (const int item : items)
            texts.push_back(item == kStart ? "start" : item == kStop ? "stop" : "=" + std::to_string(item));
        return texts;
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CFakeInvoker proxySide, sourceSide;
        CCaptureParam source;
        // Must stay above kRoom + 10, the largest value written, or clamping would change the
        // logged values.
        source.GetParamInfo().SetMax(1000.0);
        // Opened before the log is attached, so this start is not in the expected list. The proxy
        // has to learn of the open gesture on connecting, or the folded stop would seem to have
        // nothing to end.
        if (c.capturingAtConnect)
            source.StartCapture();
        CSourceLog log(source, [&source] { return std::to_string(static_cast<int>(source.GetValue())); });
        CParamMTProxy proxy(&source, &proxySide, &sourceSide);
        for (const int request : c.requests)
        {
            if (request == kStart)
                proxy.StartCapture();
            else if (request == kStop)
                proxy.StopCapture();
            else
                proxy.SetValue(request);
        }
        // Even with the queue overfull, no request may run on the caller's thread; everything
        // waits for the source's side.
        EXPECT_TRUE(log.entries.empty());
        EXPECT_EQ(sourceSide.GetQueued(), 1u) << "one post carries them all";
        sourceSide.RunAll();
        proxySide.RunAll();
        EXPECT_EQ(log.entries, describe(c.seen));
        EXPECT_EQ(source.IsCapturing(), proxy.IsCapturing());
        EXPECT_EQ(source.GetValue(), proxy.GetValue());

        // The queue takes requests again once the source's thread caught up (a source not
        // capturing says nothing of a stop).
        const bool open = source.IsCapturing();
        log.entries.clear();
        // Two cases leave the gesture open here, the one begun again and the one begun past the
        // room. There the stop is logged before the 7; in the others only the 7 appears.
        proxy.StopCapture();
        proxy.SetValue(7.0);
        sourceSide.RunAll();
        const std::vector<std::string> after =
            open ? std::vector<std::string>{"stop", "=7"} : std::vector<std::string>{"=7"};
        EXPECT_EQ(log.entries, after);
        EXPECT_FALSE(source.IsCapturing());
    }
}

// Texts and value objects wait in the queue as they were written.
TEST_F(MTProxyTest, QueuedTextsAndObjectsReachTheSourceInOrder)
{
    CStringMTProxy textProxy(&text, &proxySide, &sourceSide);
    CSourceLog textLog(text, [this] { return std::string(text.GetValue()); });
    CCurveMTProxy curveProxy(&curve, &proxySide, &sourceSide);
    // A constant function has the same value everywhere, so sampling it at 0 is enough to tell the
    // written curves apart.
    CSourceLog curveLog(curve, [this] { return std::to_string(static_cast<int>(curve.GetValue().GetValue(0.0))); });

    textProxy.StartCapture();
    textProxy.SetValue("a text longer than any a string keeps in place");
    textProxy.SetValue("b");
    textProxy.StopCapture();
    curveProxy.StartCapture();
    // The function is a temporary that ends with this statement, long before the source's thread
    // runs, so the queue must hold its own copy.
    curveProxy.SetValue(Math::CConstantFunction(3.0));
    curveProxy.SetValue(Math::CConstantFunction(4.0));
    curveProxy.StopCapture();
    sourceSide.RunAll();
    EXPECT_EQ(textLog.entries,
              (std::vector<std::string>{"start", "=a text longer than any a string keeps in place", "=b", "stop"}));
    EXPECT_EQ(curveLog.entries, (std::vector<std::string>{"start", "=3", "=4", "stop"}));
}

TEST_F(MTProxyTest, ObjectProxyTakesTheNewestOfABurstAndWritesRaiseOnlyTheEcho)
{
    curve.SetValue(Math::CConstantFunction(1.0));
    CCurveMTProxy proxy(&curve, &proxySide, &sourceSide);
    SProxyEvents events(proxy);
    curve.SetValue(Math::CConstantFunction(2.0));
    curve.SetValue(Math::CConstantFunction(3.0));
    curve.SetValue(Math::CConstantFunction(4.0));
    EXPECT_EQ(proxySide.GetQueued(), 1u);
    proxySide.RunAll();
    EXPECT_EQ(events.changed.count, 1);
    EXPECT_EQ(proxy.GetValue().GetValue(0.0), 4.0);

    // Unlike a parameter proxy, an object proxy stays silent on its own write: the new curve can
    // be read at once, but the count remains 1 until the echo has passed through both invokers and
    // makes it 2.
    proxy.SetValue(Math::CConstantFunction(9.0));
    EXPECT_EQ(events.changed.count, 1);
    EXPECT_EQ(proxy.GetValue().GetValue(0.0), 9.0);
    sourceSide.RunAll();
    proxySide.RunAll();
    EXPECT_EQ(events.changed.count, 2);
    EXPECT_EQ(curve.GetValue().GetValue(0.0), 9.0);
}

TEST_F(MTProxyTest, DisabledUpdatesHoldTheNewestValueUntilEnabled)
{
    curve.SetValue(Math::CConstantFunction(1.0));
    CConstCurveMTProxy curveProxy(&curve, &proxySide, &sourceSide);
    CConstParamMTProxy paramProxy(&param, &proxySide, &sourceSide);
    // With updates off, running the proxy's side leaves the old values, 1 and 0, in place. The 5s
    // are not lost: after enabling, UpdateValue fetches them from the source.
    curveProxy.EnableUpdates(false);
    paramProxy.EnableUpdates(false);
    curve.SetValue(Math::CConstantFunction(5.0));
    param.SetValue(5.0);
    proxySide.RunAll();
    EXPECT_EQ(curveProxy.GetValue().GetValue(0.0), 1.0);
    EXPECT_EQ(paramProxy.GetValue(), 0.0);
    curveProxy.EnableUpdates(true);
    paramProxy.EnableUpdates(true);
    curveProxy.UpdateValue();
    paramProxy.UpdateValue();
    EXPECT_EQ(curveProxy.GetValue().GetValue(0.0), 5.0);
    EXPECT_EQ(paramProxy.GetValue(), 5.0);
}

TEST_F(MTProxyTest, DestroyedWithPostsQueuedOnBothSides)
{
    auto proxy = std::make_unique<CStringMTProxy>(&text, &proxySide, &sourceSide);
    // Lives on after the proxy is reset, so the count can still be read at the end.
    SProxyEvents events(*proxy);
    text.SetValue("queued for the proxy");
    text.StartCapture();
    proxy->SetValue("queued for the source");
    EXPECT_GT(proxySide.GetQueued(), 0u);
    // The check right after this runs before either invoker does, so the write is carried out
    // during destruction itself. Both queues are run afterwards to show that leftover posts do not
    // touch the destroyed proxy.
    proxy.reset(); // the write still reaches the source as the proxy lets go
    EXPECT_STREQ(text.GetValue(), "queued for the source");
    proxySide.RunAll();
    sourceSide.RunAll();
    text.SetValue("after"); // no listener left
    EXPECT_EQ(proxySide.GetQueued(), 0u);
    // The text queued for the proxy is never reported, because its post runs only once the proxy
    // is gone.
    EXPECT_EQ(events.changed.count, 1); // only the proxy's own write
}

// ---------------------------------------------------------------------------------------------

class NamedObjectsMTProxyFactoryTest : public testing::Test
{
protected:
    NamedObjectsMTProxyFactoryTest()
    {
        // One text is registered under both its writable and its read-only interface, as each is
        // asked for by its own type id. Borrowed members stay owned by the fixture, which declares
        // them ahead of the objects so that they outlive them.
        textObject.AddMember<ICaptureString>(&text, Core::kBorrowed);
        textObject.AddMember<IConstCaptureString>(&text, Core::kBorrowed);
        paramObject.AddMember<ICaptureParam>(&param, Core::kBorrowed);
        objects.AddObject("title", &textObject, false);
        objects.AddObject("gain", &paramObject, false);
        text.SetValue("hello");
    }

    CCaptureString text;
    CCaptureParam param;
    Runtime::CDynamicObject textObject;
    Runtime::CDynamicObject paramObject;
    AppEngine::CDynamicObjectsDictionary objects;
    CFakeInvoker modelSide;
    // Writes are posted to the model's invoker. The null in the last place leaves the proxies
    // without an invoker of their own, so they work in pull mode. Declared last, the factory is
    // destroyed before the dictionary and invoker it was given.
    CAppNamedObjectsMTProxyFactory factory{objects, &modelSide, nullptr};
};

TEST_F(NamedObjectsMTProxyFactoryTest, HandsOutNewTextProxiesOnly)
{
    const char* writableId = Runtime::TTypeInfo<ICaptureString>::TypeId;
    const char* readOnlyId = Runtime::TTypeInfo<IConstCaptureString>::TypeId;
    // Each call makes a new proxy that the caller owns, so the result goes straight into a
    // unique_ptr, and asking twice for the same name and type gives two objects.
    std::unique_ptr<ICaptureString> first(
        static_cast<ICaptureString*>(factory.GetObject("title", writableId)));
    std::unique_ptr<ICaptureString> second(
        static_cast<ICaptureString*>(factory.GetObject("title", writableId)));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_STREQ(first->GetValue(), "hello");
    text.SetValue("changed");
    EXPECT_STREQ(first->GetValue(), "changed"); // pull: read from the model when asked
    first->SetValue("from outside");
    // The write is still queued and the model still holds "changed", yet the proxy answers with
    // its own text. A pull that ignored the pending write would appear to undo it.
    EXPECT_STREQ(first->GetValue(), "from outside");
    modelSide.RunAll(); // the write runs on the model's thread
    EXPECT_STREQ(text.GetValue(), "from outside");
    std::unique_ptr<IConstCaptureString> readOnly(
        static_cast<IConstCaptureString*>(factory.GetObject("title", readOnlyId)));
    ASSERT_NE(readOnly, nullptr);
    EXPECT_STREQ(readOnly->GetValue(), "from outside");
}

TEST_F(NamedObjectsMTProxyFactoryTest, AnswersNullForEverythingElse)
{
    const char* writableId = Runtime::TTypeInfo<ICaptureString>::TypeId;
    // Type ids are matched with regard to case, so a lowercased id must find nothing.
    std::string lowered(writableId);
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Guards the case check: if the id had no capital letter, lowering would change nothing and
    // the lookup below would rightly succeed.
    ASSERT_NE(lowered, writableId);
    // The object does hold this very interface, but the factory makes proxies for texts only. The
    // next line fails for another reason: "gain" has no text member.
    EXPECT_EQ(factory.GetObject("gain", Runtime::TTypeInfo<ICaptureParam>::TypeId), nullptr);
    EXPECT_EQ(factory.GetObject("gain", writableId), nullptr);
    EXPECT_EQ(factory.GetObject("missing", writableId), nullptr);
    EXPECT_EQ(factory.GetObject("title", lowered.c_str()), nullptr);
    EXPECT_EQ(factory.GetObject(nullptr, writableId), nullptr);
    EXPECT_EQ(factory.GetObject("title", nullptr), nullptr);
}

} // namespace
