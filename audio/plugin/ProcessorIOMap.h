#pragma once

// The routing of one hosted processor's pins onto the channels of a slot's audio path: for every
// processor input the path channel it reads, for every processor output the path channel it
// writes, or no routing for a direction (-1: the processor works on the path's first channels).
// A routed input whose channel does not exist reads silence; a routed output whose channel does not
// exist is written into a sink of its own and lost; a path output that no processor output reaches
// gets the dry input of the same index, or silence.
//
// The map is saved with the slot's hosted plug-in ("ioMap"). What it reads is untrusted: counts
// from -1 to kMaxChannels and channels from -1 to kMaxChannels - 1 are accepted, anything else is
// refused and changes nothing.
//
// Threads: no lock. Process runs on the audio thread and touches only the working state (stream
// lists, sinks), allocating nothing; changes of counts and entries must not overlap a running
// Process: the map's owner keeps them apart.

#include "audio/dsp/AudioStream.h"
#include "audio/dsp/EmptyStream.h"
#include "core/Array.h"
#include "core/DataStream.h"
#include "core/TypeInfo.h"

namespace Velto::Audio::DSP
{
struct CProcessData;
}

namespace Velto::Audio::Plugin
{
class IAudioProcessor;
}

namespace Velto::Containers
{

// Element `index` of the list `list`.
template <class I> struct CDataMapItem
{
    IVector<I>* list = nullptr;
    int index = 0;
};

// A vector whose element i is an element of another list, chosen per item. Its owner sizes the
// item table and keeps every item pointing at a live list while the mapper is read.
template <class I> class TVectorMapper : public virtual IVector<I>
{
public:
    TVectorMapper() = default;
    TVectorMapper(const TVectorMapper& other) : IVector<I>(), m_items(other.m_items) {}
    TVectorMapper& operator=(const TVectorMapper& other)
    {
        m_items = other.m_items;
        return *this;
    }
    ~TVectorMapper() override = default;

    int GetCount() const override { return m_items.GetCount(); }
    const I& GetAt(int index) const override
    {
        const CDataMapItem<I>& item = m_items[index];
        const IVector<I>& list = *item.list;
        return list.GetAt(item.index);
    }
    I& GetAt(int index) override { return m_items[index].list->GetAt(m_items[index].index); }

    Core::Array<CDataMapItem<I>>& GetItems() { return m_items; }
    void SetItem(int index, IVector<I>* list, int listIndex)
    {
        m_items[index].list = list;
        m_items[index].index = listIndex;
    }

private:
    Core::Array<CDataMapItem<I>> m_items;
};

} // namespace Velto::Containers

namespace Velto::Audio::DSP
{

class CProcessorIOMap : public virtual Serialization::ISerializable
{
public:
    // The most pins per direction and the highest channel + 1 a map accepts.
    static constexpr int kMaxChannels = 64;

    CProcessorIOMap() = default;
    // Counts, entries and tables are copied. The working state (stream views and sinks) is only
    // sized, never copied: the audio thread may be writing the source's while the UI thread copies
    // a published value, and every Process rebuilds it anyway.
    CProcessorIOMap(const CProcessorIOMap& other);
    CProcessorIOMap& operator=(const CProcessorIOMap& other);
    ~CProcessorIOMap() override = default;

    // Either direction routed.
    bool IsDefined() const { return m_inputsCount != -1 || m_outputsCount != -1; }
    int GetInputsCount() const { return m_inputsCount; }
    int GetOutputsCount() const { return m_outputsCount; }

    // Control thread. A count that was -1 starts as the identity map; otherwise entries survive up
    // to the new count and new ones are -1. False (nothing changed) outside -1 .. kMaxChannels.
    bool SetInputsCount(int count);
    bool SetOutputsCount(int count);

    // -1 outside the map or when the direction is not routed.
    int GetInputMap(int pin) const;
    int GetOutputMap(int pin) const;
    // Control thread. False (nothing changed) for a pin outside the map or a channel outside
    // -1 .. kMaxChannels - 1.
    bool SetInputMap(int pin, int channel);
    bool SetOutputMap(int pin, int channel);

    // The pin that reads / writes a path channel, or -1 (the highest pin when several name it).
    int GetMappedInput(int channel) const;
    int GetMappedOutput(int channel) const;

    // Counts and entries; the working state takes no part.
    bool operator==(const CProcessorIOMap& other) const;
    bool operator!=(const CProcessorIOMap& other) const { return !(*this == other); }

    // "inputsCount", "outputsCount", then "inputsMap" / "outputsMap" (items "in" / "out") for a
    // routed direction.
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // A record with a count or entry out of bounds is refused whole: false, nothing changed.
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

    // Audio thread: runs the processor on the block through the map. spareOutputs (may be null)
    // holds one stream per path channel for outputs whose channel is an input another pin still
    // has to read (in-place buffers). The limits cap the pins used in a direction that is not
    // routed (-1: none).
    void Process(Plugin::IAudioProcessor& processor, const CProcessData& block, IAudioStreams* spareOutputs,
                 int inputLimit, int outputLimit);

    // Working state, for tests.
    const IAudioStreams& GetInputStreams() const { return m_inputStreams; }
    const IAudioStreams& GetOutputStreams() const { return m_outputStreams; }
    int GetInputsReverseCount() const { return m_inputsReverse.GetCount(); }
    int GetOutputsReverseCount() const { return m_outputsReverse.GetCount(); }

private:
    static bool IsValidCount(int count) { return count >= -1 && count <= kMaxChannels; }
    static bool IsValidChannel(int channel) { return channel >= -1 && channel < kMaxChannels; }
    static void RebuildReverse(const Core::Array<int>& map, int count, Core::Array<int>& reverse);
    static void SizeReverseFromMap(const Core::Array<int>& map, int count, Core::Array<int>& reverse);
    static bool SetCount(int count, int& stored, Core::Array<int>& map, Core::Array<int>& reverse,
                         Containers::TVectorMapper<IAudioStream>& streams);
    static bool SetMap(int pin, int channel, int count, Core::Array<int>& map, Core::Array<int>& reverse);
    void SizeSinks();

    int m_inputsCount = -1;
    int m_outputsCount = -1;
    Core::Array<int> m_inputsMap;
    Core::Array<int> m_outputsMap;
    Containers::TVectorMapper<IAudioStream> m_inputStreams;  // audio thread while processing
    Containers::TVectorMapper<IAudioStream> m_outputStreams; // audio thread while processing
    Core::Array<CEmptyStream> m_outputSinks;                 // audio thread while processing
    Core::Array<int> m_inputsReverse;
    Core::Array<int> m_outputsReverse;
};

} // namespace Velto::Audio::DSP

VELTO_TYPE_INFO(Velto::Audio::DSP::CProcessorIOMap, "CProcessorIOMap", "{9CBE95AB-0FFA-4D53-BDC3-E36467C9CCC0}")
