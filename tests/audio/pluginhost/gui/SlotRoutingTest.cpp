// A slot's "Params Map", "MIDI Input" and "MIDI Output" submenus: their items and marks for the
// tables as they stand, and what choosing an item does to the tables.

#include "SlotCommandsTestSupport.h"

#include <gtest/gtest.h>

namespace SlotTest
{
namespace
{

using RoutedConnection = CMIDIRoutingTable::MIDIConnection;
// Short names for the two kinds of connection end. In the texts of RoutingTexts a port prints as 0
// and a slot as 1.
constexpr int kPortEnd = CMIDIRoutingTable::kMIDIPort;
constexpr int kSlotEnd = CMIDIRoutingTable::kPluginSlot;

// Replaces the slot's whole table with one SetValue. Tests attach their change counters after this
// call, so that the preparation is not counted.
void SetRoutingConnections(CCommandSlot& slot, const std::vector<RoutedConnection>& connections)
{
    CMIDIRoutingTable table;
    for (const RoutedConnection& c : connections)
        table.AddConnection(c);
    slot.Routing().SetValue(table);
}

// Writes a connection as source type, source index, ">", destination type, destination index, "@",
// channel. Port 1 into slot 3 on channel 5 reads "0,1>1,3@5", and channel 0 stands for all
// channels. The table's own order is kept, so a comparison checks the order as well.
std::vector<std::string> RoutingTexts(const CMIDIRoutingTable& table)
{
    std::vector<std::string> texts;
    for (const RoutedConnection& c : table.connections)
        texts.push_back(std::to_string(c.sourceType) + "," + std::to_string(c.sourceIndex) + ">" +
                        std::to_string(c.destinationType) + "," + std::to_string(c.destinationIndex) + "@" +
                        std::to_string(c.channel));
    return texts;
}

} // namespace

// Compares the submenu for several tables, covering which parameters are marked, what is written
// behind them, and whether the top item is marked or off.
TEST(SlotParamsMap, ItemsShowEachParameterWithItsControlAndTheMarksOfTheTable)
{
    struct Case
    {
        const char* name;
        bool load;
        bool learning;
        // Pairs of slot and parameter. The position in the list is the index of the control, and
        // the slot under test is slot 3.
        std::vector<std::pair<int, int>> entries;
        std::vector<std::string> params;
        std::string topLine;
    };
    const std::vector<std::string> head = {"[ ] Map All Params", "[ ] Learn Mode (Off)", "[ ] Reset All Assignments",
                                           "---"};
    // The number in "Assign # 4" is the entry's index counted from 0. P1 is mapped at entries 1
    // and 4, and the later one is shown. Entries 3 and 4 have no control to name, so the index
    // stands in, whereas entry 0 shows its name, "control0".
    const std::vector<Case> cases = {
        {"nothing mapped", true, false, {}, {"[ ] P0", "[ ] P1", "[ ] P2"}, "[ ] Params Map"},
        // Entry 1 maps P1 to control1; entry 3 is past the three controls; other slots' entries and
        // parameters the plug-in lacks are ignored; a later entry wins for the same parameter.
        {"mapped",
         true,
         false,
         {{5, 0}, {3, 1}, {3, 9}, {3, 2}, {3, 1}},
         {"[ ] P0", "[x] P1 (Assign # 4)", "[x] P2 (Assign # 3)"},
         "[x] Params Map"},
        {"a bound control names itself", true, false, {{3, 2}}, {"[ ] P0", "[ ] P1", "[x] P2 (control0)"},
         "[x] Params Map"},
        {"unloaded", false, false, {{3, 0}}, {}, "[ ] Params Map (off)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CCommandSlot slot;
        if (c.load)
            slot.Load(3);
        slot.SetEntries(c.entries);
        // Opens the menu without choosing anything, which fills the recorded lines and leaves the
        // table as it is.
        slot.PopUp();
        EXPECT_EQ(slot.top.at(0), c.topLine);
        // The four head lines are the same in each case, also for the unloaded slot, where they
        // are followed by no parameters.
        std::vector<std::string> expected = head;
        expected.insert(expected.end(), c.params.begin(), c.params.end());
        EXPECT_EQ(slot.shown["Params Map"], expected);
    }
}

TEST(SlotParamsMap, LearnModeItemShowsAndTogglesTheMode)
{
    CCommandSlot slot;
    slot.Load(2);
    slot.PopUp({"Params Map", "Learn Mode (Off)"});
    EXPECT_TRUE(slot.action.IsLearning());
    // There is one learner for each of the plug-in's two parameters, and none once the mode is
    // off.
    EXPECT_EQ(slot.action.GetLearnerCount(), 2);
    // The item's text carries the mode, so it has to be chosen under its new name.
    slot.PopUp({"Params Map", "Learn Mode (On)"});
    // The recorded lines are those from before the choice took effect. They still say "On"
    // although the mode is off by now.
    EXPECT_EQ(slot.shown["Params Map"][1], "[x] Learn Mode (On)");
    EXPECT_FALSE(slot.action.IsLearning());
    EXPECT_EQ(slot.action.GetLearnerCount(), 0);
}

// Works through one table step by step, each step starting from the entries the last one left. The
// entry of slot 5 in the middle must survive them all.
TEST(SlotParamsMap, ChoosingAParameterMapsOrUnmapsItAndResetClearsOnlyThisSlot)
{
    CCommandSlot slot;
    CSlotPlugin* plugin = slot.Load(3);
    auto& params = static_cast<CParamsProcessor&>(plugin->GetFake()).params;
    params.GetAt(2).SetValue(2.5); // a quarter of its range
    slot.SetEntries({{3, 0}, {5, 1}});

    // No free entry but fewer entries than controls: the table grows, and the new control starts
    // where the parameter is.
    slot.PopUp({"Params Map", "P2"});
    EXPECT_EQ(slot.Entries(), (std::vector<std::string>{"3:0", "5:1", "3:2"}));
    // The value is scaled from range to range: 2.5 out of 10 becomes 25 out of 100.
    EXPECT_DOUBLE_EQ(slot.Param("control2").GetValue(), 25.0);
    EXPECT_STREQ(slot.String("slot.message").GetValue(), "P2 mapped to control2");

    // A mapped parameter is listed with its control, so the choice has to name both. Unmapping
    // empties the entry in place, which keeps the later entries at their controls.
    slot.PopUp({"Params Map", "P0 (control0)"});
    EXPECT_EQ(slot.Entries(), (std::vector<std::string>{"-", "5:1", "3:2"}));
    // The entry freed at index 0 is used again before the table would grow.
    slot.PopUp({"Params Map", "P1"});
    EXPECT_EQ(slot.Entries(), (std::vector<std::string>{"3:1", "5:1", "3:2"}));

    // Every control taken: refused with a message, the table kept.
    slot.PopUp({"Params Map", "P0"});
    EXPECT_EQ(slot.Entries(), (std::vector<std::string>{"3:1", "5:1", "3:2"}));
    EXPECT_EQ(slot.alerts, (std::vector<std::string>{
                               "Parameter Mapping Failed: Could not map parameter: all controls are already assigned."}));
    // Unmapping still works when nothing is free.
    slot.PopUp({"Params Map", "P2 (control2)"});
    EXPECT_EQ(slot.Entries(), (std::vector<std::string>{"3:1", "5:1", "-"}));

    // Resetting clears the entry of slot 3 at index 0. Index 2 was already empty, and slot 5 keeps
    // its entry.
    slot.PopUp({"Params Map", "Reset All Assignments"});
    EXPECT_EQ(slot.Entries(), (std::vector<std::string>{"-", "5:1", "-"}));
    // The one message is the earlier refusal. Unmapping and resetting added none.
    EXPECT_EQ(slot.alerts.size(), 1u);
}

// Runs the same mapping twice, since the report goes to the message string when one is bound and
// to a message box otherwise.
TEST(SlotParamsMap, MapAllStopsAtTheFirstParameterWithoutAControlAndReportsItOnce)
{
    for (const bool messageBound : {true, false})
    {
        SCOPED_TRACE(messageBound ? "message string" : "message box");
        CCommandSlot slot(40);
        if (!messageBound)
        {
            // The id is changed between Disconnect and Connect, so that the slot connects again
            // without a message string.
            slot.action.Disconnect();
            slot.action.GetAttributes().messageStringId.clear();
            ASSERT_TRUE(slot.action.Connect(slot.model));
        }
        slot.Load(3);
        std::vector<std::pair<int, int>> entries;
        for (int j = 0; j < 39; ++j)
            entries.emplace_back(5, j);
        // A pair of -1 is a free entry, here the last of the 40. Together with the one freed at
        // index 7 that makes two places for three parameters.
        entries.emplace_back(-1, -1);
        entries[7] = {3, 2}; // an old mapping of this slot is cleared first
        entries[8] = {5, 8};
        slot.SetEntries(entries);
        TessellarTest::CCounter changes;
        // Attached after the table was set up, so only the command's own change is counted.
        slot.Mapping().GetValueChangedEvent().AddListener(&changes);

        slot.PopUp({"Params Map", "Map All Params"});
        slot.Mapping().GetValueChangedEvent().DetachListener(&changes);
        const std::vector<std::string> stored = slot.Entries();
        ASSERT_EQ(stored.size(), 40u);
        EXPECT_EQ(stored[7], "3:0") << "the freed entry is the first free one";
        // P0 took index 7, so P1 gets the remaining free entry at the end, and P2 finds none.
        EXPECT_EQ(stored[39], "3:1");
        EXPECT_EQ(std::count(stored.begin(), stored.end(), "3:2"), 0) << "parameter 2 stays unmapped";
        // Clearing the old mapping and adding the two new ones reaches listeners as a single
        // change.
        EXPECT_EQ(changes.count, 1);
        if (messageBound)
        {
            EXPECT_STREQ(slot.String("slot.message").GetValue(), "Not enough controls for all parameters.");
            EXPECT_TRUE(slot.alerts.empty());
        }
        else
            EXPECT_EQ(slot.alerts,
                      (std::vector<std::string>{"Not Enough Controls for All Parameters: All parameters could not be "
                                                "mapped: not enough controls available."}));
    }
}

TEST(SlotMIDIInput, MarksFollowTheConnectionsIntoThisSlot)
{
    CCommandSlot slot;
    // Only the first connection counts for this menu: the second goes into slot 4, and the third
    // leads out of slot 3. Each of the others would wrongly mark an item if the slot or the
    // direction were ignored.
    SetRoutingConnections(slot, {{kPortEnd, 1, kSlotEnd, 3, 5}, {kPortEnd, 0, kSlotEnd, 4, 0}, {kSlotEnd, 3, kPortEnd, 1, 0}});
    slot.PopUp();
    EXPECT_EQ(slot.top.at(1), "[x] MIDI Input");
    EXPECT_EQ(slot.shown["MIDI Input"],
              (std::vector<std::string>{"[ ] None", "[ ] All Inputs", "---", "[ ] In A", "[x] In B"}));
    // In A is connected, but to slot 4, so from this slot's view it has "None" marked.
    std::vector<std::string> portA = {"[x] None", "[ ] All Channels", "---"};
    std::vector<std::string> portB = {"[ ] None", "[ ] All Channels", "---"};
    // The menu's channels run from 1 to 16 and are the numbers stored in the table, with no shift
    // by one.
    for (int k = 1; k <= 16; ++k)
    {
        portA.push_back("[ ] Channel " + std::to_string(k));
        portB.push_back((k == 5 ? "[x] Channel " : "[ ] Channel ") + std::to_string(k));
    }
    EXPECT_EQ(slot.shown["MIDI Input/In A"], portA);
    EXPECT_EQ(slot.shown["MIDI Input/In B"], portB);

    // The marked channel's item disconnects that channel only.
    slot.PopUp({"MIDI Input", "In B", "Channel 5"});
    // The connection of slot 4 and the outgoing one of slot 3 are left as they were.
    EXPECT_EQ(RoutingTexts(slot.RoutingTable()), (std::vector<std::string>{"0,0>1,4@0", "1,3>0,1@0"}));
    slot.PopUp();
    EXPECT_EQ(slot.top.at(1), "[ ] MIDI Input");
    EXPECT_EQ(slot.shown["MIDI Input"][0], "[x] None");
}

// Each case sets a table, makes one choice and checks both the resulting table and how often
// listeners were told.
TEST(SlotMIDIInput, EachItemChangesTheTableInOneEditOrLeavesItAlone)
{
    struct Case
    {
        const char* name;
        std::vector<RoutedConnection> before;
        std::vector<std::string> choice;
        std::vector<std::string> after;
        // Changes announced for the choice: 1 even where several connections are replaced, and 0
        // where the table already is as asked.
        int changes;
    };
    // Channel 0 and single channels exclude each other for a port. With port 1 on channel 0,
    // "Channel 9" leaves just channel 9. With channels 4 and 9, "All Channels" leaves just channel
    // 0.
    const std::vector<Case> cases = {
        {"all inputs", {}, {"MIDI Input", "All Inputs"}, {"0,0>1,3@0", "0,1>1,3@0", "0,2>1,3@0"}, 1},
        {"all inputs again", {{kPortEnd, 0, kSlotEnd, 3, 0}, {kPortEnd, 1, kSlotEnd, 3, 0}, {kPortEnd, 2, kSlotEnd, 3, 0}},
         {"MIDI Input", "All Inputs"}, {"0,0>1,3@0", "0,1>1,3@0", "0,2>1,3@0"}, 0},
        {"none keeps other slots", {{kPortEnd, 0, kSlotEnd, 3, 2}, {kPortEnd, 2, kSlotEnd, 3, 0}, {kPortEnd, 1, kSlotEnd, 6, 0}},
         {"MIDI Input", "None"}, {"0,1>1,6@0"}, 1},
        {"a channel replaces all channels", {{kPortEnd, 1, kSlotEnd, 3, 0}}, {"MIDI Input", "In B", "Channel 9"},
         {"0,1>1,3@9"}, 1},
        {"all channels replaces single ones", {{kPortEnd, 1, kSlotEnd, 3, 4}, {kPortEnd, 1, kSlotEnd, 3, 9}},
         {"MIDI Input", "In B", "All Channels"}, {"0,1>1,3@0"}, 1},
        {"a port's none", {{kPortEnd, 1, kSlotEnd, 3, 4}, {kPortEnd, 0, kSlotEnd, 3, 9}}, {"MIDI Input", "In B", "None"},
         {"0,0>1,3@9"}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Three input ports, which is why "All Inputs" makes three connections.
        CCommandSlot slot(3, {"In A", "In B", "In C"});
        SetRoutingConnections(slot, c.before);
        TessellarTest::CCounter changes;
        slot.Routing().GetValueChangedEvent().AddListener(&changes);
        slot.PopUp(c.choice);
        slot.Routing().GetValueChangedEvent().DetachListener(&changes);
        EXPECT_EQ(RoutingTexts(slot.RoutingTable()), c.after);
        EXPECT_EQ(changes.count, c.changes);
    }
}

TEST(SlotMIDIOutput, ListsTheOutputPortsAndConnectsOrDisconnectsThisSlotOnly)
{
    CCommandSlot slot(3, {"In A", "In B", "In C"}, {"Out A", "Out B"});
    // One connection out of this slot, one out of slot 2 and one into this slot. The last two must
    // come through each of the steps below unchanged.
    SetRoutingConnections(slot, {{kSlotEnd, 3, kPortEnd, 1, 0}, {kSlotEnd, 2, kPortEnd, 0, 0}, {kPortEnd, 0, kSlotEnd, 3, 0}});
    slot.PopUp();
    EXPECT_EQ(slot.top.at(2), "[x] MIDI Output");
    EXPECT_EQ(slot.shown["MIDI Output"],
              (std::vector<std::string>{"[ ] None", "[ ] All Outputs", "---", "[ ] Out A", "[x] Out B"}));

    slot.PopUp({"MIDI Output", "Out A"});
    // The rows are sorted by source and then destination, not in the order they were added: the
    // connection from the port went in last and stands first.
    EXPECT_EQ(RoutingTexts(slot.RoutingTable()),
              (std::vector<std::string>{"0,0>1,3@0", "1,2>0,0@0", "1,3>0,0@0", "1,3>0,1@0"}));
    slot.PopUp();
    // The mark appears once both ports are connected, even though they were connected one at a
    // time.
    EXPECT_EQ(slot.shown["MIDI Output"][1], "[x] All Outputs");
    slot.PopUp({"MIDI Output", "Out B"});
    EXPECT_EQ(RoutingTexts(slot.RoutingTable()), (std::vector<std::string>{"0,0>1,3@0", "1,2>0,0@0", "1,3>0,0@0"}));
    slot.PopUp({"MIDI Output", "None"});
    EXPECT_EQ(RoutingTexts(slot.RoutingTable()), (std::vector<std::string>{"0,0>1,3@0", "1,2>0,0@0"}));
    // Adds the slot's connections to both ports on channel 0, since an output has no choice of
    // channel in this menu.
    slot.PopUp({"MIDI Output", "All Outputs"});
    EXPECT_EQ(RoutingTexts(slot.RoutingTable()),
              (std::vector<std::string>{"0,0>1,3@0", "1,2>0,0@0", "1,3>0,0@0", "1,3>0,1@0"}));
}

// First tries the commands on a value that is no routing table, then repeats the range checks on a
// real, empty one.
TEST(SlotMIDIRouting, WithoutARoutingTableTheMenusShowNothingAndTheCommandsDoNothing)
{
    CCommandSlot slot;
    slot.Routing().SetValue(CParamsMappingTable()); // a value of another kind
    TessellarTest::CCounter changes;
    slot.Routing().GetValueChangedEvent().AddListener(&changes);
    slot.PopUp({"MIDI Input", "All Inputs"});
    slot.PopUp({"MIDI Output", "All Outputs"});
    // The pair is a port index and a channel, where 0 means all channels and 16 is the last.
    slot.action.ConnectMIDIInput({7, 0});   // past the ports
    slot.action.ConnectMIDIInput({0, 17});  // past the channels
    slot.Routing().GetValueChangedEvent().DetachListener(&changes);
    // The other value is left in place. None of the commands replaces it with a new routing table.
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(slot.top.at(1), "[ ] MIDI Input");
    EXPECT_EQ(slot.shown["MIDI Output"][0], "[x] None");

    // Ports or channels out of range are refused also with a table.
    slot.Routing().SetValue(CMIDIRoutingTable());
    // The default slot has two input ports, so index 2 is the first one past the end.
    slot.action.ConnectMIDIInput({2, 0});
    slot.action.ConnectMIDIInput({0, -1});
    slot.action.ConnectMIDIOutput(2);
    EXPECT_TRUE(slot.RoutingTable().connections.empty());
}

} // namespace SlotTest
