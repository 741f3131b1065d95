#include "core/EventProvider.h"
#include "core/MTEventProvider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace Velto::Core;
using Velto::System::CMTEventProvider;

namespace
{

// A listener of every provider kind: logs its id (and the argument it got), then runs its scripted
// action once. Its destructor reports, so tests see whether a provider deleted it.
class CProbe final : public ICommand, public TIArgCommand<int>
{
public:
    CProbe(int id, std::vector<int>& log, std::vector<int>& arguments, std::vector<int>& destroyed)
        : m_id(id), m_log(log), m_arguments(arguments), m_destroyed(destroyed)
    {
    }
    ~CProbe() override { m_destroyed.push_back(m_id); }

    void Execute() override { Run(0); }
    void Execute(int argument) override { Run(argument); }

    std::function<void()> action;

private:
    void Run(int argument)
    {
        m_log.push_back(m_id);
        m_arguments.push_back(argument);
        if (action)
        {
            // Moved out first: the action may delete this probe.
            auto once = std::move(action);
            action = nullptr;
            once();
        }
    }

    int m_id;
    std::vector<int>& m_log;
    std::vector<int>& m_arguments;
    std::vector<int>& m_destroyed;
};

// One interface over the three providers, so that every observer rule runs against each.
template <class Provider, class Listener> struct TAdapter
{
    std::unique_ptr<Provider> provider = std::make_unique<Provider>();
    int nextArgument = 1;

    void Add(CProbe* probe) { provider->AddListener(static_cast<Listener*>(probe)); }
    void AddByReference(CProbe& probe) { provider->AddListener(static_cast<Listener&>(probe)); }
    // Answers the reference the provider left.
    Listener* Remove(CProbe* probe, bool deleteIt)
    {
        Listener* listener = probe;
        provider->RemoveListener(listener, deleteIt);
        return listener;
    }
    void Detach(CProbe* probe) { provider->DetachListener(probe); }
    bool HasListeners() const { return provider->HasListeners(); }
    void Notify()
    {
        if constexpr (std::is_same_v<Listener, ICommand>)
            provider->Notify();
        else
            provider->Notify(nextArgument++);
    }
};

using CPlain = TAdapter<CEventProvider, ICommand>;
using CWithArgument = TAdapter<TArgEventProvider<int>, TIArgCommand<int>>;
using CMultiThread = TAdapter<CMTEventProvider, ICommand>;

template <class Adapter> class EventProviderTest : public ::testing::Test
{
public:
    ~EventProviderTest() override
    {
        adapter.provider.reset();
        for (CProbe* probe : probes)
            delete probe;
    }

    // Creates probes 0 .. count-1 and adds them in order.
    void AddProbes(int count)
    {
        for (int i = 0; i < count; ++i)
            adapter.Add(MakeProbe());
    }
    CProbe* MakeProbe()
    {
        probes.push_back(new CProbe(static_cast<int>(probes.size()), log, arguments, destroyed));
        return probes.back();
    }
    // A probe the provider deleted must not be deleted again by the fixture.
    void Forget(CProbe* probe) { std::erase(probes, probe); }

    std::vector<int> NotifyAndTakeLog()
    {
        log.clear();
        adapter.Notify();
        return std::exchange(log, {});
    }

    Adapter adapter;
    std::vector<CProbe*> probes;
    std::vector<int> log;
    std::vector<int> arguments;
    std::vector<int> destroyed;
};

using Providers = ::testing::Types<CPlain, CWithArgument, CMultiThread>;

class ProviderNames
{
public:
    template <class T> static std::string GetName(int)
    {
        if (std::is_same_v<T, CPlain>)
            return "CEventProvider";
        if (std::is_same_v<T, CWithArgument>)
            return "TArgEventProvider";
        return "CMTEventProvider";
    }
};

TYPED_TEST_SUITE(EventProviderTest, Providers, ProviderNames);

using Ids = std::vector<int>;

TYPED_TEST(EventProviderTest, RunsListenersInOrderAndNothingWhenEmpty)
{
    EXPECT_FALSE(this->adapter.HasListeners());
    EXPECT_EQ(this->NotifyAndTakeLog(), Ids{});

    this->AddProbes(3);
    EXPECT_TRUE(this->adapter.HasListeners());
    EXPECT_EQ(this->NotifyAndTakeLog(), (Ids{0, 1, 2}));
    EXPECT_EQ(this->NotifyAndTakeLog(), (Ids{0, 1, 2}));
}

TYPED_TEST(EventProviderTest, ReferenceEntryAddsLikeThePointerEntry)
{
    CProbe* probe = this->MakeProbe();
    this->adapter.AddByReference(*probe);
    this->adapter.Add(probe);
    EXPECT_EQ(this->NotifyAndTakeLog(), (Ids{0, 0}));
}

TYPED_TEST(EventProviderTest, NullListenerIsIgnored)
{
    this->adapter.Add(nullptr);
    EXPECT_FALSE(this->adapter.HasListeners());
    EXPECT_EQ(this->NotifyAndTakeLog(), Ids{});
}

TYPED_TEST(EventProviderTest, DuplicatesRunTwiceAndDetachRemovesThemAll)
{
    this->AddProbes(2);
    this->adapter.Add(this->probes[0]);
    EXPECT_EQ(this->NotifyAndTakeLog(), (Ids{0, 1, 0}));

    this->adapter.Detach(this->probes[0]);
    EXPECT_EQ(this->NotifyAndTakeLog(), Ids{1});
    EXPECT_TRUE(this->destroyed.empty());
}

TYPED_TEST(EventProviderTest, RemoveOfADuplicate)
{
    this->AddProbes(1);
    this->adapter.Add(this->probes[0]);
    this->adapter.Remove(this->probes[0], false);
    // The plain providers remove the first entry only; the argument provider removes them all.
    const Ids expected = std::is_same_v<TypeParam, CWithArgument> ? Ids{} : Ids{0};
    EXPECT_EQ(this->NotifyAndTakeLog(), expected);
}

TYPED_TEST(EventProviderTest, RemoveWithDeleteFlag)
{
    // Never added: deleted all the same, and the caller's reference is nulled.
    CProbe* stranger = this->MakeProbe();
    this->Forget(stranger);
    EXPECT_EQ(this->adapter.Remove(stranger, true), nullptr);
    EXPECT_EQ(this->destroyed, Ids{0});

    // Without the flag the reference is left as it was and the listener lives.
    CProbe* kept = this->MakeProbe();
    this->adapter.Add(kept);
    EXPECT_EQ(this->adapter.Remove(kept, false), kept);
    EXPECT_EQ(this->destroyed, Ids{0});

    // A null reference does nothing.
    EXPECT_EQ(this->adapter.Remove(nullptr, true), nullptr);
}

// A list long enough to find its listeners by index (a menu of many items on one action) keeps
// every rule of a short one: duplicates run and go as they do, a removal from inside a
// notification holds for it, and a list emptied and filled again starts over.
TYPED_TEST(EventProviderTest, LongListsKeepTheRulesOfShortOnes)
{
    constexpr int kCount = 100;
    this->AddProbes(kCount);
    this->adapter.Add(this->probes[10]);
    this->adapter.Add(this->probes[50]);
    Ids all;
    for (int i = 0; i < kCount; ++i)
        all.push_back(i);
    Ids expected = all;
    expected.push_back(10);
    expected.push_back(50);
    EXPECT_EQ(this->NotifyAndTakeLog(), expected);

    // The first entry of a duplicate goes (the argument provider takes both), every entry on a detach.
    this->adapter.Remove(this->probes[10], false);
    this->adapter.Detach(this->probes[50]);
    expected.clear();
    for (int i = 0; i < kCount; ++i)
        if (i != 10 && i != 50)
            expected.push_back(i);
    if (!std::is_same_v<TypeParam, CWithArgument>)
        expected.push_back(10);
    EXPECT_EQ(this->NotifyAndTakeLog(), expected);

    // Listener 20 takes 21 out while the walk runs: 21 does not run, the rest does.
    this->probes[20]->action = [this] { this->adapter.Detach(this->probes[21]); };
    const Ids walked = this->NotifyAndTakeLog();
    EXPECT_EQ(std::count(walked.begin(), walked.end(), 21), 0);
    EXPECT_EQ(walked.size(), expected.size() - 1);

    // Newest first, as a menu's items leave.
    for (int i = kCount; i-- > 0;)
        this->adapter.Detach(this->probes[i]);
    EXPECT_FALSE(this->adapter.HasListeners());
    EXPECT_EQ(this->NotifyAndTakeLog(), Ids{});
    this->adapter.Add(this->probes[3]);
    this->adapter.Add(this->probes[1]);
    EXPECT_EQ(this->NotifyAndTakeLog(), (Ids{3, 1}));
    EXPECT_TRUE(this->destroyed.empty());
}

TYPED_TEST(EventProviderTest, DestroyingTheProviderLeavesListenersAlive)
{
    this->AddProbes(2);
    this->adapter.provider.reset();
    EXPECT_TRUE(this->destroyed.empty());
}

// Changes of the list from inside a listener, one observer rule per row. Listeners 0, 1 and 2 are
// added; each action runs once, from the listener given, in whichever notification reaches it first.
template <class Fixture> struct TDuringNotification
{
    const char* rule;
    std::vector<std::pair<int, std::function<void(Fixture&)>>> actions;
    Ids first;  // listeners run by the first notification
    Ids second; // and by the next one
};

TYPED_TEST(EventProviderTest, ChangesDuringANotification)
{
    using Self = EventProviderTest<TypeParam>;
    auto remove = [](int id, bool deleteIt)
    {
        return [id, deleteIt](Self& t)
        {
            CProbe* probe = t.probes[id];
            if (deleteIt)
                t.Forget(probe);
            t.adapter.Remove(probe, deleteIt);
        };
    };
    auto addNew = [](Self& t) { t.adapter.Add(t.MakeProbe()); };
    auto notify = [](Self& t) { t.adapter.Notify(); };
    auto detachAll = [](Self& t)
    {
        for (int i = 0; i < 3; ++i)
            t.adapter.Detach(t.probes[i]);
    };

    const std::vector<TDuringNotification<Self>> cases = {
        {"a listener removes itself: the rest still run", {{1, remove(1, false)}}, {0, 1, 2}, {0, 2}},
        {"a listener removes and deletes itself: nothing touches it",
         {{1, remove(1, true)}},
         {0, 1, 2},
         {0, 2}},
        {"a listener removes the next one: it does not run", {{0, remove(1, false)}}, {0, 2}, {0, 2}},
        {"a listener removes the previous one", {{1, remove(0, false)}}, {0, 1, 2}, {1, 2}},
        {"a listener deletes the next one: it does not run", {{0, remove(1, true)}}, {0, 2}, {0, 2}},
        {"added while an earlier listener runs: runs now", {{0, addNew}}, {0, 1, 2, 3}, {0, 1, 2, 3}},
        {"added while the last listener runs: runs next time", {{2, addNew}}, {0, 1, 2}, {0, 1, 2, 3}},
        {"nested notification: the others run again, the outer walk stops",
         {{1, notify}},
         {0, 1, 0, 2},
         {0, 1, 2}},
        {"nested notification removes the listener that caused it",
         {{1, notify}, {2, remove(1, false)}},
         {0, 1, 0, 2},
         {0, 2}},
        {"nested notification deletes the listener that caused it",
         {{1, notify}, {2, remove(1, true)}},
         {0, 1, 0, 2},
         {0, 2}},
        {"a listener detaches everyone", {{0, detachAll}}, {0}, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rule);
        Self& t = *this;
        t.adapter.provider = std::make_unique<std::remove_reference_t<decltype(*t.adapter.provider)>>();
        for (CProbe* probe : t.probes)
            delete probe;
        t.probes.clear();
        t.AddProbes(3);
        for (const auto& [actor, action] : c.actions)
            t.probes[actor]->action = [&t, action = action] { action(t); };

        EXPECT_EQ(t.NotifyAndTakeLog(), c.first);
        EXPECT_EQ(t.NotifyAndTakeLog(), c.second);
    }
}

// Not for the multi-thread provider, whose lock is held across the notification.
template <class Adapter> class SingleThreadEventProviderTest : public EventProviderTest<Adapter>
{
};
using SingleThreadProviders = ::testing::Types<CPlain, CWithArgument>;
TYPED_TEST_SUITE(SingleThreadEventProviderTest, SingleThreadProviders, ProviderNames);

// The provider of a window closed by a click: the listener deletes the object owning the provider.
TYPED_TEST(SingleThreadEventProviderTest, ListenerDestroysTheProvider)
{
    using Provider = std::remove_reference_t<decltype(*this->adapter.provider)>;
    this->AddProbes(3);
    this->probes[1]->action = [this] { this->adapter.provider.reset(); };
    EXPECT_EQ(this->NotifyAndTakeLog(), (Ids{0, 1}));

    // Also from inside a nested notification.
    this->adapter.provider = std::make_unique<Provider>();
    for (int i = 0; i < 3; ++i)
        this->adapter.Add(this->probes[i]);
    this->probes[0]->action = [this] { this->adapter.Notify(); };
    this->probes[2]->action = [this] { this->adapter.provider.reset(); };
    EXPECT_EQ(this->NotifyAndTakeLog(), (Ids{0, 1, 2}));
}

TEST(EventProviderEnabled, DisabledProviderRunsNothingAndEnablingReplaysNothing)
{
    std::vector<int> log, arguments, destroyed;
    CProbe probe(7, log, arguments, destroyed);
    CEventProvider provider;
    provider.AddListener(&probe);

    EXPECT_TRUE(provider.IsEnabled());
    provider.SetEnabled(false);
    EXPECT_FALSE(provider.IsEnabled());
    provider.Notify();
    provider.Notify();
    provider.SetEnabled(true);
    EXPECT_TRUE(log.empty());

    provider.Notify();
    EXPECT_EQ(log, Ids{7});
}

TEST(ArgEventProvider, EveryListenerSeesTheNewestArgumentLast)
{
    std::vector<int> log, arguments, destroyed;
    CProbe first(0, log, arguments, destroyed), second(1, log, arguments, destroyed),
        third(2, log, arguments, destroyed);
    TArgEventProvider<int> provider;
    provider.AddListener(&first);
    provider.AddListener(&second);
    provider.AddListener(&third);
    // The second listener answers 10 with 20 (a value clamped and set again).
    second.action = [&] { provider.Notify(20); };

    provider.Notify(10);
    EXPECT_EQ(log, (Ids{0, 1, 0, 2}));
    EXPECT_EQ(arguments, (Ids{10, 10, 20, 20}));
}

TEST(ArgEventProvider, PassesReferenceArguments)
{
    struct CReceiver
    {
        std::vector<std::string> seen;
        void OnText(const std::string& text) { seen.push_back(text); }
    } receiver;
    TArgCommand<CReceiver, const std::string&> command(&receiver, &CReceiver::OnText);
    TArgEventProvider<const std::string&> provider;
    provider.AddListener(&command);
    provider.Notify("first");
    provider.Notify(std::string("second"));
    EXPECT_EQ(receiver.seen, (std::vector<std::string>{"first", "second"}));
}

// The usage pattern of the whole system: an observer keeps bound commands as members.
TEST(EventProviderUsage, MemberCommandsConnectAndDisconnect)
{
    struct CWatcher
    {
        int changes = 0;
        TCommand<CWatcher> onChange{this, &CWatcher::OnChange};
        void OnChange() { ++changes; }
    };
    CEventProvider provider;
    {
        CWatcher watcher;
        provider.AddListener(&watcher.onChange);
        provider.Notify();
        EXPECT_EQ(watcher.changes, 1);
        provider.DetachListener(&watcher.onChange);
    }
    EXPECT_FALSE(provider.HasListeners());
    provider.Notify();
}

} // namespace
