#pragma once

// The MIDI side of a plug-in core's processing: incoming program changes and bank selects on the
// program change channel are recorded for the core to apply later off the audio thread, incoming
// controller changes drive the input parameters through their CC settings, and output parameters
// go out as controller changes when their 7-bit value changes.
//
// Program changes: a program change stores its number as pending and, when a bank select came
// before it, the bank (MSB × 128 + LSB, or whichever byte came alone); any controller change on
// the channel cancels a pending program change that was not taken yet. Messages cut short (a
// missing data byte) take no part in this.
//
// Threads: ApplyMIDIInputEvent and GetOutputMIDIEvent run on the audio thread (one at a time) and
// neither allocates nor locks. The consumer takes program changes with TakeProgramChange from any
// other thread; the pending program, the bank and the flags are atomic.

#include "core/VectorInterfaces.h"
#include "datamodel/CaptureObject.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Velto::Audio::MIDI
{
class IConstMIDIEvent;
class IMIDIEvent;
} // namespace Velto::Audio::MIDI

namespace Velto::DataModel::Objects
{
class IConstParamInfo;
}

namespace Velto::Audio::Plugin
{

class IMIDIController;
class IMIDICCMessage;

class CMIDIControllerState
{
public:
    // Borrows the controller; one last-value slot per output setting it has now.
    explicit CMIDIControllerState(IMIDIController& controller);
    ~CMIDIControllerState();

    CMIDIControllerState(const CMIDIControllerState&) = delete;
    CMIDIControllerState& operator=(const CMIDIControllerState&) = delete;

    // Audio thread. programChannel: -1 off, 0 any, 1 to 16. inputParams null while the core is not
    // connected: controller changes then drive nothing and the answer is false. Fills `message` with
    // a controller change's channel, number and value (plain stores). False for other messages.
    bool ApplyMIDIInputEvent(const MIDI::IConstMIDIEvent& event, IMIDICCMessage& message, int programChannel,
                             const Containers::IConstVector<DataModel::Objects::IConstParamInfo>& inputInfos,
                             Containers::IVector<DataModel::ICaptureParam>* inputParams);

    // Audio thread. Fills `event` with the controller change for output `index` at `value` when its
    // setting is MIDI-enabled, names a controller (0 to 127) and the 7-bit value differs from the
    // last one sent. A setting on any channel (0) sends on channel 1.
    bool GetOutputMIDIEvent(int index, MIDI::IMIDIEvent& event,
                            const DataModel::Objects::IConstParamInfo& info, double value);
    // Audio thread: whether output `index` has a MIDI-enabled setting, the first thing
    // GetOutputMIDIEvent asks (its caller may skip looking up the rest).
    bool SendsOutput(int index) const;

    // Any thread: takes a pending program change (once) with the bank current at that time.
    bool TakeProgramChange(int& program, int& bank);
    bool IsProgramChangePending() const
    {
        return m_programChangePending.load(std::memory_order_acquire) != 0;
    }
    int GetPendingProgram() const { return m_pendingProgram.load(std::memory_order_acquire); }
    int GetCurrentBank() const { return m_currentBank.load(std::memory_order_acquire); }
    // Any thread: the bank a program change without its own bank select refers to (choosing a
    // preset makes its bank the current one).
    void SetCurrentBank(int bank) { m_currentBank.store(bank, std::memory_order_release); }

    // Forgets the values sent, so that the next refresh sends every enabled output. Audio thread or
    // while processing is stopped.
    void ResetOutputValues();
    int GetOutputCount() const { return m_outputCount; }

private:
    void ApplyProgramChangeState(const MIDI::IConstMIDIEvent& event, int type);

    IMIDIController& m_controller;
    // Written by the audio thread, read by the consumer.
    std::atomic<std::int32_t> m_pendingProgram{-1};
    std::atomic<std::int32_t> m_currentBank{0};
    // Audio thread only.
    std::int32_t m_bankMSB = -1;
    std::int32_t m_bankLSB = -1;
    // Raised by the audio thread; the consumer lowers m_programChangePending.
    std::atomic<std::int32_t> m_programChangePending{0};
    std::atomic<std::int32_t> m_bankSelectReceived{0};
    // Audio thread only: the last 7-bit value sent per output, -1 before the first.
    std::unique_ptr<std::int32_t[]> m_lastOutputValues;
    int m_outputCount = 0;
};

} // namespace Velto::Audio::Plugin
