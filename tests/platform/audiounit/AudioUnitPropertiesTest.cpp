/*
 * Checks what the fake units answer through the property calls: parameter descriptions, value
 * texts, presets, saved state, latency, bypass and channel tables. Each test opens its own units,
 * so no settings carry over from one test to the next. A read passes the room available in size
 * and gets the size of the answer back in the same variable, which is why size is mostly set again
 * before another read. Core Foundation objects that a read hands over are released by the test,
 * and refusals are compared with the exact status code.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audiounit/AudioUnit.h"
#include "platform/audiounit/FakeUnits.h"
#include "platform/audiounit/OpenedUnit.h"
#include "platform/corefoundation/CoreFoundation.h"

using namespace AudioUnitStandIn;

namespace
{

using Unit = AudioUnitTest::OpenedUnit;

// Turns a null string into readable text, so that a missing name shows up as a failed comparison
// instead of a crash.
std::string Text(CFStringRef s)
{
    return s == nullptr ? "<null>" : CFStringGetCStringPtr(s, kCFStringEncodingUTF8);
}

TEST(AudioUnitPropertiesTest, ParameterInformationByUnit)
{
    Unit gain(kFakeGainEffect);
    // The first call reports the list's size in bytes, the second fills the vector. With six
    // 4-byte ids that is 24 bytes, and 24 / 4 gives the six elements.
    UInt32 size = 0;
    ASSERT_EQ(AudioUnitGetPropertyInfo(gain.unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size,
                                       nullptr),
              noErr);
    std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
    ASSERT_EQ(AudioUnitGetProperty(gain.unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(),
                                   &size),
              noErr);
    EXPECT_EQ(ids, (std::vector<AudioUnitParameterID>{0, 1, 2, 3, 4, 5}));

    // cfName tells which of the two name fields is expected to hold the name. A null unitName
    // means that the unit's name is not compared for that row.
    struct Case
    {
        AudioUnitParameterID id;
        const char* name;
        AudioUnitParameterUnit unit;
        bool cfName;
        bool logarithmic;
        const char* unitName;
    };
    const Case cases[] = {
        {0, "Gain", kAudioUnitParameterUnit_LinearGain, false, false, nullptr},
        {1, "Mode", kAudioUnitParameterUnit_Indexed, false, false, nullptr},
        {2, "Mute", kAudioUnitParameterUnit_Boolean, false, false, nullptr},
        {3, "Cutoff", kAudioUnitParameterUnit_Hertz, true, true, nullptr},
        {4, "Controller", kAudioUnitParameterUnit_MIDIController, false, false, nullptr},
        {5, "Distance", kAudioUnitParameterUnit_CustomUnit, false, false, "furlongs"},
    };
    for (const Case& c : cases)
    {
        AudioUnitParameterInfo info{};
        // The previous round's call may have changed size, so the full room is stated again.
        size = sizeof info;
        ASSERT_EQ(AudioUnitGetProperty(gain.unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, c.id, &info,
                                       &size),
                  noErr);
        EXPECT_EQ(info.unit, c.unit) << c.name;
        EXPECT_EQ((info.flags & kAudioUnitParameterFlag_HasCFNameString) != 0, c.cfName) << c.name;
        EXPECT_EQ((info.flags & kAudioUnitParameterFlag_DisplayLogarithmic) != 0, c.logarithmic) << c.name;
        // With the flag set the name is read from cfNameString, as for "Cutoff"; otherwise it
        // comes from the character array inside the struct.
        EXPECT_EQ(c.cfName ? Text(info.cfNameString) : std::string(info.name), c.name);
        if (c.unitName != nullptr)
        {
            EXPECT_EQ(Text(info.unitName), c.unitName);
        }
        // Strings handed out with the release flag are the caller's.
        if ((info.flags & kAudioUnitParameterFlag_CFNameRelease) != 0)
        {
            // The one flag covers both strings. Either may be null, and CFRelease must not be
            // given null.
            for (CFStringRef s : {info.cfNameString, info.unitName})
            {
                if (s != nullptr)
                {
                    CFRelease(s);
                }
            }
        }
    }
    // Id 99 is not in the list read above, so the parameter itself is refused. The next check uses
    // the valid id 0 but offers one byte too little, which has to give a different error.
    AudioUnitParameterInfo info{};
    size = sizeof info;
    EXPECT_EQ(AudioUnitGetProperty(gain.unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 99, &info, &size),
              kAudioUnitErr_InvalidParameter);
    size = sizeof info - 1;
    EXPECT_EQ(AudioUnitGetProperty(gain.unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 0, &info, &size),
              kAudio_ParamError);
}

TEST(AudioUnitPropertiesTest, ValueStringsAndTexts)
{
    Unit gain(kFakeGainEffect);
    // For this property the element argument carries the parameter id: 1 is the indexed "Mode",
    // which has three value names. The array belongs to the test; the strings inside it are
    // borrowed and go with it.
    CFArrayRef names = nullptr;
    UInt32 size = sizeof names;
    ASSERT_EQ(AudioUnitGetProperty(gain.unit, kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, 1,
                                   &names, &size),
              noErr);
    ASSERT_EQ(CFArrayGetCount(names), 3);
    EXPECT_EQ(Text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(names, 1))), "Medium");
    CFRelease(names);
    // Parameter 0 is a plain gain without named values, so the property is reported as invalid for
    // it rather than answered with an empty array.
    EXPECT_EQ(AudioUnitGetProperty(gain.unit, kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, 0,
                                   &names, &size),
              kAudioUnitErr_InvalidProperty);

    const AudioUnitParameterValue value = 1.5f;
    // The struct is both question and answer: id and a pointer to the value go in, outString comes
    // back. The value must therefore stay alive during the call. Here 1.5 becomes "1.50 x", and
    // the test releases that string.
    AudioUnitParameterStringFromValue toText{0, &value, nullptr};
    size = sizeof toText;
    ASSERT_EQ(AudioUnitGetProperty(gain.unit, kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, 0,
                                   &toText, &size),
              noErr);
    EXPECT_EQ(Text(toText.outString), "1.50 x");
    CFRelease(toText.outString);
    toText.inParamID = 1; // the indexed parameter has no text of its own
    EXPECT_EQ(AudioUnitGetProperty(gain.unit, kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, 1,
                                   &toText, &size),
              kAudioUnitErr_InvalidProperty);

    // The leading blank and the trailing " x" must not disturb the conversion. 0.75 has an exact
    // binary form, so the result can be compared without a tolerance.
    CFStringRef input = CFStringCreateWithCString(nullptr, " 0.75 x", kCFStringEncodingUTF8);
    AudioUnitParameterValueFromString fromText{0, input, 0};
    size = sizeof fromText;
    ASSERT_EQ(AudioUnitGetProperty(gain.unit, kAudioUnitProperty_ParameterValueFromString, kAudioUnitScope_Global, 0,
                                   &fromText, &size),
              noErr);
    EXPECT_EQ(fromText.outValue, 0.75f);
    // The test created this string and still owns it after the call.
    CFRelease(input);
}

TEST(AudioUnitPropertiesTest, FactoryPresetsKeepTheirNumbers)
{
    Unit gain(kFakeGainEffect);
    CFArrayRef presets = nullptr;
    UInt32 size = sizeof presets;
    ASSERT_EQ(AudioUnitGetProperty(gain.unit, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, &presets,
                                   &size),
              noErr);
    ASSERT_EQ(CFArrayGetCount(presets), 3);
    // Numbers and positions differ on purpose from the second preset on: "Loud" is number 5 at
    // position 1. Code that mixed up the two would pass for "Unity" alone.
    const SInt32 numbers[] = {0, 5, 7};
    const char* texts[] = {"Unity", "Loud", "Quiet"};
    for (CFIndex i = 0; i < 3; ++i)
    {
        const auto* preset = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(presets, i));
        EXPECT_EQ(preset->presetNumber, numbers[i]);
        EXPECT_EQ(Text(preset->presetName), texts[i]);
    }
    // Releasing the array is enough here; the presets and their names were only borrowed from it.
    CFRelease(presets);

    // The number alone makes the choice, as the name is null. Preset 5 sets parameter 0 to 2.0,
    // and reading the property back supplies the name "Loud".
    AUPreset choose{5, nullptr};
    ASSERT_EQ(AudioUnitSetProperty(gain.unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &choose,
                                   sizeof choose),
              noErr);
    AudioUnitParameterValue v = 0;
    AudioUnitGetParameter(gain.unit, 0, kAudioUnitScope_Global, 0, &v);
    EXPECT_EQ(v, 2.0f);
    AUPreset present{};
    size = sizeof present;
    ASSERT_EQ(AudioUnitGetProperty(gain.unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &present,
                                   &size),
              noErr);
    EXPECT_EQ(present.presetNumber, 5);
    EXPECT_EQ(Text(present.presetName), "Loud");
    // Unlike the names in the preset array, this one is handed over to the caller.
    CFRelease(present.presetName);
    // Position 1 is not a preset number of this unit.
    choose.presetNumber = 1;
    EXPECT_EQ(AudioUnitSetProperty(gain.unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &choose,
                                   sizeof choose),
              kAudioUnitErr_InvalidPropertyValue);

    Unit delay(kFakeDelayEffect);
    EXPECT_EQ(AudioUnitGetProperty(delay.unit, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, &presets,
                                   &size),
              kAudioUnitErr_InvalidProperty);
}

// Saves one unit's state, sends it through the binary format and loads it into a second, fresh
// unit. The values found there can then have come only from the list or from the unit's own
// defaults.
TEST(AudioUnitPropertiesTest, ClassInfoRoundTripsThroughABinaryPropertyList)
{
    Unit first(kFakeGainEffect);
    AudioUnitSetParameter(first.unit, 0, kAudioUnitScope_Global, 0, 1.25f, 0);
    AudioUnitSetParameter(first.unit, 3, kAudioUnitScope_Global, 0, 440.0f, 0);
    CFPropertyListRef info = nullptr;
    UInt32 size = sizeof info;
    ASSERT_EQ(AudioUnitGetProperty(first.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &info, &size),
              noErr);

    CFWriteStreamRef out = CFWriteStreamCreateWithAllocatedBuffers(kCFAllocatorDefault, kCFAllocatorDefault);
    ASSERT_TRUE(CFWriteStreamOpen(out));
    const CFIndex written = CFPropertyListWriteToStream(info, out, kCFPropertyListBinaryFormat_v1_0, nullptr);
    CFWriteStreamClose(out);
    // The bytes are fetched after the stream is closed but before it is released. The Copy call
    // gives the test its own reference, so the data outlives the stream.
    auto data = static_cast<CFDataRef>(CFWriteStreamCopyProperty(out, kCFStreamPropertyDataWritten));
    ASSERT_GT(written, 0);
    ASSERT_EQ(CFDataGetLength(data), written);
    CFRelease(out);
    CFRelease(info);

    // This stream reads straight from data's bytes, and kCFAllocatorNull keeps it from freeing
    // them. So data has to stay until the stream is released, which sets the order of the two
    // releases below.
    CFReadStreamRef in = CFReadStreamCreateWithBytesNoCopy(kCFAllocatorDefault, CFDataGetBytePtr(data), written,
                                                           kCFAllocatorNull);
    ASSERT_TRUE(CFReadStreamOpen(in));
    CFPropertyListFormat format = kCFPropertyListBinaryFormat_v1_0;
    CFPropertyListRef back = CFPropertyListCreateFromStream(kCFAllocatorDefault, in, 0, kCFPropertyListImmutable,
                                                            &format, nullptr);
    CFRelease(in);
    CFRelease(data);
    ASSERT_NE(back, nullptr);

    Unit second(kFakeGainEffect);
    // The value is the address of the reference, and the size is that of a pointer, not of the
    // property list.
    ASSERT_EQ(AudioUnitSetProperty(second.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &back,
                                   sizeof back),
              noErr);
    // Parameters 0 and 3 were changed in the first unit. Parameter 1 was left alone and must still
    // read 1.0.
    for (auto [id, expected] : {std::pair{0u, 1.25f}, std::pair{3u, 440.0f}, std::pair{1u, 1.0f}})
    {
        AudioUnitParameterValue v = 0;
        AudioUnitGetParameter(second.unit, id, kAudioUnitScope_Global, 0, &v);
        EXPECT_EQ(v, expected) << id;
    }
    // Another unit refuses the state and keeps its own values.
    Unit delay(kFakeDelayEffect);
    EXPECT_EQ(AudioUnitSetProperty(delay.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &back,
                                   sizeof back),
              kAudioUnitErr_InvalidPropertyValue);
    CFRelease(back);
}

TEST(AudioUnitPropertiesTest, LatencyTailBypassAndChannelTable)
{
    Unit delay(kFakeDelayEffect);
    // The rate is set on both sides because the latency is given in seconds: 64 frames at 48000
    // are about 0.00133 s, and multiplying by the rate gives back 64.
    Float64 sampleRate = 48000;
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
    {
        ASSERT_EQ(AudioUnitSetProperty(delay.unit, kAudioUnitProperty_SampleRate, scope, 0, &sampleRate, sizeof sampleRate),
                  noErr);
    }
    Float64 seconds = 0;
    UInt32 size = sizeof seconds;
    ASSERT_EQ(AudioUnitGetProperty(delay.unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &seconds, &size),
              noErr);
    EXPECT_DOUBLE_EQ(seconds * 48000, 64.0);
    ASSERT_EQ(AudioUnitGetProperty(delay.unit, kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, &seconds, &size),
              noErr);
    EXPECT_EQ(seconds, -1.0);
    // A property that the unit does not have is already refused when its size is asked for.
    EXPECT_EQ(AudioUnitGetPropertyInfo(delay.unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &size,
                                       nullptr),
              kAudioUnitErr_InvalidProperty);
    EXPECT_EQ(AudioUnitGetPropertyInfo(delay.unit, kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0,
                                       &size, nullptr),
              kAudioUnitErr_InvalidProperty);

    Unit router(kFakeRouter);
    AUChannelInfo table[128];
    // Room for 128 entries of 4 bytes goes in as 512. The call lowers size to what it wrote, two
    // entries or 8 bytes, and this is how the number of entries is learnt.
    size = sizeof table;
    ASSERT_EQ(AudioUnitGetProperty(router.unit, kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0,
                                   table, &size),
              noErr);
    ASSERT_EQ(size, 2 * sizeof(AUChannelInfo));
    EXPECT_EQ(table[1].inChannels, 1);
    UInt32 buses = 0;
    size = sizeof buses;
    ASSERT_EQ(AudioUnitGetProperty(router.unit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, &buses, &size),
              noErr);
    EXPECT_EQ(buses, 2u);

    Unit gain(kFakeGainEffect);
    UInt32 on = 1;
    Boolean writable = false;
    ASSERT_EQ(AudioUnitGetPropertyInfo(gain.unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &size,
                                       &writable),
              noErr);
    EXPECT_TRUE(writable);
    ASSERT_EQ(AudioUnitSetProperty(gain.unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &on, sizeof on),
              noErr);
    // Cleared before reading back, so that the 1 expected below can only come from the unit.
    on = 0;
    size = sizeof on;
    ASSERT_EQ(AudioUnitGetProperty(gain.unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &on, &size),
              noErr);
    EXPECT_EQ(on, 1u);
    // The value and its size suit the property; it is refused because latency can only be read.
    EXPECT_EQ(AudioUnitSetProperty(gain.unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &seconds,
                                   sizeof seconds),
              kAudioUnitErr_PropertyNotWritable);
    // The value is a mere UInt32 and not a callback struct, yet the error expected is the one for
    // bus 3.
    EXPECT_EQ(AudioUnitSetProperty(gain.unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 3, &on,
                                   sizeof on),
              kAudioUnitErr_InvalidElement);
}

} // namespace
