/*
 * Runs groups, types, plug-ins, ports, controls and workers against the test host and checks what
 * they register and publish. Structure answers an object's registration, or null once the object
 * is withdrawn, and Descriptions answers the word lists published for it so far. A group holds
 * types, a type makes plug-ins under a key, and a plug-in holds its ports, workers and controls.
 * One publication of a plug-in adds three descriptions, so the counts rise in steps of three.
 * Asking for something that does not exist mostly answers a placeholder, which the tests compare
 * by address.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protools/library/shell/PlugIn.h"
#include "protools/library/shell/PlugInControl.h"
#include "protools/library/shell/PlugInData.h"
#include "protools/library/shell/PlugInPort.h"
#include "protools/library/shell/PlugInType.h"
#include "protools/library/shell/PlugInWorker.h"
#include "protools/library/shell/ShellTestSupport.h"

namespace
{

// A plug-in whose port counts may change, answering the broadcasts with a value of the test's.
class CResizablePlugIn : public CPlugIn
{
public:
    using CPlugIn::CPlugIn;
    // Without this and the next override SetInputCount and SetOutputCount refuse a different
    // count, as the tests with a plain CPlugIn show.
    bool CanChangeInputCount() override { return true; }
    bool CanChangeOutputCount() override { return true; }
    // A broadcast of 0 is answered with 0 whatever the test has set, so it passes on to the next
    // plug-in. The call is counted before the answer is chosen, which shows whether a plug-in was
    // reached at all.
    SInt32 OnBroadcastB(SInt32 value) override
    {
        ++broadcasts;
        return value == 0 ? 0 : answer;
    }

    SInt32 answer = 0;
    int broadcasts = 0;
};

class CMakingType : public CPlugInType
{
public:
    using CPlugInType::CPlugInType;
    // The owner is passed as null, and the plug-in then carries its own address in word 4 of its
    // identity. The new object belongs to the type, whose DeletePlugIn removes it.
    CPlugIn* NewPlugIn(SInt32*) override
    {
        CPlugIn* owner = nullptr;
        return new CResizablePlugIn(this, owner);
    }
};

class PlugInShellTest : public ShellTest
{
protected:
    // The size is turned into an int so that it compares with plain literals without mixing signed
    // and unsigned.
    int PlugInDescriptions(const void* plugIn) { return static_cast<int>(Descriptions(plugIn).size()); }
};

TEST_F(PlugInShellTest, PortCountsChangeWhereThePlugInAllowsIt)
{
    CPlugInGroup group(0x66);
    CMakingType type(&group);
    group.Types().Add(&type);
    SInt32 key = 5;
    ASSERT_EQ(type.CreatePlugIn(&key), 0);
    EXPECT_EQ(type.CreatePlugIn(&key), kShellKeyInUse);
    auto* plugIn = static_cast<CResizablePlugIn*>(type.GetPlugIn(5));
    // GetPlugIn answers the default plug-in for a key it does not hold. That one is no
    // CResizablePlugIn, so the test must stop here before it uses the cast pointer.
    ASSERT_NE(plugIn, type.GetDefaultPlugIn());
    EXPECT_EQ(Structure(plugIn)->kind, 3);
    EXPECT_EQ(PlugInDescriptions(plugIn), 3);                     // published when made: 2, the plug-in, 3
    EXPECT_EQ(plugIn->GetIdentity().words[4], ShellWord(plugIn)); // its own owner
    EXPECT_EQ(plugIn->GetIdentity().words[3], 0x66u);

    EXPECT_EQ(plugIn->SetInputCount(2), 0);
    ASSERT_EQ(plugIn->GetInputCount(), 2);
    EXPECT_EQ(plugIn->GetInput(2)->GetPortNumber(), 2);
    EXPECT_EQ(Structure(plugIn->GetInput(2))->kind, 4);
    EXPECT_EQ(PlugInDescriptions(plugIn), 6);
    EXPECT_EQ(plugIn->SetInputCount(2), 0); // the same count publishes again
    EXPECT_EQ(PlugInDescriptions(plugIn), 9);
    EXPECT_EQ(plugIn->SetInputCount(-1), 0); // changes and publishes nothing
    EXPECT_EQ(PlugInDescriptions(plugIn), 9);

    // A port numbered 0 takes the next number.
    auto* third = new CPlugInInput(plugIn, 0);
    // The constructor attaches the port to the plug-in, which had two inputs, so 0 turns into 3.
    // The test does not delete the port itself: reducing the count to 1 below does that.
    EXPECT_EQ(third->GetPortNumber(), 3);
    EXPECT_EQ(plugIn->GetInputCount(), 3);
    CPlugInPort* second = plugIn->GetInput(2);
    EXPECT_EQ(plugIn->SetInputCount(1), 0);
    EXPECT_EQ(Structure(second), nullptr); // deleted and withdrawn
    // A publication ends with the plug-in's own description followed by one more, hence the last
    // but one. Its words hold the identity, then 1 and the address of the input that stays, then
    // two zeros while there are no outputs.
    EXPECT_EQ(Descriptions(plugIn).at(Descriptions(plugIn).size() - 2),
              (ShellWords{1, plugIn->GetIdentity().words[0], plugIn->GetIdentity().words[1],
                          plugIn->GetIdentity().words[2], 0x66, ShellWord(plugIn), 1,
                          ShellWord(plugIn->GetInput(1)), 0, 0}));

    EXPECT_EQ(plugIn->SetOutputCount(1), 0);
    EXPECT_EQ(Structure(plugIn->GetOutput(1))->kind, 5);

    // Positions that do not exist answer the type's placeholder port.
    CPlugInPort* placeholder = plugIn->GetInput(0);
    // One placeholder serves inputs and outputs alike. It claims to be connected and refuses a
    // connection, so a caller that looks for a free port will not settle on it.
    EXPECT_EQ(placeholder, type.GetDefaultPort());
    EXPECT_EQ(plugIn->GetOutput(2), placeholder);
    EXPECT_TRUE(placeholder->IsConnected());
    EXPECT_EQ(placeholder->SetConnection(7), -7106);
    CPlugInPort* port = plugIn->GetInput(1);
    EXPECT_FALSE(port->IsConnected());
    EXPECT_EQ(port->SetConnection(7), 0);
    EXPECT_TRUE(port->IsConnected());
    EXPECT_EQ(port->ClearConnection(), 0);
    EXPECT_FALSE(port->IsConnected());

    EXPECT_EQ(type.DeletePlugIn(5), 0);
    EXPECT_EQ(Structure(plugIn), nullptr);
    // The key went with the plug-in, so a second deletion is an error rather than a silent
    // success.
    EXPECT_EQ(type.DeletePlugIn(5), kShellNotOwnPlugIn);
}

// The same rules for both directions of ports.
struct SPortDirection
{
    const char* what;
    // Pointers to members let one test body run for inputs and outputs; a rule changed for one
    // direction only then fails under the name in what.
    SInt16 (CPlugIn::*set)(SInt32);
    SInt32 (CPlugIn::*count)();
    CPlugInPort* (CPlugIn::*get)(SInt32);
    SInt32 kind; // how the ports register
    SInt16 fixed; // the answer of a plug-in whose count may not change
};

const SPortDirection kPortDirections[] = {
    {"inputs", &CPlugIn::SetInputCount, &CPlugIn::GetInputCount, &CPlugIn::GetInput, 4, kShellInputCountFixed},
    {"outputs", &CPlugIn::SetOutputCount, &CPlugIn::GetOutputCount, &CPlugIn::GetOutput, 5,
     kShellOutputCountFixed},
};

TEST_F(PlugInShellTest, EveryCountChangePublishesForInputsAndOutputsAlike)
{
    for (const SPortDirection& d : kPortDirections)
    {
        SCOPED_TRACE(d.what);
        // Each direction gets its own group, type and plug-in, so the count of descriptions starts
        // again at 3.
        CPlugInGroup group(0x66);
        CMakingType type(&group);
        group.Types().Add(&type);
        SInt32 key = 5;
        ASSERT_EQ(type.CreatePlugIn(&key), 0);
        CPlugIn* plugIn = type.GetPlugIn(5);
        const auto set = [&](SInt32 n) { return (plugIn->*d.set)(n); };
        const auto port = [&](SInt32 position) { return (plugIn->*d.get)(position); };
        EXPECT_EQ(PlugInDescriptions(plugIn), 3);

        // Growing makes numbered, registered ports and publishes.
        EXPECT_EQ(set(3), 0);
        ASSERT_EQ((plugIn->*d.count)(), 3);
        for (SInt32 p = 1; p <= 3; ++p)
        {
            EXPECT_EQ(port(p)->GetPortNumber(), p);
            EXPECT_EQ(Structure(port(p))->kind, d.kind);
        }
        EXPECT_EQ(PlugInDescriptions(plugIn), 6);
        // The same count publishes again; a negative one changes and publishes nothing.
        EXPECT_EQ(set(3), 0);
        EXPECT_EQ(PlugInDescriptions(plugIn), 9);
        EXPECT_EQ(set(-1), 0);
        EXPECT_EQ(PlugInDescriptions(plugIn), 9);
        EXPECT_EQ((plugIn->*d.count)(), 3);

        // Shrinking deletes the last ports, withdraws them and publishes the ports that stay.
        CPlugInPort* second = port(2);
        CPlugInPort* third = port(3);
        EXPECT_EQ(set(1), 0);
        EXPECT_EQ((plugIn->*d.count)(), 1);
        EXPECT_EQ(Structure(second), nullptr);
        EXPECT_EQ(Structure(third), nullptr);
        // Two ports go but only one publication follows: 9 + 3 = 12, not 15.
        EXPECT_EQ(PlugInDescriptions(plugIn), 12);
        EXPECT_EQ(port(2), type.GetDefaultPort());
        EXPECT_EQ(type.DeletePlugIn(5), 0);
    }
    for (const SPortDirection& d : kPortDirections)
    {
        SCOPED_TRACE(d.what);
        SPlugInIdentity identity;
        identity.words[0] = 1;
        CPlugIn fixed(identity);
        // The plug-in has no ports, so 1 would be a change and is refused without a publication,
        // while 0 is the current count and publishes.
        EXPECT_EQ((fixed.*d.set)(1), d.fixed);
        EXPECT_EQ(PlugInDescriptions(&fixed), 0);
        EXPECT_EQ((fixed.*d.set)(0), 0);
        EXPECT_EQ(PlugInDescriptions(&fixed), 3);
    }
}

TEST_F(PlugInShellTest, FixedPlugInsRefuseCountChangesAndNeedATypeForDefaults)
{
    SPlugInIdentity identity;
    identity.words[0] = 1;
    CPlugIn plugIn(identity);
    EXPECT_EQ(plugIn.SetInputCount(1), kShellInputCountFixed);
    EXPECT_EQ(plugIn.SetOutputCount(1), kShellOutputCountFixed);
    EXPECT_EQ(PlugInDescriptions(&plugIn), 0);
    EXPECT_EQ(plugIn.SetInputCount(0), 0); // the current count: published
    EXPECT_EQ(PlugInDescriptions(&plugIn), 3);
    EXPECT_EQ(plugIn.Slot43(), 0x20202020u);
    EXPECT_EQ(plugIn.Slot46(), kShellForeignChunk);
    EXPECT_EQ(plugIn.Slot26(), kShellNotImplemented);

    SFicPlugInSpec record;
    // A pattern other than zero separates the fields the call clears from those it leaves: the
    // host word keeps 0x5A5A5A5A while the identity fields become 0.
    std::memset(&record, 0x5A, sizeof record);
    EXPECT_EQ(plugIn.ClearIdentityOfRecord(&record), 0);
    EXPECT_EQ(record.fHostWords[7], 0x5A5A5A5Au);
    EXPECT_EQ(record.fManufacturerID, 0u);
    EXPECT_EQ(record.fInstanceID, 0);

    try
    {
        // The default port comes from the type, and this plug-in was made from an identity alone.
        // The call throws its status as a 16-bit integer, and a handler matches that exact type,
        // so throwing an int would escape it.
        plugIn.GetInput(1);
        FAIL() << "a default port without a type";
    }
    catch (std::int16_t status)
    {
        EXPECT_EQ(status, kShellNoStructure);
    }
}

TEST_F(PlugInShellTest, ADataBlockSharedByTwoWorkersIsDescribedOncePerPublication)
{
    SPlugInIdentity identity;
    CPlugIn plugIn(identity);
    CPlugInData block;
    // Binds to the data block declared just before it, so the order of these two declarations
    // matters.
    CFieldDescriptor field;
    block.SetLong(field, 3);
    CPlugInWorker first(&plugIn, nullptr, "first");
    CPlugInWorker second(&plugIn, nullptr, "second");
    first.DataBlocks().Add(&block);
    second.DataBlocks().Add(&block);
    plugIn.Publish();
    EXPECT_EQ(Descriptions(&block).size(), 1u);
    plugIn.Publish();
    EXPECT_EQ(Descriptions(&block).size(), 2u);
    // The worker's description names the shared block by its address. Sharing saves the block's
    // second description, not the reference to it in each worker.
    EXPECT_EQ(Descriptions(&first).back(),
              (ShellWords{6, 0, 4, 1, ShellWord(&block), 0, 0, 0, ShellWord(first.GetName()), 0}));
}

TEST_F(PlugInShellTest, ControlsAnswerTheirNames)
{
    SPlugInIdentity identity;
    CPlugIn plugIn(identity);
    // The constructor adds the control to the plug-in and the destructor takes it out again, as
    // the counts of 1 and 0 show.
    auto* control = new CSNPlugInControl(&plugIn);
    EXPECT_EQ(plugIn.GetControlCount(), 1);
    EXPECT_EQ(Structure(control)->kind, 6);
    char text[16];
    // Old text in the buffer shows that a control without names writes an empty string instead of
    // leaving the buffer alone.
    std::strcpy(text, "stale");
    EXPECT_EQ(control->GetControlName(SNameBuffer{15, text}), 0);
    EXPECT_STREQ(text, "");
    AddName(control->Names(), "Frequency");
    AddName(control->Names(), "Freq");
    UInt8 flag = 9;
    // The limit of 5 picks the second name: "Frequency" has 9 characters and does not fit, "Freq"
    // has 4, which is also the result. The limits leave out the closing zero, hence 15 for an
    // array of 16.
    EXPECT_EQ(control->GetControlNameAndFlag(SNameBuffer{5, text}, 0, &flag), 4);
    EXPECT_STREQ(text, "Freq");
    EXPECT_EQ(flag, 0);
    control->GetControlTextA(0, SNameBuffer{15, text});
    EXPECT_STREQ(text, "0");
    delete control;
    EXPECT_EQ(plugIn.GetControlCount(), 0);
}

TEST_F(PlugInShellTest, TypesAndGroupsAnswerForWhatDoesNotExist)
{
    CPlugInGroup group(0x44);
    EXPECT_EQ(Structure(&group)->kind, 1);
    char text[32];
    EXPECT_EQ(group.GetMakerName(SNameBuffer{31, text}), 15);
    EXPECT_STREQ(text, "Digidesign Inc.");
    EXPECT_EQ(group.BroadcastA(12), 0); // no types
    // The value is remembered even though there was no type to receive it.
    EXPECT_EQ(GetLastBroadcastValue(group), 12);

    CPlugInType plain(&group);
    EXPECT_EQ(Structure(&plain)->kind, 2);
    SInt32 key = 4;
    EXPECT_EQ(plain.CreatePlugIn(&key), kShellNoPort);
    // A failed creation also resets the caller's key, here from 4 to 0, so the key must not be
    // used again as if it were still set.
    EXPECT_EQ(key, 0);
    CPlugIn* placeholder = plain.GetPlugIn(77);
    EXPECT_EQ(placeholder, plain.GetDefaultPlugIn());
    EXPECT_EQ(placeholder->SetInputCount(2), kShellUnsupported);
    // Placeholders chain: the default plug-in answers a control too, whose calls return error
    // codes, so callers need no null checks along the way.
    EXPECT_EQ(placeholder->GetControl(1)->Slot5(), -7300);
    EXPECT_EQ(group.GetDefaultType()->CreatePlugIn(&key), kShellPlaceholderType);

    CMakingType making(&group);
    group.Types().Add(&plain);
    group.Types().Add(&making);
    group.SelectTypes(3);
    // Selecting a second time does not add the types again: the count stays 2, and position 3
    // falls to the default type.
    group.SelectTypes(3);
    EXPECT_EQ(group.GetSelectedTypeCount(), 2);
    EXPECT_EQ(group.GetSelectedTypeIdentity(3), group.GetDefaultType()->GetIdentity());
    EXPECT_EQ(group.GetSelectedTypeIdentity(1).words[0], static_cast<FicDescriptionWord>(0xFFFFE471u));

    // A plug-in made in the host's context carries the record's context word; the group's is kept.
    SFicPlugInSpec record{};
    record.fReserved = 0x99;
    record.fInstanceID = 21;
    EXPECT_EQ(making.CreatePlugInInContext(&record), 0);
    EXPECT_EQ(group.GetContextWord(), 0x44);
    auto* made = static_cast<CResizablePlugIn*>(making.GetPlugIn(21));
    EXPECT_EQ(made->GetIdentity().words[3], 0x99u);
    // The group finds the first type that matches the record's identity in four words; none
    // matches the record's zeros, and both types carry the same four.
    EXPECT_EQ(group.GetPlugInForRecord(&record, 21), group.GetDefaultType()->GetDefaultPlugIn());
    const SPlugInIdentity typeIdentity = plain.GetIdentity();
    record.fManufacturerID = static_cast<OSType>(typeIdentity.words[0]);
    record.fProductID = static_cast<OSType>(typeIdentity.words[1]);
    record.fTypeID = static_cast<OSType>(typeIdentity.words[2]);
    record.fReserved = static_cast<UInt32>(typeIdentity.words[3]);
    EXPECT_EQ(group.FindTypeForRecord(&record), &plain);
    // The plug-in with key 21 belongs to the second type, but the search ends at the first match.
    // That type holds no such key and answers its default plug-in.
    EXPECT_EQ(group.GetPlugInForRecord(&record, 21), plain.GetDefaultPlugIn());

    SInt32 second = 22;
    ASSERT_EQ(making.CreatePlugIn(&second), 0);
    auto* other = static_cast<CResizablePlugIn*>(making.GetPlugIn(22));
    // Different answers tell which plug-in replied: -3 comes from the one made first, and -4 would
    // mean that the broadcast went past it.
    made->answer = -3;
    other->answer = -4;
    EXPECT_EQ(group.BroadcastB(1), -3); // stops at the first answer that is not 0
    EXPECT_EQ(other->broadcasts, 0);
    EXPECT_EQ(group.BroadcastB(0), 0);
    // Only the broadcast of 0 got this far. The earlier one stopped at the first plug-in, so that
    // one has been called twice by now and this one once.
    EXPECT_EQ(other->broadcasts, 1);
}

} // namespace
