/*
 * Feeds hand-built MIDI messages to a controller state and checks both directions: incoming
 * control and program changes, and outgoing control changes made from parameter values. An
 * incoming event goes through Apply into the state, which moves the parameters whose settings
 * match and keeps a bank and program until TakeProgramChange fetches them. Settings live in the
 * controller, parameters and their infos in the fixture, and one index ties the three together.
 * The state remembers earlier messages and values already sent, so the order of calls within a
 * test matters.
 */
#include "audio/plugin/MIDIController.h"
#include "audio/midi/MIDICCMessage.h"
#include "audio/midi/MIDIEvent.h"
#include "audio/midi/MIDIEventAccessors.h"
#include "audio/plugin/MIDIControllerState.h"
#include "core/Collection.h"
#include "core/Command.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/ParamInfo.h"
#include "support/CountingCommand.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{

using namespace Velto::Audio::Plugin;
using Velto::Audio::MIDI::CMIDIEvent;
using Velto::DataModel::ICaptureParam;
using Velto::DataModel::Objects::CCaptureParam;
using Velto::DataModel::Objects::CParamInfo;
using Velto::DataModel::Objects::IConstParamInfo;

using ParamInfos = Velto::CoreUtilities::TCollection<CParamInfo, IConstParamInfo>;
using Params = Velto::CoreUtilities::TCollection<CCaptureParam, ICaptureParam,
                                                 Velto::Containers::IVector<ICaptureParam>>;

// The low four bits of the status byte hold the channel counted from 0, while the settings and
// messages count from 1: 0xB3 is a control change on channel 4. Messages with one data byte leave
// the second at 0.
CMIDIEvent Event(std::uint8_t status, std::uint8_t first, std::uint8_t second = 0)
{
    CMIDIEvent event;
    event.GetWritableData()[0] = status;
    event.GetWritableData()[1] = first;
    event.GetWritableData()[2] = second;
    return event;
}

using TessellarTest::CCounter;

// The state is built from a reference to the controller, so m_controller has to stay declared
// before m_state: members are initialised in the order of declaration.
class MIDIControllerTest : public testing::Test
{
protected:
    static constexpr int kCount = 4;

    void SetUp() override
    {
        // Both collections get the size of the controller's settings, so setting i, info i and
        // parameter i belong together.
        m_infos.Reset(kCount);
        m_params.Reset(kCount);
        for (int i = 0; i < kCount; ++i)
        {
            m_infos.SetItem(i, new CParamInfo(Velto::DataModel::Objects::kParamTypeReal, 0.0, 1.0, 0.0, "p"));
            auto* param = new CCaptureParam();
            param->GetParamInfo().Assign(m_infos.GetAt(i));
            m_params.SetItem(i, param);
        }
    }

    // Setting i listens to `number` on `channel` over the parameter's range.
    void Assign(int i, int channel, int number, bool enabled = true, int type = CMIDICCSetting::kCCType)
    {
        // Reaches the input settings only; the output test fills in its own.
        IMIDICCSetting& s = m_controller.GetInputCCSettings().GetAt(i);
        s.SetMIDIEnabled(enabled);
        s.SetChannel(channel);
        s.SetNumber(number);
        s.SetType(type);
        s.SetMin(0.0);
        s.SetMax(1.0);
    }

    bool Apply(const CMIDIEvent& event, int programChannel, bool connected = true)
    {
        // A program channel of 0 accepts program changes from any channel, 1 and up only from that
        // one, and -1 turns them off. A null parameter collection stands for a plug-in that is not
        // connected.
        return m_state.ApplyMIDIInputEvent(event, m_message, programChannel, m_infos,
                                           connected ? &m_params : nullptr);
    }

    double Value(int i) { return m_params.GetAt(i).GetValue(); }

    CMIDIController m_controller{kCount, kCount};
    CMIDIControllerState m_state{m_controller};
    CMIDICCMessage m_message;
    ParamInfos m_infos;
    Params m_params;
};

TEST_F(MIDIControllerTest, ControllersStartWithTheirAutomationDefaults)
{
    EXPECT_EQ(m_controller.GetInputCCSettings().GetCount(), kCount);
    EXPECT_TRUE(m_controller.GetInputCCSettings().GetAt(kCount - 1).IsAutomationEnabled());
    EXPECT_FALSE(m_controller.GetOutputCCSettings().GetAt(0).IsAutomationEnabled());
}

TEST_F(MIDIControllerTest, ProgramAndBankChangesOnTheProgramChannel)
{
    // The rows run against one state, so each expectation includes what the rows above left
    // behind. Program and bank keep their last values even when nothing is pending; -1 is the
    // program before the first change arrives.
    const struct
    {
        int programChannel;
        CMIDIEvent event;
        bool pending;
        int program;
        int bank;
    } steps[] = {
        {0, Event(0xB0, 0, 1), false, -1, 0},    // bank select MSB 1
        {0, Event(0xB0, 32, 2), false, -1, 0},   // LSB 2
        {0, Event(0xC0, 5), true, 5, 130},       // program 5 in bank 1 * 128 + 2
        {0, Event(0xC3, 6), true, 6, 130},       // any channel; no new bank select keeps the bank
        {0, Event(0xB0, 7, 100), false, 6, 130}, // any controller cancels the pending change
        {0, Event(0xB0, 32, 3), false, 6, 130},
        {0, Event(0xC0, 7), true, 7, 3}, // LSB alone
        {0, Event(0xB0, 0, 2), false, 7, 3},
        {0, Event(0xC0, 8), true, 8, 2},      // MSB alone
        {3, Event(0xC0, 9), true, 8, 2},      // channel 1 is not the program channel 3
        {3, Event(0xB0, 0, 4), true, 8, 2},   // nor for bank selects
        {3, Event(0xC2, 10), true, 10, 2},    // channel 3
        {-1, Event(0xB0, 7, 1), true, 10, 2}, // off: controllers do not cancel
        {-1, Event(0xC2, 11), true, 10, 2},
        {-1, Event(0x90, 60, 100), true, 10, 2}, // other messages change nothing
    };
    int index = 0;
    for (const auto& step : steps)
    {
        Apply(step.event, step.programChannel);
        EXPECT_EQ(m_state.IsProgramChangePending(), step.pending) << "step " << index;
        EXPECT_EQ(m_state.GetPendingProgram(), step.program) << "step " << index;
        EXPECT_EQ(m_state.GetCurrentBank(), step.bank) << "step " << index;
        ++index;
    }
    int program = 0, bank = 0;
    // The last accepted change was program 10 on channel 3, with the bank still 2 from the MSB
    // sent alone. Taking it clears the pending flag, which is why the second call fails.
    ASSERT_TRUE(m_state.TakeProgramChange(program, bank));
    EXPECT_EQ(program, 10);
    EXPECT_EQ(bank, 2);
    EXPECT_FALSE(m_state.TakeProgramChange(program, bank)) << "taken once";
}

// A bank select without its value stored "no byte" (-1) as the bank, and every later program change
// chose presets of bank -1, that is none; a program change without its number took the bank select
// meant for the next one.
TEST_F(MIDIControllerTest, MessagesCutShortLeaveTheProgramChangeStateAlone)
{
    // Works on a copy and lowers only the size, so the missing byte still sits in the buffer and
    // the state has to go by the size.
    const auto cut = [](CMIDIEvent event, int size)
    {
        event.SetSize(size);
        return event;
    };
    Apply(Event(0xC0, 4), 0);
    Apply(cut(Event(0xB0, 0, 7), 2), 0);
    // Had the cut bank select counted, this change would pick up bank 7, or -1, in place of 0.
    Apply(Event(0xC0, 5), 0);
    EXPECT_EQ(m_state.GetCurrentBank(), 0);
    EXPECT_EQ(m_state.GetPendingProgram(), 5);

    // This complete bank select cancels the pending program 5 and leaves LSB 3 waiting. The cut
    // program change that follows must neither set the pending flag again nor use up that 3.
    Apply(Event(0xB0, 32, 3), 0);
    Apply(cut(Event(0xC0, 6), 1), 0);
    EXPECT_FALSE(m_state.IsProgramChangePending());
    EXPECT_EQ(m_state.GetPendingProgram(), 5);
    Apply(Event(0xC0, 7), 0);
    EXPECT_EQ(m_state.GetCurrentBank(), 3) << "the bank select waited for a whole program change";
    EXPECT_EQ(m_state.GetPendingProgram(), 7);
}

TEST_F(MIDIControllerTest, ControllerChangesDriveMatchingSettingsAsGestures)
{
    Assign(0, 0, 7);          // any channel
    Assign(1, 5, 7);          // channel 5 only
    Assign(2, 0, 7, false);   // MIDI off
    Assign(3, 0, 7, true, 1); // "NoteOnOff"
    CCounter started, ended;
    m_params.GetAt(0).GetCaptureStartedEvent().AddListener(started);
    m_params.GetAt(0).GetCaptureEndedEvent().AddListener(ended);

    // Program channel -1 keeps program changes out of this test. Only setting 0 matches, and with
    // no gesture running the change makes a whole one of its own: one start and one end.
    EXPECT_TRUE(Apply(Event(0xB3, 7, 127), -1));
    EXPECT_EQ(Value(0), 1.0);
    EXPECT_EQ(Value(1), 0.0) << "channel 4 is not channel 5";
    EXPECT_EQ(Value(2), 0.0);
    EXPECT_EQ(Value(3), 0.0);
    EXPECT_EQ(m_message.GetChannel(), 4);
    EXPECT_EQ(m_message.GetControllerNumber(), 7);
    EXPECT_EQ(m_message.GetValue(), 127);
    EXPECT_EQ(started.count, 1);
    EXPECT_EQ(ended.count, 1);

    // 0xB4 is channel 5, so settings 0 and 1 both match here. Parameter 1 was already at 0, so the
    // message with 127 is the one that proves its setting works.
    EXPECT_TRUE(Apply(Event(0xB4, 7, 0), -1)) << "two settings, one event";
    EXPECT_EQ(Value(0), 0.0);
    Apply(Event(0xB4, 7, 127), -1);
    EXPECT_EQ(Value(1), 1.0);

    m_params.GetAt(0).StartCapture(); // the user holds the control
    Apply(Event(0xB0, 7, 64), -1);
    EXPECT_NEAR(Value(0), 64.0 / 127.0, 1e-12);
    EXPECT_TRUE(m_params.GetAt(0).IsCapturing()) << "a running gesture is not ended";
    m_params.GetAt(0).StopCapture();

    // The result tells whether a control change met connected parameters, not whether a setting
    // matched. None of these three calls may move parameter 0, as the check after them shows.
    EXPECT_TRUE(Apply(Event(0xB0, 99, 1), -1)) << "no match is still an answer";
    EXPECT_FALSE(Apply(Event(0x90, 7, 1), -1));
    EXPECT_FALSE(Apply(Event(0xB0, 7, 1), -1, false)) << "not connected";
    EXPECT_NEAR(Value(0), 64.0 / 127.0, 1e-12);
    // The counters are locals and the parameters are fixture members that outlive them, so the
    // listeners must be detached before the test body ends.
    m_params.GetAt(0).GetCaptureStartedEvent().DetachListener(&started);
    m_params.GetAt(0).GetCaptureEndedEvent().DetachListener(&ended);
}

TEST_F(MIDIControllerTest, BankSelectsStillDriveParametersWhenProgramChangesAreOff)
{
    // Controller 0 is also the bank select MSB; with program changes off it must act as an
    // ordinary controller.
    Assign(0, 0, 0);
    Apply(Event(0xB0, 0, 127), -1);
    EXPECT_EQ(Value(0), 1.0);
    EXPECT_FALSE(m_state.IsProgramChangePending());
}

TEST_F(MIDIControllerTest, OutputsSendSevenBitValuesWhenTheyChange)
{
    IMIDICCSetting& any = m_controller.GetOutputCCSettings().GetAt(0);
    any.SetMIDIEnabled(true);
    any.SetNumber(20);
    any.SetMin(0.0);
    any.SetMax(1.0);
    IMIDICCSetting& ch5 = m_controller.GetOutputCCSettings().GetAt(1);
    ch5.SetMIDIEnabled(true);
    ch5.SetChannel(5);
    ch5.SetNumber(21);
    ch5.SetMax(1.0);
    // As a damaged settings file or a preset from elsewhere may store it.
    IMIDICCSetting& beyond = m_controller.GetOutputCCSettings().GetAt(3);
    beyond.SetMIDIEnabled(true);
    // Masked to seven bits, 300 would become 44 and reach an unrelated controller.
    beyond.SetNumber(300);
    beyond.SetMax(1.0);

    // Sending depends on the seven-bit value last sent for that output, so the order of rows
    // counts. 0.501 gives 63.627 + 0.5, cut to 64 as before, and nothing goes out; 0.25 gives
    // 31.75 + 0.5, hence 32.
    const struct
    {
        int output;
        double value;
        bool sent;
        int channel;
        int number;
        int sevenBits;
    } steps[] = {
        {1, 0.25, true, 5, 21, 32},
        {0, 0.5, true, 1, 20, 64},  // 63.5 + 0.5; any channel goes out on channel 1
        {0, 0.5, false, 0, 0, 0},   // unchanged
        {0, 0.501, false, 0, 0, 0}, // still 64
        {0, 2.0, true, 1, 20, 127}, // above the range
        {0, -1.0, true, 1, 20, 0},  // below it
        {2, 0.7, false, 0, 0, 0},   // MIDI off
        {9, 0.7, false, 0, 0, 0},   // no such output
        {3, 0.7, false, 0, 0, 0},   // no controller of that number: not controller 300 & 127
    };
    // One event object for the whole refresh, as the callers pass it.
    CMIDIEvent event;
    int index = 0;
    for (const auto& step : steps)
    {
        // Every output uses the same info, as all infos here share the range 0 to 1.
        const bool sent = m_state.GetOutputMIDIEvent(step.output, event, m_infos.GetAt(0), step.value);
        EXPECT_EQ(sent, step.sent) << "step " << index;
        // The event is reused, so after a refusal it may still hold an earlier row's message; its
        // bytes are checked only when something was sent.
        if (sent)
        {
            EXPECT_EQ(Velto::Audio::MIDI::GetMessageType(event), Velto::Audio::MIDI::kControlChange);
            EXPECT_EQ(Velto::Audio::MIDI::GetChannel(event), step.channel) << "step " << index;
            EXPECT_EQ(Velto::Audio::MIDI::GetControllerNumber(event), step.number) << "step " << index;
            EXPECT_EQ(Velto::Audio::MIDI::GetControllerValue(event), step.sevenBits) << "step " << index;
            EXPECT_EQ(event.GetTime(), 0.0);
        }
        ++index;
    }

    // Output 0 last sent 0, and -1.0 is limited to 0 again, so without the reset this call would
    // send nothing.
    m_state.ResetOutputValues();
    EXPECT_TRUE(m_state.GetOutputMIDIEvent(0, event, m_infos.GetAt(0), -1.0)) << "sent again after a reset";
}

} // namespace
