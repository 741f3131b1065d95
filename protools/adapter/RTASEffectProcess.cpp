/*
 * Joins the library's effect process to a plug-in instance. Construction builds the instance,
 * state chunk, ports, MIDI client and, for a core with a GUI, the window objects; Initialize then
 * adds the controls, configures the instance and opens the MIDI nodes. After that, host control
 * values go to the instance's adapters and then to the library, while the adapters reach the host
 * controls through the IRTASControlHost methods at the end. Rendering gathers the host's buffers,
 * side chain and MIDI into one block for the instance. Changes the core reports are counted
 * atomically and added to the library's change count.
 */
#include "protools/adapter/RTASEffectProcess.h"

#include "audio/dsp/Filter.h"
#include "protools/adapter/HostWindowSizeToken.h"
#include "protools/adapter/RTASCustomPluginGUI.h"
#include "protools/adapter/RTASPluginControl.h"
#include "protools/adapter/RTASPluginInstance.h"
#include "protools/adapter/RTASPluginViewHelper.h"
#include "protools/adapter/RTASProcessView.h"
#include "protools/adapter/RTASProcessGroup.h"
#include "protools/library/process/AOSInfo.h"
#include "protools/library/process/EffectMIDINode.h"
#include "protools/library/process/EffectMIDINodeClient.h"
#include "protools/library/process/EffectType.h"
#include "protools/library/process/PluginControl.h"

#include <algorithm>
#include <limits>
#include <string>

namespace VeltoExt::RTASPlugin
{

namespace
{

// Copied in by SetRTASProduct and read by the constructor's default argument, so a later change
// affects only instances created after it.
SRTASProduct g_product;

Velto::Audio::Plugin::CPluginInternalsParams MakeParams(const SRTASProduct& product)
{
    // A product without a makeParams function gets default-constructed parameters.
    return product.makeParams != nullptr ? product.makeParams() : Velto::Audio::Plugin::CPluginInternalsParams();
}

// Ports for the most channels of any configuration, and one more for a side chain.
SInt32 PortCountFor(const Velto::Audio::DSP::IFilter* filter)
{
    if (filter == nullptr)
        return 2;
    const Velto::Audio::DSP::IProcessInfo& info = filter->GetProcessInfo();
    int inputs = info.GetInputs().GetCount();
    int outputs = info.GetOutputs().GetCount();
    for (int i = 0; i < info.GetConfigurations().GetCount(); ++i)
    {
        inputs = std::max(inputs, info.GetConfigurations().GetAt(i).GetInputs().GetCount());
        outputs = std::max(outputs, info.GetConfigurations().GetAt(i).GetOutputs().GetCount());
    }
    // A filter with at most 2 inputs and 2 outputs gives max(2 + 1, 2, 2) = 3 ports; one with no
    // input and one output still gets 2.
    return std::max({inputs + 1, outputs, 2});
}

} // namespace

void SetRTASProduct(const SRTASProduct& product)
{
    g_product = product;
}

const SRTASProduct& GetRTASProduct()
{
    return g_product;
}

CDSPProcess* CreateRTASProcess(CEffectType&)
{
    // The effect type is not consulted: the product comes from GetRTASProduct through the
    // constructor's default argument.
    return new CRTASEffectProcess();
}

CRTASEffectProcess::CRTASEffectProcess(const SRTASProduct& product) : m_manufacturerCode(product.manufacturerCode)
{
    const Velto::Audio::Plugin::CPluginInternalsParams params = MakeParams(product);
    // The base is private, so the conversion has to happen here, inside the class; make_unique
    // could not do it.
    IRTASControlHost* host = this;
    m_instance = std::make_unique<CRTASPluginInstance>(params, host, m_manufacturerCode);
    // The chunk is registered under the manufacturer code, the same id the chunk methods below
    // compare with to recognise the instance's own state.
    AddChunk(m_manufacturerCode, kStateChunkName, kChunkValue);
    SetPortCount(PortCountFor(m_instance->GetCore().GetFilter()));
    SetMIDIClient(std::make_unique<CEffectMIDINodeClient>());
    if (Velto::Audio::Plugin::ICustomPluginGUI* gui = m_instance->GetCore().GetGUI())
    {
        // The helper refers to the wrapper, and the wrapper to the core's GUI, so they are built
        // in this order and destroyed in the reverse one.
        m_gui = std::make_unique<CRTASCustomPluginGUI>(*gui);
        m_viewHelper = std::make_unique<CRTASPluginViewHelper>(*m_gui, *this);
    }
}

CRTASEffectProcess::~CRTASEffectProcess()
{
    // The host forgets the client before its nodes go; then the core stops its queued work.
    if (IsMIDIRegistered())
        UnregisterMIDIClient();
    // The plug-in window closes the GUI it shows, so it goes while the core still owns the GUI.
    m_viewHelper.reset();
    m_gui.reset();
    // The listener is null if Initialize never ran. It is detached while the core, which owns the
    // event, still exists.
    if (m_changeListener != nullptr)
        m_instance->GetCore().GetStateChangedEvent().DetachListener(m_changeListener.get());
    m_instance.reset();
}

// --- the host view ---------------------------------------------------------------------------------

void CRTASEffectProcess::GetViewRect(Rect* rect)
{
    if (m_viewHelper != nullptr && rect != nullptr)
        m_viewHelper->GetViewRect(rect);
    else
        CProcess::GetViewRect(rect);
}

void CRTASEffectProcess::SetViewPort(OpaqueGrafPtr* port)
{
    CProcess::SetViewPort(port);
    if (m_viewHelper != nullptr)
        m_viewHelper->SetViewPort(port);
}

IProcessView* CRTASEffectProcess::CreateView()
{
    return NewProcessViewOf(CreatePlugInView());
}

CPlugInView* CRTASEffectProcess::CreatePlugInView()
{
    return NewRTASPluginView(m_gui.get());
}

CPlugInView* CRTASEffectProcess::GetPlugInView()
{
    return GetHostViewOf(GetView());
}

SInt32 CRTASEffectProcess::NotifyHostWindowSizeChanged()
{
    // Stays 0 if the library stores no reference; the token is posted all the same.
    SInt32 hostReference = 0;
    GetInstanceNameID(&hostReference);
    return PostHostWindowSizeChanged(hostReference);
}

CEffectMIDINodeClient* CRTASEffectProcess::GetMIDINodeClient() const
{
    // The cast holds because the constructor installs a client of exactly this type; installing
    // another type would break it.
    return static_cast<CEffectMIDINodeClient*>(GetMIDIClient());
}

// --- controls and configuration -------------------------------------------------------------------

void CRTASEffectProcess::CreateControls()
{
    // With 3 inputs and 2 outputs, control 1 is the bypass, controls 2 and 3 are input parameters
    // 1 and 2, and controls 4 and 5 are output parameters 0 and 1. Initialize and the adapters'
    // indices rely on this order.
    const int inputs = m_instance->GetInputCount();
    const int outputs = m_instance->GetOutputCount();
    const Velto::Audio::DSP::IFilter* filter = m_instance->GetCore().GetFilter();

    // Extra output stems for every output bus after the first of the instance's configuration.
    CEffectType* type = dynamic_cast<CEffectType*>(GetProcessType());
    // The host's channel counts choose the configuration whose buses are described; without a
    // filter or an effect type no stems are added.
    if (filter != nullptr && type != nullptr)
    {
        SInt16 hostInputs = 0;
        SInt16 hostOutputs = 0;
        type->GetInputChannelCount(0, &hostInputs);
        type->GetOutputChannelCount(0, &hostOutputs);
        const int k = m_instance->FindConfigurationIndex(hostInputs, hostOutputs);
        const auto& buses = m_instance->GetConfiguration(k).GetOutputBuses();
        if (buses.GetCount() > 1)
        {
            const int firstChannels = buses.GetAt(0).GetChannelCount();
            // Channels are numbered from 1 across all buses: with buses of 2, 2 and 1 channels,
            // the extra stems start at channels 3 and 5.
            SInt32 channel = firstChannels + 1;
            for (int b = 1; b < buses.GetCount(); ++b)
            {
                const int channels = buses.GetAt(b).GetChannelCount();
                // A bus as wide as the first shares the type's own output format; another width
                // gets a format derived from its channel count.
                const SInt32 format =
                    channels == firstChannels ? type->GetOutputFormat() : StemFormatForChannels(channels, 0);
                const char* name = buses.GetAt(b).GetName();
                AddAOSInfo(new CAOSInfo(format, channel, name != nullptr ? name : "", 1));
                channel += channels;
            }
        }
    }

    m_pendingControls.assign(static_cast<std::size_t>(inputs + outputs), nullptr);
    // Added before the others so that it becomes control 1, the index SetBypassControl is given.
    AddControl(new CPluginControl_OnOff(kBypassID, "Bypass\nByp", 0, 1, nullptr, nullptr));
    SetBypassControl(1);
    ExcludeFromChunk(kBypassID);
    // Starts at 1 because the bypass already stands for input parameter 0.
    for (int i = 1; i < inputs; ++i)
    {
        auto* control = new CRTASPluginControl(m_instance->GetInputAdapters().Adapter(i), false);
        AddControl(control);
        m_pendingControls[static_cast<std::size_t>(i)] = control;
    }
    for (int j = 0; j < outputs; ++j)
    {
        auto* control = new CRTASPluginControl(m_instance->GetOutputAdapters().Adapter(j), true);
        AddControl(control);
        m_pendingControls[static_cast<std::size_t>(inputs + j)] = control;
    }
    // Attached before Initialize configures the instance, so changes the core reports during
    // configuration are counted too.
    m_changeListener = std::make_unique<Velto::Core::TCommand<CRTASEffectProcess>>(
        this, &CRTASEffectProcess::IncrementChangeCounter);
    m_instance->GetCore().GetStateChangedEvent().AddListener(m_changeListener.get());
}

void CRTASEffectProcess::IncrementChangeCounter()
{
    // Relaxed order is enough: the counter publishes no other data, and the atomic addition loses
    // no change.
    m_coreChanges.fetch_add(1, std::memory_order_relaxed);
}

SInt32 CRTASEffectProcess::GetChangeCount(SInt32* count)
{
    const SInt32 result = CEffectProcessRTAS::GetChangeCount(count);
    if (count != nullptr)
    {
        // Every change the core reports counts as a change of the instance for the host.
        const std::int64_t total = static_cast<std::int64_t>(*count) + m_coreChanges.load(std::memory_order_relaxed);
        *count = static_cast<SInt32>(std::min<std::int64_t>(total, std::numeric_limits<SInt32>::max()));
    }
    return result;
}

void CRTASEffectProcess::Initialize()
{
    // The controls are added before the library initializes; the instance is configured
    // afterwards, from the rate, block size and channel counts the library then holds.
    CreateControls();
    CEffectProcessRTAS::Initialize();

    m_instance->Configure(GetSampleRate(), GetMaximumBlockFrames(), StoredInputCount(), StoredOutputCount());
    const int inputs = m_instance->GetInputCount();
    for (std::size_t e = 0; e < m_pendingControls.size(); ++e)
    {
        CRTASPluginControl* control = m_pendingControls[e];
        if (control == nullptr)
            continue;
        const int index = static_cast<int>(e);
        // Gives each control its parameter's value after configuration. With 3 inputs, entry 4
        // reads output parameter 4 - 3 = 1.
        control->SetFromParameterValue(index < inputs ? m_instance->GetInputAdapters().GetAt(index).GetValue()
                                                      : m_instance->GetOutputAdapters().GetAt(index - inputs).GetValue());
    }
    // Only the pointers are dropped here; the controls themselves stay with the library.
    m_pendingControls.clear();

    // The host's MIDI: one input and one output node named after the product.
    if (RegisterMIDIClient() == 0)
    {
        // Set only when registration succeeded; RenderAudio leaves the MIDI client alone
        // otherwise.
        m_midiSetUp = true;
        const auto* info = m_instance->GetCore().GetProductInfo();
        // A missing product or name gives an empty input node name, and the output node is then
        // called " Out".
        const std::string name = info != nullptr && info->GetName() != nullptr ? info->GetName() : "";
        GetMIDINodeClient()->OpenNodes(name.c_str(), (name + " Out").c_str());
    }
}

SInt32 CRTASEffectProcess::Idle()
{
    m_instance->DeliverPending();
    return CEffectProcessRTAS::Idle();
}

SInt32 CRTASEffectProcess::SetSampleRate(SInt32 rate)
{
    // Read before the library takes the new rate, since afterwards a change could no longer be
    // recognised. An unchanged rate does not reach the instance.
    const SInt32 previous = GetSampleRate();
    const SInt32 result = CEffectProcessRTAS::SetSampleRate(rate);
    if (rate != previous)
        m_instance->SetSampleRate(rate, StoredInputCount(), StoredOutputCount());
    return result;
}

SInt32 CRTASEffectProcess::SetControlValue(SInt32 index, SInt32 value)
{
    // Indices outside 1..N+M reach no adapter; the library decides what they mean for it.
    m_instance->ApplyControlValue(index, value);
    return CEffectProcessRTAS::SetControlValue(index, value);
}

SInt32 CRTASEffectProcess::GetDelaySamplesLong(SInt32* samples)
{
    // A null pointer is ignored and the call still returns 0, as in the 16-bit form below.
    if (samples != nullptr)
        *samples = m_instance->GetLatency();
    return 0;
}

SInt32 CRTASEffectProcess::GetDelaySamples(SInt16* samples)
{
    if (samples != nullptr)
        *samples = static_cast<SInt16>(std::clamp(m_instance->GetLatency(), 0, 32767));
    return 0;
}

SResourceData CRTASEffectProcess::GetTypeResource(OSType resourceType)
{
    if (resourceType != kPageTableType)
        return CEffectProcessRTAS::GetTypeResource(resourceType);
    // Built from the control count at the first request and then kept, so the controls must exist
    // before the host asks; controls added later would not appear in it.
    if (m_pageTable.empty())
    {
        SInt16 controls = 0;
        GetNumControls(&controls);
        for (std::int16_t word : CRTASPluginInstance::BuildPageTable(controls))
        {
            // The high byte goes first whatever the machine's byte order: 0x0102 becomes 01 02,
            // and -2 becomes FF FE.
            m_pageTable.push_back(static_cast<UInt8>(static_cast<std::uint16_t>(word) >> 8));
            m_pageTable.push_back(static_cast<UInt8>(word & 0xFF));
        }
    }
    if (m_pageTable.empty())
        return SResourceData{};
    // The data is borrowed from the member vector and is valid only while this instance lives.
    return SResourceData{m_pageTable.data(), m_pageTable.size()};
}

// --- state chunk ----------------------------------------------------------------------------------

SInt32 CRTASEffectProcess::GetChunkSize(UInt32 chunkID, SInt32* size)
{
    if (chunkID != m_manufacturerCode)
        return CEffectProcessMIDI::GetChunkSize(chunkID, size);
    return m_instance->GetStateChunk().GetChunkSize(size);
}

SInt32 CRTASEffectProcess::GetChunk(UInt32 chunkID, SFicPlugInChunk* chunk)
{
    if (chunkID != m_manufacturerCode)
        return CEffectProcessMIDI::GetChunk(chunkID, chunk);
    return m_instance->GetStateChunk().GetChunk(chunk);
}

SInt32 CRTASEffectProcess::SetChunk(UInt32 chunkID, SFicPlugInChunk* chunk)
{
    SInt32 own = 0;
    // The instance's own state goes to the instance first and then to the library as well; for any
    // other id, own stays 0 and the library's answer is returned.
    if (chunkID == m_manufacturerCode)
        own = m_instance->GetStateChunk().SetChunk(chunk);
    const SInt32 base = CEffectProcessMIDI::SetChunk(chunkID, chunk);
    // A refused state is reported, whatever the library answers for an id it does not keep.
    return own != 0 ? own : base;
}

SInt32 CRTASEffectProcess::CompareChunk(SFicPlugInChunk* chunk, UInt8* equal)
{
    // The library compares first, and the instance's state is examined only if that found no
    // difference, so a mismatch is never turned back into a match.
    const SInt32 result = CEffectProcess::CompareChunk(chunk, equal);
    if (equal != nullptr && *equal != 0 && chunk != nullptr && chunk->fChunkID == m_manufacturerCode)
        m_instance->GetStateChunk().CompareChunk(chunk, equal);
    return result;
}

// --- render ---------------------------------------------------------------------------------------

void CRTASEffectProcess::RenderAudio(float** inputs, float** outputs, SInt32 frameCount)
{
    // Without a record, the block keeps its default channel counts and gets no side chain.
    const S_RTASP_CustomDataRecord* record = GetInstanceRecord();
    CRTASPluginInstance::SBlock block;
    block.inputs = inputs;
    block.outputs = outputs;
    block.frames = frameCount;
    if (record != nullptr)
    {
        block.hostInputs = record->fInputChannelCount;
        block.hostOutputs = record->fOutputPortCount;
        // The side chain is the last input when the instance has one and the host connected it.
        if (record->fSideChainPort != 0 && IsSpecialInputConnected() != 0)
            block.sideChain = inputs[record->fInputChannelCount];
    }
    CEffectMIDINodeClient* client = GetMIDINodeClient();
    if (m_midiSetUp && client != nullptr && GetRenderContext() != nullptr)
    {
        // BeginBlock comes before the packets, output node and transport are read, so that they
        // belong to this block. When MIDI is not set up or there is no render context, these
        // fields keep their defaults and the audio is still rendered.
        client->BeginBlock(*GetRenderContext(), frameCount);
        block.midiPackets = client->GetInputPackets();
        block.midiPacketCount = client->GetInputPacketCount();
        block.midiPacketCapacity = CEffectMIDINodeClient::kBufferPackets;
        block.midiOutput = client->OutputNode();
        block.transport = &client->Transport();
    }
    m_instance->Render(block);
}

// --- the adapters' host controls ------------------------------------------------------------------

std::int32_t CRTASEffectProcess::RequestHostControlValue(std::int32_t index, std::int32_t value)
{
    return SetControlValueFromUser(index, value);
}

std::int32_t CRTASEffectProcess::SetHostControlValue(std::int32_t index, std::int32_t value)
{
    // An index the library does not know is dropped with 0 and changes nothing.
    if (!IsValidControlIndex(index))
        return 0;
    // Calls the library's version by name, bypassing this class's SetControlValue, so a value
    // coming from an adapter is not applied to the adapters again.
    return CEffectProcessRTAS::SetControlValue(index, value);
}

void CRTASEffectProcess::TouchHostControl(std::int32_t index)
{
    CEffectProcessRTAS::TouchControl(index);
}

void CRTASEffectProcess::ReleaseHostControl(std::int32_t index)
{
    CEffectProcessRTAS::ReleaseControl(index);
}

} // namespace VeltoExt::RTASPlugin
