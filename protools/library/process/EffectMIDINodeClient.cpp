/*
 * Ties one instance's MIDI input and output nodes to the host's client record. Registration fills
 * the record that both nodes point at, so OpenNodes refuses to run before it. Each block then goes
 * through BeginBlock, which prepares the input before its packets are counted and read, while
 * SendMIDI appends outgoing packets to the output node. Until the nodes exist, the block steps
 * answer zero, null or a refusal.
 */
#include "protools/library/process/EffectMIDINodeClient.h"

#include <algorithm>
#include <new>
#include <sys/mman.h>
#include <string>

#include "protools/library/process/EffectMIDINode.h"

namespace
{

// Mapping and unmapping must use this same length: 8192 packets of 16 bytes make 131072 bytes.
constexpr std::size_t kInputBufferBytes = CEffectMIDINodeClient::kBufferPackets * sizeof(SFicMIDIPacket);

SFicMIDIPacket* MapInputBuffer()
{
    void* pages = mmap(nullptr, kInputBufferBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure with MAP_FAILED, not null, so a null test would let a bad pointer
    // through.
    if (pages == MAP_FAILED)
    {
        throw std::bad_alloc();
    }
    return static_cast<SFicMIDIPacket*>(pages);
}

} // namespace

CEffectMIDINodeClient::CEffectMIDINodeClient() : m_inputBuffer(MapInputBuffer()) {}

void CEffectMIDINodeClient::CUnmap::operator()(SFicMIDIPacket* packets) const
{
    munmap(packets, kInputBufferBytes);
}

CEffectMIDINodeClient::~CEffectMIDINodeClient()
{
    if (m_record.fInterface != nullptr)
    {
        UnregisterMIDIClient(m_record);
    }
    // Both nodes go while the record and the input buffer they point at still exist.
    m_output.reset();
    m_input.reset();
}

SInt32 CEffectMIDINodeClient::Register(SInt32 highestVersion, SInt32 midiInstanceID, CProcess& process)
{
    return RegisterMIDIClient(m_record, highestVersion, midiInstanceID, &process);
}

SInt32 CEffectMIDINodeClient::Unregister()
{
    return UnregisterMIDIClient(m_record);
}

void CEffectMIDINodeClient::ChangeInstanceID(SInt32 midiInstanceID)
{
    // The ID is stored first because Rename builds the host's text from the record.
    m_record.fInstanceID = midiInstanceID;
    // Every per-index node of the record takes the new ID into its name; the any-channel nodes
    // have no name of their own. The host's answers change nothing here.
    for (SInt32 i = 0; i < kFicMIDINodeSlots; ++i)
    {
        CEffectMIDIAbstractNode* nodes[] = {m_record.fBufferedInputs[i], m_record.fOutputs[i],
                                            m_record.fDirectInputs[i]};
        for (CEffectMIDIAbstractNode* node : nodes)
        {
            if (node != nullptr)
            {
                // A copy, since Rename stores into the same string that GetName refers to.
                const std::string name = node->GetName();
                node->Rename(name.c_str());
            }
        }
    }
}

SInt32 CEffectMIDINodeClient::OpenNodes(const char* inputName, const char* outputName, SInt32 inputWord,
                                        SInt32 outputWord)
{
    if (m_record.fInterface == nullptr || m_input != nullptr || m_output != nullptr)
    {
        return kMIDIRefused;
    }
    m_input = std::make_unique<CEffectMIDIOtherBufferedNode>(
        &m_record, kBufferPackets, CEffectMIDINode::kPerIndex, inputName, m_inputBuffer.get());
    m_output = std::make_unique<CEffectMIDIRTASBufferedOutputNode>(&m_record, kBufferPackets, outputName);
    // The output is opened even when the input was refused, so one direction can work alone. If
    // both fail, the input's answer is returned.
    const SInt32 input = m_input->Open(inputWord, 1);
    const SInt32 output = m_output->Open(outputWord);
    return input != 0 ? input : output;
}

SInt32 CEffectMIDINodeClient::BeginBlock(const SFicRenderContext& context, SInt32 frames)
{
    if (m_input == nullptr)
    {
        return 0;
    }
    // The value sizes what the host may put into our buffer: it never grows beyond it.
    const SInt32 wanted = std::min(context.fMIDINodeValue, kBufferPackets);
    // The host is told only when the value changes, not on every block.
    if (wanted != m_input->GetNodeValue())
    {
        m_input->SetNodeValue(wanted);
    }
    m_input->PrepareInput(context.fProcessWord, frames);
    return GetInputPacketCount();
}

SInt32 CEffectMIDINodeClient::GetInputPacketCount() const
{
    return m_input == nullptr ? 0 : m_input->GetInputPacketCount();
}

const SFicMIDIPacket* CEffectMIDINodeClient::GetInputPackets() const
{
    return m_input == nullptr ? nullptr : m_input->GetInputPackets();
}

SInt32 CEffectMIDINodeClient::SendMIDI(double time, const UInt8* bytes, SInt32 length)
{
    if (m_output == nullptr)
    {
        return kMIDIRefused;
    }
    const SFicMIDIPacket packet = MakeMIDIPacket(time, bytes, length);
    return m_output->AppendPacket(&packet);
}
