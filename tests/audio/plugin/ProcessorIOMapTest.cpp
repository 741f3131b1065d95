/*
 * Checks the map between a processor's pins and the channels of an audio block: its counts, its
 * reverse table, its stored form and the streams it hands over in Process. A probe processor
 * writes values that tell both which pin wrote them and what that pin read, and a path object
 * supplies channels with known contents. A single float therefore shows a whole route: 202 means
 * pin 1 wrote it after reading 2. The last tests put inputs and outputs in the same memory, where
 * a wrong choice of stream overwrites an input before it is read.
 */
#include "audio/dsp/AudioStreamUtilities.h"
#include "audio/dsp/AudioStreams.h"
#include "audio/dsp/ProcessData.h"
#include "audio/dsp/ProcessInfo.h"
#include "audio/plugin/AudioPlugin.h"
#include "audio/plugin/ProcessorIOMap.h"
#include "serialization/MemDataObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace Velto::Audio::DSP
{
namespace
{

constexpr int kFrames = 4;

// Output pin i = 100 * (i + 1) + the first sample of input pin i (or of input 0).
class CProbeProcessor : public Plugin::IAudioProcessor
{
public:
    CProbeProcessor(int inputs, int outputs) : m_info(inputs, outputs) {}
    const IProcessInfo& GetProcessInfo() const override { return m_info; }
    const IIOConfiguration& GetIOConfiguration() const override { return m_info; }
    int GetTailSize() const override { return 0; }
    int GetLatency() const override { return 0; }
    void Init(double, const CProcessSetup&) override {}
    void Start() override {}
    void Process(const CProcessData& data) override
    {
        // Cleared on each call, so a probe that is used twice shows only the last block.
        seenInputs.clear();
        const int inputs = data.inputs != nullptr ? data.inputs->GetCount() : 0;
        for (int i = 0; i < inputs; ++i)
            seenInputs.push_back(data.inputs->GetAt(i).GetData()[0]);
        outputCount = data.outputs != nullptr ? data.outputs->GetCount() : 0;
        for (int i = 0; i < outputCount; ++i)
        {
            // A pin without an input of its own falls back on input 0, or on 0 when there are no
            // inputs. With one input holding 1, output pin 7 becomes 100 * 8 + 1 = 801.
            const float in = i < inputs ? seenInputs[static_cast<std::size_t>(i)] : (inputs > 0 ? seenInputs[0] : 0.0f);
            IAudioStream& out = data.outputs->GetAt(i);
            float* samples = out.GetWritableData();
            // A stride of 0 puts every sample index on the same float, so one write fills the
            // stream.
            const int n = out.GetStride() == 0 ? 1 : data.sampleCount;
            for (int k = 0; k < n; ++k)
                samples[k * out.GetStride()] = 100.0f * static_cast<float>(i + 1) + in;
        }
    }
    void Reset() override {}
    void Stop() override {}
    void SetBypass(bool) override {}
    bool IsBypassed() const override { return false; }
    const Plugin::IConstPluginParams& GetParams() const override { return m_params; }
    Plugin::IPluginParams& GetParams() override { return m_params; }
    void SetParameterValue(int, double) override {}

    std::vector<float> seenInputs;
    int outputCount = 0;

private:
    struct CNoParams : Plugin::IPluginParams
    {
        int GetCount() const override { return 0; }
        const DataModel::ICaptureParam& GetAt(int) const override { return *static_cast<DataModel::ICaptureParam*>(nullptr); }
        DataModel::ICaptureParam& GetAt(int) override { return *static_cast<DataModel::ICaptureParam*>(nullptr); }
    };
    CProcessInfo m_info;
    CNoParams m_params;
};

// A path of `channels` inputs and outputs; input k holds k + 1 (or shares memory with output k).
struct CPath
{
    // The streams point into the three vectors and the block points at the streams, so a path must
    // be used where it was built: the block of a copy would still refer to the original's streams.
    CPath(int inputs, int outputs, bool inPlace = false)
        : in(static_cast<std::size_t>(inputs * kFrames)), out(static_cast<std::size_t>(outputs * kFrames)),
          spare(static_cast<std::size_t>(outputs * kFrames)), inputStreams(inputs), outputStreams(outputs),
          spareStreams(outputs)
    {
        for (int k = 0; k < outputs; ++k)
        {
            outputStreams.GetStream(k).Set(out.data() + k * kFrames, kFrames, 0, 1, false);
            spareStreams.GetStream(k).Set(spare.data() + k * kFrames, kFrames, 0, 1, false);
        }
        for (int k = 0; k < inputs; ++k)
        {
            // In place, input k and output k are the same memory, so writing output k destroys
            // input k. An input beyond the output count has no partner and keeps memory of its
            // own.
            float* memory = inPlace && k < outputs ? out.data() + k * kFrames : in.data() + k * kFrames;
            for (int s = 0; s < kFrames; ++s)
                memory[s] = static_cast<float>(k + 1);
            inputStreams.GetStream(k).Set(memory, kFrames, 0, 1, false);
        }
        block.inputs = &inputStreams;
        block.outputs = &outputStreams;
        block.sampleCount = kFrames;
    }
    // Reads the path's output memory and not the spare, so a result that stayed in the spare would
    // not show here.
    float Out(int k) const { return out[static_cast<std::size_t>(k * kFrames)]; }

    std::vector<float> in;
    std::vector<float> out;
    std::vector<float> spare;
    CAudioStreams inputStreams;
    CAudioStreams outputStreams;
    CAudioStreams spareStreams;
    CProcessData block;
};

TEST(ProcessorIOMap, DefaultMapAndCountsAndReverseTables)
{
    CProcessorIOMap map;
    EXPECT_FALSE(map.IsDefined());
    EXPECT_EQ(map.GetInputMap(0), -1);
    EXPECT_TRUE(map == CProcessorIOMap());

    ASSERT_TRUE(map.SetInputsCount(2));
    EXPECT_TRUE(map.IsDefined());
    EXPECT_EQ(map.GetInputMap(0), 0);
    EXPECT_EQ(map.GetInputMap(1), 1);
    EXPECT_EQ(map.GetMappedInput(1), 1);
    // The reverse table runs up to the highest channel in use: with pin 1 on channel 5 it has 5 +
    // 1 = 6 entries, and channels 1 to 4, which no pin reads, hold -1.
    ASSERT_TRUE(map.SetInputMap(1, 5));
    EXPECT_EQ(map.GetInputMap(1), 5);
    EXPECT_EQ(map.GetInputsReverseCount(), 6);
    const int reverse[] = {0, -1, -1, -1, -1, 1};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(map.GetMappedInput(k), reverse[k]) << k;
    EXPECT_FALSE(map.SetInputMap(2, 0)); // outside the map
    EXPECT_FALSE(map == CProcessorIOMap());
}

TEST(ProcessorIOMap, OutOfBoundsCountsAndChannelsAreRefused)
{
    CProcessorIOMap map;
    // -1 is absent from both lists because it is a legal value: as a count it leaves the direction
    // unrouted, as a channel it leaves the pin without one. The count tried is kMaxChannels + 1
    // but the channel is kMaxChannels itself, because channels are numbered from 0.
    for (int count : {-2, CProcessorIOMap::kMaxChannels + 1, 1 << 30})
        EXPECT_FALSE(map.SetInputsCount(count)) << count;
    EXPECT_FALSE(map.IsDefined());
    ASSERT_TRUE(map.SetOutputsCount(1));
    for (int channel : {-2, CProcessorIOMap::kMaxChannels, 0x7fffffff})
        EXPECT_FALSE(map.SetOutputMap(0, channel)) << channel;
    // A refused channel must leave the entry as SetOutputsCount made it, with pin 0 on channel 0.
    EXPECT_EQ(map.GetOutputMap(0), 0);
}

TEST(ProcessorIOMap, RecordRoundTrips)
{
    CProcessorIOMap map;
    map.SetInputsCount(2);
    Serialization::CMemDataObject record;
    ASSERT_TRUE(map.SerializeTo(record));
    std::int32_t value = 0;
    ASSERT_TRUE(record.ReadInt("inputsCount", value));
    EXPECT_EQ(value, 2);
    // An unrouted direction is stored as the count -1 and no list, so a reader has to accept the
    // missing list in that case.
    ASSERT_TRUE(record.ReadInt("outputsCount", value));
    EXPECT_EQ(value, -1);
    EXPECT_TRUE(record.HasValue("inputsMap"));
    EXPECT_FALSE(record.HasValue("outputsMap"));

    CProcessorIOMap read;
    ASSERT_TRUE(read.DeSerializeFrom(record));
    EXPECT_TRUE(read == map);
    EXPECT_EQ(read.GetOutputsCount(), -1);
}

// "inCount" and "in0" of a stored input list.
struct CListRecord : Serialization::ISerialize
{
    CListRecord(int count, int entry) : count(count), entry(entry) {}
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override
    {
        // Writes a single entry whatever the count says, so a count of 1 << 28 promises entries
        // that the record does not hold.
        return stream.WriteInt("inCount", count) && stream.WriteInt("in0", entry);
    }
    int count;
    int entry;
};

// A stored record's counts and channels are untrusted.
TEST(ProcessorIOMap, HostileRecordsAreRefusedWhole)
{
    struct Case
    {
        const char* what;
        int inputsCount;
        int mapCount;
        int entry;
    };
    // Each row spoils one field and keeps the others acceptable, so a refusal can be put down to
    // that field.
    const Case cases[] = {
        {"huge count", 0x7fffffff, 1, 0},
        {"negative count", -5, 1, 0},
        {"huge list", 1, 1 << 28, 0},
        {"huge channel", 1, 1, 0x7fffffff},
        {"negative channel", 1, 1, -3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CListRecord list(c.mapCount, c.entry);
        Serialization::CMemDataObject record;
        record.WriteInt("inputsCount", c.inputsCount);
        record.WriteInt("outputsCount", -1);
        record.WriteObject("inputsMap", list);

        CProcessorIOMap map;
        // The three outputs give the map a state it could lose. The record says outputsCount -1,
        // so a reader that applied fields before it had checked them all would drop the outputs
        // and fail the comparison below.
        map.SetOutputsCount(3);
        const CProcessorIOMap before = map;
        EXPECT_FALSE(map.DeSerializeFrom(record));
        EXPECT_TRUE(map == before);
    }
}

TEST(ProcessorIOMap, UnroutedStereoOnAFourChannelPath)
{
    CProbeProcessor processor(2, 2);
    CPath path(4, 4);
    CProcessorIOMap map;
    // With no counts set, pins and channels pair up by number: 100 + 1 = 101 and 200 + 2 = 202.
    // Channels 2 and 3 lie beyond the processor's two pins.
    map.Process(processor, path.block, nullptr, -1, -1);
    ASSERT_EQ(processor.seenInputs.size(), 2u);
    EXPECT_EQ(processor.seenInputs[1], 2.0f);
    EXPECT_EQ(path.Out(0), 101.0f);
    EXPECT_EQ(path.Out(1), 202.0f);
    // Outputs nobody writes carry the dry input.
    EXPECT_EQ(path.Out(2), 3.0f);
    EXPECT_EQ(path.Out(3), 4.0f);

    // Output 3 now has neither a pin nor an input of the same number, so there is no dry signal to
    // carry and the stream has to report silence.
    CPath narrow(2, 4);
    map.Process(processor, narrow.block, nullptr, -1, -1);
    EXPECT_TRUE(narrow.outputStreams.GetAt(3).IsSilent());
}

TEST(ProcessorIOMap, OneInputEightOutputsWritesEveryChannelDirectly)
{
    CProbeProcessor processor(1, 8);
    CPath path(8, 8);
    CProcessorIOMap map;
    // Only the input side is routed. The one input holds 1, so the outputs are due to run from 101
    // up to 801.
    map.SetInputsCount(1);
    map.Process(processor, path.block, nullptr, -1, -1);
    EXPECT_EQ(processor.outputCount, 8);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(path.Out(k), 100.0f * static_cast<float>(k + 1) + 1.0f) << k;
}

TEST(ProcessorIOMap, RoutedPinsReadSilenceAndLoseOutputsWithoutAChannel)
{
    CProbeProcessor processor(2, 2);
    CPath path(2, 2);
    CProcessorIOMap map;
    map.SetInputsCount(2);
    map.SetInputMap(0, 1);
    map.SetInputMap(1, 9); // no such channel: silence
    map.SetOutputsCount(2);
    map.SetOutputMap(0, -1); // into its sink
    map.SetOutputMap(1, 0);
    // Pin 0 reads 2 from channel 1, but its 102 ends in the sink. Pin 1 reads silence, so channel
    // 0 receives 200 + 0 = 200.
    map.Process(processor, path.block, nullptr, -1, -1);
    EXPECT_EQ(processor.seenInputs[0], 2.0f);
    EXPECT_EQ(processor.seenInputs[1], 0.0f);
    EXPECT_EQ(path.Out(0), 200.0f);
    EXPECT_EQ(path.Out(1), 2.0f); // nothing reaches output 1: its dry input
}

TEST(ProcessorIOMap, InPlaceOutputOverAnInputStillToBeReadGoesToTheSpare)
{
    CProbeProcessor processor(2, 2);
    CPath path(2, 2, true);
    CProcessorIOMap map;
    map.SetInputsCount(2);
    map.SetInputMap(0, 1);
    map.SetInputMap(1, 0);
    map.SetOutputsCount(2);
    map.SetOutputMap(0, 0);
    map.SetOutputMap(1, 1);
    map.Process(processor, path.block, &path.spareStreams, -1, -1);
    // The probe reads all its inputs before it writes, so output values alone could not reveal an
    // overwritten input. The stream's address does: pin 1 must get the spare, because the memory
    // of channel 1 is what input pin 0 reads.
    EXPECT_EQ(&map.GetOutputStreams().GetAt(1), &path.spareStreams.GetAt(1));
    EXPECT_EQ(processor.seenInputs[0], 2.0f);
    // Taken from the path's own memory, so Process must have brought the spare's samples back to
    // channel 1 before it returned.
    EXPECT_EQ(path.Out(1), 200.0f + 1.0f);
    EXPECT_EQ(path.Out(0), 100.0f + 2.0f);
}

// A plug-in that reads each input just before it writes the output of the same number, as most
// do, run in place with its inputs or its outputs crossed (or two inputs on one channel): each
// output must be made of the input it was meant to read, never of an output written over it,
// whichever direction is routed.
TEST(ProcessorIOMap, RoutedPinsInPlaceNeverFeedThePlugInItsOwnOutput)
{
    class CChannelByChannel final : public CProbeProcessor
    {
    public:
        CChannelByChannel() : CProbeProcessor(2, 2) {}
        void Process(const CProcessData& data) override
        {
            for (int i = 0; i < 2; ++i)
            {
                // Output 0 is already written when input 1 is read, which is what makes shared
                // memory show up in the values.
                const float in = data.inputs->GetAt(i).GetData()[0];
                IAudioStream& out = data.outputs->GetAt(i);
                for (int k = 0; k < data.sampleCount; ++k)
                    out.GetWritableData()[k * out.GetStride()] = 100.0f * static_cast<float>(i + 1) + in;
            }
        }
    };
    // Channel k holds k + 1; output pin i = 100 (i + 1) + what input pin i reads. -1: not routed.
    struct SCase
    {
        const char* name;
        int inputs[2];
        int outputs[2];
        float out0;
        float out1;
    };
    // In the first row pin 0 reads 1 and sends 101 to channel 1, and pin 1 reads 2 and sends 202
    // to channel 0. Had pin 0 written straight into channel 1, pin 1 would have read 101 and given
    // 301. In the last row both pins read channel index 0, which holds 1, hence 101 and 201.
    const SCase cases[] = {
        {"outputs crossed, inputs not routed", {-1, -1}, {1, 0}, 202.0f, 101.0f},
        {"outputs crossed, inputs straight", {0, 1}, {1, 0}, 202.0f, 101.0f},
        {"inputs crossed, outputs not routed", {1, 0}, {-1, -1}, 102.0f, 201.0f},
        {"both inputs on channel 1, outputs not routed", {0, 0}, {-1, -1}, 101.0f, 201.0f},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CChannelByChannel processor;
        CPath path(2, 2, true);
        CProcessorIOMap map;
        // Only the first entry of a pair is tested, so an unrouted direction needs its -1 there.
        // Skipping SetInputsCount is what leaves the inputs unrouted.
        if (c.inputs[0] >= 0)
        {
            map.SetInputsCount(2);
            map.SetInputMap(0, c.inputs[0]);
            map.SetInputMap(1, c.inputs[1]);
        }
        if (c.outputs[0] >= 0)
        {
            map.SetOutputsCount(2);
            map.SetOutputMap(0, c.outputs[0]);
            map.SetOutputMap(1, c.outputs[1]);
        }
        map.Process(processor, path.block, &path.spareStreams, -1, -1);
        EXPECT_EQ(path.Out(0), c.out0);
        EXPECT_EQ(path.Out(1), c.out1);
    }
}

} // namespace
} // namespace Velto::Audio::DSP
