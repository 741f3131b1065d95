/*
 * Plays the host to one Pro Tools plug-in bundle and renders audio and MIDI through its instances.
 * Open loads the bundle and gathers its effect types; Insert makes an instance of the type with
 * the wanted channels and finds the worker that renders it. The other methods address an instance
 * by the index Insert returned, which stays good because Remove empties an entry without moving
 * the rest. The Render forms meet in RenderFor, which reads stretches of input, renders them in
 * blocks of m_quantum frames and writes them to a sink. Open has to succeed before Insert is
 * called.
 */
#include "host/ProToolsSession.h"

#include "core/Bundle.h"
#include "host/MIDIFile.h"
#include "platform/protools/HostMIDI.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>

namespace Velto::OfflineHost
{

namespace
{

constexpr OSType kVariableQuantum = 0x76717461; // 'vqta'
// The kind under which m_host records a render worker's structure; Insert tells workers from the
// other structures by it.
constexpr SInt32 kWorkerKind = 7;
// Room for a slot's name and why it is missing.
constexpr int kSlotNameRoom = 1024;
// Frames read, rendered and handed on together (whole blocks of the quantum).
constexpr int kStretchFrames = 4096;
using Clock = std::chrono::steady_clock;

// The input or the sequence, whichever lasts longer.
std::int64_t ContentFrames(std::int64_t inputFrames, const CMIDISequence* midi)
{
    return std::max(inputFrames, midi != nullptr ? midi->GetContentFrames() : 0);
}

// Reads a string that starts with its length: the bytes 3, 'E', 'Q', '2' give "EQ2". The length is
// taken as unsigned, since a plain char may be signed and would turn one above 127 negative.
std::string Pascal(const char* text)
{
    return std::string(text + 1, static_cast<unsigned char>(text[0]));
}

} // namespace

// What the session keeps for one instance. The plug-in is given the addresses of single elements
// of `inputs` and `outputs`, so these must not be resized once Insert has connected the ports.
struct CProToolsSession::CInsert
{
    CProToolsType type;
    SInt32 id = 0;
    const void* worker = nullptr;
    // The instance's record with the host's MIDI, null when it registered none.
    const void* midiClient = nullptr;
    int inputPorts = 0;
    int outputPorts = 0;
    // One connection for each port, port p at element p - 1.
    std::vector<SPlugInConnection> inputs;
    std::vector<SPlugInConnection> outputs;
};

CProToolsSession::CProToolsSession() = default;

// 0 stands for no insert, be it an index out of range or one already removed.
std::uint32_t CProToolsSession::GetTypeID(int insert) const
{
    if (insert < 0 || insert >= static_cast<int>(m_inserts.size()) || m_inserts[static_cast<std::size_t>(insert)] == nullptr)
        return 0;
    return m_inserts[static_cast<std::size_t>(insert)]->type.id;
}

std::int32_t CProToolsSession::GetInstanceID(int insert) const
{
    if (insert < 0 || insert >= static_cast<int>(m_inserts.size()) || m_inserts[static_cast<std::size_t>(insert)] == nullptr)
        return 0;
    return m_inserts[static_cast<std::size_t>(insert)]->id;
}

// Null also before Open, when there is no bundle to look in.
void* CProToolsSession::GetBundleFunction(const char* name) const
{
    return m_host != nullptr ? System::GetBundleFunction(m_host->Bundle(), name) : nullptr;
}

CProToolsSession::~CProToolsSession()
{
    // The instances go before the plug-in is closed, as Remove still calls into it. Remove leaves
    // the vector's size alone, so the loop meets each entry once, and those already removed are
    // passed over.
    for (std::size_t i = 0; i < m_inserts.size(); ++i)
        Remove(static_cast<int>(i));
    if (m_host != nullptr)
        m_host->ClosePlugIn();
}

// Sets the host up first (sample rate, block length), then loads and starts the bundle, then asks
// for its effect types. False with the reason in `error` when the file is missing, does not load,
// does not start or offers no type.
bool CProToolsSession::Open(const std::string& bundlePath, double sampleRate, int quantum, std::string& error)
{
    m_host = std::make_unique<ProToolsStandIn::CProToolsHost>();
    m_host->SupplyDataBlocks(true);
    m_host->MIDI().SetVersion(7);
    m_host->MIDI().Transport().sampleRate = sampleRate;
    // Blocks other than 32 frames need the host's blocks of varying length.
    m_host->SetGestalt(kVariableQuantum, 0, quantum != 32 ? 1 : 0);
    m_sampleRate = sampleRate;
    m_quantum = quantum;
    struct stat status
    {
    };
    // Asked before the load so that a wrong path is reported with the system's reason and not as a
    // bundle that does not load.
    if (stat(bundlePath.c_str(), &status) != 0)
    {
        error = "cannot open the bundle " + bundlePath + ": " + std::strerror(errno);
        return false;
    }
    if (!m_host->Load(bundlePath))
    {
        error = bundlePath + " does not load as a bundle exporting the Pro Tools entry points";
        return false;
    }
    // The bundle stays loaded until the program ends, as a host keeps the plug-ins it opened, also
    // when no insert was made of it: unloaded, the objects its statics hold would be lost with it.
    Dl_info module{};
    // DescribeInsertSlot serves here only as an address inside the bundle, from which dladdr gives
    // the module's file. RTLD_NOLOAD loads nothing new; together with RTLD_NODELETE it marks the
    // module already in memory so that closing it later does not unload it.
    if (void* entry = System::GetBundleFunction(m_host->Bundle(), "DescribeInsertSlot");
        entry != nullptr && dladdr(entry, &module) != 0 && module.dli_fname != nullptr)
        dlopen(module.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    if (const SInt32 code = m_host->Start(); code != 0)
    {
        error = "NewMachOPlugIn answered " + std::to_string(code);
        return false;
    }
    m_host->Call<SInt32>(91, 3);
    m_host->Call<SInt32>(7, static_cast<SInt32>(sampleRate));
    SInt16 count = 0;
    m_host->Call<SInt16*>(22, &count);
    // Types are numbered from 1. One that does not answer the first question with 0 is left out,
    // so a type's place in m_types need not follow from its number.
    for (SInt32 t = 1; t <= count; ++t)
    {
        UInt32 maker = 0;
        UInt32 product = 0;
        CProToolsType type;
        if (m_host->Call<SInt32, UInt32*, UInt32*, UInt32*>(6, t, &maker, &product, &type.id) != 0)
            continue;
        // The maker of the last type read stays here; GetState, SetState and MakeChunk use it as
        // the chunk's id.
        m_manufacturer = maker;
        type.manufacturer = maker;
        type.product = product;
        SInt16 in = 0;
        SInt16 out = 0;
        m_host->Call<UInt32, SInt32, SInt16*>(10, type.id, 0, &in);
        m_host->Call<UInt32, SInt32, SInt16*>(17, type.id, 0, &out);
        char name[64] = {};
        if (m_host->Call<UInt32, SInt32, char*>(5, type.id, 31, name) == 0)
            type.name = Pascal(name);
        type.inputs = in;
        type.outputs = out;
        m_types.push_back(type);
    }
    if (m_types.empty())
    {
        error = "the plug-in offers no effect type";
        return false;
    }
    // These functions are optional, and each user tests for null: DescribeSlot then answers
    // kEmpty, GetProductInfo null and CountSlotMutes -1, while TellRendering accepts live
    // rendering only.
    m_describeSlot = reinterpret_cast<DescribeInsertSlotFunction>(
        System::GetBundleFunction(m_host->Bundle(), "DescribeInsertSlot"));
    m_getInfo = reinterpret_cast<GetInfoFunction>(
        System::GetBundleFunction(m_host->Bundle(), "GetFilterProductInfo"));
    m_setOffline = reinterpret_cast<SetOfflineFunction>(
        System::GetBundleFunction(m_host->Bundle(), "SetInsertOfflineRendering"));
    m_countMutes = reinterpret_cast<CountMutesFunction>(
        System::GetBundleFunction(m_host->Bundle(), "CountInsertSlotMutes"));
    return true;
}

// -1 says that no count can be had, because the bundle lacks the function or the insert is gone,
// and so differs from a count of 0.
long long CProToolsSession::CountSlotMutes(int insert, int slot) const
{
    if (m_countMutes == nullptr || insert < 0 || insert >= static_cast<int>(m_inserts.size()) ||
        m_inserts[static_cast<std::size_t>(insert)] == nullptr)
        return -1;
    const CInsert& i = *m_inserts[static_cast<std::size_t>(insert)];
    return m_countMutes(i.type.id, i.id, slot);
}

// Hands the session's current mode to one insert. A bundle without the function cannot be told
// anything, which is good enough for live rendering but counts as a failure when offline rendering
// is wanted.
bool CProToolsSession::TellRendering(const CInsert& insert) const
{
    if (m_setOffline == nullptr)
        return !m_offline;
    return m_setOffline(insert.type.id, insert.id, m_offline ? 1 : 0) == 0;
}

bool CProToolsSession::SetOfflineRendering(bool offline)
{
    // Kept for later inserts too: Insert passes the mode on to each new instance.
    m_offline = offline;
    bool told = true;
    for (const auto& insert : m_inserts)
        if (insert != nullptr)
            told = TellRendering(*insert) && told;
    return told;
}

const Audio::DSP::IConstFilterProductInfo* CProToolsSession::GetProductInfo() const
{
    return m_getInfo != nullptr ? m_getInfo() : nullptr;
}

ESlot CProToolsSession::DescribeSlot(int insert, int slot, std::string& name,
                                     Audio::Plugin::IAudioPlugin** plugin)
{
    // Both results are cleared first, so the early return for an unknown insert leaves no value of
    // an earlier call behind.
    name.clear();
    if (plugin != nullptr)
        *plugin = nullptr;
    if (m_describeSlot == nullptr || insert < 0 || insert >= static_cast<int>(m_inserts.size()) ||
        m_inserts[static_cast<std::size_t>(insert)] == nullptr)
        return ESlot::kEmpty;
    const CInsert& i = *m_inserts[static_cast<std::size_t>(insert)];
    char text[kSlotNameRoom] = {};
    const int state = m_describeSlot(i.type.id, i.id, slot, text, kSlotNameRoom, plugin);
    // Ends the text within its room whatever was written into it, before it is read as a C string.
    text[kSlotNameRoom - 1] = '\0';
    name = text;
    // A positive state is a loaded slot, 0 a slot whose plug-in is missing and a negative one an
    // empty slot.
    return state > 0 ? ESlot::kLoaded : state == 0 ? ESlot::kMissing : ESlot::kEmpty;
}

// Makes an instance of the first type with exactly these channel counts and returns its index, or
// -1 with the reason in `error`. The worker and the MIDI client are not returned by the call that
// makes the instance; they are found by comparing the host's records from before and after it.
int CProToolsSession::Insert(int inputs, int outputs, std::string& error)
{
    const auto type =
        std::find_if(m_types.begin(), m_types.end(),
                     [&](const CProToolsType& t) { return t.inputs == inputs && t.outputs == outputs; });
    if (type == m_types.end())
    {
        error = "no effect type for " + std::to_string(inputs) + (inputs == 1 ? " channel" : " channels") +
                " in and " + std::to_string(outputs) + " out; the plug-in offers";
        std::vector<std::string> offered;
        for (const CProToolsType& t : m_types)
        {
            const std::string pair = std::to_string(t.inputs) + "/" + std::to_string(t.outputs);
            // Several types may share a pair of channel counts; each pair is named once, as in
            // "1/1, 1/2, 2/2".
            if (std::find(offered.begin(), offered.end(), pair) == offered.end())
                offered.push_back(pair);
        }
        for (std::size_t k = 0; k < offered.size(); ++k)
            error += (k == 0 ? " " : ", ") + offered[k];
        error += " (inputs/outputs)";
        return -1;
    }
    // The workers and MIDI clients of earlier inserts are noted before the new instance is made;
    // afterwards whatever is not among them belongs to the new one. Taken later, these lists would
    // hold the new records as well and nothing would look new.
    std::vector<const void*> workers;
    for (const auto& [object, structure] : m_host->Structures())
        if (structure.kind == kWorkerKind)
            workers.push_back(object);
    const std::vector<const void*> clients = m_host->MIDI().ClientRecords();
    auto insert = std::make_unique<CInsert>();
    insert->type = *type;
    if (const SInt32 code = m_host->Call<UInt32, SInt32*>(19, type->id, &insert->id); code != 0)
    {
        error = "the plug-in made no instance (" + std::to_string(code) + ")";
        return -1;
    }
    for (const void* client : m_host->MIDI().ClientRecords())
        if (std::find(clients.begin(), clients.end(), client) == clients.end())
            insert->midiClient = client;
    // The new instance's worker, and the ports it publishes (a side chain is an extra input).
    for (const auto& [object, structure] : m_host->Structures())
    {
        if (structure.kind != kWorkerKind ||
            std::find(workers.begin(), workers.end(), object) != workers.end())
            continue;
        insert->worker = object;
        // The counts are read out of the worker's description: word 3 says how many words follow
        // it, then comes the number of inputs, one word for each input, and the number of outputs.
        // With words[3] = 2 the inputs are counted at word 6; if that says 3, the outputs are
        // counted at word 10. A description that ends early leaves the count at 0.
        const auto& words = structure.lastDescription;
        if (words.size() > 4)
        {
            const std::size_t at = 4 + static_cast<std::size_t>(words[3]);
            if (at < words.size())
                insert->inputPorts = static_cast<int>(words[at]);
            const std::size_t outAt = at + 1 + static_cast<std::size_t>(insert->inputPorts);
            if (outAt < words.size())
                insert->outputPorts = static_cast<int>(words[outAt]);
        }
    }
    if (insert->worker == nullptr)
    {
        error = "the instance published no render worker";
        return -1;
    }
    // Sized before any address is taken, as growing a vector later would move its elements away
    // from the addresses the plug-in was given.
    insert->inputs.resize(static_cast<std::size_t>(insert->inputPorts));
    insert->outputs.resize(static_cast<std::size_t>(insert->outputPorts));
    // Ports are numbered from 1, the elements from 0.
    for (int p = 1; p <= insert->inputPorts; ++p)
        m_host->Call<UInt32, SInt32, SInt32, std::intptr_t>(
            30, type->id, insert->id, p,
            reinterpret_cast<std::intptr_t>(&insert->inputs[static_cast<std::size_t>(p - 1)]));
    for (int p = 1; p <= insert->outputPorts; ++p)
        m_host->Call<UInt32, SInt32, SInt32, std::intptr_t>(
            31, type->id, insert->id, p,
            reinterpret_cast<std::intptr_t>(&insert->outputs[static_cast<std::size_t>(p - 1)]));
    // The insert is stored before it is told the mode, so that Remove can take the instance down
    // again if that fails. The emptied entry stays in the vector, and the next insert gets the
    // index after it.
    m_inserts.push_back(std::move(insert));
    const int index = static_cast<int>(m_inserts.size()) - 1;
    if (!TellRendering(*m_inserts.back()))
    {
        error = "the instance could not be told that it renders offline";
        Remove(index);
        return -1;
    }
    return index;
}

// Unlike GetTypeID, this and the other methods without a check need the index of an insert that
// has not been removed.
const void* CProToolsSession::GetWorker(int insert) const
{
    return m_inserts[static_cast<std::size_t>(insert)]->worker;
}

int CProToolsSession::GetInputPorts(int insert) const
{
    return m_inserts[static_cast<std::size_t>(insert)]->inputPorts;
}

int CProToolsSession::GetOutputPorts(int insert) const
{
    return m_inserts[static_cast<std::size_t>(insert)]->outputPorts;
}

// Does nothing for an index out of range or an insert already gone, so it may be called twice. The
// entry is set to null and not erased, which would shift the indices callers hold.
void CProToolsSession::Remove(int insert)
{
    if (insert < 0 || insert >= static_cast<int>(m_inserts.size()) ||
        m_inserts[static_cast<std::size_t>(insert)] == nullptr)
        return;
    const CInsert& i = *m_inserts[static_cast<std::size_t>(insert)];
    m_host->Call<UInt32, SInt32>(20, i.type.id, i.id);
    m_inserts[static_cast<std::size_t>(insert)].reset();
}

// A refused question counts as no controls, which makes GetControls return an empty list.
int CProToolsSession::GetControlCount(int insert)
{
    const CInsert& i = *m_inserts[static_cast<std::size_t>(insert)];
    SInt16 count = 0;
    if (m_host->Call<UInt32, SInt32, SInt16*>(40, i.type.id, i.id, &count) != 0)
        return 0;
    return count;
}

// Asks for each control's name and value, then for the text of that value. A control that refuses
// its name or value is left out, so callers should go by control.index and not by the place in the
// list.
std::vector<CProToolsControl> CProToolsSession::GetControls(int insert)
{
    const CInsert& i = *m_inserts[static_cast<std::size_t>(insert)];
    // Names as the host asks for them (31 characters), value texts at the longest the host shows.
    constexpr SInt32 kNameRoom = 32;
    constexpr SInt32 kTextRoom = 64;
    std::vector<CProToolsControl> controls;
    const int count = GetControlCount(insert);
    for (int index = 1; index <= count; ++index)
    {
        CProToolsControl control;
        control.index = index;
        char name[kNameRoom] = {};
        SInt32 value = 0;
        if (m_host->Call<UInt32, SInt32, SInt32, char*>(44, i.type.id, i.id, index, name) != 0 ||
            m_host->Call<UInt32, SInt32, SInt32, SInt32*>(45, i.type.id, i.id, index, &value) != 0)
            continue;
        char text[kTextRoom] = {};
        // The text is asked for the value just read. A control that gives none is still listed,
        // with an empty text.
        if (m_host->Call<UInt32, SInt32, SInt32, SInt32, char*, SInt32>(90, i.type.id, i.id, index, value,
                                                                        text, kTextRoom - 1) != 0)
            text[0] = '\0';
        name[kNameRoom - 1] = '\0';
        text[kTextRoom - 1] = '\0';
        control.name = name;
        control.value = value;
        control.text = text;
        controls.push_back(std::move(control));
    }
    return controls;
}

// `control` counts from 1, like CProToolsControl::index. False when the plug-in answers other than
// 0.
bool CProToolsSession::SetControlValue(int insert, int control, std::int32_t value)
{
    const CInsert& i = *m_inserts[static_cast<std::size_t>(insert)];
    return m_host->Call<UInt32, SInt32, SInt32, SInt32>(99, i.type.id, i.id, control, value) == 0;
}

// -1 when the plug-in refuses to say, which keeps a refusal apart from a latency of 0; RenderFor
// treats it as 0 when it works out the tail.
int CProToolsSession::GetLatency(int insert)
{
    const CInsert& i = *m_inserts[static_cast<std::size_t>(insert)];
    SInt32 samples = 0;
    if (m_host->Call<UInt32, SInt32, SInt32*>(145, i.type.id, i.id, &samples) != 0)
        return -1;
    return samples;
}

// Reads the state in two steps, first its size and then the chunk itself. `text` and `chunkSize`
// are set only when both steps succeed.
bool CProToolsSession::GetState(int insert, std::string& text, int& chunkSize)
{
    const CInsert& i = *m_inserts[static_cast<std::size_t>(insert)];
    SInt32 size = 0;
    // The size includes the header, so one no larger than the header leaves no room even for the
    // text's closing zero.
    if (m_host->Call<UInt32, SInt32, UInt32, SInt32*>(65, i.type.id, i.id, m_manufacturer, &size) != 0 ||
        size <= static_cast<SInt32>(kFicPlugInChunkHeaderSize))
        return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    auto* chunk = reinterpret_cast<SFicPlugInChunk*>(bytes.data());
    // The plug-in is told the room it has; a chunk that comes back with another size is refused
    // below.
    chunk->fSize = size;
    // The last byte must be zero because the text is then taken as a C string, which would
    // otherwise be read past the end of the buffer.
    if (m_host->Call<UInt32, SInt32, UInt32, SFicPlugInChunk*>(66, i.type.id, i.id, m_manufacturer, chunk) !=
            0 ||
        chunk->fSize != size || bytes.back() != 0)
        return false;
    text.assign(reinterpret_cast<const char*>(bytes.data() + kFicPlugInChunkHeaderSize));
    chunkSize = size;
    return true;
}

// Wraps a state text as SetState and CompareState hand it over: the header, the text and its
// closing zero. A text of 100 characters makes a chunk of 101 bytes beyond the header, and fSize
// counts them all, which is the layout GetState reads.
std::vector<std::uint8_t> CProToolsSession::MakeChunk(const CProToolsType& type,
                                                      const std::string& text) const
{
    std::vector<std::uint8_t> bytes(kFicPlugInChunkHeaderSize + text.size() + 1, 0);
    auto* chunk = reinterpret_cast<SFicPlugInChunk*>(bytes.data());
    chunk->fSize = static_cast<SInt32>(bytes.size());
    chunk->fManufacturerID = type.manufacturer;
    chunk->fProductID = type.product;
    chunk->fTypeID = type.id;
    // The same id that GetState and SetState pass beside the chunk, so the two agree.
    chunk->fChunkID = m_manufacturer;
    std::memcpy(bytes.data() + kFicPlugInChunkHeaderSize, text.c_str(), text.size() + 1);
    return bytes;
}

// The chunk is filled in from the insert's own type, so a text read from an insert of another type
// is still marked as belonging to this one.
bool CProToolsSession::SetState(int insert, const std::string& text)
{
    const CInsert& i = *m_inserts[static_cast<std::size_t>(insert)];
    std::vector<std::uint8_t> bytes = MakeChunk(i.type, text);
    auto* chunk = reinterpret_cast<SFicPlugInChunk*>(bytes.data());
    return m_host->Call<UInt32, SInt32, UInt32, SFicPlugInChunk*>(67, i.type.id, i.id, m_manufacturer,
                                                                  chunk) == 0;
}

// True only when the plug-in answers the question and finds the state equal; a refused comparison
// counts as different.
bool CProToolsSession::CompareState(int insert, const std::string& text)
{
    const CInsert& i = *m_inserts[static_cast<std::size_t>(insert)];
    std::vector<std::uint8_t> bytes = MakeChunk(i.type, text);
    UInt8 equal = 1;
    return m_host->Call<UInt32, SInt32, SFicPlugInChunk*, UInt8*>(
               128, i.type.id, i.id, reinterpret_cast<SFicPlugInChunk*>(bytes.data()), &equal) == 0 &&
           equal != 0;
}

// Renders `frames` frames whatever the input's length: a longer input is cut, a shorter one is
// followed by silence. A negative count is taken as 0.
CProToolsRenderReport CProToolsSession::Render(int insert, const CAudioBuffer& input,
                                               const CMIDISequence* midi, int frames, CAudioBuffer& output)
{
    return RenderToBuffer(insert, input, midi, std::max(frames, 0), CTailPolicy::Fixed(0), output);
}

CProToolsRenderReport CProToolsSession::Render(int insert, const CAudioBuffer& input,
                                               const CMIDISequence* midi, const CTailPolicy& tail,
                                               CAudioBuffer& output)
{
    return RenderToBuffer(insert, input, midi, ContentFrames(input.GetFrameCount(), midi), tail, output);
}

// Streams from source to sink, so that a long render need not be held in memory whole; the forms
// above that take buffers go the same way through RenderToBuffer.
CProToolsRenderReport CProToolsSession::Render(int insert, IAudioSource& input, const CMIDISequence* midi,
                                               const CTailPolicy& tail, IAudioSink& output,
                                               const RenderProgress& progress)
{
    return RenderFor(insert, input, midi, ContentFrames(input.GetFrameCount(), midi), tail, output, progress);
}

CProToolsRenderReport CProToolsSession::RenderToBuffer(int insert, const CAudioBuffer& input,
                                                       const CMIDISequence* midi, std::int64_t contentFrames,
                                                       const CTailPolicy& tail, CAudioBuffer& output)
{
    // The buffer is emptied but given a channel for each output port, so whatever it held before
    // does not precede the render.
    output.sampleRate = m_sampleRate;
    output.channels.clear();
    output.Resize(m_inserts[static_cast<std::size_t>(insert)]->outputPorts, 0);
    CBufferSource source(input);
    CBufferSink sink(output);
    return RenderFor(insert, source, midi, contentFrames, tail, sink, RenderProgress());
}

// Renders the content and then its tail, in whole blocks. One silent block runs first with the
// transport stopped; then each stretch is read, rendered block by block and written. The tail ends
// when its minimum has passed and the output has been quiet long enough, or at the latest after
// tail.maxFrames. Leaving the loop early still goes through the lines after it, which complete the
// report and put the transport's maps back.
CProToolsRenderReport CProToolsSession::RenderFor(int insert, IAudioSource& input, const CMIDISequence* midi,
                                                  std::int64_t contentFrames, const CTailPolicy& tail,
                                                  IAudioSink& output, const RenderProgress& progress)
{
    CProToolsRenderReport report;
    const CInsert& i = *m_inserts[static_cast<std::size_t>(insert)];
    const int channels = i.type.inputs;
    const int quantum = m_quantum;
    const int maxTail = std::max(tail.maxFrames, 0);
    // The minimum is held within the maximum, so a policy that asks for more than its own cap gets
    // the cap.
    int minTail = std::clamp(tail.minFrames, 0, maxTail);
    // True from the start when the policy does not add the latency, which switches off the
    // question at the end of the content.
    bool askedReport = !tail.addReport;
    std::int64_t capacity = contentFrames + maxTail;
    report.contentFrames = contentFrames;
    // Content that is the input's length ends where the input does: a stream cut short ends before
    // the length its header announced.
    const bool inputLength = contentFrames == input.GetFrameCount();
    const std::int64_t sequenceFrames = midi != nullptr ? midi->GetContentFrames() : 0;
    // The host's buffers for a stretch of whole blocks: the input read into its first channels (a
    // silent side chain and silence past the input's end), the output handed on once rendered.
    const int stretch = std::max(kStretchFrames / quantum, 1) * quantum;
    const int readable = std::min(channels, input.GetChannelCount());
    const int inputPorts = std::max(i.inputPorts, 1);
    // There is a buffer for each input port and for each channel of the source, whichever are
    // more, since Read is given a pointer for each of its channels even when the insert takes
    // fewer.
    std::vector<std::vector<float>> source(
        static_cast<std::size_t>(std::max(inputPorts, input.GetChannelCount())),
        std::vector<float>(static_cast<std::size_t>(stretch), 0.0f));
    std::vector<std::vector<float>> rendered(static_cast<std::size_t>(i.outputPorts),
                                             std::vector<float>(static_cast<std::size_t>(stretch), 0.0f));
    std::vector<float*> sourcePointers;
    for (auto& channel : source)
        sourcePointers.push_back(channel.data());
    std::vector<const float*> renderedPointers;
    for (auto& channel : rendered)
        renderedPointers.push_back(channel.data());
    // Frames at the end of what was rendered during which every main output stayed below the floor.
    long long quietRun = 0;
    bool waitedForQuiet = false;
    // No hold asked for counts as settled at once. The run also counts quiet frames from before
    // the content's end, so a tail may need no further waiting.
    const auto settled = [&] { return tail.holdFrames <= 0 || quietRun >= tail.holdFrames; };
    // Only the type's own outputs decide whether the tail is quiet; further ports are rendered and
    // written but do not hold it open.
    const int mainOutputs = std::min(i.type.outputs, i.outputPorts);

    const void* client = i.midiClient;
    // The node takes a whole block's packets or none: those it has no room for are left out, and
    // said to be, rather than the block's MIDI refused whole (the node would then hand the insert
    // the previous block's packets again).
    const SInt32 nodeRoom = client != nullptr ? m_host->MIDI().InputCapacity(client, 0) : 0;
    const std::size_t room = static_cast<std::size_t>(std::max<SInt32>(nodeRoom, 0));
    std::size_t next = 0;
    std::vector<SFicMIDIPacket> packets;
    packets.reserve(64);
    ProToolsStandIn::SHostRenderBlock block;
    block.frames = quantum;
    block.midiNodeValue = 1024;
    // The time a live engine would have for one block: 480 frames at 48000 Hz leave 0.01 seconds.
    report.budgetSeconds = quantum / m_sampleRate;
    double sum = 0.0;

    // The transport follows the sequence's tempo and meter maps, as a host's does its session's,
    // for the plug-ins that keep time with the music; a render without them leaves the transport's.
    ProToolsStandIn::SHostMIDITransport& transport = m_host->MIDI().Transport();
    // The transport's maps are set aside and put back at the end, so that one render's tempo does
    // not carry over into the next.
    std::vector<ProToolsStandIn::SHostTempoPoint> tempoBefore = std::move(transport.tempoMap);
    std::vector<ProToolsStandIn::SHostMeterPoint> meterBefore = std::move(transport.meterMap);
    transport.tempoMap.clear();
    transport.meterMap.clear();
    if (midi != nullptr)
    {
        for (const CTempoPoint& point : midi->tempoMap)
            transport.tempoMap.push_back({point.frame, point.quarters, point.beatsPerMinute});
        // Meter points are placed in ticks, so their quarters are multiplied by the ticks of a
        // quarter note and rounded to the nearest one.
        for (const CMeterPoint& point : midi->meterMap)
            transport.meterMap.push_back(
                {static_cast<SInt64>(std::llround(point.quarters * kFicMIDITicksPerQuarterNote)), point.bars,
                 point.numerator, point.denominator});
    }

    // The host's engine runs while the transport stands, from the moment an insert is placed: a
    // state restored before playback has taken hold on a block edge by the time playback starts.
    // One silent block with the transport stopped stands for that time, its output not kept.
    {
        // The buffers were made with zeros and nothing has been read yet, so this block gets
        // silence.
        for (int c = 0; c < i.inputPorts; ++c)
            block.inputs.push_back(source[static_cast<std::size_t>(c)].data());
        for (int c = 0; c < i.outputPorts; ++c)
            block.outputs.push_back(rendered[static_cast<std::size_t>(c)].data());
        // The host sets the node's packets in every block, none when it has none to send.
        if (client != nullptr)
            m_host->MIDI().FillNodeBuffer(client, 0, packets);
        m_host->MIDI().Transport().playing = false;
        m_host->MIDI().Transport().playingPosition = 0;
        m_host->RenderWorker(i.worker, block);
    }
    std::int64_t done = 0;
    bool ended = false;
    while (!ended && done < capacity)
    {
        // Where this stretch begins in the output; the frames to write are counted from here.
        const std::int64_t stretchStart = done;
        int got = 0;
        if (done < contentFrames)
        {
            const auto want = static_cast<int>(std::min<std::int64_t>(stretch, contentFrames - done));
            // Once the content is over nothing more is read, and `got` stays 0, which makes the
            // whole stretch silent.
            got = input.Read(sourcePointers.data(), want);
            // If 48000 frames were announced and the read at 40960 asks for 4096 but gets 1000,
            // the content now ends at 41960, or with the sequence if that lasts longer. The cap
            // moves with it, so that the tail starts where the sound really stops.
            if (got < want && inputLength)
            {
                contentFrames = std::max(done + got, sequenceFrames);
                capacity = contentFrames + maxTail;
                report.contentFrames = contentFrames;
            }
        }
        // Channels the insert reads keep the frames just read and are silent after them; the
        // others are cleared whole. A source with more channels than the type takes thus does not
        // spill into a side chain port.
        for (int c = 0; c < static_cast<int>(source.size()); ++c)
            std::fill(source[static_cast<std::size_t>(c)].begin() + (c < readable ? got : 0),
                      source[static_cast<std::size_t>(c)].end(), 0.0f);
        for (int offset = 0; offset < stretch && done < capacity; offset += quantum)
        {
            // Asked only now, because a state or control change may have altered the latency
            // during the content. With a minimum of 0, a cap of 48000 and a latency of 512, the
            // tail lasts at least 512 frames, enough for the delayed end of the content to come
            // out.
            if (!askedReport && done >= contentFrames)
            {
                askedReport = true;
                report.latency = GetLatency(insert);
                minTail = std::clamp(std::max(report.latency, 0), minTail, maxTail);
            }
            // The tail ends on the first block edge at which it may, as a live engine's would.
            if (done - contentFrames >= minTail)
            {
                // Looked at only on block edges: with blocks of 32, content of 100 frames and a
                // minimum of 50, the edge at 128 is too early (28 frames of tail) and the one at
                // 160 is the first that may end it.
                if (settled())
                {
                    ended = true;
                    break;
                }
                waitedForQuiet = true;
            }
            // The pointers are set anew for each block: they move on by `offset`, and the worker
            // may have replaced those of the block before.
            block.inputs.clear();
            block.outputs.clear();
            for (int c = 0; c < i.inputPorts; ++c)
                block.inputs.push_back(source[static_cast<std::size_t>(c)].data() + offset);
            for (int c = 0; c < i.outputPorts; ++c)
                block.outputs.push_back(rendered[static_cast<std::size_t>(c)].data() + offset);
            if (client != nullptr)
            {
                packets.clear();
                // Takes the messages that fall before this block's end and leaves `next` at the
                // first one beyond it, so they must be in frame order. A sequence without messages
                // in this block leaves the packets empty.
                for (; midi != nullptr && next < midi->messages.size() &&
                       midi->messages[next].frame < done + quantum;
                     ++next)
                {
                    if (packets.size() == room)
                    {
                        // Counted and stepped over, not put off to the next block, where it would
                        // sound too late.
                        ++report.midiDropped;
                        continue;
                    }
                    SFicMIDIPacket packet{};
                    // Time stamps count from the block's start: in the block at frame 64, a
                    // message at frame 70 gets 6. One from before the start gets 0.
                    packet.fTimeStamp =
                        static_cast<SInt32>(std::max<std::int64_t>(midi->messages[next].frame - done, 0));
                    packet.fLength = std::clamp(midi->messages[next].size, 0, 3);
                    std::memcpy(packet.fBytes, midi->messages[next].bytes,
                                static_cast<std::size_t>(packet.fLength));
                    packets.push_back(packet);
                }
                report.midiMessages += static_cast<int>(packets.size());
                // Filled also when there are no packets, which clears those of the block before.
                m_host->MIDI().FillNodeBuffer(client, 0, packets);
            }
            m_host->MIDI().Transport().playing = true;
            m_host->MIDI().Transport().playingPosition = static_cast<SInt32>(done);
            // The clock covers the worker's call alone, not the reading, the MIDI or the writing.
            const auto start = Clock::now();
            m_host->RenderWorker(i.worker, block);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            // The first block is reported by itself, as one-time preparation in it would distort
            // the mean and the maximum of the others.
            if (report.blocks == 0)
                report.firstBlockSeconds = seconds;
            else
            {
                sum += seconds;
                report.maxBlockSeconds = std::max(report.maxBlockSeconds, seconds);
            }
            ++report.blocks;
            // A block the plug-in gave up on plays the host's fallback (silence).
            for (int c = 0; c < i.outputPorts; ++c)
                if (block.outputs[static_cast<std::size_t>(c)] !=
                    rendered[static_cast<std::size_t>(c)].data() + offset)
                    std::fill_n(rendered[static_cast<std::size_t>(c)].data() + offset, quantum, 0.0f);
            for (int f = offset; f < offset + quantum; ++f)
            {
                // A frame is quiet only if it is so on each main output, and the search stops at
                // the first one that is not. tailNotFinite therefore tells of the latest sample
                // that broke the quiet: NaN or infinity set it, a later loud but finite sample
                // clears it.
                bool quiet = true;
                for (int c = 0; c < mainOutputs && quiet; ++c)
                {
                    const float sample = rendered[static_cast<std::size_t>(c)][static_cast<std::size_t>(f)];
                    quiet = tail.IsQuiet(sample);
                    if (!quiet)
                        report.tailNotFinite = !std::isfinite(sample);
                }
                // One loud frame starts the run over, so the hold has to be met without a break.
                quietRun = quiet ? quietRun + 1 : 0;
            }
            done += quantum;
        }
        // The cap cuts the last block short.
        const auto kept = static_cast<int>(std::min(done, capacity) - stretchStart);
        if (kept > 0 && !output.Write(renderedPointers.data(), i.outputPorts, kept))
        {
            // The render stops here, as the frames that follow would have nowhere to go;
            // framesWritten leaves out this stretch.
            report.sinkFailed = true;
            break;
        }
        report.framesWritten += std::max(kept, 0);
        // The total given is the content's length, which a short input may have lowered, so the
        // frames done can exceed it during the tail.
        if (progress)
            progress(std::min(done, capacity), contentFrames);
    }
    // Output still loud at the end means that the cap stopped it. Otherwise the tail ended by
    // quiet if it had to wait for that at some block edge, and by its length if not.
    report.tailEnd = !settled() ? ETailEnd::kCap : waitedForQuiet ? ETailEnd::kQuiet : ETailEnd::kLength;
    // A render that ended before the content's end asked, or that was given a fixed tail, reports
    // the latency the insert has now.
    if (!askedReport || !tail.addReport)
        report.latency = GetLatency(insert);
    // A render that stopped before the content's end has no tail, and the difference would be
    // negative.
    report.tailFrames = static_cast<int>(std::max<std::int64_t>(std::min(done, capacity) - contentFrames, 0));
    // The first block is not in the sum, so the divisor is one less than the number of blocks; a
    // single block gives 0.
    report.meanBlockSeconds = report.blocks > 1 ? sum / static_cast<double>(report.blocks - 1) : 0.0;
    transport.tempoMap = std::move(tempoBefore);
    transport.meterMap = std::move(meterBefore);
    return report;
}

} // namespace Velto::OfflineHost
