/*
 * Checks the dictionary that maps names to owned or borrowed objects, and the view that joins two
 * such dictionaries. Adding, detaching and removing an entry raises events, which CEventLog
 * records as text, while a counter raised by the destructor of the test objects shows who was
 * deleted and when. The joined view looks in its first dictionary and then in its second, iterates
 * over both and passes on the events of both. Event listeners are registered by address, so each
 * test must detach its listeners, or let the dictionary die first, before they go out of scope.
 */
#include "core/ConstObjectsDictionaryMux.h"
#include "core/DynamicObjectsDictionary.h"

#include "core/MessageLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

using Velto::AppEngine::CConstObjectsDictionaryMux;
using Velto::AppEngine::CDynamicObjectsDictionary;
using Velto::AppEngine::IConstSkinDynamicObjectsDictionary;
using Velto::CoreUtilities::CMemMessageLog;
using Velto::Runtime::CDynamicObject;
using Velto::Runtime::IDynamicObject;
using Entry = IConstSkinDynamicObjectsDictionary::Entry;

struct CTrackedObject : CDynamicObject
{
    explicit CTrackedObject(std::atomic<int>& deaths) : m_deaths(deaths) {}
    ~CTrackedObject() override { ++m_deaths; }
    std::atomic<int>& m_deaths;
};

// Records every event as "+name" or "-name".
class CEventLog
{
public:
    // Registers the addresses of two members, so the log must stay where it is for as long as it
    // is attached.
    explicit CEventLog(IConstSkinDynamicObjectsDictionary& dictionary) : m_dictionary(dictionary)
    {
        m_dictionary.GetObjectAddedEventProvider().AddListener(&m_onAdded);
        m_dictionary.GetObjectRemovedEventProvider().AddListener(&m_onRemoved);
    }
    ~CEventLog()
    {
        // After Forget the dictionary no longer exists, and m_dictionary must not be used any
        // more.
        if (m_attached)
        {
            m_dictionary.GetObjectAddedEventProvider().DetachListener(&m_onAdded);
            m_dictionary.GetObjectRemovedEventProvider().DetachListener(&m_onRemoved);
        }
    }
    // The dictionary went first: nothing to detach from.
    void Forget() { m_attached = false; }

    // Grows in step with objects: the text and the pointer at one index come from the same event.
    std::vector<std::string> events;
    // The objects may have been deleted since they were recorded, so these pointers are for
    // comparing and not for dereferencing.
    std::vector<IDynamicObject*> objects;

private:
    void OnAdded(Entry& entry) { Record("+", entry); }
    void OnRemoved(Entry& entry) { Record("-", entry); }
    void Record(const char* sign, Entry& entry)
    {
        // The name is copied into a string because the record is read after the entry may have
        // gone.
        events.push_back(sign + std::string(entry.name));
        objects.push_back(entry.object);
    }

    IConstSkinDynamicObjectsDictionary& m_dictionary;
    bool m_attached = true;
    // Both commands are initialised before the constructor body runs, so they are complete when it
    // registers them.
    Velto::Core::TArgCommand<CEventLog, Entry&> m_onAdded{this, &CEventLog::OnAdded};
    Velto::Core::TArgCommand<CEventLog, Entry&> m_onRemoved{this, &CEventLog::OnRemoved};
};

class DictionaryTest : public testing::Test
{
protected:
    // The order of these members matters, as they are destroyed in reverse: the event log detaches
    // while the dictionary is alive, then the dictionary deletes its objects, which still need the
    // counter, and may still use its message log.
    std::atomic<int> deaths{0};
    CMemMessageLog log;
    CDynamicObjectsDictionary dictionary{&log};
    CEventLog events{dictionary};

    CTrackedObject* Make() { return new CTrackedObject(deaths); }
};

TEST_F(DictionaryTest, TakenNameIsReportedOnceAndRefused)
{
    CTrackedObject* a = Make();
    EXPECT_TRUE(dictionary.AddObject("gain", a, true));
    // The last argument gives the object away even when the name is refused: the dictionary
    // deletes it, so the caller never has to clean up after a failed call.
    EXPECT_FALSE(dictionary.AddObject("gain", Make(), true));
    EXPECT_EQ(deaths.load(), 1) << "the refused owned object is deleted";
    EXPECT_EQ(dictionary.FindObject("gain"), a);
    EXPECT_EQ(events.events, (std::vector<std::string>{"+gain"}));
    ASSERT_EQ(log.GetMessageCount(), 1);
    // The total and the error count are both 1, so the refusal gives a single message and its
    // severity is error.
    EXPECT_EQ(log.GetMessageCount(Velto::Core::kSeverityError), 1);
    EXPECT_STREQ(log.GetEntry(0)->GetText(),
                 "'gain' : this object identifier already exists, use another identifier.");
    EXPECT_EQ(log.GetEntry(0)->GetLevel(), 0u);
}

TEST_F(DictionaryTest, WithoutLogTakenNameIsRefusedSilently)
{
    // Setting a log returns the previous one, and null switches the reporting off.
    EXPECT_EQ(dictionary.SetMessageLog(nullptr), &log);
    EXPECT_EQ(dictionary.GetMessageLog(), nullptr);
    CTrackedObject borrowed(deaths);
    EXPECT_TRUE(dictionary.AddObject("gain", Make(), true));
    EXPECT_FALSE(dictionary.AddObject("gain", &borrowed, false));
    EXPECT_EQ(deaths.load(), 0) << "a refused borrowed object stays with its owner";
    EXPECT_EQ(log.GetMessageCount(), 0);
}

TEST_F(DictionaryTest, NullOrEmptyNamesAreRefused)
{
    // The two refused objects are deleted, which gives the count of 2; the third call brings no
    // object at all. Unlike a taken name, a bad name or object is not reported in the log.
    EXPECT_FALSE(dictionary.AddObject(nullptr, Make(), true));
    EXPECT_FALSE(dictionary.AddObject("", Make(), true));
    EXPECT_FALSE(dictionary.AddObject("x", nullptr, true));
    EXPECT_EQ(deaths.load(), 2);
    EXPECT_EQ(dictionary.GetCount(), 0u);
    EXPECT_TRUE(events.events.empty());
    EXPECT_EQ(log.GetMessageCount(), 0);
    EXPECT_EQ(dictionary.FindObject(nullptr), nullptr);
}

TEST_F(DictionaryTest, NamesAreCaseSensitive)
{
    CTrackedObject* lower = Make();
    dictionary.AddObject("gain", lower, true);
    // Looked up before "Gain" is added: a lookup that ignored case would find the lower-case entry
    // here.
    EXPECT_EQ(dictionary.FindObject("Gain"), nullptr);
    CTrackedObject* upper = Make();
    EXPECT_TRUE(dictionary.AddObject("Gain", upper, true));
    EXPECT_EQ(dictionary.FindObject("Gain"), upper);
    EXPECT_EQ(dictionary.FindObject("gain"), lower);
}

TEST_F(DictionaryTest, DetachHandsBackOwnership)
{
    CTrackedObject* owned = Make();
    dictionary.AddObject("gain", owned, true);
    bool wasOwned = false;
    // Detaching raises the removed event but deletes nothing. The flag tells the caller whether
    // the object is now its own to delete, as happens below.
    IDynamicObject* detached = dictionary.DetachObject("gain", wasOwned);
    EXPECT_EQ(detached, owned);
    EXPECT_TRUE(wasOwned);
    EXPECT_EQ(events.events, (std::vector<std::string>{"+gain", "-gain"}));
    EXPECT_EQ(dictionary.FindObject("gain"), nullptr);
    EXPECT_EQ(deaths.load(), 0);
    delete detached;

    CTrackedObject borrowed(deaths);
    dictionary.AddObject("mix", &borrowed, false);
    // Set to the opposite of the expected answer, so that the false below must have been written
    // by the call.
    wasOwned = true;
    EXPECT_EQ(dictionary.DetachObject("mix", wasOwned), &borrowed);
    EXPECT_FALSE(wasOwned);
    wasOwned = true;
    EXPECT_EQ(dictionary.DetachObject("mix", wasOwned), nullptr);
    EXPECT_TRUE(wasOwned) << "an unknown name leaves the flag alone";
}

TEST_F(DictionaryTest, RemoveTellsListenersWhileObjectIsAlive)
{
    IDynamicObject* owned = Make();
    dictionary.AddObject("gain", owned, true);
    // Stays -1 if the listener is never called, which a count of 0 deaths could not show.
    int deathsSeen = -1;
    struct CProbe
    {
        std::atomic<int>* deaths;
        int* seen;
        // Reads the counter at the moment of the event: 0 means the object has not been deleted
        // yet and may still be used by a listener.
        void On(Entry&) { *seen = deaths->load(); }
    } probe{&deaths, &deathsSeen};
    Velto::Core::TArgCommand<CProbe, Entry&> listener(&probe, &CProbe::On);
    dictionary.GetObjectRemovedEventProvider().AddListener(&listener);
    dictionary.RemoveObject("gain");
    // The name is gone, so this must not raise another event; if it did, the probe would overwrite
    // its 0 with 1.
    dictionary.RemoveObject("gain");
    dictionary.RemoveObject(nullptr);
    // The listener is a local, so it must be detached before the test ends and the fixture's
    // dictionary is destroyed.
    dictionary.GetObjectRemovedEventProvider().DetachListener(&listener);
    EXPECT_EQ(deathsSeen, 0);
    EXPECT_EQ(deaths.load(), 1);
    EXPECT_EQ(events.objects.back(), owned);
}

// Removal has to stand up to being entered again from its own event: while "a" is being removed,
// the listener removes "b".
TEST_F(DictionaryTest, ListenerMayRemoveAnotherEntryDuringRemoval)
{
    dictionary.AddObject("a", Make(), true);
    dictionary.AddObject("b", Make(), true);
    struct CCascade
    {
        CDynamicObjectsDictionary* dictionary;
        void On(Entry& entry)
        {
            // The removal of "b" calls this listener again, and the test on the name is what ends
            // the chain.
            if (std::string(entry.name) == "a")
                dictionary->RemoveObject("b");
        }
    } cascade{&dictionary};
    Velto::Core::TArgCommand<CCascade, Entry&> listener(&cascade, &CCascade::On);
    dictionary.GetObjectRemovedEventProvider().AddListener(&listener);
    dictionary.RemoveObject("a");
    dictionary.GetObjectRemovedEventProvider().DetachListener(&listener);
    EXPECT_EQ(dictionary.GetCount(), 0u);
    // Both objects were deleted exactly once, the outer and the nested one.
    EXPECT_EQ(deaths.load(), 2);
}

TEST(CDynamicObjectsDictionary, DestructionTellsAndDeletesEveryOwnedObject)
{
    std::atomic<int> deaths{0};
    CTrackedObject borrowed(deaths);
    // Held by pointer so that the test can destroy the dictionary while the listener and the
    // borrowed object are still alive.
    auto dictionary = std::make_unique<CDynamicObjectsDictionary>();
    CEventLog events(*dictionary);
    dictionary->AddObject("one", new CTrackedObject(deaths), true);
    dictionary->AddObject("two", new CTrackedObject(deaths), true);
    dictionary->AddObject("three", new CTrackedObject(deaths), true);
    dictionary->AddObject("kept", &borrowed, false);
    // Drops the four "+" events, leaving only what the destructor reports.
    events.events.clear();
    dictionary.reset();
    // Must come before the end of the test: the log's destructor would otherwise detach from a
    // dictionary that no longer exists.
    events.Forget();
    // Compared without regard to order, but a multiset still shows an event that came twice. The
    // borrowed entry is announced like the others yet not deleted: four events, three deaths.
    EXPECT_EQ(std::multiset<std::string>(events.events.begin(), events.events.end()),
              (std::multiset<std::string>{"-one", "-two", "-three", "-kept"}));
    EXPECT_EQ(deaths.load(), 3);
}

TEST_F(DictionaryTest, IteratorsWalkNamesAndObjectsInStep)
{
    std::vector<IDynamicObject*> added;
    for (const char* name : {"a", "b", "c", "d"})
    {
        added.push_back(Make());
        dictionary.AddObject(name, added.back(), true);
    }
    // The caller owns the three iterators. They are used only while the dictionary is alive and
    // unchanged.
    std::unique_ptr<Velto::Containers::IConstValueIterator<const char*>> names(dictionary.GetNames());
    std::unique_ptr<Velto::Containers::IIterator<IDynamicObject>> objects(dictionary.GetObjects());
    std::unique_ptr<Velto::Containers::IConstIterator<IDynamicObject>> constObjects(dictionary.GetConstObjects());
    EXPECT_TRUE(names->IsEnd()) << "a new iterator stands at its end";
    EXPECT_TRUE(objects->IsEnd());
    int count = 0;
    for (names->GoToFirst(), objects->GoToFirst(), constObjects->GoToFirst(); !names->IsEnd();
         names->GoToNext(), objects->GoToNext(), constObjects->GoToNext())
    {
        ASSERT_FALSE(objects->IsEnd());
        // The lookup by name serves as an independent check that both iterators stand on the same
        // entry, so the test need not assume an order.
        EXPECT_EQ(&objects->GetValue(), dictionary.FindObject(names->GetValue()));
        EXPECT_EQ(&constObjects->GetValue(), &objects->GetValue());
        ++count;
    }
    // Guards against a walk that ends too early, in which case the comparisons above would have
    // passed on fewer entries.
    EXPECT_EQ(count, 4);
    EXPECT_TRUE(objects->IsEnd());
    names->GoToNext();
    EXPECT_TRUE(names->IsEnd()) << "GoToNext at the end stays there";
}

// The dictionaries are members and the joined views are locals of the tests, so a view is always
// destroyed before the dictionaries it refers to. The counter comes first because the dictionaries
// still delete objects when they go.
class MuxTest : public testing::Test
{
protected:
    std::atomic<int> deaths{0};
    CDynamicObjectsDictionary first;
    CDynamicObjectsDictionary second;

    std::vector<std::string> Names(IConstSkinDynamicObjectsDictionary& view)
    {
        std::unique_ptr<Velto::Containers::IConstValueIterator<const char*>> it(view.GetNames());
        std::vector<std::string> names;
        for (it->GoToFirst(); !it->IsEnd(); it->GoToNext())
            names.push_back(it->GetValue());
        return names;
    }
};

TEST_F(MuxTest, EmptyFirstIteratesTheSecond)
{
    second.AddObject("x", new CTrackedObject(deaths), true);
    second.AddObject("y", new CTrackedObject(deaths), true);
    // The first dictionary has nothing to show, so GoToFirst must move straight on to the second;
    // stopping at the end of the first would give no names at all.
    CConstObjectsDictionaryMux mux(&first, &second);
    std::vector<std::string> names = Names(mux);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"x", "y"}));

    std::unique_ptr<Velto::Containers::IIterator<IDynamicObject>> objects(mux.GetObjects());
    int count = 0;
    for (objects->GoToFirst(); !objects->IsEnd(); objects->GoToNext())
        ++count;
    EXPECT_EQ(count, 2);
}

TEST_F(MuxTest, FirstWinsAndBothAreWalked)
{
    auto* shadowing = new CTrackedObject(deaths);
    first.AddObject("gain", shadowing, true);
    first.AddObject("only1", new CTrackedObject(deaths), true);
    second.AddObject("gain", new CTrackedObject(deaths), true);
    second.AddObject("only2", new CTrackedObject(deaths), true);
    CConstObjectsDictionaryMux mux(&first, &second);
    // Both dictionaries hold "gain", and the lookup returns the object of the first.
    EXPECT_EQ(mux.FindObject("gain"), shadowing);
    EXPECT_EQ(mux.FindObject("only2"), second.FindObject("only2"));
    EXPECT_EQ(mux.FindObject("none"), nullptr);

    std::vector<std::string> names = Names(mux);
    // Iteration does not hide what lookup hides: "gain" is listed twice, once per dictionary,
    // which makes 4 names and not 3. A caller that looks up each listed name gets the first
    // dictionary's object both times.
    ASSERT_EQ(names.size(), 4u);
    // The first two names are compared as a set because the order within one dictionary is not
    // fixed.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.begin() + 2), (std::set<std::string>{"gain", "only1"}))
        << "the first dictionary's names come first";

    std::unique_ptr<Velto::Containers::IConstIterator<IDynamicObject>> objects(mux.GetConstObjects());
    objects->GoToFirst();
    // Called while the walk stands in the first dictionary, so it has to leave the entries of the
    // second behind as well.
    objects->GoToEnd();
    EXPECT_TRUE(objects->IsEnd());

    CDynamicObjectsDictionary empty1, empty2;
    CConstObjectsDictionaryMux none(&empty1, &empty2);
    EXPECT_TRUE(Names(none).empty());
}

TEST_F(MuxTest, RelaysEventsOfBothUntilDestroyed)
{
    auto mux = std::make_unique<CConstObjectsDictionaryMux>(&first, &second);
    {
        // The log listens to the view and not to the dictionaries. Its block ends before the view
        // is destroyed, so it can still detach.
        CEventLog events(*mux);
        first.AddObject("a", new CTrackedObject(deaths), true);
        second.AddObject("b", new CTrackedObject(deaths), true);
        second.RemoveObject("b");
        EXPECT_EQ(events.events, (std::vector<std::string>{"+a", "+b", "-b"}));
    }
    // Neither dictionary was given a log, so there is no previous one to return.
    EXPECT_EQ(mux->SetMessageLog(nullptr), nullptr);
    // Destroying the view must take its listeners off both dictionaries, which live on; otherwise
    // the next AddObject would call into a deleted object.
    mux.reset();
    first.AddObject("c", new CTrackedObject(deaths), true); // the view's forwarders are gone
    EXPECT_FALSE(first.GetObjectAddedEventProvider().HasListeners());
}

} // namespace
