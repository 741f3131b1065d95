#pragma once

// A product bundle driven the way the Pro Tools host drives it, through its exported entry points
// only (NewMachOPlugIn, the routine table, the published render worker): the effect types it
// offers, an insert of the type for a channel count, its host controls, its state chunk, and
// offline renders of the host's quantum with MIDI handed over through the instance's MIDI node.
//
// Threads: everything on the calling thread. One session per process (the host stand-in's rule).

#include "audio/dsp/FilterProductInfo.h"
#include "audio/plugin/AudioPlugin.h"
#include "host/OfflineRenderer.h"
#include "host/SoundFile.h"
#include "platform/protools/ProToolsHost.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Velto::OfflineHost
{

struct CMIDISequence;

// How a slot of the chain is filled.
enum class ESlot
{
    kEmpty,
    kLoaded,  // the plug-in runs
    kMissing, // a reference whose plug-in could not be loaded; its record is kept
};

// One effect type as the host lists it.
struct CProToolsType
{
    std::uint32_t id = 0;
    std::uint32_t manufacturer = 0;
    std::uint32_t product = 0;
    std::string name;
    int inputs = 0;
    int outputs = 0;
};

// A host control as the host shows it in its automation lists.
struct CProToolsControl
{
    int index = 0;
    std::string name;
    std::int32_t value = 0;
    // The control's current value as the plug-in writes it for the host.
    std::string text;
};

struct CProToolsRenderReport
{
    std::int64_t blocks = 0;
    // The MIDI messages handed to the insert, and those left out because a block held more than
    // the insert's MIDI node has room for (the earliest are sent).
    int midiMessages = 0;
    int midiDropped = 0;
    // The first block's time (which pays for what the plug-ins set up when they first run), and
    // the mean and the longest of the blocks after it.
    double firstBlockSeconds = 0.0;
    double meanBlockSeconds = 0.0;
    double maxBlockSeconds = 0.0;
    double budgetSeconds = 0.0;
    // Frames rendered after the input and the MIDI sequence, and why they ended there.
    int tailFrames = 0;
    ETailEnd tailEnd = ETailEnd::kLength;
    // The last sample that kept the tail going was NaN or infinite (not a sound dying away).
    bool tailNotFinite = false;
    // The delay the insert reported to the host as the content ended, or as the render ended when
    // it stopped with the content (-1: it answered an error).
    int latency = 0;
    // The input and the MIDI sequence, and what the sink received.
    std::int64_t contentFrames = 0;
    std::int64_t framesWritten = 0;
    // The sink refused a block: the render stopped there.
    bool sinkFailed = false;
};

// Called between stretches of a render with the frames rendered so far and the content's length.
using RenderProgress = std::function<void(std::int64_t done, std::int64_t content)>;

class CProToolsSession
{
public:
    CProToolsSession();
    ~CProToolsSession();
    CProToolsSession(const CProToolsSession&) = delete;
    CProToolsSession& operator=(const CProToolsSession&) = delete;

    // Loads the bundle, opens the plug-in and lists its types; false with a message.
    bool Open(const std::string& bundlePath, double sampleRate, int quantum, std::string& error);
    const std::vector<CProToolsType>& GetTypes() const { return m_types; }

    // The product's identity (the bundle's identity export), or null.
    const Audio::DSP::IConstFilterProductInfo* GetProductInfo() const;

    // Whether the session's inserts render offline (at whatever pace the work takes, every render
    // the same) or in real time (the default, as a live host plays): the inserts there are now and
    // those made later are told. False when an insert could not be told (a bundle without the
    // product's export for it).
    bool SetOfflineRendering(bool offline);
    // A new insert of the first type with these channel counts; its index, or -1 with a message
    // naming the types offered.
    int Insert(int inputs, int outputs, std::string& error);
    void Remove(int insert);
    int GetControlCount(int insert);
    // Every host control of the insert, from 1 ('bypa') on, with its name and current value.
    std::vector<CProToolsControl> GetControls(int insert);
    // Sets host control `control` (1 is 'bypa', then the input parameters) to a control value, as
    // the host does when the user moves it; false when the insert answered an error.
    bool SetControlValue(int insert, int control, std::int32_t value);
    // The delay in samples the insert reports to the host, or -1 when it answered an error.
    int GetLatency(int insert);
    // The state chunk's text and size; false when the plug-in gave none.
    bool GetState(int insert, std::string& text, int& chunkSize);
    // Hands a state text to the insert as its chunk; false when it refused it.
    bool SetState(int insert, const std::string& text);
    // Whether the insert's current state equals the chunk of this text.
    bool CompareState(int insert, const std::string& text);
    // What slot `slot` of the insert holds, read from the insert the host renders (through the
    // bundle's slot export: the plug-in's GUI shows names and states, but not why a plug-in is
    // missing, nor the running plug-in itself): `name` receives the plug-in's name (followed by why
    // it is missing), `plugin` (may be null) the running plug-in, borrowed until the insert's state
    // changes or the insert goes. Nothing is loaded.
    ESlot DescribeSlot(int insert, int slot, std::string& name,
                       Audio::Plugin::IAudioPlugin** plugin = nullptr);

    // Renders `input` (channels beyond the insert's read silence) for `frames` frames in blocks of
    // the host's quantum, MIDI handed to the insert's input node at its sample positions. One silent
    // block with the transport stopped goes first, as the host's engine runs before playback.
    // `output` receives every output port of the insert.
    CProToolsRenderReport Render(int insert, const CAudioBuffer& input, const CMIDISequence* midi, int frames,
                                 CAudioBuffer& output);
    // The same for as long as the longer of the input and the sequence, then the tail the policy
    // gives: a policy that adds the report takes the latency the insert reports to the host as the
    // least (the host learns no tail from the insert, so the quiet output ends it). Blocks keep the
    // host's quantum; the cap cuts the render short.
    CProToolsRenderReport Render(int insert, const CAudioBuffer& input, const CMIDISequence* midi,
                                 const CTailPolicy& tail, CAudioBuffer& output);
    // The same reading the input from its current position and handing the output to a sink a
    // stretch at a time: memory stays flat whatever the length.
    CProToolsRenderReport Render(int insert, IAudioSource& input, const CMIDISequence* midi,
                                 const CTailPolicy& tail, IAudioSink& output,
                                 const RenderProgress& progress = RenderProgress());

    // The blocks for which slot `slot` of the insert was muted because its plug-in put out NaN or
    // infinity (not what the input brought); -1 when the insert cannot tell.
    long long CountSlotMutes(int insert, int slot) const;

    // For callers that drive the blocks themselves: the host and the insert's render worker.
    ProToolsStandIn::CProToolsHost& GetHost() { return *m_host; }
    const void* GetWorker(int insert) const;
    int GetInputPorts(int insert) const;
    // The effect type and instance the host's routines address the insert by (0 for no insert).
    std::uint32_t GetTypeID(int insert) const;
    std::int32_t GetInstanceID(int insert) const;
    // A function the bundle exports, or null.
    void* GetBundleFunction(const char* name) const;
    int GetOutputPorts(int insert) const;

private:
    struct CInsert;
    // A chunk of the state text as the host keeps it, stamped with the insert type's identity.
    std::vector<std::uint8_t> MakeChunk(const CProToolsType& type, const std::string& text) const;
    CProToolsRenderReport RenderFor(int insert, IAudioSource& input, const CMIDISequence* midi,
                                    std::int64_t contentFrames, const CTailPolicy& tail, IAudioSink& output,
                                    const RenderProgress& progress);
    CProToolsRenderReport RenderToBuffer(int insert, const CAudioBuffer& input, const CMIDISequence* midi,
                                         std::int64_t contentFrames, const CTailPolicy& tail,
                                         CAudioBuffer& output);

    std::unique_ptr<ProToolsStandIn::CProToolsHost> m_host;
    std::vector<CProToolsType> m_types;
    std::vector<std::unique_ptr<CInsert>> m_inserts;
    using DescribeInsertSlotFunction = int (*)(std::uint32_t, std::int32_t, int, char*, int,
                                               Audio::Plugin::IAudioPlugin**);
    DescribeInsertSlotFunction m_describeSlot = nullptr;
    using SetOfflineFunction = int (*)(std::uint32_t, std::int32_t, int);
    SetOfflineFunction m_setOffline = nullptr;
    using CountMutesFunction = long long (*)(std::uint32_t, std::int32_t, int);
    CountMutesFunction m_countMutes = nullptr;
    bool m_offline = false;
    // Tells one insert how the session renders; false when it could not be told.
    bool TellRendering(const CInsert& insert) const;
    using GetInfoFunction = const Audio::DSP::IConstFilterProductInfo* (*)();
    GetInfoFunction m_getInfo = nullptr;
    std::uint32_t m_manufacturer = 0;
    double m_sampleRate = 48000.0;
    int m_quantum = 32;
};

} // namespace Velto::OfflineHost
