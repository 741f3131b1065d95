#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/carbon/MacResources.h"
#include "platform/protools/ProToolsHost.h"
#include "protools/library/ProcessTestSupport.h"
#include "protools/library/dsp/DSP.h"
#include "protools/library/dsp/DSPProcess.h"
#include "protools/library/dsp/DSPProcessGroup.h"
#include "protools/library/dsp/DSPProcessType.h"
#include "protools/library/hostlibs/LibAccess.h"
#include "protools/library/util/DAEError.h"

namespace
{

class CDSPTestProcess : public CDSPProcess
{
public:
    SInt32 GetInputCount(SInt16* count) override
    {
        *count = 1;
        return 0;
    }
    SInt32 GetOutputCount(SInt16* count) override
    {
        *count = 2;
        return 0;
    }
    // Throws before the base class has set anything up, so the type has to take back a process
    // that is only half made.
    void Initialize() override
    {
        if (failInitialize)
        {
            throw CDAEError(-1234);
        }
        CDSPProcess::Initialize();
    }
    // Counts through the pointer, which must be set before this runs; CreateProcessObject does so
    // for processes made by the type.
    SInt32 HostRequest144() override
    {
        ++*notices;
        return 0;
    }
    bool failInitialize = false;
    // Points at the counter in the type, so the count can still be read after the process itself
    // has been taken away.
    int* notices = nullptr;
};

class CDSPTestType : public CDSPProcessType
{
public:
    SInt32 GetInputChannelCount(SInt32, SInt16* count) override
    {
        *count = 1;
        return 0;
    }
    SInt32 GetOutputChannelCount(SInt32, SInt16* count) override
    {
        *count = 2;
        return 0;
    }
    // No bundle here: the resource cache finds nothing.
    std::unique_ptr<std::vector<UInt8>> LoadNamedResource(OSType) override { return nullptr; }
    // Null and a throwing Initialize are two different failures for the caller: the first comes
    // back as a status, the second as an exception. Both switches are read at creation and stay on
    // until the test turns them off.
    CDSPProcess* CreateProcessObject() override
    {
        if (makeNothing)
        {
            return nullptr;
        }
        auto* process = new CDSPTestProcess();
        process->failInitialize = failNext;
        process->notices = &notices;
        return process;
    }
    // Callers use the result without a check, so the ID must belong to an instance that still
    // exists.
    CDSPTestProcess* Instance(SInt32 id) const { return dynamic_cast<CDSPTestProcess*>(FindInstance(id)); }
    // Gives the IDs in list order, which is the order of creation and not of the numbers once an
    // ID has been reused.
    std::vector<SInt32> IDs() const
    {
        std::vector<SInt32> ids;
        for (CProcess* instance : GetInstances())
        {
            ids.push_back(instance->GetInstanceID());
        }
        return ids;
    }
    bool failNext = false;
    bool makeNothing = false;
    int notices = 0;
};

class CDSPTestGroup : public CDSPProcessGroup
{
public:
    // strncpy fills the rest of the buffer with zeros, so name must really have room for maxLength
    // bytes.
    SInt32 GetProductName(char* name, SInt32 maxLength) override
    {
        std::strncpy(name, "Test", static_cast<std::size_t>(maxLength));
        return 0;
    }
    SInt32 GetTypeIdentity(SInt32, UInt32* manufacturerID, UInt32* productID, UInt32* typeID) override
    {
        *manufacturerID = *productID = *typeID = 0;
        return 0;
    }
    // A forced failure throws before a type exists, which leaves the type pointer null. Otherwise
    // the pointer is kept here as well, so tests can reach the type that was added.
    void CreateTypes() override
    {
        if (failTypes)
        {
            throw CDAEError(-4321);
        }
        type = new CDSPTestType();
        AddProcessType(type);
    }
    bool failTypes = false;
    CDSPTestType* type = nullptr;
};

// A DSP object that only counts.
class CCountingDSP : public CDSP
{
public:
    void PostMessage1(SInt16, SInt16, SInt32, SInt32) override {}
    void PostMessage2(SInt16, SInt16, SInt32, SInt32) override {}
    void PostMessage1Default(SInt16, SInt16, SInt32) override {}
    void PostMessage2Default(SInt16, SInt16, SInt32) override {}
};

TEST(DSPProcessTest, InterfaceQueries)
{
    ProToolsStandIn::CProToolsHost host;
    CDSPTestProcess process;
    void* first = nullptr;
    void* second = nullptr;
    EXPECT_EQ(process.QueryInterface(kIID_IProcess, &first), 0);
    EXPECT_EQ(process.QueryInterface(kIID_IProcess2, &second), 0);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // IProcess and IProcess2 are answered with one and the same face, so a pointer got through
    // either ID compares equal.
    EXPECT_EQ(first, static_cast<IProcess2*>(&process));
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(process.QueryInterface(kIID_IProcessGroup, &other), DOA::kE_NOINTERFACE);
    // One reference from construction and one for each of the two successful queries; the refused
    // query adds none.
    EXPECT_EQ(process.GetReferenceCount(), 3);

    CDSPTestType type;
    void* typeFace = nullptr;
    EXPECT_EQ(type.QueryInterface(kIID_IProcessType, &typeFace), 0);
    EXPECT_EQ(typeFace, static_cast<IProcessType2*>(&type));
    EXPECT_EQ(type.QueryInterface(kIID_IProcessType2, &typeFace), 0);
    EXPECT_EQ(type.QueryInterface(kIID_IProcess, &other), DOA::kE_NOINTERFACE);
    OSType id = 0;
    EXPECT_EQ(type.GetTypeIDFace(&id), 0);
    EXPECT_EQ(id, 0x73774453u);
}

TEST(DSPProcessTest, UseCountsFollowThePlacement)
{
    ProToolsStandIn::CProToolsHost host;
    SDsiDSPRecord chip{};
    CCountingDSP dsp;
    // The object takes the address of its record as an integer, and the process hands the same
    // integer back once it is attached.
    dsp.AttachDSP(reinterpret_cast<std::intptr_t>(&chip));
    // Placing copies this value into the process as its first DSP reference, which is read back as
    // 7 below.
    dsp.SetClientData(7);
    CDSPTestProcess process;
    EXPECT_EQ(process.AttachToDSPFace(&dsp), 0) << "no 'cmvc': placed without connections";
    EXPECT_EQ(process.IsOnDSPFace(), 1);
    EXPECT_EQ(dsp.GetUseCount(), 1);
    EXPECT_EQ(process.GetAttachedDSPRecord(), reinterpret_cast<std::intptr_t>(&chip));
    EXPECT_EQ(process.GetDSPRefA(), 7);
    EXPECT_EQ(process.DetachFromDSP(), 0);
    EXPECT_EQ(process.IsOnDSPFace(), 0);
    EXPECT_EQ(dsp.GetUseCount(), 0);
    EXPECT_EQ(process.GetDSPObject(), nullptr);
}

// A process whose connections fail to follow it: listeners, or talkers after the listeners.
class CUnconnectableProcess : public CDSPTestProcess
{
public:
    SInt32 ReactivateListeners() override { return listenersAnswer; }
    SInt32 ReactivateTalkers() override { return talkersAnswer; }
    SInt32 DeactivateTalkers() override { return 0; }
    // Counted because this call is the visible sign that listeners already reactivated were taken
    // back.
    SInt32 DeactivateListeners() override
    {
        ++listenerDeactivations;
        return 0;
    }
    SInt32 listenersAnswer = 0;
    SInt32 talkersAnswer = 0;
    int listenerDeactivations = 0;
};

TEST(DSPProcessTest, APlacementWhoseConnectionsFailIsUndone)
{
    ProToolsStandIn::CProToolsHost host;
    ASSERT_EQ(BindDAELibAccess(), 0);
    // With this selector answering 1, placing a process also moves its connections. The use-count
    // test above leaves it unset and so runs without them.
    host.SetGestalt(0x636D7663 /* 'cmvc' */, 0, 1);
    struct SCase
    {
        SInt32 listeners;
        SInt32 talkers;
        SInt32 result;
        // Listeners are reactivated before talkers. If the listeners fail with -55, none are
        // deactivated. If they succeed and the talkers then fail with -66, the listeners are
        // deactivated once before the error is returned.
        int deactivations;
    } cases[] = {{0, 0, 0, 0}, {-55, 0, -55, 0}, {0, -66, -66, 1}};
    for (const auto& c : cases)
    {
        host.ClearEvents();
        SDsiDSPRecord chip{};
        CCountingDSP dsp;
        dsp.AttachDSP(reinterpret_cast<std::intptr_t>(&chip));
        dsp.SetClientData(3);
        CUnconnectableProcess process;
        // Values from before the placement. Success replaces the first one with the client data,
        // 3; a failed placement leaves 0 and does not bring back 11.
        process.SetDSPRefA(11);
        process.SetDSPRefB(22);
        process.listenersAnswer = c.listeners;
        process.talkersAnswer = c.talkers;
        EXPECT_EQ(process.AttachToDSPFace(&dsp), c.result) << c.result;
        EXPECT_EQ(process.listenerDeactivations, c.deactivations) << c.result;
        // The engine was asked to prepare, and released afterwards whatever happened.
        EXPECT_EQ(host.EventsNamed("DAE FicPrepareForConnections").size(), 2u) << c.result;
        const bool placed = c.result == 0;
        EXPECT_EQ(process.IsOnDSPFace(), placed ? 1 : 0) << c.result;
        EXPECT_EQ(dsp.GetUseCount(), placed ? 1 : 0) << c.result;
        EXPECT_EQ(process.GetDSPObject(), placed ? &dsp : nullptr) << c.result;
        EXPECT_EQ(process.GetAttachedDSPRecord(), placed ? reinterpret_cast<std::intptr_t>(&chip) : 0)
            << c.result;
        EXPECT_EQ(process.GetDSPRefA(), placed ? 3 : 0) << c.result;
        // A placed process still holds a use of the DSP, so it is detached before both go out of
        // scope at the end of the pass.
        if (placed)
        {
            EXPECT_EQ(process.DetachFromDSP(), 0);
            EXPECT_EQ(dsp.GetUseCount(), 0);
        }
    }
    ReleaseDAELibAccess();
}

// The process here was made without a type or group, so there is nobody to ask for its
// connections, and both calls answer with a status instead of touching a host.
TEST(DSPProcessTest, ConnectionsOfAProcessOutsideAGroupAreRefusedNotGuessed)
{
    CDSPTestProcess process;
    EXPECT_EQ(process.DeactivateTalkers(), kDAEErrNoGroup);
    EXPECT_EQ(process.ReactivateListeners(), kDAEErrNoGroup);
}

class DSPProcessGroupTest : public ::testing::Test
{
protected:
    // Runs after the test body, when the local hosts are already gone. Bindings left in place
    // would carry over into the next test and its new host.
    void TearDown() override
    {
        ReleaseDAELibAccess();
        ReleaseDSILibAccess();
        ReleaseDSPMgrLibAccess();
    }
};

TEST_F(DSPProcessGroupTest, InitializeStartsTheDSPInterfaceAndSharesTheLists)
{
    ProToolsStandIn::CProToolsHost host;
    CDSPTestGroup group;
    ASSERT_EQ(group.Initialize(), 0);
    EXPECT_NE(GetDSILibAccess(), nullptr);
    EXPECT_FALSE(host.EventsNamed("DSI InitSADriver").empty());
    ASSERT_NE(group.type, nullptr);
    // These compare pointers, not contents: type and group work on the same lists, so a change
    // made through one is seen by the other.
    EXPECT_EQ(group.type->GetDSPObjectList(), group.GetDSPObjectList());
    EXPECT_EQ(group.type->GetManagedRecordList(), group.GetManagedRecordList());
    EXPECT_EQ(group.type->GetAllocatedRecordList(), group.GetAllocatedRecordList());
    EXPECT_EQ(group.type->GetDSPGroup(), &group);
    void* face = nullptr;
    EXPECT_EQ(group.QueryInterface(kIID_IProcessGroup, &face), 0);
    EXPECT_EQ(group.type->GetGroupFace(), face);
}

TEST_F(DSPProcessGroupTest, AFailingInitializeLeavesNoListBehind)
{
    {
        // The inner block ends this host and its group before the next host is created. Without
        // the DSP interface Initialize throws -9065, and the three lists must be null again
        // afterwards.
        ProToolsStandIn::SHostOptions options;
        options.offerDSI = false;
        ProToolsStandIn::CProToolsHost host(options);
        CDSPTestGroup group;
        try
        {
            group.Initialize();
            ADD_FAILURE() << "a host without the DSP interface";
        }
        catch (const CDAEError& error)
        {
            EXPECT_EQ(error.GetCode(), -9065);
        }
        EXPECT_EQ(group.GetDSPObjectList(), nullptr);
        EXPECT_EQ(group.GetManagedRecordList(), nullptr);
        EXPECT_EQ(group.GetAllocatedRecordList(), nullptr);
    }
    ProToolsStandIn::CProToolsHost host;
    CDSPTestGroup group;
    // Here the host is complete and the failure comes from CreateTypes, yet the object list has to
    // be gone just the same.
    group.failTypes = true;
    EXPECT_THROW(group.Initialize(), CDAEError);
    EXPECT_EQ(group.GetDSPObjectList(), nullptr);
}

TEST_F(DSPProcessGroupTest, InstanceIDsAreReusedAndFailedCreationsRollBack)
{
    ProToolsStandIn::CProToolsHost host;
    CDSPTestGroup group;
    ASSERT_EQ(group.Initialize(), 0);
    CDSPTestType& type = *group.type;
    SInt32 id = 0;
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_EQ(type.CreateInstance(&id), 0);
    }
    EXPECT_EQ(host.EventsNamed("DSPManager AddProcess").size(), 4u);
    EXPECT_EQ(host.EventsNamed("DSPManager ActivateProcess").size(), 4u);
    // Leaves a gap in the numbers 1 to 4. The next creation takes the free 3 and the one after it
    // 5, while the list keeps appending, which is why it later reads 1, 2, 4, 3, 5.
    ASSERT_EQ(type.DeleteInstance(3), 0);
    EXPECT_EQ(host.EventsNamed("DSPManager DeactivateProcess").size(), 1u);
    EXPECT_EQ(host.EventsNamed("DSPManager RemoveProcess").size(), 1u);
    EXPECT_EQ(type.IDs(), (std::vector<SInt32>{1, 2, 4}));
    ASSERT_EQ(type.CreateInstance(&id), 0);
    EXPECT_EQ(id, 3);
    ASSERT_EQ(type.CreateInstance(&id), 0);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(type.Instance(5)->GetDSPProcessType(), &type);
    EXPECT_EQ(type.Instance(5)->GetProcessTypeFace(), static_cast<IProcessType2*>(&type));

    // A process that fails to set up is taken away again: the list and the next ID are as before.
    type.failNext = true;
    EXPECT_THROW(type.CreateInstance(&id), CDAEError);
    type.failNext = false;
    EXPECT_EQ(type.notices, 1);
    EXPECT_EQ(type.IDs(), (std::vector<SInt32>{1, 2, 4, 3, 5}));
    type.makeNothing = true;
    // Two failed creations have passed by now and neither used up a number, so the next success
    // gets 6.
    EXPECT_EQ(type.CreateInstance(&id), kDAEErrNullPointer);
    type.makeNothing = false;
    ASSERT_EQ(type.CreateInstance(&id), 0);
    EXPECT_EQ(id, 6);
}

TEST_F(DSPProcessGroupTest, WithoutTheDSPManagerNoInstanceIsKept)
{
    ProToolsStandIn::SHostOptions options;
    options.offerDSPManager = false;
    ProToolsStandIn::CProToolsHost host(options);
    CDSPTestGroup group;
    // A missing DSP manager does not stop the group; it shows only when an instance has to be
    // added to the manager.
    ASSERT_EQ(group.Initialize(), 0);
    SInt32 id = 0;
    EXPECT_EQ(group.type->CreateInstance(&id), kDAEErrNoDSPManager);
    EXPECT_TRUE(group.type->IDs().empty());
    // The refused process is told through HostRequest144 once. The counter sits in the type, so it
    // can be read although the process is gone.
    EXPECT_EQ(group.type->notices, 1);
}

TEST_F(DSPProcessGroupTest, UsageCapacityAndAssignedRecords)
{
    ProToolsStandIn::CProToolsHost host;
    CDSPTestGroup group;
    ASSERT_EQ(group.Initialize(), 0);
    CDSPTestType& type = *group.type;
    SDsiDSPRecord chip{};
    CCountingDSP dsp;
    dsp.AttachDSP(reinterpret_cast<std::intptr_t>(&chip));
    SInt32 id = 0;
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(type.CreateInstance(&id), 0);
        // Sets the host's value for the DSP and the DSP object together; the object's use count
        // goes up by one with each instance, to 3.
        type.Instance(id)->SetDSP(0x55, &dsp);
    }
    EXPECT_EQ(group.GetDSPUsagePercent(0x55), 100);
    EXPECT_EQ(group.GetDSPUsagePercent(0x56), 0);
    EXPECT_EQ(dsp.GetUseCount(), 3);
    EXPECT_EQ(type.ReleaseDSP(&dsp), 0) << "still used: kept";

    EXPECT_FALSE(group.IsRecordAssigned(0x77));
    // Setting the host value alone is enough to make a record count as assigned, with no DSP
    // object attached for it.
    type.Instance(2)->SetHostDSPValue(0x77);
    EXPECT_TRUE(group.IsRecordAssigned(0x77));
    // Answers 0 although nothing is released: instance 2 still holds 0x77, so the manager must not
    // be called.
    EXPECT_EQ(type.ReleaseRecordIfUnassigned(0x77), 0);
    EXPECT_TRUE(host.EventsNamed("DSPManager ReleaseRecord").empty());

    // 480001 holds 48000 ten whole times, and the expected capacity is half of that, 5. A second
    // argument of 0 gives 0 and not a division by zero.
    EXPECT_EQ(CDSPProcessGroup::CapacityOf(10 * 48000 + 1, 48000), 5);
    EXPECT_EQ(CDSPProcessGroup::CapacityOf(10 * 48000 + 1, 0), 0);
    // Each call gives back one use. The DSP is a local declared after the group, so it is
    // destroyed first and no instance may still refer to it.
    for (int i = 1; i <= 3; ++i)
    {
        type.Instance(i)->SetDSP(0, nullptr);
    }
    EXPECT_EQ(dsp.GetUseCount(), 0);
}

TEST_F(DSPProcessGroupTest, DeletingAnInstanceSweepsTheDSPsNoProcessUses)
{
    ProToolsStandIn::CProToolsHost host;
    CTestBundleOnDisk bundle({{FourChars("STR "), 128, {1, 'x'}, ""}});
    auto* group = new CDSPTestGroup();
    CScopedPlugIn plugIn(bundle.Bundle(), group);
    ASSERT_EQ(plugIn.result, 0);
    // A reference to the group's own list: assigning to it changes what the group sweeps.
    std::vector<CDSP*>& dsps = *group->GetDSPObjectList();
    auto* unused = new CCountingDSP();
    auto* used = new CCountingDSP();
    used->IncrementUseCount();
    dsps = {unused, used};

    SInt32 id = 0;
    ASSERT_EQ(group->CreateInstance(CDSPProcessType::kTypeID, &id), 0);
    ASSERT_EQ(group->DeleteInstance(CDSPProcessType::kTypeID, id), 0);
    EXPECT_EQ(dsps, std::vector<CDSP*>{used}) << "the unused DSP went";

    // A use count below 0 is a bookkeeping fault: reported, nothing swept.
    used->DecrementUseCount();
    used->DecrementUseCount();
    ASSERT_EQ(group->CreateInstance(CDSPProcessType::kTypeID, &id), 0);
    EXPECT_EQ(group->DeleteInstance(CDSPProcessType::kTypeID, id), -7150);
    EXPECT_EQ(dsps, std::vector<CDSP*>{used});
    // The list is emptied before the object is deleted, so the group is not left with a pointer to
    // freed memory.
    dsps.clear();
    delete used;
    UseResFile(0);
}

} // namespace
