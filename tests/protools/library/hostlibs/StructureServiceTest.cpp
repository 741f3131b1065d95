/*
 * Checks the calls that pass structures on to a service fetched from the host. The service is
 * asked for with message 18 on the first call after the host's callback is set, and the outcome,
 * granted or refused, is remembered for later calls. Without a service, registering and
 * unregistering answer 0 and reach nothing. That memory and the callback outlive a test, so the
 * fixture clears both before and after each one.
 */
#include <gtest/gtest.h>

#include "platform/protools/ProToolsHost.h"
#include "protools/library/TestGroup.h"
#include "protools/library/hostlibs/StructureService.h"

using ProToolsStandIn::CProToolsHost;

namespace
{

class StructureServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A service remembered from an earlier test would belong to a host that no longer exists.
        ForgetStructureService();
        m_group.SetHostCallback(nullptr);
    }
    void TearDown() override
    {
        m_group.SetHostCallback(nullptr);
        ForgetStructureService();
    }

    // Setting the callback through this group is what makes the host reachable.
    CTestGroup m_group;
    int m_object = 0;
};

TEST_F(StructureServiceTest, FetchedOnceAfterTheCallbackArrives)
{
    CProToolsHost host;
    // Before the host's callback: no service, and nothing remembered.
    EXPECT_EQ(RegisterSmartStructure(&m_object, 3), 0);
    EXPECT_EQ(GetStructureService(), nullptr);

    m_group.SetHostCallback(CProToolsHost::HostCallback());
    EXPECT_EQ(RegisterSmartStructure(&m_object, -1), 0);
    ASSERT_EQ(host.Structures().count(&m_object), 1u);
    EXPECT_EQ(host.Structures().at(&m_object).kind, -1); // the kind's sign is kept

    const FicDescriptionWord words[] = {1, 2, 3};
    // The size is given in bytes, not words; the host divides it back into the three words checked
    // below.
    SFicStructureDescription description{words, nullptr, sizeof words};
    EXPECT_EQ(DescribeSmartStructure(&m_object, &description), 0);
    EXPECT_EQ(host.Structures().at(&m_object).lastDescription, (std::vector<FicDescriptionWord>{1, 2, 3}));
    EXPECT_EQ(UnregisterSmartStructure(&m_object), 0);
    EXPECT_EQ(host.Structures().count(&m_object), 0u);
    // The service's own answers come back: describing an unknown object fails.
    EXPECT_EQ(DescribeSmartStructure(&m_object, &description), -1);
    // One request served all the calls above, including those made after the object was
    // unregistered.
    EXPECT_EQ(host.EventsNamed("message 18").size(), 1u);
}

TEST_F(StructureServiceTest, ARefusalIsFinal)
{
    CProToolsHost host;
    host.SetStructureServiceAnswer(-5);
    m_group.SetHostCallback(CProToolsHost::HostCallback());
    EXPECT_EQ(RegisterSmartStructure(&m_object, 3), 0);
    // The host would now agree, but the refusal is remembered: the calls below answer 0, send no
    // second request and register nothing.
    host.SetStructureServiceAnswer(0);
    EXPECT_EQ(RegisterSmartStructure(&m_object, 3), 0);
    EXPECT_EQ(UnregisterSmartStructure(&m_object), 0);
    EXPECT_EQ(host.EventsNamed("message 18").size(), 1u);
    EXPECT_TRUE(host.Structures().empty());
}

TEST_F(StructureServiceTest, TheMostRecentStructureIsTheLastConstructed)
{
    int first = 0;
    int second = 0;
    NoteSmartStructureConstructed(&first);
    NoteSmartStructureConstructed(&second);
    EXPECT_EQ(GetCurrentSmartStructure(), &second);
}

} // namespace
