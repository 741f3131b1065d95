/*
 * Turns incoming MIDI events into pending program changes and parameter values, and output
 * parameter values into controller change events. An incoming event first goes to the program
 * change logic, if its channel matches, and then to the input CC settings, so one control change
 * can both cancel a pending program change and move parameters. Number and bank are stored before
 * the pending flag is raised, and TakeProgramChange reads them only after lowering it. The output
 * side remembers the last 7-bit value per output, so an unchanged value yields no event.
 */
#include "audio/plugin/MIDIControllerState.h"

#include "audio/dsp/ChannelNegotiation.h"
#include "audio/midi/MIDICCMessage.h"
#include "audio/midi/MIDICCSetting.h"
#include "audio/midi/MIDIEvent.h"
#include "audio/midi/MIDIEventAccessors.h"
#include "audio/plugin/MIDIController.h"
#include "datamodel/ParamInfo.h"

#include <utility>

namespace Velto::Audio::Plugin
{

namespace
{

// Scales a 7-bit data value to a position from 0 to 1.
constexpr double kControllerScale = 1.0 / 127.0;
constexpr int kBankSelectMSB = 0;
constexpr int kBankSelectLSB = 32;
constexpr int kMaxControllerNumber = 127;

int Smallest(int a, int b, int c)
{
    const int ab = a < b ? a : b;
    return ab < c ? ab : c;
}

} // namespace

CMIDIControllerState::CMIDIControllerState(IMIDIController& controller) : m_controller(controller)
{
    // Fixes the size of the last-value array; SendsOutput checks an index against both this count
    // and the list's current one.
    m_outputCount = controller.GetOutputCCSettings().GetCount();
    if (m_outputCount > 0)
        m_lastOutputValues = std::make_unique<std::int32_t[]>(static_cast<std::size_t>(m_outputCount));
    ResetOutputValues();
}

CMIDIControllerState::~CMIDIControllerState() = default;

void CMIDIControllerState::ApplyProgramChangeState(const MIDI::IConstMIDIEvent& event, int type)
{
    // A message cut short (-1 for a missing byte) is no program change or bank select: a bank of -1
    // would stay current and make every later program change choose nothing.
    if (type == MIDI::kProgramChange)
    {
        const int program = MIDI::GetProgramNumber(event);
        if (program < 0)
            return;
        m_pendingProgram.store(program, std::memory_order_release);
        std::int32_t received = 1;
        // The select is used up here, so a following program change without a new one keeps
        // m_currentBank.
        if (m_bankSelectReceived.compare_exchange_strong(received, 0, std::memory_order_acq_rel))
        {
            // MSB 1 with LSB 2 gives 1 * 128 + 2 = 130; MSB 1 alone gives 1, LSB 2 alone gives 2.
            int bank = 0;
            if (m_bankMSB == -1)
                bank = m_bankLSB;
            else if (m_bankLSB != -1)
                bank = m_bankMSB * 128 + m_bankLSB;
            else
                bank = m_bankMSB;
            m_currentBank.store(bank, std::memory_order_release);
            // Cleared so that a later select of one byte is not combined with the other half of
            // this one.
            m_bankMSB = -1;
            m_bankLSB = -1;
        }
        // Raised last, so that a consumer that sees the flag also sees the number and bank stored
        // above.
        m_programChangePending.exchange(1, std::memory_order_acq_rel);
    }
    else if (type == MIDI::kControlChange)
    {
        const int number = MIDI::GetControllerNumber(event);
        const int value = MIDI::GetControllerValue(event);
        if (number < 0 || value < 0)
            return;
        m_programChangePending.exchange(0, std::memory_order_acq_rel);
        if (number == kBankSelectMSB || number == kBankSelectLSB)
        {
            (number == kBankSelectMSB ? m_bankMSB : m_bankLSB) = value;
            m_bankSelectReceived.exchange(1, std::memory_order_acq_rel);
        }
    }
}

bool CMIDIControllerState::ApplyMIDIInputEvent(
    const MIDI::IConstMIDIEvent& event, IMIDICCMessage& message, int programChannel,
    const Containers::IConstVector<DataModel::Objects::IConstParamInfo>& inputInfos,
    Containers::IVector<DataModel::ICaptureParam>* inputParams)
{
    const int type = MIDI::GetMessageType(event);
    const int channel = MIDI::GetChannel(event);
    // Comes before the inputParams test, so program changes are recorded even while the core is
    // not connected.
    if (programChannel != -1 && (programChannel == 0 || programChannel == channel))
        ApplyProgramChangeState(event, type);

    if (inputParams == nullptr || type != MIDI::kControlChange)
        return false;

    const int number = MIDI::GetControllerNumber(event);
    const int value = MIDI::GetControllerValue(event);
    // A control change cut short has nothing to apply.
    if (number < 0 || value < 0)
        return false;
    message.SetChannel(channel);
    message.SetControllerNumber(number);
    message.SetValue(value);

    const Containers::IConstVector<IMIDICCSetting>& settings = m_controller.GetInputCCSettings();
    // The three lists are indexed in parallel, so the shortest one bounds the loop.
    const int count = Smallest(settings.GetCount(), inputInfos.GetCount(), inputParams->GetCount());
    for (int i = 0; i < count; ++i)
    {
        const IMIDICCSetting& setting = settings.GetAt(i);
        if (!setting.IsMIDIEnabled() || setting.GetType() != CMIDICCSetting::kCCType)
            continue;
        // A setting on channel 0 accepts every channel.
        if (setting.GetChannel() != 0 && setting.GetChannel() != channel)
            continue;
        if (setting.GetNumber() != number)
            continue;
        const double target =
            DSP::NormalizedPositionToValue(inputInfos.GetAt(i), setting, value * kControllerScale);
        DataModel::ICaptureParam& param = inputParams->GetAt(i);
        // A capture already running is left open for whoever started it; only one started here is
        // stopped.
        const bool wasCapturing = param.IsCapturing();
        param.StartCapture();
        param.SetValue(target);
        if (!wasCapturing)
            param.StopCapture();
    }
    return true;
}

bool CMIDIControllerState::SendsOutput(int index) const
{
    const Containers::IConstVector<IMIDICCSetting>& settings = std::as_const(m_controller).GetOutputCCSettings();
    return index >= 0 && index < m_outputCount && index < settings.GetCount() &&
           settings.GetAt(index).IsMIDIEnabled();
}

bool CMIDIControllerState::GetOutputMIDIEvent(int index, MIDI::IMIDIEvent& event,
                                              const DataModel::Objects::IConstParamInfo& info, double value)
{
    if (!SendsOutput(index))
        return false;
    const IMIDICCSetting& setting = m_controller.GetOutputCCSettings().GetAt(index);
    // A number no controller has (a damaged settings file, a preset from elsewhere) sends nothing:
    // its low seven bits would name another controller of the receiving device.
    const int number = setting.GetNumber();
    if (number < 0 || number > kMaxControllerNumber)
        return false;

    const double scaled = DSP::ValueToNormalizedPosition(info, setting, value) * 127.0;
    // Rounds to the nearest step: position 0.5 gives 63.5 and so 64. The negated comparison also
    // turns NaN into 127, so it never reaches the cast.
    const int sevenBits = !(scaled < 127.0) ? 127 : static_cast<int>(scaled + 0.5);
    if (sevenBits == m_lastOutputValues[index])
        return false;
    m_lastOutputValues[index] = sevenBits;

    // Any channel (0) has no channel of its own to send on: use the first.
    int channel = setting.GetChannel();
    if (channel < 1 || channel > 16)
        channel = 1;
    event.SetSize(3);
    MIDI::SetMessageType(event, MIDI::kControlChange);
    MIDI::SetChannel(event, channel);
    MIDI::SetControllerNumber(event, number);
    MIDI::SetControllerValue(event, sevenBits);
    event.SetTime(0.0);
    return true;
}

bool CMIDIControllerState::TakeProgramChange(int& program, int& bank)
{
    if (m_programChangePending.exchange(0, std::memory_order_acq_rel) == 0)
        return false;
    program = m_pendingProgram.load(std::memory_order_acquire);
    bank = m_currentBank.load(std::memory_order_acquire);
    return true;
}

void CMIDIControllerState::ResetOutputValues()
{
    // No 7-bit value equals -1, so the next comparison in GetOutputMIDIEvent finds a change.
    for (int i = 0; i < m_outputCount; ++i)
        m_lastOutputValues[i] = -1;
}

} // namespace Velto::Audio::Plugin
