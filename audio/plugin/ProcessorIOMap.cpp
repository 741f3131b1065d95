/*
 * Routes a processor's pins through two tables per direction: a forward one from pin to channel
 * and a reverse one from channel to pin. The setters and the reader change the forward table and
 * then bring the reverse one into step, because Process consults both. Process points per-pin
 * stream views at path channels, spare streams, one silent stream or sinks, calls the processor
 * once, then walks the path outputs to copy back, pass through or silence. Audio is copied before
 * the call only where an in-place buffer would be overwritten too early.
 */
#include "audio/plugin/ProcessorIOMap.h"

#include "audio/dsp/AudioStreamUtilities.h"
#include "audio/dsp/IOConfiguration.h"
#include "audio/dsp/ProcessData.h"
#include "audio/plugin/AudioPlugin.h"
#include "core/VectorAdapter.h"

#include <algorithm>
#include <string>

namespace Velto::Audio::DSP
{

namespace
{

using Serialization::IDeSerialize;
using Serialization::IReadDataStream;
using Serialization::ISerialize;
using Serialization::IWriteDataStream;

using CStreamWindow = Containers::TVectorAdapter<IAudioStream, IAudioStream, IAudioStreams>;
using CSinkList = Containers::TVectorAdapter<CEmptyStream, IAudioStream, Core::Array<CEmptyStream>>;

// Bounds-checked lookup in a forward or reverse table. An index outside the table and an entry
// without routing both answer -1, so callers need one test: for {2, -1}, index 0 gives 2 while 1
// and 5 give -1.
int EntryAt(const Core::Array<int>& table, int index)
{
    return index >= 0 && index < table.GetCount() ? table[index] : -1;
}

// The list layout: item + "Count", then item + index.
class CMapWriter : public virtual ISerialize
{
public:
    CMapWriter(const Core::Array<int>& map, const char* item) : m_map(map), m_item(item) {}

    bool SerializeTo(IWriteDataStream& stream) const override
    {
        // With item "in", the map {1, 0} becomes inCount = 2, in0 = 1, in1 = 0. Each write stands
        // left of the &&, so an earlier failure does not skip the later entries.
        bool ok = stream.WriteInt((m_item + "Count").c_str(), m_map.GetCount());
        for (int i = 0; i < m_map.GetCount(); ++i)
            ok = stream.WriteInt((m_item + std::to_string(i)).c_str(), m_map[i]) && ok;
        return ok;
    }

private:
    const Core::Array<int>& m_map;
    std::string m_item;
};

// Reads into a copy of the current map; `valid` falls when a count or an entry is out of bounds.
class CMapReader : public virtual IDeSerialize
{
public:
    CMapReader(Core::Array<int>& map, const char* item) : m_map(map), m_item(item) {}

    // Two results come out: the return value tells whether the record was complete, IsValid
    // whether its numbers were in bounds. A missing entry is only incomplete, and the caller
    // refuses the record on IsValid alone.
    bool DeSerializeFrom(const IReadDataStream& stream) override
    {
        std::int32_t count = 0;
        const bool hasCount = stream.ReadInt((m_item + "Count").c_str(), count);
        if (hasCount)
        {
            if (count < 0 || count > CProcessorIOMap::kMaxChannels)
            {
                m_valid = false;
                return false;
            }
            // Entries the map already had survive the resize; added ones hold channel 0 until
            // their key is read.
            m_map.Resize(count, 0);
        }
        else if (!stream.IsIncremental())
        {
            return false;
        }
        bool ok = true;
        for (int i = 0; i < m_map.GetCount(); ++i)
        {
            std::int32_t entry = 0;
            if (!stream.ReadInt((m_item + std::to_string(i)).c_str(), entry))
            {
                // The entry keeps the value it had, and the loop goes on so that later keys are
                // still read.
                ok = false;
                continue;
            }
            if (entry < -1 || entry >= CProcessorIOMap::kMaxChannels)
                m_valid = false;
            else
                m_map[i] = entry;
        }
        if (!hasCount)
            return false;
        return ok || stream.IsIncremental();
    }

    bool IsValid() const { return m_valid; }

private:
    Core::Array<int>& m_map;
    std::string m_item;
    bool m_valid = true;
};

} // namespace

// Pins are visited in ascending order, so the last one naming a channel wins: map {1, 1, -1} with
// a reverse of two entries gives {-1, 1}. Channels beyond the reverse table are skipped, hence
// callers size it first. A count of -1 only clears it.
void CProcessorIOMap::RebuildReverse(const Core::Array<int>& map, int count, Core::Array<int>& reverse)
{
    for (int k = 0; k < reverse.GetCount(); ++k)
        reverse[k] = -1;
    const int n = std::min(count, map.GetCount());
    for (int i = 0; i < n; ++i)
    {
        const int k = map[i];
        if (k >= 0 && k < reverse.GetCount())
            reverse[k] = i;
    }
}

// Used after reading, when the old reverse size says nothing about the new entries. Map {0, 5}
// needs six slots, 0 to 5; a map with no routed pin gives an empty table.
void CProcessorIOMap::SizeReverseFromMap(const Core::Array<int>& map, int count, Core::Array<int>& reverse)
{
    int largest = -1;
    const int n = std::min(count, map.GetCount());
    for (int i = 0; i < n; ++i)
        largest = std::max(largest, map[i]);
    reverse.Resize(largest + 1, -1);
    RebuildReverse(map, count, reverse);
}

bool CProcessorIOMap::SetCount(int count, int& stored, Core::Array<int>& map, Core::Array<int>& reverse,
                               Containers::TVectorMapper<IAudioStream>& streams)
{
    if (!IsValidCount(count))
        return false;
    if (count == stored)
        return true;
    const int previous = stored;
    stored = count;
    // A count of -1 becomes size 0, which drops the entries; routing the direction again later
    // therefore starts from the identity, not from the old map.
    const int size = std::max(count, 0);
    map.Resize(size, -1);
    streams.GetItems().Resize(size);
    if (previous < 0)
    {
        for (int i = 0; i < size; ++i)
            map[i] = i;
        reverse.Resize(size, -1);
        for (int i = 0; i < size; ++i)
            reverse[i] = i;
    }
    else
    {
        // The reverse table keeps its length: shrinking an identity map from 4 pins to 2 leaves
        // {0, 1, -1, -1}. Growing needs no new slots, since added pins name no channel.
        RebuildReverse(map, stored, reverse);
    }
    return true;
}

// The pin is tested against the map's length, which is 0 while the direction is not routed, so
// nothing can be set before a count is.
bool CProcessorIOMap::SetMap(int pin, int channel, int count, Core::Array<int>& map, Core::Array<int>& reverse)
{
    if (pin < 0 || pin >= map.GetCount() || !IsValidChannel(channel))
        return false;
    map[pin] = channel;
    // Channel -1 never triggers the resize, and the table only grows here.
    if (channel >= reverse.GetCount())
        reverse.Resize(channel + 1, -1);
    // Rebuilt whole because the pin's old channel may fall back to another pin: with {3, 3},
    // moving pin 1 to channel 0 hands channel 3 back to pin 0.
    RebuildReverse(map, count, reverse);
    return true;
}

// Called wherever the outputs count changes, so that Process finds one sink per output pin and
// need not allocate.
void CProcessorIOMap::SizeSinks()
{
    m_outputSinks.Resize(std::max(m_outputsCount, 0));
}

bool CProcessorIOMap::SetInputsCount(int count)
{
    return SetCount(count, m_inputsCount, m_inputsMap, m_inputsReverse, m_inputStreams);
}

bool CProcessorIOMap::SetOutputsCount(int count)
{
    const bool done = SetCount(count, m_outputsCount, m_outputsMap, m_outputsReverse, m_outputStreams);
    if (done)
        SizeSinks();
    return done;
}

int CProcessorIOMap::GetInputMap(int pin) const
{
    return m_inputsCount < 0 ? -1 : EntryAt(m_inputsMap, pin);
}

int CProcessorIOMap::GetOutputMap(int pin) const
{
    return m_outputsCount < 0 ? -1 : EntryAt(m_outputsMap, pin);
}

bool CProcessorIOMap::SetInputMap(int pin, int channel)
{
    return SetMap(pin, channel, m_inputsCount, m_inputsMap, m_inputsReverse);
}

bool CProcessorIOMap::SetOutputMap(int pin, int channel)
{
    return SetMap(pin, channel, m_outputsCount, m_outputsMap, m_outputsReverse);
}

// No count test is needed as in GetInputMap: a direction without routing has a reverse table that
// is empty or all -1.
int CProcessorIOMap::GetMappedInput(int channel) const
{
    return EntryAt(m_inputsReverse, channel);
}

int CProcessorIOMap::GetMappedOutput(int channel) const
{
    return EntryAt(m_outputsReverse, channel);
}

// The reverse tables are left out because their length depends on earlier edits, not just on the
// entries. Lengths are compared first, since std::equal reads as many elements of the second map
// as the first one has.
bool CProcessorIOMap::operator==(const CProcessorIOMap& other) const
{
    if (m_inputsCount != other.m_inputsCount || m_outputsCount != other.m_outputsCount)
        return false;
    if (m_inputsMap.GetCount() != other.m_inputsMap.GetCount() ||
        m_outputsMap.GetCount() != other.m_outputsMap.GetCount())
        return false;
    return std::equal(m_inputsMap.begin(), m_inputsMap.end(), other.m_inputsMap.begin()) &&
           std::equal(m_outputsMap.begin(), m_outputsMap.end(), other.m_outputsMap.begin());
}

bool CProcessorIOMap::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    bool ok = stream.WriteInt("inputsCount", m_inputsCount);
    ok = stream.WriteInt("outputsCount", m_outputsCount) && ok;
    if (m_inputsCount >= 0)
        ok = stream.WriteObject("inputsMap", CMapWriter(m_inputsMap, "in")) && ok;
    if (m_outputsCount >= 0)
        ok = stream.WriteObject("outputsMap", CMapWriter(m_outputsMap, "out")) && ok;
    return ok;
}

bool CProcessorIOMap::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    // Everything is read into copies first, so that a refused record changes nothing.
    std::int32_t inputsCount = m_inputsCount;
    std::int32_t outputsCount = m_outputsCount;
    bool ok = stream.ReadInt("inputsCount", inputsCount);
    ok = stream.ReadInt("outputsCount", outputsCount) && ok;
    if (!IsValidCount(inputsCount) || !IsValidCount(outputsCount))
        return false;

    Core::Array<int> inputsMap;
    Core::Array<int> outputsMap;
    bool valid = true;
    if (inputsCount >= 0)
    {
        // Starting from the current map lets an incremental record change one pin: only in1
        // present leaves pins 0 and 2 as they were. A direction read as -1 keeps the empty map and
        // so loses its entries.
        inputsMap = m_inputsMap;
        CMapReader reader(inputsMap, "in");
        ok = stream.ReadObject("inputsMap", reader) && ok;
        valid = reader.IsValid();
    }
    if (outputsCount >= 0)
    {
        outputsMap = m_outputsMap;
        CMapReader reader(outputsMap, "out");
        ok = stream.ReadObject("outputsMap", reader) && ok;
        valid = valid && reader.IsValid();
    }
    if (!valid)
        return false;

    // Nothing is refused from here on. Counts and maps must be stored before the sinks and reverse
    // tables are derived from them.
    m_inputsCount = inputsCount;
    m_outputsCount = outputsCount;
    m_inputsMap = std::move(inputsMap);
    m_outputsMap = std::move(outputsMap);
    m_inputStreams.GetItems().Resize(std::max(m_inputsCount, 0));
    m_outputStreams.GetItems().Resize(std::max(m_outputsCount, 0));
    SizeSinks();
    SizeReverseFromMap(m_inputsMap, m_inputsCount, m_inputsReverse);
    SizeReverseFromMap(m_outputsMap, m_outputsCount, m_outputsReverse);
    // Missing keys are normal in an incremental record, so they count as failure only in a full
    // one.
    return ok || stream.IsIncremental();
}

CProcessorIOMap::CProcessorIOMap(const CProcessorIOMap& other)
{
    *this = other;
}

CProcessorIOMap& CProcessorIOMap::operator=(const CProcessorIOMap& other)
{
    if (this == &other)
        return *this;
    m_inputsCount = other.m_inputsCount;
    m_outputsCount = other.m_outputsCount;
    m_inputsMap = other.m_inputsMap;
    m_outputsMap = other.m_outputsMap;
    m_inputsReverse = other.m_inputsReverse;
    m_outputsReverse = other.m_outputsReverse;
    m_inputStreams.GetItems().Resize(std::max(m_inputsCount, 0));
    m_outputStreams.GetItems().Resize(std::max(m_outputsCount, 0));
    SizeSinks();
    return *this;
}

void CProcessorIOMap::Process(Plugin::IAudioProcessor& processor, const CProcessData& block,
                              IAudioStreams* spareOutputs, int inputLimit, int outputLimit)
{
    const int n = block.sampleCount;
    // One silent channel serves all input pins without a path channel.
    CEmptyStreams silent(1, n);
    for (CEmptyStream& sink : m_outputSinks)
    {
        sink.SetSilent(true);
        sink.SetLength(n);
    }
    CSinkList sinks(&m_outputSinks, 0, m_outputSinks.GetCount());

    const IIOConfiguration& configuration = processor.GetIOConfiguration();
    const int processorInputs = configuration.GetInputs().GetCount();
    const int processorOutputs = configuration.GetOutputs().GetCount();
    const int pathInputs = block.inputs != nullptr ? block.inputs->GetCount() : 0;
    const int pathOutputs = block.outputs != nullptr ? block.outputs->GetCount() : 0;

    // The pins used in an unrouted direction are the smallest of the limit, the path's channels
    // and the processor's pins: limit 4, path 2, processor 6 gives 2. A negative limit starts from
    // the processor's count instead.
    int directInputs = inputLimit >= 0 ? inputLimit : processorInputs;
    if (block.inputs != nullptr)
        directInputs = std::min(directInputs, pathInputs);
    directInputs = std::min(directInputs, processorInputs);
    int directOutputs = outputLimit >= 0 ? outputLimit : processorOutputs;
    if (block.outputs != nullptr)
        directOutputs = std::min(directOutputs, pathOutputs);
    directOutputs = std::min(directOutputs, processorOutputs);

    // Only the stream lists are replaced in the copy; the original block is still needed
    // afterwards to find the real path channels.
    CProcessData copy = block;
    CStreamWindow inputWindow;
    CStreamWindow outputWindow;
    if (block.inputs != nullptr)
    {
        if (m_inputsCount < 0)
        {
            inputWindow.Set(block.inputs, 0, std::max(directInputs, 0));
            copy.inputs = &inputWindow;
        }
        else
        {
            for (int i = 0; i < m_inputsCount; ++i)
            {
                const int k = EntryAt(m_inputsMap, i);
                if (k >= 0 && k < pathInputs)
                {
                    m_inputStreams.SetItem(i, block.inputs, k);
                    // Unrouted outputs are written to the channel of their own number: in place,
                    // output k would write over channel k before this pin reads it, so the pin
                    // reads a copy made first.
                    if (m_outputsCount < 0 && k != i && k < directOutputs && k < pathOutputs &&
                        spareOutputs != nullptr && k < spareOutputs->GetCount() &&
                        StreamsOverlap(block.inputs->GetAt(k), block.outputs->GetAt(k)))
                    {
                        // With input map {1, 0} on an in-place stereo block, each pin reads a copy
                        // of the other channel. Spares are indexed by channel, so pins sharing one
                        // also share its copy. Inputs take spares only while outputs are unrouted
                        // and outputs only while they are routed, so the two uses cannot collide.
                        CopyStream(block.inputs->GetAt(k), spareOutputs->GetAt(k), n);
                        m_inputStreams.SetItem(i, spareOutputs, k);
                    }
                }
                else
                {
                    m_inputStreams.SetItem(i, &silent, 0);
                }
            }
            copy.inputs = &m_inputStreams;
        }
    }
    if (block.outputs != nullptr)
    {
        if (m_outputsCount < 0)
        {
            outputWindow.Set(block.outputs, 0, std::max(directOutputs, 0));
            copy.outputs = &outputWindow;
        }
        else
        {
            for (int i = 0; i < m_outputsCount; ++i)
            {
                const int k = EntryAt(m_outputsMap, i);
                if (k < 0 || k >= pathOutputs)
                {
                    m_outputStreams.SetItem(i, &sinks, i);
                    continue;
                }
                m_outputStreams.SetItem(i, block.outputs, k);
                // An output written in place over an input that another pin still reads goes to a
                // spare stream and is copied to its channel after processing. Unrouted inputs are
                // read by the pin of the channel's own number.
                if (block.inputs != nullptr && k < pathInputs)
                {
                    // With output map {1, 0} and unrouted inputs in place, output 0 targets
                    // channel 1, which pin 1 reads, so it goes to spare 1; output 1 likewise goes
                    // to spare 0. When the reader is the same pin, the output stays in place.
                    const int reader = m_inputsCount >= 0 ? EntryAt(m_inputsReverse, k) : k < directInputs ? k : -1;
                    if (reader != -1 && reader != i && StreamsOverlap(block.inputs->GetAt(k), block.outputs->GetAt(k)) &&
                        spareOutputs != nullptr && k < spareOutputs->GetCount())
                        m_outputStreams.SetItem(i, spareOutputs, k);
                }
            }
            copy.outputs = &m_outputStreams;
        }
    }

    processor.Process(copy);

    if (block.outputs == nullptr)
        return;
    const int limit = m_outputsCount >= 0 ? m_outputsCount : directOutputs;
    for (int i = 0; i < pathOutputs; ++i)
    {
        // Looks from the channel back to its pin, so where several outputs name one channel, the
        // highest pin's stream decides.
        const int p = m_outputsCount >= 0 ? EntryAt(m_outputsReverse, i) : i;
        IAudioStream& out = block.outputs->GetAt(i);
        if (p >= 0 && p < limit)
        {
            // Unrouted outputs were written straight into their channels through the window and
            // need no copy.
            if (m_outputsCount >= 0 && p < m_outputStreams.GetCount())
            {
                const IAudioStream& written = m_outputStreams.GetAt(p);
                // The addresses differ when the pin was diverted to a spare stream; otherwise the
                // channel already holds the result.
                if (&written != &out)
                    CopyStream(written, out, n);
            }
        }
        else if (block.inputs != nullptr && i < pathInputs)
        {
            // With two unrouted outputs on a path of four, channels 2 and 3 pass their inputs
            // through.
            CopyStream(block.inputs->GetAt(i), out, n);
        }
        else
        {
            // Without this the channel would keep whatever its buffer held before the block.
            SilenceStream(out);
        }
    }
}

} // namespace Velto::Audio::DSP
