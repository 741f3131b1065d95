/*
 * Drives an undo history over a small model and checks what each step restores, which events fire
 * and how many snapshots are kept. Recording writes the model into a snapshot based on the
 * previous one; undo and redo make the model read either a whole snapshot or just the difference
 * to its neighbour. The History tests run once in each of these two modes. The model logs its last
 * read and a listener logs the events, so the tests can see how a state was restored as well as
 * its values.
 */
#include "serialization/IncrementalHistoryManager.h"

#include "SerializationTestUtil.h"
#include "core/Command.h"
#include "core/NamedAttributes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace
{

using namespace Velto::Serialization;
using SerializationTest::CReaderFn;
using SerializationTest::CWriterFn;

std::string ContextOf(const IReadDataStream& stream)
{
    const auto* context = stream.GetContext();
    const char* value = context != nullptr ? context->GetValue("ApplicativeContext") : nullptr;
    return value != nullptr ? value : "<none>";
}

// A tracked object: top-level doubles and a nested group of doubles. Reading a full stream resets
// a missing value to 0; an incremental stream leaves it. Every read is logged.
class CModel : public virtual ISerializable
{
public:
    std::map<std::string, double> values{{"a", 1.0}, {"b", 2.0}};
    std::map<std::string, double> group{{"g1", 10.0}, {"g2", 20.0}};

    // Of the last read.
    std::vector<std::string> read;
    // Tells which restore mode the last read used; the tests compare it with their parameter.
    bool incremental = false;
    std::string context;
    // Holds the marker until a nested "group" is actually read, since an incremental stream may
    // leave the group out.
    std::string nestedContext = "<not read>";
    bool restoringSeen = false;
    // Null until the fixture sets it, because the manager is built after the model and needs the
    // model's address first.
    const IHistoryManager* history = nullptr;

    // Writes three top-level entries: a, b and the nested group. The snapshot count in the depth
    // test relies on this number.
    bool SerializeTo(IWriteDataStream& stream) const override
    {
        for (const auto& [key, value] : values)
            stream.WriteDouble(key.c_str(), value);
        return stream.WriteObject("group", CWriterFn(
                                               [this](IWriteDataStream& nested)
                                               {
                                                   for (const auto& [key, value] : group)
                                                       nested.WriteDouble(key.c_str(), value);
                                                   return true;
                                               }));
    }

    bool DeSerializeFrom(const IReadDataStream& stream) override
    {
        // Cleared first so that the log describes a single read and not the sum of several.
        read.clear();
        incremental = stream.IsIncremental();
        context = ContextOf(stream);
        // Sampled in the middle of the read, as the flag is already false again when Undo returns.
        restoringSeen = history != nullptr && history->IsRestoring();
        ReadValues(stream, values, "");
        nestedContext = "<not read>";
        CReaderFn reader(
            [this](const IReadDataStream& nested)
            {
                nestedContext = ContextOf(nested);
                ReadValues(nested, group, "group.");
                return true;
            });
        // A group missing from a full stream is a state without a group, so its values go to 0. In
        // an incremental stream it means that no group value changed.
        if (!stream.ReadObject("group", reader) && !stream.IsIncremental())
            for (auto& [key, value] : group)
                value = 0.0;
        return true;
    }

private:
    // The prefix sets nested keys apart in the log, as in "group.g2". Only values found in the
    // stream are logged; one reset to 0 is not.
    void ReadValues(const IReadDataStream& stream, std::map<std::string, double>& target,
                    const std::string& prefix)
    {
        for (auto& [key, value] : target)
        {
            if (stream.ReadDouble(key.c_str(), value))
                read.push_back(prefix + key);
            else if (!stream.IsIncremental())
                value = 0.0;
        }
    }
};

// Records the manager's events as letters: U for undo availability, R for redo availability, S for
// a recorded state. The order of the letters is the order in which the events fired.
class CEventLog
{
public:
    explicit CEventLog(IHistoryManager& history)
        : m_history(history), m_undo(this, &CEventLog::Undo), m_redo(this, &CEventLog::Redo),
          m_recorded(this, &CEventLog::Recorded)
    {
        history.GetUndoStateChangedEvent().AddListener(m_undo);
        history.GetRedoStateChangedEvent().AddListener(m_redo);
        history.GetStateRecordedEvent().AddListener(m_recorded);
    }
    // The manager outlives this object and holds references to its command members, so they have
    // to be detached before they are destroyed.
    ~CEventLog()
    {
        m_history.GetUndoStateChangedEvent().DetachListener(&m_undo);
        m_history.GetRedoStateChangedEvent().DetachListener(&m_redo);
        m_history.GetStateRecordedEvent().DetachListener(&m_recorded);
    }
    // Returns the letters since the last call and empties the log, so each check sees just the
    // events of its own step.
    std::string Take() { return std::exchange(m_log, ""); }

private:
    void Undo() { m_log += "U"; }
    void Redo() { m_log += "R"; }
    void Recorded() { m_log += "S"; }

    IHistoryManager& m_history;
    Velto::Core::TCommand<CEventLog> m_undo;
    Velto::Core::TCommand<CEventLog> m_redo;
    Velto::Core::TCommand<CEventLog> m_recorded;
    std::string m_log;
};

// The parameter selects the restore mode: false reads whole snapshots, true reads differences. The
// expected model values are the same in both.
class History : public testing::TestWithParam<bool>
{
protected:
    History() : m_history(&m_model), m_events(m_history)
    {
        m_model.history = &m_history;
        m_history.SetIncrementalRestore(GetParam());
    }

    // Sets a and records.
    void Change(double a)
    {
        m_model.values["a"] = a;
        m_history.RecordState();
    }

    // The order of the members matters. The manager takes the model's address and the log attaches
    // to the manager; destruction runs in reverse, so the log detaches while the manager still
    // exists.
    CModel m_model;
    CIncrementalHistoryManager m_history;
    CEventLog m_events;
};

INSTANTIATE_TEST_SUITE_P(Restore, History, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info)
                         { return info.param ? "Incremental" : "Whole"; });

// The first snapshot fires S alone, since one state gives nothing to go back to. The second has
// the same content and is discarded, and the first real change makes undo possible, hence "SU".
TEST_P(History, RecordingAnUnchangedStateMakesNoStep)
{
    m_history.RecordState();
    EXPECT_EQ(m_events.Take(), "S");
    m_history.RecordState();
    EXPECT_EQ(m_history.GetCount(), 1);
    EXPECT_EQ(m_events.Take(), "") << "no step, no event";
    EXPECT_FALSE(m_history.CanUndo());

    Change(5.0);
    EXPECT_EQ(m_events.Take(), "SU");
    EXPECT_TRUE(m_history.CanUndo());
    EXPECT_FALSE(m_history.CanRedo());
}

TEST_P(History, UndoAndRedoRestoreEachStepWithTheUndoContext)
{
    m_history.RecordState();
    Change(5.0);
    m_model.group["g2"] = 25.0;
    m_history.RecordState();
    m_events.Take();

    // Goes from the third state to the second. Undo was and remains possible, so only redo
    // availability flips and the log shows a single "R".
    m_history.Undo();
    EXPECT_EQ(m_model.values["a"], 5.0);
    EXPECT_EQ(m_model.group["g2"], 20.0);
    EXPECT_EQ(m_events.Take(), "R");
    EXPECT_TRUE(m_model.restoringSeen);
    EXPECT_FALSE(m_history.IsRestoring());
    EXPECT_EQ(m_model.context, "Undo");
    EXPECT_EQ(m_model.nestedContext, "Undo");
    EXPECT_EQ(m_model.incremental, GetParam());
    if (GetParam())
    {
        // The two states differ in g2 alone, so the difference carries neither a nor b nor g1.
        EXPECT_EQ(m_model.read, std::vector<std::string>{"group.g2"}) << "only what differs";
    }

    m_history.Undo();
    EXPECT_EQ(m_model.values["a"], 1.0);
    EXPECT_EQ(m_events.Take(), "U") << "undo no longer possible";
    if (GetParam())
    {
        EXPECT_EQ(m_model.read, std::vector<std::string>{"a"});
    }
    // Already at the oldest state: the call does nothing and fires no event.
    m_history.Undo();
    EXPECT_EQ(m_events.Take(), "");

    // Leaving the oldest state makes undo possible again, while redo was possible before and still
    // is. The next redo reaches the newest state and flips redo instead.
    m_history.Redo();
    EXPECT_EQ(m_model.values["a"], 5.0);
    EXPECT_EQ(m_events.Take(), "U");
    m_history.Redo();
    EXPECT_EQ(m_model.group["g2"], 25.0);
    EXPECT_EQ(m_model.context, "Undo");
    EXPECT_EQ(m_events.Take(), "R");
    EXPECT_FALSE(m_history.CanRedo());
}

// One initial record and five changes make six states, of which a depth of 3 keeps those for i =
// 3, 4 and 5. Two undos therefore end at a = 30 and g1 = 3.
TEST_P(History, DepthThreeKeepsThreeSnapshotsAndTheOldestReadsWhole)
{
    m_history.SetMaxDepth(3);
    m_history.RecordState();
    // A weak pointer, so that the test does not itself keep the first step's nested snapshot
    // alive.
    const std::weak_ptr<CIncrementalMemDataObject> firstGroup =
        m_history.GetSnapshot(0)->GetNestedObject("group");
    for (int i = 1; i <= 5; ++i)
    {
        m_model.group["g1"] = i;
        Change(i * 10.0);
    }
    EXPECT_EQ(m_history.GetCount(), 3);
    // The oldest kept snapshot must let go of its base, at the top level and in the nested group;
    // otherwise the trimmed steps would remain in memory through the chain.
    EXPECT_EQ(m_history.GetSnapshot(0)->GetBase(), nullptr);
    EXPECT_EQ(m_history.GetSnapshot(0)->GetNestedObject("group")->GetBase(), nullptr);
    EXPECT_TRUE(firstGroup.expired()) << "trimmed steps are freed, nested snapshots included";
    EXPECT_EQ(m_history.GetSnapshot(0)->GetCount(), 3);

    m_history.Undo();
    m_history.Undo();
    EXPECT_FALSE(m_history.CanUndo());
    EXPECT_EQ(m_model.values["a"], 30.0);
    EXPECT_EQ(m_model.values["b"], 2.0);
    EXPECT_EQ(m_model.group["g1"], 3.0);

    // The oldest snapshot alone restores the whole state.
    m_model.values = {{"a", -1.0}, {"b", -1.0}};
    // Overwrites the model with values found in no snapshot, so what is read next must come from
    // the stream. b and g2 were last changed before the trimmed steps and still have to be there.
    m_model.group = {{"g1", -1.0}, {"g2", -1.0}};
    m_model.DeSerializeFrom(*m_history.GetSnapshot(0));
    EXPECT_EQ(m_model.values, (std::map<std::string, double>{{"a", 30.0}, {"b", 2.0}}));
    EXPECT_EQ(m_model.group, (std::map<std::string, double>{{"g1", 3.0}, {"g2", 20.0}}));
}

TEST_P(History, ANewChangeDropsTheRedoBranch)
{
    m_history.RecordState();
    Change(10.0);
    Change(20.0);
    // Back to the first of three states, with two steps to redo. The new change removes both and
    // adds its own, which leaves two.
    m_history.Undo();
    m_history.Undo();
    EXPECT_TRUE(m_history.CanRedo());
    m_events.Take();

    Change(99.0);
    EXPECT_EQ(m_history.GetCount(), 2);
    EXPECT_FALSE(m_history.CanRedo());
    EXPECT_EQ(m_events.Take(), "SUR") << "redo availability changed once";
    m_history.Undo();
    EXPECT_EQ(m_model.values["a"], 1.0);
    m_history.Redo();
    EXPECT_EQ(m_model.values["a"], 99.0);
}

// NaN does not compare equal to itself, so a change test based on == or on a tolerance would go
// wrong here. The second step changes only b and must still come back with a as NaN.
TEST_P(History, NaNIsRecordedAndRestoredAsItself)
{
    m_history.RecordState();
    m_model.values["a"] = std::numeric_limits<double>::quiet_NaN();
    m_history.RecordState();
    EXPECT_EQ(m_history.GetCount(), 2) << "NaN over 1.0 is a change";
    m_model.values["b"] = 7.0;
    m_history.RecordState();

    m_history.Undo();
    m_history.Undo();
    EXPECT_EQ(m_model.values["a"], 1.0);
    m_history.Redo();
    EXPECT_TRUE(std::isnan(m_model.values["a"]));
    m_history.Redo();
    EXPECT_TRUE(std::isnan(m_model.values["a"]));
    EXPECT_EQ(m_model.values["b"], 7.0);
}

TEST_P(History, DepthLimits)
{
    // With a depth of 0 nothing is kept and no event fires, even for a real change. A negative
    // depth acts the same way, and the current index is then -1.
    m_history.SetMaxDepth(0);
    m_history.RecordState();
    Change(3.0);
    EXPECT_EQ(m_history.GetCount(), 0);
    EXPECT_FALSE(m_history.CanUndo());
    EXPECT_EQ(m_events.Take(), "");

    m_history.SetMaxDepth(-5);
    Change(4.0);
    EXPECT_EQ(m_history.GetCount(), 0);
    EXPECT_EQ(m_history.GetCurrentIndex(), -1);

    m_history.SetMaxDepth(CIncrementalHistoryManager::kUnlimited);
    // Each pass sets a new value, starting with 0 over the 4 left before, so 300 calls give 300
    // steps.
    for (int i = 0; i < 300; ++i)
        Change(i);
    EXPECT_EQ(m_history.GetCount(), 300);
    m_history.ClearHistory();
    EXPECT_EQ(m_history.GetCount(), 0);
    EXPECT_FALSE(m_history.CanUndo());
}

TEST_P(History, UpdateCurrentStateRewritesTheStepInPlace)
{
    m_history.UpdateCurrentState();
    EXPECT_EQ(m_history.GetCount(), 1) << "an empty history records a first snapshot";
    Change(10.0);
    m_model.group["g2"] = 21.0;
    Change(20.0);
    m_history.Undo(); // current: a = 10, redo to a = 20 and g2 = 21
    m_events.Take();

    // Changes b and g1, which the step after this one does not share. Rewriting the middle step
    // must keep the later snapshot intact and also the way back and forth between the two.
    m_model.values["b"] = 50.0;
    m_model.group["g1"] = 11.0;
    m_history.UpdateCurrentState();
    EXPECT_EQ(m_events.Take(), "");
    EXPECT_EQ(m_history.GetCount(), 3);

    // In incremental mode b and g1 now belong to the difference between the steps, though they did
    // not when the later step was recorded. Without them the redo would leave 50 and 11 in the
    // model.
    m_history.Redo();
    EXPECT_EQ(m_model.values["a"], 20.0);
    EXPECT_EQ(m_model.values["b"], 2.0) << "the later step keeps its own values";
    EXPECT_EQ(m_model.group["g1"], 10.0);
    EXPECT_EQ(m_model.group["g2"], 21.0);
    m_history.Undo();
    EXPECT_EQ(m_model.values["a"], 10.0);
    EXPECT_EQ(m_model.values["b"], 50.0);
    EXPECT_EQ(m_model.group["g1"], 11.0);
    EXPECT_EQ(m_model.group["g2"], 20.0);
}

// A manager without an object accepts the calls and records nothing, but its context for undo is
// already set up.
TEST(HistoryWithoutObject, DoesNothing)
{
    CIncrementalHistoryManager history(nullptr);
    history.RecordState();
    history.UpdateCurrentState();
    history.Undo();
    history.Redo();
    EXPECT_EQ(history.GetCount(), 0);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_STREQ(history.GetContext().GetValue("ApplicativeContext"), "Undo");
}

} // namespace
