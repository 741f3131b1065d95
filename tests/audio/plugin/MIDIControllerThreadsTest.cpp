/*
 * Runs a producer thread that sends pairs of bank select and program change into one state while
 * the test thread keeps taking whatever is pending. The two share only the state and the done
 * flag. Changes may be replaced or cancelled before they are taken, so the test relies on the
 * final one getting through, not on a count.
 */
#include "audio/midi/MIDICCMessage.h"
#include "audio/midi/MIDIEvent.h"
#include "audio/plugin/MIDIController.h"
#include "audio/plugin/MIDIControllerState.h"
#include "core/Collection.h"
#include "datamodel/ParamInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

using namespace Velto::Audio::Plugin;

// The audio thread records program changes while another thread takes them.
TEST(MIDIControllerThreads, ProgramChangesCrossToTheConsumer)
{
    CMIDIController controller(1, 0);
    CMIDIControllerState state(controller);
    Velto::CoreUtilities::TCollection<Velto::DataModel::Objects::CParamInfo,
                                      Velto::DataModel::Objects::IConstParamInfo>
        infos;
    constexpr int kPrograms = 2000;
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            CMIDICCMessage message;
            for (int i = 0; i < kPrograms; ++i)
            {
                Velto::Audio::MIDI::CMIDIEvent bank;
                bank.GetWritableData()[0] = 0xB0;
                bank.GetWritableData()[1] = 32;
                bank.GetWritableData()[2] = static_cast<std::uint8_t>(i % 128);
                state.ApplyMIDIInputEvent(bank, message, 0, infos, nullptr);
                Velto::Audio::MIDI::CMIDIEvent program;
                program.GetWritableData()[0] = 0xC0;
                program.GetWritableData()[1] = static_cast<std::uint8_t>(i % 128);
                state.ApplyMIDIInputEvent(program, message, 0, infos, nullptr);
            }
            done.store(true);
        });
    int taken = 0;
    int last = -1;
    for (;;)
    {
        // The flag must be read before the attempt to take. Read after a failed attempt, it could
        // already be true for a change recorded in between, and the loop would end without the
        // last program.
        const bool finished = done.load();
        int program = -1, bank = -1;
        if (state.TakeProgramChange(program, bank))
        {
            ++taken;
            EXPECT_GE(program, 0);
            EXPECT_LT(program, 128);
            last = program;
        }
        else if (finished)
            break;
    }
    audio.join();
    // Each new bank select cancels a change not yet taken, so anything from 1 to 2000 may arrive.
    // Nothing follows the last pair, which carries 1999 % 128 = 79 as both bank and program.
    EXPECT_GE(taken, 1);
    EXPECT_EQ(last, (kPrograms - 1) % 128);
    EXPECT_EQ(state.GetCurrentBank(), (kPrograms - 1) % 128);
}

} // namespace
