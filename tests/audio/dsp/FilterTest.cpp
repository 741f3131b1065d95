/*
 * Checks the filter base class and the property sets that carry parameter, string and other values
 * to a filter. One half covers Init, the rendering of latency and tail on silent input, cloning
 * and the empty default lists. The other follows a change through a block: it is written to the
 * end set and its flag raised, Prepare turns it into an increment per sample, the filter takes it,
 * and Commit brings the start set up to the end set and lowers the flags. The adapters then show a
 * window of such sets to a filter.
 */
#include "DSPTestSupport.h"

#include "audio/dsp/FilterPropertiesAdapter.h"
#include "audio/dsp/LegacyPresets.h"
#include "datamodel/RefCountItem.h"
#include "datamodel/StringInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <unistd.h>
#include <vector>

namespace
{

using namespace Velto::Audio::DSP;
using DSPTest::CBuffers;
using DSPTest::CTestFilter;

// A value of -1 asks for no particular choice: as an index it selects the process info itself, as
// a channel count it gives all the channels of the configuration.
CProcessSetup MakeSetup(int ioIndex = -1, int inputs = -1, int outputs = -1, bool defaults = false)
{
    CProcessSetup setup;
    setup.ioConfigurationIndex = ioIndex;
    setup.inputChannelCount = inputs;
    setup.outputChannelCount = outputs;
    setup.resetToDefaults = defaults;
    setup.maxBlockSize = 512;
    return setup;
}

TEST(CBaseCoreDSPFilter, InitClampsChannelCounts)
{
    struct
    {
        int requested;
        int expected;
    } const cases[] = {{-1, 2}, {8, 2}, {1, 1}, {0, 0}};
    // Each case takes a new filter with 2 channels each way. -1 and 8 both end at 2, while 1 and 0
    // are within range and kept; 0 is a real request for no channels.
    for (const auto& c : cases)
    {
        CTestFilter filter(2, 2);
        filter.Init(48000.0, MakeSetup(-1, c.requested, c.requested));
        EXPECT_EQ(filter.GetInputChannelCount(), c.expected) << c.requested;
        EXPECT_EQ(filter.GetOutputChannelCount(), c.expected) << c.requested;
        EXPECT_EQ(filter.GetSampleRate(), 48000.0);
        EXPECT_EQ(filter.resets, 1);
    }
}

TEST(CBaseCoreDSPFilter, ConfigurationIndexOutOfRangeSelectsTheProcessInfo)
{
    CTestFilter filter(2, 2);
    const CIOConfiguration list[] = {CIOConfiguration(1, 1), CIOConfiguration(4, 4), CIOConfiguration(0, 2)};
    filter.Info() = CProcessInfo(filter.Info(), 3, list, -1);
    // The list has indexes 0 to 2, so 3 is the first one past its end. The check compares
    // addresses: the process info itself must be answered, not an equal copy.
    for (int index : {5, -1, -7, 3})
    {
        filter.Init(44100.0, MakeSetup(index));
        EXPECT_EQ(&filter.GetIOConfiguration(), &filter.GetProcessInfo()) << index;
    }
    filter.Init(44100.0, MakeSetup(1));
    EXPECT_EQ(filter.GetIOConfiguration().GetInputs().GetCount(), 4);
    EXPECT_EQ(filter.GetInputChannelCount(), 4);
}

TEST(CBaseCoreDSPFilter, InitWithDefaultsAppliesThemBeforeReset)
{
    CTestFilter filter(1, 1);
    // The two values expected below are the parameters' defaults, handed over in a single
    // application.
    filter.Init(48000.0, MakeSetup(-1, -1, -1, true));
    EXPECT_EQ(filter.applied, 1);
    EXPECT_EQ(filter.lastValues, (std::vector<double>{0.25, -0.5}));
}

// The tail is measured from the last block with input: with a tail of 100 samples and blocks of
// 64, two silent blocks are rendered (counter 64, then 128) and the third is only silenced.
TEST(CBaseCoreDSPFilter, ProcessSilenceRendersTheTail)
{
    CTestFilter filter(1, 1);
    filter.SetTail(100);
    filter.Init(48000.0, MakeSetup());
    CBuffers inputs(1, 64, 1.0f);
    CBuffers outputs(1, 64, 7.0f);
    CProcessData data;
    data.inputs = &inputs.Streams();
    data.outputs = &outputs.Streams();
    data.sampleCount = 64;
    filter.Process(data);
    EXPECT_EQ(outputs.At(0, 63), 1.0f);

    // The offset tells a rendered block from a cleared one: silence that went through the filter
    // comes out as 0.5, a skipped block as 0.0.
    filter.offset = 0.5f;
    data.inputs = nullptr;
    EXPECT_TRUE(filter.ProcessSilence(data));
    EXPECT_EQ(filter.GetSamplesWithoutInput(), 64);
    EXPECT_EQ(filter.lastInputCount, 1) << "silent inputs, one per configured input";
    EXPECT_EQ(filter.lastInputSamples, std::vector<float>(64, 0.0f));
    EXPECT_EQ(outputs.At(0, 10), 0.5f);
    EXPECT_TRUE(filter.ProcessSilence(data));
    EXPECT_EQ(filter.GetSamplesWithoutInput(), 128);
    EXPECT_EQ(filter.blocks, 3);
    // 128 samples have now gone by without input, past the tail of 100, so the filter isn't run
    // and its outputs are cleared instead.
    EXPECT_FALSE(filter.ProcessSilence(data));
    EXPECT_EQ(filter.blocks, 3);
    EXPECT_EQ(filter.skipped, 1);
    EXPECT_TRUE(outputs.Stream(0).IsSilent());
    EXPECT_EQ(outputs.At(0, 10), 0.0f);

    data.inputs = &inputs.Streams();
    filter.Process(data);
    EXPECT_EQ(filter.GetSamplesWithoutInput(), 0) << "input restarts the tail";
    // The comma expression first takes the inputs away and then passes the block. It is rendered
    // again because the count restarted from 0.
    EXPECT_TRUE(filter.ProcessSilence((data.inputs = nullptr, data)));
}

// What went in before the input stopped comes out of a latent filter that much later: silent input
// is rendered for the latency and then the tail, and only then skipped.
TEST(CBaseCoreDSPFilter, ProcessSilenceRendersTheLatencyAndTheTail)
{
    // A silent block is rendered while the samples already gone without input are fewer than
    // latency plus tail. For 100 and 100 the count stands at 0, 64, 128 and 192 before the four
    // rendered blocks; at 256 it is past 200 and the fifth is skipped.
    const struct
    {
        int latency;
        int tail;
        int rendered; // silent blocks of 64 before the first skipped one
    } cases[] = {{100, 0, 2}, {64, 0, 1}, {50, 50, 2}, {100, 100, 4}, {0, 0, 0}, {-5, 64, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "latency " << c.latency << ", tail " << c.tail);
        CTestFilter filter(1, 1);
        filter.SetTail(c.tail);
        filter.SetLatencySamples(c.latency);
        filter.Init(48000.0, MakeSetup());
        CBuffers inputs(1, 64, 1.0f);
        CBuffers outputs(1, 64, 7.0f);
        CProcessData data;
        data.inputs = &inputs.Streams();
        data.outputs = &outputs.Streams();
        data.sampleCount = 64;
        filter.Process(data);
        data.inputs = nullptr;
        for (int b = 0; b < c.rendered; ++b)
            EXPECT_TRUE(filter.ProcessSilence(data)) << "block " << b;
        EXPECT_FALSE(filter.ProcessSilence(data));
        // The extra one is the block with input that Process ran before the silence.
        EXPECT_EQ(filter.blocks, 1 + c.rendered);
    }
}

TEST(CBaseCoreDSPFilter, ProcessSilenceCases)
{
    CBuffers outputs(1, 32, 3.0f);
    CProcessData data;
    data.outputs = &outputs.Streams();
    data.sampleCount = 32;

    CTestFilter noTail(1, 1);
    noTail.Init(48000.0, MakeSetup());
    EXPECT_FALSE(noTail.ProcessSilence(data));
    EXPECT_EQ(noTail.blocks, 0);
    EXPECT_TRUE(outputs.Stream(0).IsSilent());

    CTestFilter endless(1, 1);
    endless.SetTail(-1);
    endless.Init(48000.0, MakeSetup());
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(endless.ProcessSilence(data));

    CTestFilter keeps(1, 1);
    // Set without a tail, this alone makes the filter render on silence.
    keeps.keepProcessing = true;
    keeps.Init(48000.0, MakeSetup());
    EXPECT_TRUE(keeps.ProcessSilence(data));

    CTestFilter noOutputs(1, 1);
    noOutputs.SetTail(-1);
    noOutputs.Init(48000.0, MakeSetup());
    // Same block but nowhere to write: even an endless tail renders nothing then, and the count of
    // samples without input stays where it was.
    CProcessData nothing = data;
    nothing.outputs = nullptr;
    EXPECT_FALSE(noOutputs.ProcessSilence(nothing));
    EXPECT_EQ(noOutputs.GetSamplesWithoutInput(), 0);
}

TEST(CBaseCoreDSPFilter, DefaultsOfAFilterWithoutOutputs)
{
    CTestFilter filter(1, 1);
    EXPECT_EQ(filter.GetOutputParamValues().GetCount(), 0);
    EXPECT_EQ(filter.GetPrivateOutputParamValues().GetCount(), 0);
    // The two lists are both empty but must be separate objects, so that they can be told apart by
    // address.
    EXPECT_NE(&filter.GetOutputParamValues(), &filter.GetPrivateOutputParamValues());
    EXPECT_EQ(filter.GetOutputStringValues().GetCount(), 0);
    EXPECT_EQ(filter.GetOutputStringsDirty().GetCount(), 0);
    EXPECT_EQ(filter.GetOutputCurveValues().GetCount(), 0);
    EXPECT_EQ(filter.GetOutputCurvesDirty().GetCount(), 0);
    EXPECT_EQ(filter.GetOutputSurfaceValues().GetCount(), 0);
    EXPECT_EQ(filter.GetOutputSurfacesDirty().GetCount(), 0);
    EXPECT_EQ(filter.GetOutputCustomPropertyValues().GetCount(), 0);
    EXPECT_EQ(filter.GetOutputCustomPropertiesDirty().GetCount(), 0);
    EXPECT_EQ(filter.GetLegacyPresets().GetCount(), 0);
    EXPECT_EQ(filter.GetLegacyPresets().GetRegularCount(), 0);
    EXPECT_EQ(filter.GetInternalDSPState(), nullptr);
    EXPECT_FALSE(filter.HandlesBypass());
}

// The filter a thread still runs while another ends the process (exit(3) from a plug-in's thread).
const CTestFilter* g_lastingFilter = nullptr;

// Reads every empty list of the filter through the interfaces the core reads them by.
int CountEmptyLists()
{
    const CTestFilter& filter = *g_lastingFilter;
    // The getters of the dirty lists aren't const. The cast is allowed because the filter was
    // created as a non-const object.
    auto& changing = const_cast<CTestFilter&>(filter);
    return filter.GetOutputParamValues().GetCount() + filter.GetPrivateOutputParamValues().GetCount() +
           filter.GetOutputStringValues().GetCount() + filter.GetOutputCurveValues().GetCount() +
           filter.GetOutputSurfaceValues().GetCount() + filter.GetOutputCustomPropertyValues().GetCount() +
           changing.GetOutputStringsDirty().GetCount() + changing.GetOutputCurvesDirty().GetCount() +
           changing.GetOutputSurfacesDirty().GetCount() + changing.GetOutputCustomPropertiesDirty().GetCount() +
           filter.GetLegacyPresets().GetCount();
}

// Ends the child with what it read after the statics' destructors ran.
void ReadAfterTheStaticsWentAway()
{
    // This runs as an exit handler, where calling std::exit again is undefined; _exit ends the
    // process on the spot and replaces the status 1 given to std::exit. The parent expects 0, so
    // the child passes only if it got here and found the lists empty.
    _exit(CountEmptyLists() == 0 ? 0 : 3);
}

// A filter's empty lists are still there for a thread that reads them while another thread ends
// the process and the destructors of statics run: they are never destroyed.
TEST(CBaseCoreDSPFilterDeathTest, EmptyListsOutliveTheEndOfTheProcess)
{
    // In this style the child starts the test program afresh instead of continuing a copy of the
    // current process. Lists that earlier tests made are therefore not there yet, and the handler
    // below can be registered before they are.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Registered before the lists are first made, so that it runs after the destructors a
            // static of theirs would have registered.
            std::atexit(&ReadAfterTheStaticsWentAway);
            g_lastingFilter = new CTestFilter(1, 1);
            CountEmptyLists();
            std::exit(1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(CBaseCoreDSPFilter, CloneCopiesDescriptionsAndState)
{
    CTestFilter filter(2, 1);
    filter.SetTail(10);
    filter.Init(44100.0, MakeSetup(-1, 1, -1));
    // Clone hands over a raw pointer, and the caller has to delete it.
    std::unique_ptr<IFilter> clone(filter.Clone());
    auto& copy = dynamic_cast<CTestFilter&>(*clone);
    EXPECT_EQ(copy.GetInputParamInfos().GetCount(), 2);
    EXPECT_STREQ(copy.GetInputParamInfos().GetAt(1).GetName(), "Offset");
    // Equal contents at different addresses: the clone has descriptions of its own and doesn't
    // depend on the original staying alive.
    EXPECT_NE(&copy.GetInputParamInfos().GetAt(1), &filter.GetInputParamInfos().GetAt(1));
    // The clone is not initialised here, so the count of 1 and the sample rate come from the
    // original's Init.
    EXPECT_EQ(copy.GetInputChannelCount(), 1);
    EXPECT_EQ(copy.GetTailSize(), 10);
    EXPECT_EQ(copy.GetSampleRate(), 44100.0);
}

// A filter fixture with a prepared variations object, as the plug-in core keeps one.
class Variations : public ::testing::Test
{
protected:
    Variations() : filter(1, 1)
    {
        filter.Init(48000.0, MakeSetup());
        // A reset leaves the start set with its flags raised and the end set clean. Most tests
        // therefore commit first, so that later flags stem from their own changes.
        variations.ResetToDefaults(filter, 1);
    }

    // Both steps are needed: Prepare goes by the flags, so a value written without one would give
    // no increment.
    void Change(int index, double value)
    {
        variations.GetEnd().GetParamValues().SetValue(index, value);
        variations.GetEnd().GetDirtyFlags(kParamKind).GetAt(index).SetDirty();
    }

    CTestFilter filter;
    CFilterPropertiesVariations variations;
};

TEST_F(Variations, PrepareGivesPerSampleIncrements)
{
    variations.Commit();
    Change(0, 1.0);
    variations.GetStart().GetParamValues().SetValue(0, 0.0);
    variations.Prepare(64);
    const IConstVariations& v = variations.GetVariations(kParamKind);
    ASSERT_EQ(v.GetCount(), 1);
    // The parameter goes from 0.0 to 1.0 in 64 samples, so each adds 1/64 = 0.015625. The other
    // parameter doesn't change and gets 0.0 in the same vector.
    EXPECT_EQ(v.GetAt(0).GetValue(0), 0.015625);
    EXPECT_EQ(v.GetAt(0).GetValue(1), 0.0);
    EXPECT_EQ(variations.GetVariations(kStringKind).GetCount(), 0);

    variations.Commit();
    variations.Prepare(64);
    EXPECT_EQ(variations.GetVariations(kParamKind).GetCount(), 0) << "no flag, no vector";

    Change(1, 0.5);
    // A block of no samples can't be divided into steps: the change is still listed, but with an
    // increment of 0.0.
    variations.Prepare(0);
    ASSERT_EQ(variations.GetVariations(kParamKind).GetCount(), 1);
    EXPECT_EQ(variations.GetVariations(kParamKind).GetAt(0).GetValue(1), 0.0);
}

TEST_F(Variations, FilterReceivesPerSampleValues)
{
    variations.Commit();
    Change(0, 1.0);
    variations.GetStart().GetParamValues().SetValue(0, 0.0);
    variations.Prepare(8);
    CBuffers in(1, 8, 1.0f);
    CBuffers out(1, 8);
    CProcessData data;
    data.inputs = &in.Streams();
    data.outputs = &out.Streams();
    data.sampleCount = 8;
    data.variations = &variations;
    filter.Process(data);
    // The increment is 1/8, so the ramp reads 0, 0.125 and so on up to 0.875. The full 1.0 isn't
    // part of it and arrives with the end values after the block.
    ASSERT_EQ(filter.rampCourse.size(), 8u);
    for (int k = 0; k < 8; ++k)
        EXPECT_DOUBLE_EQ(filter.rampCourse[static_cast<std::size_t>(k)], k / 8.0);
    EXPECT_EQ(filter.lastValues[0], 1.0) << "the block ends on the end values";
    variations.Commit();
    EXPECT_EQ(variations.GetStartProperties().GetParamValues().GetValue(0), 1.0);
    EXPECT_EQ(variations.GetEndProperties().GetParamValues().GetValue(0), 1.0);
    EXPECT_FALSE(IsAnythingDirty(variations.GetStartProperties()));
    EXPECT_FALSE(IsAnythingDirty(variations.GetEndProperties()));
    for (int kind = 0; kind < kValueKindCount; ++kind)
        EXPECT_EQ(variations.GetVariations(kind).GetCount(), 0);
}

TEST_F(Variations, SkippedBlocksApplyStartAndEndValues)
{
    variations.Commit();
    Change(1, 0.75);
    variations.Prepare(16);
    CBuffers out(1, 16);
    CProcessData data;
    data.outputs = &out.Streams();
    data.sampleCount = 16;
    data.variations = &variations;
    // Init and the fixture come first, so the count is cleared to see what the silent block alone
    // applies. The filter has no latency or tail and is skipped, yet the change must reach it.
    filter.applied = 0;
    EXPECT_FALSE(filter.ProcessSilence(data));
    EXPECT_EQ(filter.applied, 1) << "start values carry no flag; the end values do";
    EXPECT_EQ(filter.lastValues[1], 0.75);
}

// Commit lowers the flags it reads as it takes the values, and the start's only when they may be
// raised: each way a start flag gets raised must still leave both sets clean.
TEST_F(Variations, CommitLeavesBothSetsClean)
{
    const struct
    {
        const char* name;
        void (*raise)(CFilterPropertiesVariations&);
    } cases[] = {
        {"after a reset", [](CFilterPropertiesVariations&) {}},
        {"a start flag raised through GetStart",
         [](CFilterPropertiesVariations& v)
         {
             v.Commit();
             v.GetStart().GetDirtyFlags(kParamKind).GetAt(1).SetDirty();
         }},
        {"start flags copied in",
         [](CFilterPropertiesVariations& v)
         {
             // The copy is taken while the start flags from the reset are still raised. Copying it
             // back after the commit brings them in again without any call to GetStart.
             CFilterPropertiesVariations raised;
             raised.CopyFrom(v);
             v.Commit();
             v.CopyFrom(raised);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case begins from a reset, so it doesn't depend on what the one before left behind.
        // The first case adds nothing, as the reset alone raises start flags.
        variations.ResetToDefaults(filter, 1);
        c.raise(variations);
        Change(0, 0.5);
        variations.Prepare(16);
        variations.Commit();
        EXPECT_EQ(variations.GetStartProperties().GetParamValues().GetValue(0), 0.5);
        EXPECT_FALSE(IsAnythingDirty(variations.GetStartProperties()));
        EXPECT_FALSE(IsAnythingDirty(variations.GetEndProperties()));
        // A later block sees only its own change.
        Change(1, 0.125);
        variations.Prepare(16);
        EXPECT_FALSE(variations.GetEndProperties().GetDirtyFlags(kParamKind).GetAt(0).IsDirty());
        variations.Commit();
    }
}

TEST_F(Variations, StartKeepsEveryFlagAfterReset)
{
    EXPECT_TRUE(IsAnyDirty(variations.GetStartProperties(), kParamKind));
    EXPECT_FALSE(IsAnythingDirty(variations.GetEndProperties()));
    filter.applied = 0;
    // With the flags raised, a filter given the start set after a reset takes the defaults,
    // although nothing was changed.
    filter.SetProperties(variations.GetStartProperties());
    EXPECT_EQ(filter.applied, 1);
    EXPECT_EQ(filter.lastValues, (std::vector<double>{0.25, -0.5}));
}

// A filter of 130 parameters: their flags span three words of a set's marks.
class CWideFilter : public CTestFilter
{
public:
    CWideFilter() : CTestFilter(1, 1)
    {
        // 130 is 64 + 64 + 2, which leaves two flags in the third word. The loop below starts at 2
        // because the base filter describes the first two parameters itself.
        m_inputParamInfos.GetVector().SetSize(kCount, true);
        for (int i = 2; i < kCount; ++i)
            m_inputParamInfos.GetVector()[i] = Velto::DataModel::Objects::CParamInfo(2, 0.0, 1.0, 0.0, "P", "");
    }
    static constexpr int kCount = 130;
};

// The scans read marks of the flags that may be raised, not every flag: each way of raising a flag
// must show to them, in any word of the marks, and once the flags are taken nothing shows until
// the next raise.
TEST(CFilterProperties, EveryWayOfRaisingAFlagShowsToTheScans)
{
    CWideFilter filter;
    filter.Init(48000.0, MakeSetup());
    constexpr int kCount = CWideFilter::kCount;
    // The last way needs the filter to size its source set and captures it, which a plain function
    // pointer could not do; hence std::function.
    const struct
    {
        const char* name;
        std::function<void(CFilterProperties&, int)> raise;
    } ways[] = {
        {"Raise", [](CFilterProperties& p, int i) { p.Raise(kParamKind, i); }},
        {"the flags to write", [](CFilterProperties& p, int i) { p.GetFlags(kParamKind).GetVector()[i].SetDirty(); }},
        {"the interface's flags", [](CFilterProperties& p, int i) { p.GetDirtyFlags(kParamKind).GetAt(i).SetDirty(); }},
        {"a copy",
         [&](CFilterProperties& p, int i)
         {
             CFilterProperties source;
             source.Resize(filter);
             source.Raise(kParamKind, i);
             p.CopyFrom(source);
         }},
    };
    for (const auto& way : ways)
        for (const int index : {0, 5, 63, 64, 100, kCount - 1})
        {
            SCOPED_TRACE(testing::Message() << way.name << ", flag " << index);
            CFilterProperties p;
            p.Resize(filter);
            // An answer equal to the end of the range means that no flag is raised in it.
            ASSERT_EQ(p.NextRaised(kParamKind, 0, kCount), kCount);
            way.raise(p, index);
            EXPECT_TRUE(p.IsRaised(kParamKind, index));
            EXPECT_EQ(p.NextRaised(kParamKind, 0, kCount), index);
            // The start of the range is included and its end is not, which the next two lines pin
            // down from both sides. Indexes 63 and 64 do this across a word border, and 129 at the
            // very last flag.
            EXPECT_EQ(p.NextRaised(kParamKind, index, kCount), index);
            EXPECT_EQ(p.NextRaised(kParamKind, index + 1, kCount), kCount);
            EXPECT_EQ(p.NextRaised(kParamKind, 0, index), index) << "none before it";
            std::vector<int> taken;
            p.TakeRaised(kParamKind, [&](int i) { taken.push_back(i); });
            EXPECT_EQ(taken, std::vector<int>{index});
            EXPECT_EQ(p.NextRaised(kParamKind, 0, kCount), kCount);
            EXPECT_FALSE(IsAnyDirty(p, kParamKind));
            // Taking the flags lowers both flag and mark, so raising the same one again has to set
            // the mark anew or the scans would miss it.
            way.raise(p, index);
            EXPECT_EQ(p.NextRaised(kParamKind, 0, kCount), index) << "raised again";
            p.ClearDirty();
            EXPECT_FALSE(p.IsRaised(kParamKind, index));
        }
    // Defaults raise every flag.
    CFilterProperties defaults;
    defaults.SetDefaults(filter);
    // Each flag is looked up in a range of its own, from i to i + 1: the answer is i if it is
    // raised and i + 1 if not.
    int raised = 0;
    for (int i = 0; i < kCount; ++i)
        raised += defaults.NextRaised(kParamKind, i, i + 1) == i ? 1 : 0;
    EXPECT_EQ(raised, kCount);
}

TEST(CFilterProperties, SetPropertiesNeedsAParameterFlag)
{
    CTestFilter filter(1, 1);
    filter.Init(48000.0, MakeSetup());
    CFilterProperties properties;
    properties.Resize(filter);
    properties.GetDirtyFlags(kStringKind); // no strings: an empty list
    filter.SetProperties(properties);
    // Values without a raised parameter flag are not applied; a single flag is enough for the
    // second call to go through.
    EXPECT_EQ(filter.applied, 0);
    properties.GetDirtyFlags(kParamKind).GetAt(1).SetDirty();
    filter.SetProperties(properties);
    EXPECT_EQ(filter.applied, 1);
    EXPECT_EQ(properties.GetDirtyFlags(7).GetCount(), 0) << "a kind outside 0..4 has no flags";
}

// A filter with two input strings, for the item kinds.
class CStringFilter : public CTestFilter
{
public:
    CStringFilter() : CTestFilter(1, 1)
    {
        m_inputStringInfos.GetVector().SetSize(2, true);
        m_inputStringInfos.GetVector()[0].SetDefaultValue("first");
        m_inputStringInfos.GetVector()[1].SetDefaultValue("second");
    }
};

using CStringItem = Velto::Core::MTRefCountItem<const char*, Velto::Core::CCharString>;

TEST(CFilterProperties, ItemsAreSharedAndReleased)
{
    CStringFilter filter;
    CFilterPropertiesVariations variations;
    variations.ResetToDefaults(filter, 1);
    EXPECT_STREQ(variations.GetStartProperties().GetStringValues().GetValue(1)->Get(), "second");

    variations.Commit();
    // A new item starts with one reference, held by this test. SetValue adds one for the end set,
    // so Release must come after it, or the text would be gone before it was stored.
    auto* item = new CStringItem("changed");
    variations.GetEnd().GetStringValues().SetValue(0, item);
    item->Release(); // the properties hold the only reference now
    variations.GetEnd().GetDirtyFlags(kStringKind).GetAt(0).SetDirty();
    variations.Prepare(4);
    ASSERT_EQ(variations.GetVariations(kStringKind).GetCount(), 1);
    // Text has no difference to divide, so a changed item runs from 0 to 1 over the block: 1/4 a
    // sample for 4 samples. The unchanged string gets 0.0.
    EXPECT_EQ(variations.GetVariations(kStringKind).GetAt(0).GetValue(0), 0.25);
    EXPECT_EQ(variations.GetVariations(kStringKind).GetAt(0).GetValue(1), 0.0);
    variations.Commit();
    EXPECT_EQ(item->GetRefCount(), 2) << "start and end share it";

    CFilterProperties copy;
    copy.CopyFrom(variations.GetStartProperties());
    EXPECT_EQ(item->GetRefCount(), 3);
    variations.ReleaseValues();
    // The start and end sets gave up their references and the copy holds the last one. Without the
    // copy the item would be gone and this pointer could not be read.
    EXPECT_EQ(item->GetRefCount(), 1);
    EXPECT_STREQ(copy.GetStringValues().GetValue(0)->Get(), "changed") << "the copy keeps the text alive";
    EXPECT_EQ(variations.GetStartProperties().GetStringValues().GetCount(), 2) << "counts stay";
    EXPECT_EQ(variations.GetStartProperties().GetStringValues().GetValue(0), nullptr);
}

TEST(CFilterPropertiesAdapter, WindowsAndInstances)
{
    CTestFilter filter(1, 1);
    CFilterProperties properties;
    // No filter sizes this set, so values and flags are given the same count by hand.
    properties.GetParams().SetCount(6);
    properties.GetFlags(kParamKind).GetVector().SetSize(6, false);
    for (int i = 0; i < 6; ++i)
        properties.GetParams().SetValue(i, i);
    properties.GetDirtyFlags(kParamKind).GetAt(3).SetDirty();

    CFilterPropertiesAdapter adapter(properties);
    EXPECT_EQ(adapter.GetParamValues().GetCount(), 6) << "a whole window follows the source";
    // Instance 1 with two parameters each covers indexes 2 and 3. Flag 3 of the source therefore
    // appears as flag 1 of the window, and the values read 2.0 and 3.0.
    adapter.SetInstanceWindow(filter, 1); // two parameters per instance
    ASSERT_EQ(adapter.GetParamValues().GetCount(), 2);
    EXPECT_EQ(adapter.GetParamValues().GetValue(0), 2.0);
    EXPECT_TRUE(adapter.GetDirtyFlags(kParamKind).GetAt(1).IsDirty());
    EXPECT_EQ(adapter.GetStringValues().GetCount(), 0);
    filter.applied = 0;
    filter.Init(48000.0, MakeSetup());
    filter.SetProperties(adapter);
    EXPECT_EQ(filter.lastValues, (std::vector<double>{2.0, 3.0}));
    // One parameter from index 4 on: the raised flag 3 lies just before it and must not show.
    adapter.SetWindow(kParamKind, 4, 1);
    EXPECT_FALSE(IsAnyDirty(adapter, kParamKind));
}

TEST(CFilterPropertiesVariationsAdapter, DropsVariationsOutsideTheWindow)
{
    CTestFilter four(1, 1);
    four.Init(48000.0, MakeSetup());
    CFilterPropertiesVariations variations;
    variations.ResetToDefaults(four, 1);
    variations.Commit();
    variations.GetEnd().GetParamValues().SetValue(0, 1.0);
    variations.GetEnd().GetDirtyFlags(kParamKind).GetAt(0).SetDirty();
    variations.Prepare(10);

    CFilterPropertiesVariationsAdapter adapter(variations);
    EXPECT_EQ(adapter.GetVariations(kParamKind).GetCount(), 1);
    adapter.SetWindow(kParamKind, 1, 1);
    EXPECT_EQ(adapter.GetVariations(kParamKind).GetCount(), 0) << "the only change lies outside";
    adapter.SetWindow(kParamKind, 0, 1);
    ASSERT_EQ(adapter.GetVariations(kParamKind).GetCount(), 1);
    // The parameter's default is 0.25, so the way to 1.0 in 10 samples is 0.75 / 10 = 0.075.
    EXPECT_DOUBLE_EQ(adapter.GetVariations(kParamKind).GetAt(0).GetValue(0), 0.075);
    EXPECT_EQ(adapter.GetEndProperties().GetParamValues().GetCount(), 1);

    // The windows follow the start and end sets across a commit.
    variations.Commit();
    // The adapter reads the committed value without being bound again, with its window of one
    // parameter still in place.
    EXPECT_EQ(adapter.GetStartProperties().GetParamValues().GetValue(0), 1.0);
    // Binding again drops the windows, so both parameters are visible once more; a caller has to
    // set its window after this call.
    adapter.Rebind(variations);
    EXPECT_EQ(adapter.GetStartProperties().GetParamValues().GetCount(), 2);
}

} // namespace
