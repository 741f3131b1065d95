// Real VST 2 plug-ins that we did not write (Debian's dpf-plugins-vst): listed, described, run
// and restored through the adapter. Each test skips when the package is not installed.

#include "VSTHostTestSupport.h"

#include "audio/dsp/FilterProductInfo.h"
#include "audio/dsp/ProcessInfo.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

namespace
{

using namespace VSTHostTest;
using Velto::Serialization::CMemDataObject;

// With blocks of 512 frames one block lasts about 10.7 ms, so the 24 blocks SineGain runs by
// default are 256 ms of sound.
constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 512;

// The conversion hands back an array that the caller must delete, which the unique_ptr does once
// the returned string has been built from it. No text at all becomes an empty string.
std::string DisplayText(const Velto::DataModel::ICaptureParam& param)
{
    char* text = nullptr;
    param.GetInfo().GetValueToText().ValueToText(param.GetValue(), text);
    std::unique_ptr<char[]> owned(text);
    return text != nullptr ? text : "";
}

// The rows further down fill these fields by position, so a field added or moved here means
// changing each row as well.
struct SRealPluginCase
{
    const char* file;
    const char* name;
    const char* vendor;
    int category;
    int params;
    int inputs;
    int outputs;
    // Index of the one parameter whose name, unit and text are compared; it must be below params.
    int shownParam;
    const char* paramName;
    const char* paramUnit;
    // The text right after loading, before any value has been set, so it pins the default too.
    const char* paramText;
};

// The cases run under the suite name Dpf/VSTRealPlugins, apart from the plain tests below that use
// the name without a prefix.
class VSTRealPlugins : public testing::TestWithParam<SRealPluginCase>
{
};

TEST_P(VSTRealPlugins, AreListedAndDescribed)
{
    const SRealPluginCase& c = GetParam();
    const std::string path = RealPluginPath(c.file);
    SKIP_WITHOUT_REAL_PLUGIN(path);

    const auto list = Velto::Audio::VSTHost::ListVSTPluginsInBundle(path.c_str());
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list[0].shellPluginID, 0);
    const std::string file = c.file;
    // The listing names a plug-in after its file, without the extension: "3BandEQ-vst.so" gives
    // "3BandEQ-vst". The effect's own name, "3 Band EQ", is checked only once it is loaded.
    EXPECT_EQ(std::string(list[0].name.GetString()), file.substr(0, file.rfind('.')));

    SLoaded loaded = Load(path);
    ASSERT_TRUE(loaded);
    const auto* info = loaded.plugin->GetProductInfo();
    EXPECT_STREQ(info->GetName(), c.name);
    EXPECT_STREQ(info->GetVendor(), c.vendor);
    EXPECT_EQ(info->GetCategory(), c.category);
    const auto& processInfo = loaded.Processor().GetProcessInfo();
    EXPECT_EQ(processInfo.GetInputs().GetCount(), c.inputs);
    EXPECT_EQ(processInfo.GetOutputs().GetCount(), c.outputs);
    const auto& params = loaded.Processor().GetParams();
    // Fatal on a mismatch, since the checks that follow index into this list.
    ASSERT_EQ(params.GetCount(), c.params);
    EXPECT_STREQ(params.GetAt(c.shownParam).GetInfo().GetName(), c.paramName);
    EXPECT_STREQ(params.GetAt(c.shownParam).GetInfo().GetUnit(), c.paramUnit);
    EXPECT_EQ(DisplayText(params.GetAt(c.shownParam)), c.paramText);
    EXPECT_EQ(loaded.Processor().GetLatency(), 0);
}

INSTANTIATE_TEST_SUITE_P(Dpf, VSTRealPlugins,
                         testing::Values(SRealPluginCase{"3BandEQ-vst.so", "3 Band EQ", "DISTRHO", 2, 6, 2, 2,
                                                         4, "Low-Mid Freq", "Hz", "220.000000"},
                                         SRealPluginCase{"MVerb-vst.so", "MVerb", "Martin Eastwood, falkTX",
                                                         2, 9, 2, 2, 5, "Size", "%", "75.000000"},
                                         SRealPluginCase{"PingPongPan-vst.so", "Ping Pong Pan", "DISTRHO", 2,
                                                         2, 2, 2, 1, "Width", "%", "75.000000"},
                                         SRealPluginCase{"Kars-vst.so", "Kars", "falkTX", 10, 3, 0, 1, 2,
                                                         "Volume", "%", "75.000000"},
                                         SRealPluginCase{"Nekobi-vst.so", "Nekobi", "Sean Bolton, falkTX", 10,
                                                         8, 0, 1, 0, "Waveform", "", "Square"}),
                         [](const testing::TestParamInfo<SRealPluginCase>& info)
                         {
                             // gtest takes only letters, digits and underscores in a case name, so
                             // the file name is cut at its first hyphen: "MVerb-vst.so" becomes
                             // "MVerb".
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('-'));
                             return name[0] == '3' ? "ThreeBandEQ" : name;
                         });

// A sine in, the effect's output level after `blocks` blocks of 512 frames at 48 kHz (measured over
// the last block), relative to the input level.
double SineGain(SLoaded& loaded, double frequency, int blocks = 24)
{
    // Each measurement sets the processor up anew, so callers change parameters first and then
    // measure.
    loaded.Processor().Init(kSampleRate, MakeSetup(kBlock));
    CBlock block(2, 2, kBlock);
    double phase = 0.0;
    // Radians per frame: 1000 Hz at 48 kHz gives about 0.131.
    const double step = 2.0 * std::numbers::pi * frequency / kSampleRate;
    double ratio = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        // The phase carries on from block to block; starting it again at zero would put a click at
        // each block border and spoil the level.
        for (int k = 0; k < kBlock; ++k, phase += step)
            block.In(0)[k] = block.In(1)[k] = static_cast<float>(0.5 * std::sin(phase));
        loaded.Processor().Process(block.data);
        // Overwritten each time round, so only the last block counts, after the filters have had
        // time to settle. Input and output are measured over the same frames because a block need
        // not hold whole cycles: 1000 Hz makes 10.67 of them.
        ratio = RMS(block.Out(0), kBlock) / RMS(block.In(0), kBlock);
    }
    return ratio;
}

// Reads the number at the start of the text and ignores what follows it. Text that doesn't start
// with a number fails the test without stopping it, and 0.0 is returned.
double ParseDecibels(const std::string& text)
{
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(result.ec, std::errc()) << text;
    return value;
}

// The master gain the effect shows is the gain a sine gets; the low band's cut reaches low tones only.
TEST(VSTRealPlugins, ASineThroughAnEffectFollowsItsParameters)
{
    const std::string path = RealPluginPath("3BandEQ-vst.so");
    SKIP_WITHOUT_REAL_PLUGIN(path);
    SLoaded loaded = Load(path);
    ASSERT_TRUE(loaded);
    auto& params = loaded.Processor().GetParams();
    auto& low = params.GetAt(0);
    auto& master = params.GetAt(3);
    // Parameters are picked by index, so the name is checked before the gains measured below are
    // put down to it.
    ASSERT_STREQ(master.GetInfo().GetName(), "Master");

    EXPECT_NEAR(20.0 * std::log10(SineGain(loaded, 1000.0)), 0.0, 0.1) << "all bands at 0 dB";

    for (double position : {0.25, 0.125, 0.75})
    {
        master.SetValue(position);
        const double decibels = ParseDecibels(DisplayText(master));
        // If the text stayed at 0 dB, a master that did nothing would pass the comparison below.
        EXPECT_NE(decibels, 0.0);
        EXPECT_NEAR(20.0 * std::log10(SineGain(loaded, 1000.0)), decibels, 0.25) << DisplayText(master);
    }
    // The master goes back to its middle position so that the next two readings show the low band
    // alone.
    master.SetValue(0.5);

    low.SetValue(0.0);
    // By the scale noted for the values of a later test (0.75 is +12 dB, 0.3 is -9.6 dB), position
    // 0 is -24 dB, and the 50 Hz tone must then drop by more than 12 dB.
    const double cut = ParseDecibels(DisplayText(low));
    EXPECT_LE(cut, -20.0);
    EXPECT_LT(20.0 * std::log10(SineGain(loaded, 50.0)), cut / 2.0) << "a 50 Hz tone is cut";
    EXPECT_NEAR(20.0 * std::log10(SineGain(loaded, 8000.0)), 0.0, 1.0) << "an 8 kHz tone is not";
}

TEST(VSTRealPlugins, StateRestoresIntoASecondInstance)
{
    for (const char* file : {"3BandEQ-vst.so", "MVerb-vst.so", "Nekobi-vst.so"})
    {
        const std::string path = RealPluginPath(file);
        SKIP_WITHOUT_REAL_PLUGIN(path);
        SLoaded first = Load(path);
        SLoaded second = Load(path);
        ASSERT_TRUE(first && second) << file;
        auto& params = first.Processor().GetParams();
        // Gives 0.11, 0.48, 0.85, 0.22 and so on, with no repeat in the first hundred, so values
        // restored to the wrong parameter would show.
        for (int i = 0; i < params.GetCount(); ++i)
            params.GetAt(i).SetValue(static_cast<double>((i * 37 + 11) % 100) / 100.0);
        first.Processor().SetBypass(true);

        CMemDataObject record;
        ASSERT_TRUE(first.plugin->SerializeTo(record)) << file;
        ASSERT_TRUE(second.plugin->DeSerializeFrom(record)) << file;
        const auto& restored = second.Processor().GetParams();
        ASSERT_EQ(restored.GetCount(), params.GetCount());
        for (int i = 0; i < params.GetCount(); ++i)
        {
            // Compared with what the first instance reports, not with the numbers set above, so an
            // effect that rounds a value still passes.
            EXPECT_EQ(restored.GetAt(i).GetValue(), params.GetAt(i).GetValue()) << file << " p" << i;
            EXPECT_EQ(DisplayText(restored.GetAt(i)), DisplayText(params.GetAt(i))) << file << " p" << i;
        }
        EXPECT_TRUE(second.Processor().IsBypassed());
    }
}

// What an effect reports is not always what it runs with: after a program change this equaliser
// answers its default crossover while its filters use another one, so a restore that sends only the
// values the effect does not already report leaves it sounding unlike the saved chain.
TEST(VSTRealPlugins, ARestoredEffectSoundsAsOneGivenItsValuesDirectly)
{
    const std::string path = RealPluginPath("3BandEQ-vst.so");
    SKIP_WITHOUT_REAL_PLUGIN(path);
    SLoaded restored = Load(path);
    SLoaded direct = Load(path);
    ASSERT_TRUE(restored && direct);
    // Low +12 dB, high -9.6 dB, the low-mid crossover at its default (220 Hz), mid-high 1999.4 Hz.
    const float values[] = {0.75f, 0.5f, 0.3f, 0.5f, 0.22f, 0.0526f};
    // A record the effect saved itself supplies the other keys; only p0 to p5 are then given new
    // values. Widening a float to a double is exact, so the restore starts from the very numbers
    // the direct instance gets.
    CMemDataObject record;
    ASSERT_TRUE(restored.plugin->SerializeTo(record));
    for (int i = 0; i < 6; ++i)
        record.WriteDouble(("p" + std::to_string(i)).c_str(), values[i]);
    ASSERT_TRUE(restored.plugin->DeSerializeFrom(record));

    // The restored instance got its values before this setup and must keep them through it; the
    // direct one gets them afterwards, straight from the effect's own call and past the adapter.
    restored.Processor().Init(kSampleRate, MakeSetup(kBlock));
    direct.Processor().Init(kSampleRate, MakeSetup(kBlock));
    for (int i = 0; i < 6; ++i)
        direct.Effect()->setParameter(direct.Effect(), i, values[i]);

    CBlock a(2, 2, kBlock);
    CBlock b(2, 2, kBlock);
    // A fixed seed gives the same noise on each run. Noise holds low and high tones alike, so a
    // difference in any band or crossover reaches the output.
    std::uint32_t seed = 1;
    for (int k = 0; k < kBlock; ++k)
        for (int c = 0; c < 2; ++c)
        {
            // Unsigned arithmetic wraps at 32 bits by design. The first result is 1015568748,
            // which scales to a sample of about 0.118; samples stay within 0.25 either side of
            // zero.
            seed = seed * 1664525u + 1013904223u;
            a.In(c)[k] = b.In(c)[k] = static_cast<float>(static_cast<std::int32_t>(seed)) * 0.25f / 2147483648.0f;
        }
    restored.Processor().Process(a.data);
    direct.Processor().Process(b.data);
    // Samples must match exactly: a tolerance could hide a small difference in a crossover. The
    // first mismatch ends the test.
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < kBlock; ++k)
            ASSERT_EQ(a.Out(c)[k], b.Out(c)[k]) << "channel " << c << ", frame " << k;
}

TEST(VSTRealPlugins, AnInstrumentSoundsANote)
{
    for (const char* file : {"Kars-vst.so", "Nekobi-vst.so"})
    {
        const std::string path = RealPluginPath(file);
        SKIP_WITHOUT_REAL_PLUGIN(path);
        SLoaded loaded = Load(path);
        ASSERT_TRUE(loaded) << file;
        loaded.Processor().Init(kSampleRate, MakeSetup(kBlock));
        // No inputs and one output, as the table above lists for both instruments.
        CBlock block(0, 1, kBlock);

        loaded.Processor().Process(block.data);
        EXPECT_LT(RMS(block.Out(0), kBlock), 1e-6) << file << ": silent before a note";

        CEventList notes;
        // Note 57 starts at frame 32 with velocity 110. No release follows, so the note stays
        // held.
        notes.Add(32.0, 0x90, 57, 110);
        block.data.midiInput = &notes;
        double level = 0.0;
        for (int b = 0; b < 8; ++b)
        {
            loaded.Processor().Process(block.data);
            // Without this the same note would be struck again in each block.
            block.data.midiInput = nullptr;
            // The loudest of 8 blocks (about 85 ms) counts, so neither a slow start nor a quick
            // decay fails the check.
            level = std::max(level, RMS(block.Out(0), kBlock));
        }
        EXPECT_GT(level, 0.01) << file;
    }
}

} // namespace
