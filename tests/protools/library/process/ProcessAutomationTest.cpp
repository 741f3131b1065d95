/*
 * Tests how a process talks to the host's automation through DAE names, listeners and tokens.
 * Initialising a process reserves names for the instance and its controls and attaches listeners
 * to the controls; shutting it down removes them. A change made by the program stores and posts
 * the new value, while a user's edit only asks the host to set it. In the other direction Idle
 * fetches waiting tokens, acts on them and hands them back. The fixture makes the group's DAE
 * server before a process is initialised and removes it after the process has shut down.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/protools/FakeFrameworks.h"
#include "platform/protools/ProToolsHost.h"
#include "protools/library/ProcessTestSupport.h"
#include "protools/library/hostlibs/DAEEntries.h"
#include "protools/library/util/ControlValues.h"

using ProToolsStandIn::CProToolsHost;
using ProToolsStandIn::SHostToken;

namespace
{

// A group holding its DAE server and task object, as while instances exist, and the host whose
// control service the tokens go through.
class ProcessAutomationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_host.SetGestalt(FourChars("hsds"), 0, 1);
        m_group = new CTestProcessGroup();
        m_plugIn = std::make_unique<CScopedPlugIn>(nullptr, m_group);
        ASSERT_EQ(m_plugIn->result, 0);
        // Listeners are attached to the task object this creates, so it must exist before a
        // process is initialised.
        m_group->CreateDAEServer();
        ASSERT_NE(CProcessGroup::GetDAETaskObject(), 0);
        // Events of the group's own start-up are dropped, so the counts in the tests belong to the
        // process alone.
        m_host.ClearEvents();
    }
    void TearDown() override
    {
        m_group->DeleteDAEServer();
        m_plugIn.reset();
    }

    // A process with `count` discrete controls (0..100, default 10 * i), initialised.
    std::unique_ptr<CTestProcess> MakeProcess(int count)
    {
        auto process = std::make_unique<CTestProcess>();
        for (int i = 0; i < count; ++i)
        {
            // The digit is a single character, so count may be at most 9. i counts from zero and
            // controls from one: control 1 defaults to 0, control 2 to 10.
            const char id[5] = {'C', 't', 'l', static_cast<char>('1' + i), 0};
            const std::string name = std::string("Control ") + static_cast<char>('1' + i);
            process->AddControl(new CPluginControl_Discrete(FourChars(id), name.c_str(), 0, 100, 10 * i, 1));
        }
        // Names and listeners are made here, for the controls already added. Each test calls
        // Shutdown itself, while the server still exists.
        process->Initialize();
        return process;
    }

    SInt32 NameOf(CProcess& process, SInt32 index)
    {
        SInt32 id = 0;
        process.GetControlNameID(index, &id);
        return id;
    }

    size_t EventCount(const char* what) { return m_host.EventsNamed(what).size(); }

    CProToolsHost m_host;
    CTestProcessGroup* m_group = nullptr;
    std::unique_ptr<CScopedPlugIn> m_plugIn;
};

struct SExpectedToken
{
    OSType type;
    OSType subType;
    // The length of the whole token: 38 bytes of header plus the data. A value adds 4 bytes for
    // 42, a touch 2 and 4 bytes for 44, and a GIAC token nothing.
    SInt16 length;
};

void ExpectTokens(const std::vector<SHostToken>& tokens, const std::vector<SExpectedToken>& expected)
{
    // Stops the helper before the loop could index past the shorter list.
    ASSERT_EQ(tokens.size(), expected.size());
    for (std::size_t i = 0; i < tokens.size(); ++i)
    {
        EXPECT_EQ(tokens[i].Type(), expected[i].type) << i;
        EXPECT_EQ(tokens[i].SubType(), expected[i].subType) << i;
        EXPECT_EQ(tokens[i].Length(), expected[i].length) << i;
        // The part of the header that tokens of each kind share: manufacturer, protocol and once
        // more the name's ID, then two words of zero.
        EXPECT_EQ(static_cast<OSType>(tokens[i].Int32At(12)), FourChars("DGDN")) << i;
        EXPECT_EQ(static_cast<OSType>(tokens[i].Int32At(16)), FourChars("Ctrl")) << i;
        EXPECT_EQ(tokens[i].Int32At(20), tokens[i].NameID()) << i;
        EXPECT_EQ(tokens[i].Int32At(24), 0) << i;
        EXPECT_EQ(tokens[i].Int32At(28), 0) << i;
    }
}

TEST_F(ProcessAutomationTest, NamesAndListenersAreRegisteredAndRemoved)
{
    auto process = MakeProcess(3);
    SInt32 instanceName = 0;
    process->GetInstanceNameID(&instanceName);
    SInt32 reserved = 0;
    // The instance name is the base name plus "/Inst0", looked up from 0, while control names are
    // looked up under the instance's ID. A result of 0 means the name was found, so the check
    // after Shutdown wants anything else.
    EXPECT_EQ(FicSDSGetNameId(0, "Plug-Ins/Undefined BaseName/Inst0", &reserved), 0);
    EXPECT_EQ(reserved, instanceName);
    for (SInt32 i = 1; i <= 3; ++i)
    {
        const std::string name = "Control " + std::to_string(i);
        EXPECT_EQ(FicSDSGetNameId(instanceName, name.c_str(), &reserved), 0);
        EXPECT_EQ(reserved, NameOf(*process, i));
    }

    // Three listeners per control, each with its control's name and the process's task value.
    ASSERT_EQ(m_host.Listeners().size(), 9u);
    std::map<SInt32, int> kinds;
    for (const auto& [object, listener] : m_host.Listeners())
    {
        // The task value ties a listener to its process and control index, which is what an
        // incoming token needs to reach the right control.
        const auto* task = static_cast<const CProcess::SListenerTaskValue*>(listener.taskValue);
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(task->process, process.get());
        EXPECT_EQ(listener.nameID, NameOf(*process, task->controlIndex));
        EXPECT_EQ(listener.task, CProcessGroup::GetDAETaskObject());
        EXPECT_EQ(listener.protocol, FourChars("Ctrl"));
        EXPECT_EQ(listener.manufacturer, FourChars("DGDN"));
        EXPECT_EQ(listener.latest, 1);
        // A control listens for CURV and GETV with CAVL, and for SETV with CHIL. Counting the
        // types afterwards proves that all three occur and not one of them nine times.
        const bool known = (listener.type == FourChars("CURV") && listener.subType == FourChars("CAVL")) ||
                           (listener.type == FourChars("GETV") && listener.subType == FourChars("CAVL")) ||
                           (listener.type == FourChars("SETV") && listener.subType == FourChars("CHIL"));
        EXPECT_TRUE(known);
        ++kinds[static_cast<SInt32>(listener.type)];
    }
    EXPECT_EQ(kinds.size(), 3u);

    process->Shutdown();
    EXPECT_TRUE(m_host.Listeners().empty());
    EXPECT_EQ(EventCount("DAE FicSDSFreeName"), 4u); // three controls, then the instance
    EXPECT_NE(FicSDSGetNameId(0, "Plug-Ins/Undefined BaseName/Inst0", &reserved), 0);
}

TEST_F(ProcessAutomationTest, AProcessWithoutControlsReservesOnlyItsNames)
{
    auto process = MakeProcess(0);
    // The one reservation is for the instance. With no control to listen for, no object is made.
    EXPECT_EQ(EventCount("DAE FicSDSReserveName"), 1u);
    EXPECT_EQ(EventCount("DAE FicSDSGetNameId"), 1u);
    EXPECT_EQ(EventCount("DAE FicNewObject"), 0u);
    EXPECT_TRUE(m_host.Listeners().empty());
    SInt32 instanceName = 0;
    process->GetInstanceNameID(&instanceName);
    EXPECT_NE(instanceName, 0);
    process->Shutdown();
}

TEST_F(ProcessAutomationTest, ValueChangesPostTheCurrentValue)
{
    auto process = MakeProcess(2);
    EXPECT_EQ(process->SetControlValue(2, 4242), 0);
    ExpectTokens(m_host.SentTokens(), {{FourChars("CURV"), FourChars("CAVL"), 42}});
    EXPECT_EQ(m_host.SentTokens()[0].NameID(), NameOf(*process, 2));
    EXPECT_EQ(m_host.SentTokens()[0].Int32At(38), 4242);
    SInt32 value = 0;
    process->GetControlValue(2, &value);
    EXPECT_EQ(value, 4242);

    // An index outside the list posts nothing.
    m_host.ClearSentTokens();
    EXPECT_EQ(process->SetControlValue(3, 1), 0);
    EXPECT_TRUE(m_host.SentTokens().empty());
    process->Shutdown();
}

TEST_F(ProcessAutomationTest, AUserEditTouchesRequestsAndReleases)
{
    auto process = MakeProcess(2);
    SInt32 before = 0;
    process->GetControlValue(2, &before);
    EXPECT_EQ(process->SetControlValueFromUser(2, 777), 0);

    const auto& tokens = m_host.SentTokens();
    // The edit is bracketed by a touch, 1 at offset 38, and a release, 0 at the same place.
    // Between them go the GIAC token, addressed to the group's name, and the new value as a SETV
    // request.
    ExpectTokens(tokens, {{FourChars("SETV"), FourChars("CTCH"), 44},
                          {FourChars("SETV"), FourChars("GIAC"), 38},
                          {FourChars("SETV"), FourChars("CAVL"), 42},
                          {FourChars("SETV"), FourChars("CTCH"), 44}});
    EXPECT_EQ(tokens[0].Int16At(38), 1);
    EXPECT_EQ(tokens[0].Int32At(40), 1);
    EXPECT_EQ(tokens[1].NameID(), kFakeDAERootNameID); // the group's name
    EXPECT_EQ(tokens[2].Int32At(38), 777);
    EXPECT_EQ(tokens[3].Int16At(38), 0);
    EXPECT_EQ(tokens[3].Int32At(40), 1);
    for (std::size_t i : {0u, 2u, 3u})
    {
        EXPECT_EQ(tokens[i].NameID(), NameOf(*process, 2));
    }
    // The host sets the value; nothing is stored before it does.
    SInt32 after = 0;
    process->GetControlValue(2, &after);
    EXPECT_EQ(after, before);
    EXPECT_FALSE(m_host.IsTouched(NameOf(*process, 2)));
    process->Shutdown();
}

TEST_F(ProcessAutomationTest, TouchesAreCounted)
{
    auto process = MakeProcess(1);
    const SInt32 name = NameOf(*process, 1);
    // The count goes 1, 2, 1 and, with the release further down, 0. Only the step from 0 to 1
    // posts a touch and only the step from 1 to 0 a release, so the host sees one pair for nested
    // edits.
    process->TouchControl(1);
    process->TouchControl(1);
    process->ReleaseControl(1);
    EXPECT_EQ(m_host.TouchTokens(name, 1), 1);
    EXPECT_EQ(m_host.TouchTokens(name, 0), 0);
    EXPECT_TRUE(m_host.IsTouched(name));
    process->ReleaseControl(1);
    EXPECT_EQ(m_host.TouchTokens(name, 0), 1);
    EXPECT_FALSE(m_host.IsTouched(name));

    // A release without a touch is ignored, so the next touch still reaches the host.
    process->ReleaseControl(1);
    EXPECT_EQ(m_host.TouchTokens(name, 0), 1);
    process->TouchControl(1);
    EXPECT_EQ(m_host.TouchTokens(name, 1), 2);
    EXPECT_TRUE(m_host.IsTouched(name));

    // Indices outside the list touch nothing.
    const auto sent = m_host.SentTokens().size();
    process->TouchControl(0);
    process->TouchControl(2);
    process->ReleaseControl(2);
    EXPECT_EQ(m_host.SentTokens().size(), sent);
    process->Shutdown();
}

TEST_F(ProcessAutomationTest, TheHostsTokensAreAnsweredAndHandedBack)
{
    auto process = MakeProcess(3);
    // The set posts a CURV of its own, which must be cleared before the answers are counted.
    process->SetControlValue(3, 3333);
    m_host.ClearSentTokens();

    // GETV for control 3: its current value goes back as CURV.
    ASSERT_TRUE(m_host.SendToken(NameOf(*process, 3), FourChars("GETV"), FourChars("CAVL"), {}));
    // CURV for control 1: the view is updated with the value.
    std::vector<std::uint8_t> value(4);
    const SInt32 shown = 1111;
    std::memcpy(value.data(), &shown, 4);
    ASSERT_TRUE(m_host.SendToken(NameOf(*process, 1), FourChars("CURV"), FourChars("CAVL"), value));
    // CHIL for control 2: on at 38, the second detail at 40, a text at 42, the first detail at 54.
    std::vector<std::uint8_t> highlight(18, 0);
    const SInt16 on = 1, second = 22, first = 11;
    std::memcpy(highlight.data(), &on, 2);
    std::memcpy(highlight.data() + 2, &second, 2);
    std::memcpy(highlight.data() + 4, "tip", 4);
    std::memcpy(highlight.data() + 16, &first, 2);
    ASSERT_TRUE(m_host.SendToken(NameOf(*process, 2), FourChars("SETV"), FourChars("CHIL"), highlight));

    EXPECT_EQ(process->Idle(), 0);
    // Three tokens came in and one goes out: the GETV is answered, while the CURV reaches the view
    // and is not echoed.
    ExpectTokens(m_host.SentTokens(), {{FourChars("CURV"), FourChars("CAVL"), 42}});
    EXPECT_EQ(m_host.SentTokens()[0].NameID(), NameOf(*process, 3));
    EXPECT_EQ(m_host.SentTokens()[0].Int32At(38), 3333);
    ASSERT_EQ(process->updates.size(), 1u);
    EXPECT_EQ(process->updates[0], std::make_pair(SInt32{1}, SInt32{1111}));
    ASSERT_EQ(process->highlights.size(), 1u);
    EXPECT_EQ(process->highlights[0].index, 2);
    EXPECT_TRUE(process->highlights[0].on);
    EXPECT_EQ(process->highlights[0].a, 11);
    EXPECT_EQ(process->highlights[0].b, 22);
    EXPECT_EQ(process->highlights[0].text, "tip");
    // Every fetched token goes back to the host, whether or not it needed an answer.
    EXPECT_EQ(m_host.TokensHandedBack(), 3);
    EXPECT_EQ(m_host.TokensWaiting(), 0u);
    EXPECT_EQ(EventCount("DAE FicPersonalityDoIdle"), 1u);
    process->Shutdown();
}

TEST_F(ProcessAutomationTest, UnknownTokensGoToTheProcessAndAreHandedBack)
{
    auto process = MakeProcess(1);
    // Neither SETV with CAVL nor XXXX with CAVL is a pair the process listens for, unlike the
    // pairs named first in these two calls. Such tokens are counted as unknown, change nothing and
    // still go back.
    ASSERT_TRUE(m_host.SendToken(NameOf(*process, 1), FourChars("SETV"), FourChars("CHIL"), {0, 0},
                                 FourChars("SETV"), FourChars("CAVL")));
    ASSERT_TRUE(m_host.SendToken(NameOf(*process, 1), FourChars("GETV"), FourChars("CAVL"), {},
                                 FourChars("XXXX"), FourChars("CAVL")));
    EXPECT_EQ(process->Idle(), 0);
    EXPECT_EQ(process->unknownTokens, 2);
    EXPECT_TRUE(process->highlights.empty());
    EXPECT_TRUE(m_host.SentTokens().empty());
    EXPECT_EQ(m_host.TokensHandedBack(), 2);
    process->Shutdown();
}

TEST_F(ProcessAutomationTest, IdleWithoutTokensFetchesOnce)
{
    auto process = MakeProcess(1);
    EXPECT_EQ(process->ProcessHostTokens(), 0);
    // The first fetch finds nothing and ends the work. With no token there is none to return, yet
    // the host's idle call still runs.
    EXPECT_EQ(EventCount("DAE FicSDSGetTokenAndTaskVal"), 1u);
    EXPECT_EQ(EventCount("DAE FicSDSDoneWithToken"), 0u);
    EXPECT_EQ(EventCount("DAE FicPersonalityDoIdle"), 1u);
    process->Shutdown();
}

TEST(ProcessWithoutDAETest, ControlsAreSetDirectly)
{
    CProToolsHost host;
    CTestProcess process;
    process.AddControl(new CPluginControl_Discrete(FourChars("Ctl1"), "One", 0, 100, 0, 1));
    process.Initialize();
    // No DAE server was made in this test, so a user's edit is stored at once and shown in the
    // view, where AUserEditTouchesRequestsAndReleases finds the old value still in place.
    EXPECT_EQ(process.SetControlValueFromUser(1, 99), 0);
    SInt32 value = 0;
    process.GetControlValue(1, &value);
    EXPECT_EQ(value, 99);
    ASSERT_EQ(process.updates.size(), 1u);
    EXPECT_EQ(process.updates[0].second, 99);
    EXPECT_EQ(process.ProcessHostTokens(), 0);
    EXPECT_TRUE(host.SentTokens().empty());
    EXPECT_TRUE(host.EventsNamed("DAE FicSDSReserveName").empty());
    process.Shutdown();
}

} // namespace
