#pragma once

// The chain filter: a grid of up to 8 columns by 8 rows of hosted plug-in slots. The first column
// runs in series, the middle columns form up to eight parallel row chains that are summed or
// averaged, and the last column (always stored as grid column 7) runs in series after the sum.
// Around the grid: input and output gain, per-row pre/post gain, power, solo and phase, a dry/wet
// mix ramped within the block, level meters, latency alignment of the parallel paths and MIDI
// routing between the host and the slots. Slot index = column x 8 + row.
//
// The variants (TessellarVariants.h) derive from it and add their I/O configurations.
//
// Latency: the delay lines are sized when the chain is set up, for the latencies its slots have
// then, and grown off the audio thread (Upkeep) whenever the latencies of the slot values the
// next blocks take need more: when a plug-in is loaded or restored (the core calls the upkeep as
// the value is stored, before a block meets it), and every few tens of milliseconds for what
// plug-ins announce while they run. The longer rings are taken at a block boundary; until then a
// delay is clamped to the ring it has.
//
// History: every line keeps the samples it carried, also while it delays nothing, so that a path
// delayed later plays what came before first, as the dry signal does. The middle line records the
// working streams in every block; the lines that carry those very samples (the rows that do not
// run, the first column's while it delays nothing) follow it instead of copying them too, and
// take them from it when they next need their own.
//
// Non-finite samples: a slot whose output holds NaN or infinity is muted for that block (its
// output channels zeroed, so the rest of the chain and the plug-ins after it never see them),
// and named in the hosting message log once per slot and episode: the block only notes it, the
// upkeep writes the report; the blocks it was muted for are counted. A slot that only passed on
// what the chain's input brought (the block's input held NaN or infinity) is muted too, but
// neither named nor counted: the host sees that input itself. Whatever else would bring them to
// the host (a NaN input on the dry path, a gain past the float range) is zeroed at the outputs.
//
// MIDI beyond the room of a bus (or of a slot's merged input) in one block is lost, as is what
// the host layer in front of the chain had no room for (it tells the chain, ILostMIDICounter); the
// blocks count it and the upkeep writes one warning per episode once it has ended (blocks that
// lose some less than a second apart make one episode; see CLostMIDIEpisodes), with every event
// it lost, as the host warns of MIDI its insert had no room for.
//
// Threads: ProcessBlock, GetLatency, GetTailSize and the generator query on the audio thread;
// OnInit, Stop and SetProperties where the plug-in core sets up (or, for SetProperties, within a
// block); Upkeep off the audio thread, also while blocks run. New slot values and tables are
// taken over only at block boundaries or when the core applies properties. After the first block
// no block allocates unless it is longer than any before.

#include "audio/dsp/BaseCoreDSPFilter.h"
#include "audio/dsp/DynamicAudioStream.h"
#include "audio/dsp/FilterUpkeep.h"
#include "audio/dsp/InPlaceChannels.h"
#include "audio/dsp/MultiChannelDelay.h"
#include "audio/midi/LostMIDI.h"
#include "audio/pluginhost/ProcessorHolder.h"
#include "audio/pluginhost/ProcessorMIDIUpkeep.h"
#include "datamodel/ParamsValues.h"
#include "product/MIDIDistribution.h"
#include "product/ParamWindow.h"
#include "product/TessellarParams.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace Velto::Audio::DSP
{
class CFilterProperties;
} // namespace Velto::Audio::DSP

namespace Velto::Audio::DSP::Filters
{
class CGain;
class CPeakMeter;
} // namespace Velto::Audio::DSP::Filters

namespace Velto::Audio::Plugin
{
class IProcessorUpkeep;
} // namespace Velto::Audio::Plugin

namespace Velto::Audio::PluginHost
{
class CAudioPluginPropertyValue;
} // namespace Velto::Audio::PluginHost

namespace PluginsFilters
{

class CTessellar : public Velto::Audio::DSP::CBaseCoreDSPFilter,
                   public Velto::Audio::DSP::IFilterUpkeep,
                   public Velto::Audio::MIDI::ILostMIDICounter
{
public:
    using CStreams = Velto::CoreUtilities::TDynamicCollection<Velto::Audio::DSP::CDynamicAudioStream,
                                                              Velto::Audio::DSP::IAudioStream,
                                                              Velto::Audio::DSP::IAudioStreams>;
    using IFilter = Velto::Audio::DSP::IFilter;
    using IConstFilterProperties = Velto::Audio::DSP::IConstFilterProperties;

    static constexpr int kDelayLineCount = 12;
    static constexpr int kMiddleDelay = 8;
    static constexpr int kDryDelay = 9;
    static constexpr int kFirstColumnDelay = 10;
    static constexpr int kLastColumnDelay = 11;
    static constexpr int kMinDelayCapacity = 512;
    // The host's port and the sixteen internal buses each have room for the distribution's
    // 4,096 events a block, whatever the block; an idle port costs no memory for it (its room is
    // touched only where events go).
    static constexpr int kPortCount = 17;
    static constexpr int kLastColumn = 7;

    CTessellar(int maxInputs, int maxOutputs);
    // Descriptions, settings, delay lines and output values; fresh holders, no tables, no gains
    // or meters until the next Init.
    CTessellar(const CTessellar& other);
    CTessellar& operator=(const CTessellar&) = delete;
    ~CTessellar() override;

    IFilter* Clone() const override { return new CTessellar(*this); }
    const Velto::Audio::DSP::IConstFilterProductInfo* GetProductInfo() const override;
    void Stop() override;
    void SetProperties(const IConstFilterProperties& properties) override;
    const Velto::Audio::DSP::IProcessInfo& GetProcessInfo() const override;
    int GetTailSize() const override;
    int GetLatency() const override;
    void UpdateOutputParams() override;
    const Velto::Audio::DSP::IConstParamValues& GetOutputParamValues() const override
    {
        return m_outputValues;
    }

    // Off the audio thread: the slots' announcements followed (their values set their plug-ins
    // up anew for new channel counts), the delay lines grown for the latencies of the slot values
    // given, and the slots the blocks found putting out NaN or infinity reported. Answers the
    // longest latency the chain can report with those values, whatever its rows and columns.
    int Upkeep(const Velto::Audio::DSP::IConstCustomPropertyItems& values) override;

    // Any thread: the blocks for which slot `slot` was muted for NaN or infinity of its own making,
    // since the chain was made (0 for no such slot).
    std::int64_t GetMutedBlocks(int slot) const
    {
        return slot >= 0 && slot < TessellarParams::kSlotCount ? m_mutedBlocks[slot].load(std::memory_order_relaxed)
                                                               : 0;
    }

    // Any thread: the MIDI events the chain's buses and slot inputs had no room for, and those the
    // host layer left out of its input, since the chain was made.
    std::int64_t GetDroppedMIDIEvents() const { return m_lostMIDI.GetTotal(); }
    // Audio thread, before the block's processing: counted with the block's own losses.
    void CountLostInput(std::int64_t events) override
    {
        if (events > 0)
            m_lostInput += events;
    }

    // State, for the owner's diagnostics and tests.
    int GetMaxInputs() const { return m_maxInputs; }
    int GetMaxOutputs() const { return m_maxOutputs; }
    int GetColumns() const { return m_columns; }
    int GetRows() const { return m_rows; }
    bool IsAveragingRows() const { return m_averageRows; }
    bool IsAnySolo() const { return m_anySolo; }
    bool IsRowEnabled(int row) const { return m_rowEnabled[row]; }
    bool IsRowPhaseFlipped(int row) const { return m_rowPhaseFlip[row]; }
    float GetCurrentMix() const { return m_currentMix; }
    bool AreMetersOn() const { return m_metersOn; }
    Velto::Audio::PluginHost::CProcessorHolder& GetHolder(int slot) { return m_holders[slot]; }
    CMIDIDistribution& GetMIDIDistribution() { return m_midi; }
    const Velto::Audio::DSP::CMultiChannelDelay& GetDelayLine(int index) const { return m_delays[index]; }
    const Velto::Audio::DSP::Filters::CGain* GetInputGain() const { return m_inputGain.get(); }
    const Velto::Audio::DSP::Filters::CGain* GetPreGain(int row) const { return m_preGains[row].get(); }
    const Velto::Audio::DSP::Filters::CPeakMeter* GetInputMeter() const { return m_inputMeter.get(); }
    const Velto::Audio::DSP::Filters::CPeakMeter* GetOutputMeter() const { return m_outputMeter.get(); }
    // The mapping and routing table property values held, or null.
    Velto::Audio::PluginHost::IPropertyValueItem* GetMappingTableItem() const { return m_mappingTable; }
    Velto::Audio::PluginHost::IPropertyValueItem* GetRoutingTableItem() const { return m_routingTable; }

protected:
    void OnInit(const Velto::Audio::DSP::CProcessSetup& setup) override;
    // Forgets the audio so far: the delay lines' history, the meters' readings, the slots' own state.
    void OnReset() override;
    void ProcessBlock(const Velto::Audio::DSP::CProcessData& data) override;
    // True when any slot holds an instrument, generator or MIDI processor.
    bool KeepsProcessingWithoutInput() const override;

    // Takes over slot values, tables and parameters.
    // `onlyChanges`: the values of a block's end, whose unraised values were taken from its start.
    void UpdateFromParameters(const IConstFilterProperties& values, bool onlyChanges = false);
    // Sends the changed controls to the hosted parameters they are mapped to.
    void ForwardControls(const IConstFilterProperties& values);

private:
    using GainPtr = std::unique_ptr<Velto::Audio::DSP::Filters::CGain>;
    using MeterPtr = std::unique_ptr<Velto::Audio::DSP::Filters::CPeakMeter>;

    void BuildDescriptions();
    int MainChannels() const;
    int WideChannels() const;
    // `stored`: the full set behind `values` when it is one (its flags are read directly).
    void SetGainValue(Velto::Audio::DSP::Filters::CGain* gain, int param, const IConstFilterProperties& values,
                      const Velto::Audio::DSP::CFilterProperties* stored);
    void SetRowGains(int row, const IConstFilterProperties& values,
                     const Velto::Audio::DSP::CFilterProperties* stored);
    // The gain of product parameter `param` over the record, seen through the block's variations
    // (null when the block leaves its value as it stood).
    void RunGain(Velto::Audio::DSP::Filters::CGain* gain, int param,
                 const Velto::Audio::DSP::CProcessData& record,
                 const Velto::Audio::DSP::IConstFilterPropertiesVariations* variations);
    // The block's changes as gain `param` sees them (null for none).
    const Velto::Audio::DSP::IConstFilterPropertiesVariations* GainWindow(
        const Velto::Audio::DSP::IConstFilterPropertiesVariations* variations, int param);
    // The input or output gain over the record's first `channels` streams, looked up for it; through
    // RunGain when they cannot be.
    void RunStreamGain(Velto::Audio::DSP::Filters::CGain* gain, int param,
                       const Velto::Audio::DSP::CProcessData& record, int channels,
                       const Velto::Audio::DSP::IConstFilterPropertiesVariations* variations);
    // A row's pre gain (`pre`, from the pre gains' streams to the row) or post gain (in place on
    // the row) over samples looked up for it; through RunGain when they cannot be.
    void RunRowGain(Velto::Audio::DSP::Filters::CGain* gain, int param, bool pre, int channels,
                    const Velto::Audio::DSP::CProcessData& rowRecord,
                    const Velto::Audio::DSP::IConstFilterPropertiesVariations* variations);
    // The samples of `source`, which every pre gain reads, looked up once in a block; false when
    // they cannot serve (then each gain looks them up itself).
    bool LookUpPreGainInputs(Velto::Audio::DSP::IAudioStreams& source, int channels);
    void FitGain(GainPtr& gain, int main, const Velto::Audio::DSP::CProcessSetup& setup);
    void FitMeter(MeterPtr& meter, int channels, const Velto::Audio::DSP::CProcessSetup& setup);
    // Sum of the latencies of the used slots of the first column, widest row of the middle
    // section, last column; holders refreshed.
    int FirstColumnLatency() const;
    int MiddleLatency() const;
    int LastColumnLatency() const;
    void RefreshLatencies() const;
    // The slots of the grid as the rows and columns are now (bit per slot).
    std::uint64_t UsedSlots() const;
    int ChannelLatencySum(int firstSlot, int step, int count, int channel) const;
    // Whether any slot of the grid that holds a plug-in has a latency: set by RefreshLatencies,
    // raised when a slot takes one during a block. Without it every latency sum is 0. Audio thread.
    mutable bool m_gridLatency = true;
    // The last answer of GetLatency, while no slot value or grid taken since may have changed it
    // and no block used it yet. Audio thread.
    int TakeBlockLatency();
    mutable int m_answeredLatency = 0;
    mutable bool m_latencyAnswered = false;
    // True when none of the slots reports a latency (each channel's latency sum is then 0).
    bool AreLatenciesZero(int firstSlot, int step, int count) const;
    void AlignColumn(Velto::Audio::DSP::CMultiChannelDelay& delay, int firstSlot, int step, int count,
                     int total, int wide);
    // `channels`: the samples of the streams the slot runs on, when they were looked up;
    // `afterSlot`: the slot follows another of the same run, with nothing done to the streams
    // in between. True when its output was checked (and is finite now).
    bool RunSlot(int slot, Velto::Audio::DSP::CProcessData& record,
                 const Velto::Audio::DSP::IConstMIDIEvents* hostInput,
                 const Velto::Audio::DSP::CInPlaceChannels& channels, bool afterSlot);
    void ReplaceItem(Velto::Audio::PluginHost::IPropertyValueItem*& held,
                     Velto::Audio::PluginHost::IPropertyValueItem* item);
    // Upkeep: each line prepared for what the slots' latencies (one per slot) may ask of it; the
    // longest latency they give the chain.
    int PrepareDelayLines(const int (&latencies)[TessellarParams::kSlotCount]);
    // Audio thread, at a block's start: the rings the upkeep made, when there are.
    void TakePreparedDelayLines();
    // After slot `slot` ran on `record` (with `offered`, the samples looked up for it, or null):
    // its output muted when it holds a non-finite sample, and the episode noted. True when it was
    // checked.
    bool GuardSlotOutput(int slot, const Velto::Audio::DSP::CProcessData& record,
                         const Velto::Audio::DSP::CInPlaceChannels* offered);
    void NoteNonFinite(int slot);
    // Whether the block's input holds NaN or infinity (asked once a block, and only of a block in
    // which a slot put some out). False when it cannot tell: the host gave its input in the
    // streams of its output, which the slots have written.
    bool InputHoldsNonFinite(int n);
    // Upkeep: the slots the blocks noted, named in the hosting message log.
    void ReportNonFinite();
    // Upkeep: the episodes of lost MIDI that ended, in the hosting message log.
    void ReportDroppedMIDI();

    // The steps of a block, in the order ProcessBlock takes them; what they share is a CBlock.
    struct CBlock;
    void TakeStartValues(CBlock& block);
    bool IsSideChainIdle(const CBlock& block);
    void FitStreamsToBlock(const CBlock& block);
    void FeedDryPath(CBlock& block);
    void SetUpWorkingStreams(CBlock& block);
    void RunInputStage(CBlock& block);
    void RunFirstColumn(CBlock& block);
    void RunMiddleSection(CBlock& block);
    void RunRow(CBlock& block, int row, int& preGainChannels);
    void AlignRow(CBlock& block, int row);
    void DelayColumn(const CBlock& block, int delayIndex, int firstSlot, int latency,
                     Velto::Audio::DSP::IAudioStreams* streams,
                     const Velto::Audio::DSP::CInPlaceChannels* lookedUp = nullptr,
                     const Velto::Audio::DSP::CMultiChannelDelay* sameStreams = nullptr);
    void RunLastColumn(CBlock& block);
    void RunOutputStage(CBlock& block);
    void MixDryAndWet(CBlock& block);
    // Whether this block mixes: all wet (100 %) and not moving leaves the wet signal as it is.
    bool MixesThisBlock() const { return m_currentMix != 1.0f || m_mixStep != 0.0f; }
    float WorkOutMixCourse(int n);
    void AlignLastColumn(CBlock& block);
    void FinishMIDI(CBlock& block);
    void GuardOutput(CBlock& block);
    void MeterOutput(CBlock& block);
    void TakeEndValues(CBlock& block);

    int m_maxInputs;
    int m_maxOutputs;
    int m_outputCount;
    int m_columns = 0;
    int m_rows = 0;
    bool m_averageRows = true;
    bool m_anySolo = false;
    CStreams m_dry;
    CStreams m_wide;
    CStreams m_row;
    CStreams m_sum;
    CStreams m_scratch;
    // The first streams of one set, then the rest of another: what the input meter reads of a
    // block that leaves out its idle side chain. Audio thread.
    class CJoinedStreams final : public Velto::Audio::DSP::IAudioStreams
    {
    public:
        void Set(Velto::Audio::DSP::IAudioStreams* first, int count, Velto::Audio::DSP::IAudioStreams* rest)
        {
            m_first = first;
            m_count = count;
            m_rest = rest;
        }
        int GetCount() const override { return m_rest->GetCount(); }
        const Velto::Audio::DSP::IAudioStream& GetAt(int index) const override
        {
            const Velto::Audio::DSP::IAudioStreams& set = index < m_count ? *m_first : *m_rest;
            return set.GetAt(index);
        }
        Velto::Audio::DSP::IAudioStream& GetAt(int index) override
        {
            return (index < m_count ? *m_first : *m_rest).GetAt(index);
        }

    private:
        Velto::Audio::DSP::IAudioStreams* m_first = nullptr;
        int m_count = 0;
        Velto::Audio::DSP::IAudioStreams* m_rest = nullptr;
    };
    CJoinedStreams m_meterStreams;
    // The first streams of a set. Asked for its count many times a block, it keeps the count it
    // was set to: the sets it shows are not resized within a block.
    class CStreamWindow final : public Velto::Audio::DSP::IAudioStreams
    {
    public:
        void Set(Velto::Audio::DSP::IAudioStreams* source, int count)
        {
            m_source = source;
            m_count = std::clamp(count, 0, source->GetCount());
        }
        int GetCount() const override { return m_count; }
        const Velto::Audio::DSP::IAudioStream& GetAt(int index) const override
        {
            return std::as_const(*m_source).GetAt(index);
        }
        Velto::Audio::DSP::IAudioStream& GetAt(int index) override { return m_source->GetAt(index); }

    private:
        Velto::Audio::DSP::IAudioStreams* m_source = nullptr;
        int m_count = 0;
    };
    // The main channels of the rows' streams and of their sum, for a block without the side chain.
    CStreamWindow m_rowMain;
    CStreamWindow m_sumMain;
    // The wet channels the host hears, for the last column's alignment of a narrowing chain.
    CStreamWindow m_wetMain;
    // The last block left out the idle side chain (audio thread, and set-up, which clears it).
    bool m_sideChainWasIdle = false;
    // The slots whose holders have a plug-in (bit per slot), kept where their values are taken.
    std::uint64_t m_loadedSlots = 0;
    // Slots that took a new plug-in value since the controls were last forwarded (bit per slot):
    // their mapped parameters are set from the controls, moved or not.
    std::uint64_t m_renewedSlots = 0;
    // UsedSlots, kept where the rows and columns are taken.
    std::uint64_t m_usedSlots = 0;
    // The block length the five sets above were last fitted to; -1 once they were sized anew.
    // Audio thread (and set-up).
    int m_fittedFrames = -1;
    // The samples of the streams the slots run on in place (the block's working streams and the
    // row), looked up once a block instead of by every slot. Audio thread.
    Velto::Audio::DSP::CInPlaceChannels m_workChannels;
    Velto::Audio::DSP::CInPlaceChannels m_rowChannels;
    // The same for the rows' sum, which the last column runs on. Audio thread.
    Velto::Audio::DSP::CInPlaceChannels m_sumChannels;
    GainPtr m_inputGain;
    MeterPtr m_inputMeter;
    GainPtr m_preGains[TessellarParams::kRowCount];
    GainPtr m_postGains[TessellarParams::kRowCount];
    GainPtr m_outputGain;
    MeterPtr m_outputMeter;
    Velto::Audio::DSP::CMultiChannelDelay m_delays[kDelayLineCount];
    bool m_rowEnabled[TessellarParams::kRowCount] = {};
    bool m_rowPhaseFlip[TessellarParams::kRowCount] = {};
    float m_mixStep = 0.0f;
    float m_currentMix = 1.0f;
    // A ramping mix's value at each frame of the block, worked out once for every channel (sized by
    // OnInit; a longer block ramps channel by channel).
    Velto::Core::TDynamicVector<float> m_mixCourse;
    bool m_metersOn = true;
    // Where the tables and slot values the audio side replaces go; held, off the audio thread, as
    // long as the chain and its slots.
    Velto::Audio::PluginHost::CSharedReclaimQueue m_reclaim;
    Velto::Audio::PluginHost::IPropertyValueItem* m_mappingTable = nullptr;
    Velto::Audio::PluginHost::IPropertyValueItem* m_routingTable = nullptr;
    // GetLatency refreshes the holders' latencies.
    mutable Velto::Audio::PluginHost::CProcessorHolder m_holders[TessellarParams::kSlotCount];
    // The tail last worked out, and what it depends on: the slots, the grid, the meters and the
    // latency (plug-ins announce changes through it). Audio thread. Asked again at the latest after
    // kTailRefreshSamples, for plug-ins whose tail follows their own settings.
    static constexpr int kTailRefreshSamples = 8192;
    int ComputeTailSize() const;
    mutable int m_tail = 0;
    mutable bool m_tailKnown = false;
    mutable int m_tailColumns = 0;
    mutable int m_tailRows = 0;
    mutable bool m_tailMeters = false;
    mutable int m_tailAge = 0;
    int m_tailLatency = 0;
    CMIDIDistribution m_midi;
    Velto::Audio::DSP::CParamsValues m_outputValues;
    // One window of the block's variations per gain run; its view list grows once.
    CParamWindow m_gainValues;
    CParamVariationsWindow m_gainVariations;
    // The upkeep's lock (also taken by OnInit, which sizes the lines itself); the longest block,
    // which the dry line holds besides the latency; rings waiting for the next block.
    std::recursive_mutex m_upkeepLock;
    std::atomic<int> m_blockRoom{0};
    std::atomic<bool> m_linesPrepared{false};
    // A memory shortfall reported for these line sizes already. Upkeep.
    int m_unpreparedReported = 0;
    // What the upkeep found in each slot's value, kept with a reference of its own while the
    // value is the one the upkeeps are given: the hosted plug-in value, what its processor takes
    // care of off the audio thread, and the processor, or null.
    // Upkeep (and destruction).
    struct CUpkeepSlot
    {
        CUpkeepSlot() = default;
        CUpkeepSlot(const CUpkeepSlot&) = delete;
        CUpkeepSlot& operator=(const CUpkeepSlot&) = delete;
        ~CUpkeepSlot();
        // Takes the value (null: none), looked into only when it is another than the one held.
        CUpkeepSlot& operator=(Velto::Audio::PluginHost::IPropertyValueItem* value)
        {
            if (value != item)
                Take(value);
            return *this;
        }
        void Take(Velto::Audio::PluginHost::IPropertyValueItem* value);

        Velto::Audio::PluginHost::IPropertyValueItem* item = nullptr;
        Velto::Audio::PluginHost::CAudioPluginPropertyValue* hosted = nullptr;
        Velto::Audio::Plugin::IProcessorUpkeep* upkeep = nullptr; // the hosted value's processor's
        const Velto::Audio::Plugin::IAudioProcessor* processor = nullptr;
        // The processor's upkeep when it makes room for the releases it misses while bypassed
        // only once it is handed MIDI.
        Velto::Audio::PluginHost::IProcessorMIDIUpkeep* midiUpkeep = nullptr;
    };
    CUpkeepSlot m_upkeepSlots[TessellarParams::kSlotCount];
    // The routing table the upkeep was last given, with a reference of its own, and the slots it
    // hands MIDI to (a bit per slot). Upkeep (and destruction).
    Velto::Audio::PluginHost::IPropertyValueItem* m_upkeepRouting = nullptr;
    std::uint64_t m_slotsHandedMIDI = 0;
    // Upkeep: the plug-ins the routing table hands MIDI to have room for the releases they miss
    // while bypassed before a block hands them any.
    void PrepareMissedReleases(const Velto::Audio::DSP::IConstCustomPropertyItems& values);
    // Slots whose output held non-finite samples in their last block (bit per slot), and the
    // values of those that started such an episode, waiting for the upkeep to report them (each
    // holds a reference). Audio thread; the reports hand over to the upkeep.
    std::uint64_t m_nonFiniteSlots = 0;
    std::atomic<Velto::Audio::PluginHost::IPropertyValueItem*>
        m_nonFiniteReports[TessellarParams::kSlotCount] = {};
    std::atomic<bool> m_nonFiniteReported{false};
    // Written by the audio thread, read by any.
    std::atomic<std::int64_t> m_mutedBlocks[TessellarParams::kSlotCount] = {};
    // Lost MIDI, in episodes the upkeep tells; what the host layer left out of this block's input
    // (audio thread).
    Velto::Audio::MIDI::CLostMIDIEpisodes m_lostMIDI;
    std::int64_t m_lostInput = 0;
    // The block's streams as the host gave them, and whether its input holds NaN or infinity (-1:
    // not asked yet). Audio thread.
    const Velto::Audio::DSP::IAudioStreams* m_blockInputs = nullptr;
    const Velto::Audio::DSP::IAudioStreams* m_blockOutputs = nullptr;
    int m_inputNonFinite = -1;
    // The row gains' samples, one entry per main channel (sized by OnInit). The pre gains' inputs
    // are looked up at the first pre gain of each block and hold only for that block: the host's
    // streams and ours may move between blocks. The row's own are looked up for each gain.
    Velto::Core::TDynamicVector<const float*> m_preGainInputs;
    Velto::Core::TDynamicVector<int> m_preGainInputStrides;
    Velto::Core::TDynamicVector<float*> m_rowGainSamples;
    Velto::Core::TDynamicVector<int> m_rowGainStrides;
    // The input and output gains' samples, looked up for each gain (sized by OnInit).
    Velto::Core::TDynamicVector<const float*> m_gainInputs;
    Velto::Core::TDynamicVector<int> m_gainInputStrides;
    Velto::Core::TDynamicVector<float*> m_gainOutputs;
    Velto::Core::TDynamicVector<int> m_gainOutputStrides;
};

} // namespace PluginsFilters
