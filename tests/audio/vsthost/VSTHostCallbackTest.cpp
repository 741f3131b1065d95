/*
 * Calls the host callback directly, as an effect would, and checks its answers. A null or
 * unclaimed effect gets fixed defaults, while an effect loaded with an adapter is answered from
 * its processor, and its automation and gestures reach its parameters. The first tests therefore
 * need no plug-in, and the last two load a fixture. Call supplies neutral values for the arguments
 * a case leaves out.
 */
#include "VSTHostTestSupport.h"

#include "audio/vsthost/VSTHostCallback.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using namespace VSTHostTest;
using Velto::Audio::VSTHost::VSTHostCallback;

VstIntPtr Call(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr)
{
    return VSTHostCallback(effect, opcode, index, value, ptr, 0.0f);
}

TEST(VSTHostCallback, AnswersEffectsWithoutAnAdapterWithTheDefaults)
{
    // A zeroed record that no adapter has claimed. It must be answered exactly like the null
    // effect, so both run through the same table.
    AEffect unclaimed{};
    const struct
    {
        VstInt32 opcode;
        VstIntPtr answer;
    } cases[] = {{audioMasterAutomate, 0},
                 {audioMasterVersion, 2400},
                 {audioMasterCurrentId, 0},
                 {audioMasterGetTime, 0},
                 {audioMasterProcessEvents, 0},
                 {audioMasterSizeWindow, 1},
                 {audioMasterGetSampleRate, 44100},
                 {audioMasterGetBlockSize, 512},
                 {audioMasterGetVendorVersion, 1000},
                 {audioMasterGetLanguage, 1},
                 {audioMasterBeginEdit, 0},
                 {audioMasterEndEdit, 0},
                 {audioMasterIdle, 0},
                 {audioMasterCloseFileSelector, 0},
                 {47, 0},
                 {70, 0},
                 {-1, 0}};
    for (AEffect* effect : {static_cast<AEffect*>(nullptr), &unclaimed})
    {
        for (const auto& c : cases)
            EXPECT_EQ(Call(effect, c.opcode), c.answer) << "opcode " << c.opcode;
    }
}

TEST(VSTHostCallback, WritesItsNamesIntoSixtyFourBytes)
{
    const struct
    {
        VstInt32 opcode;
        const char* text;
    } cases[] = {{audioMasterGetVendorString, "Tarnwick Audio"},
                 {audioMasterGetProductString, "Tarnwick's VST Host"}};
    for (const auto& c : cases)
    {
        // Larger than 64 bytes and filled with x, so both ends of the contract show: byte 63 must
        // have become the terminator even though the names are much shorter, and byte 64 must
        // still be x.
        char buffer[80];
        std::memset(buffer, 'x', sizeof(buffer));
        // The answer is 0 even though the name was written, so the return value does not tell
        // success from a null buffer.
        EXPECT_EQ(Call(nullptr, c.opcode, 0, 0, buffer), 0);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(buffer[63], '\0');
        EXPECT_EQ(buffer[64], 'x') << "nothing written past the 64 bytes";
        EXPECT_EQ(Call(nullptr, c.opcode, 0, 0, nullptr), 0);
    }
}

TEST(VSTHostCallback, CanDoIsExactAndCaseSensitive)
{
    const struct
    {
        // The refused texts differ from a known one by a capital or by a trailing space, so
        // neither case folding nor prefix matching would pass.
        const char* text;
        VstIntPtr answer;
    } cases[] = {{"sizeWindow", 1},
                 {"sendVstEvents", 1},
                 {"sendVstMidiEvent", 1},
                 {"receiveVstMidiEvent", 1},
                 {"receiveVstEvents", 1},
                 {"shellCategory", 1},
                 {"sendVstTimeInfo", 1},
                 {"SizeWindow", 0},
                 {"sizeWindow ", 0},
                 {"supplyIdle", 0},
                 {"", 0}};
    for (const auto& c : cases)
    {
        // The callback takes a writable pointer, so each literal is copied. The longest text has
        // 19 characters and fits with its terminator.
        char text[32];
        std::strcpy(text, c.text);
        EXPECT_EQ(Call(nullptr, audioMasterCanDo, 0, 0, text), c.answer) << c.text;
    }
    EXPECT_EQ(Call(nullptr, audioMasterCanDo, 0, 0, nullptr), 0);
}

TEST(VSTHostCallback, AnswersAReadyEffectFromItsProcessor)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    AEffect* effect = loaded.Effect();
    // An effect with an adapter reports 1024 here, not the 512 given to unclaimed effects.
    EXPECT_EQ(Call(effect, audioMasterGetBlockSize), 1024) << "before any Init";
    EXPECT_EQ(Call(effect, audioMasterGetSampleRate), 44100);

    loaded.Processor().Init(48000.9, MakeSetup(256));
    EXPECT_EQ(Call(effect, audioMasterGetBlockSize), 256);
    EXPECT_EQ(Call(effect, audioMasterGetSampleRate), 48000) << "truncated";
    // A block size of 0 is not passed on; the answer falls back to 1024.
    loaded.Processor().Init(44100.0, MakeSetup(0));
    EXPECT_EQ(Call(effect, audioMasterGetBlockSize), 1024);

    // Must be read before the next call, because asking for the time is itself what marks the time
    // info as wanted.
    EXPECT_FALSE(loaded.Processor().IsTimeInfoWanted());
    EXPECT_EQ(Call(effect, audioMasterGetTime),
              reinterpret_cast<VstIntPtr>(loaded.Processor().GetTimeInfo()));
    EXPECT_TRUE(loaded.Processor().IsTimeInfoWanted());
}

TEST(VSTHostCallback, RoutesAutomationAndGesturesToTheParameter)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    auto& params = loaded.Processor().GetParams();
    // Asserted because the counter arrays are indexed by this same count.
    ASSERT_EQ(params.GetCount(), kFixtureParams);
    CCounter changed[kFixtureParams], started[kFixtureParams], ended[kFixtureParams];
    for (int i = 0; i < kFixtureParams; ++i)
    {
        params.GetAt(i).GetValueChangedEvent().AddListener(changed[i]);
        params.GetAt(i).GetCaptureStartedEvent().AddListener(started[i]);
        params.GetAt(i).GetCaptureEndedEvent().AddListener(ended[i]);
    }
    // Indices outside the list do nothing.
    for (VstInt32 index : {-1, kFixtureParams, 1 << 30})
    {
        // These run before the valid calls, so the exact counts checked below also prove that no
        // stray index reached a parameter.
        Call(loaded.Effect(), audioMasterAutomate, index);
        Call(loaded.Effect(), audioMasterBeginEdit, index);
        Call(loaded.Effect(), audioMasterEndEdit, index);
    }
    // Automation goes to parameter 1 and the gesture to parameter 2, leaving 0 silent, so a
    // mixed-up index or event shows in the counts.
    Call(loaded.Effect(), audioMasterAutomate, 1);
    Call(loaded.Effect(), audioMasterBeginEdit, 2);
    EXPECT_TRUE(params.GetAt(2).IsCapturing());
    Call(loaded.Effect(), audioMasterEndEdit, 2);
    EXPECT_FALSE(params.GetAt(2).IsCapturing());
    const int expectChanged[] = {0, 1, 0};
    const int expectGesture[] = {0, 0, 1};
    for (int i = 0; i < kFixtureParams; ++i)
    {
        EXPECT_EQ(changed[i].count, expectChanged[i]) << i;
        EXPECT_EQ(started[i].count, expectGesture[i]) << i;
        EXPECT_EQ(ended[i].count, expectGesture[i]) << i;
    }
    for (int i = 0; i < kFixtureParams; ++i)
    {
        // The counters are destroyed before the loaded plug-in, so they are detached while both
        // still exist.
        params.GetAt(i).GetValueChangedEvent().DetachListener(&changed[i]);
        params.GetAt(i).GetCaptureStartedEvent().DetachListener(&started[i]);
        params.GetAt(i).GetCaptureEndedEvent().DetachListener(&ended[i]);
    }
}

} // namespace
