/*
 * Connects an effect's MIDI input and output nodes to numbered slots in the client record and to
 * the matching entries of the host's MIDI interface. Opening a node takes a slot, registers it
 * with the host, and gives the slot back if the host refuses; renaming and enabling are possible
 * only after that. Incoming data reaches a direct node through the static Dispatch, which finds
 * the node in the record, while buffered and output nodes read or write packet descriptors the
 * host exposes. The record is shared by all nodes and must outlive them, because their destructors
 * clear their entries in it.
 */
#include "protools/library/process/EffectMIDINode.h"

#include "protools/library/process/EffectMIDIClient.h"

namespace
{

// The interface versions from which the host's entries are called.
constexpr SInt32 kRenameInputVersion = 2;
// Lower than kOutputVersion and the direct rename version, so a node value can be set on hosts
// that lack those.
constexpr SInt32 kNodeValueVersion = 2;
constexpr SInt32 kEnableVersion = 3;
constexpr SInt32 kRenameDirectVersion = 6;
constexpr SInt32 kOutputVersion = 7;

// The registration word the host wants for an enabled any-channel node.
constexpr SInt32 kAnyChannelEnabledBit = 4;

// Keeps the low 16 bits and sign-extends them, so an answer of 0x0000DC47 reads as -9145 and a 0
// in the low half counts as success.
SInt32 HostCode(SInt32 result)
{
    return static_cast<SInt16>(result);
}

} // namespace

// --- every node -----------------------------------------------------------------------------------

CEffectMIDIAbstractNode::CEffectMIDIAbstractNode(SEffectMIDIClientRecord* record, const char* name)
    : m_name(name != nullptr ? name : ""), m_record(record)
{
}

// The base does not know which slot array a node sits in, so leaving the record is left to the
// derived destructors.
CEffectMIDIAbstractNode::~CEffectMIDIAbstractNode() = default;

SFicMIDIInterface* CEffectMIDIAbstractNode::Host(SInt32 version) const
{
    // A request below 1 is raised to 1, the lowest version a registered record can have.
    return MIDIInterfaceFrom(m_record, version < 1 ? 1 : version);
}

SInt32 CEffectMIDIAbstractNode::Version() const
{
    return m_record != nullptr ? m_record->fVersion : 0;
}

SInt32 CEffectMIDIAbstractNode::SlotIndex() const
{
    // An index outside the slot range becomes -1, so callers need a single test before using it on
    // a slot array or sending it to the host.
    return m_nodeIndex >= 0 && m_nodeIndex < kFicMIDINodeSlots ? m_nodeIndex : -1;
}

// Takes the lowest free slot and remembers its index: with 0 and 1 taken, the node gets 2. When
// all are taken it refuses and leaves the node's index as it was.
template <typename Node>
SInt32 CEffectMIDIAbstractNode::TakeSlot(Node* (&slots)[kFicMIDINodeSlots], Node* self)
{
    for (SInt32 index = 0; index < kFicMIDINodeSlots; ++index)
    {
        if (slots[index] == nullptr)
        {
            slots[index] = self;
            m_nodeIndex = index;
            return 0;
        }
    }
    return kMIDIRefused;
}

// Clears the slot only while it still holds this node, so a late or repeated release cannot remove
// another node that has since taken the same index. The node's own index is not reset here.
template <typename Node>
void CEffectMIDIAbstractNode::ReleaseSlot(Node* (&slots)[kFicMIDINodeSlots], Node* self)
{
    const SInt32 index = SlotIndex();
    if (index >= 0 && slots[index] == self)
    {
        slots[index] = nullptr;
    }
}

std::string CEffectMIDIAbstractNode::TakeName(const char* name)
{
    // `name` may be this node's own name.
    std::string taken(name != nullptr ? name : "");
    // The new text is copied before the swap because the open methods pass m_name.c_str() to
    // Rename. Assigning straight from that pointer would read from the string being changed.
    m_name.swap(taken);
    // The host sees the name with the instance ID added, for example "Keys 3" for "Keys" in
    // instance 3. m_name keeps the plain text, so renaming again does not pile up suffixes. The
    // record is used without a null test: callers have already obtained a host interface from it.
    return m_name + " " + std::to_string(m_record->fInstanceID);
}

// --- input nodes ----------------------------------------------------------------------------------

CEffectMIDINode::CEffectMIDINode(SEffectMIDIClientRecord* record, SInt32 kind, const char* name)
    : CEffectMIDIAbstractNode(record, name), m_kind(kind)
{
}

// Runs the steps common to all input nodes and leaves the slot array and the host entry to the
// derived AllocateSlot and Register. A refusal by either leaves the node closed and outside the
// record.
SInt32 CEffectMIDINode::Open(SInt32 word, UInt8 enableFlag)
{
    // Refuses before anything is changed when the record is not registered, the node is already
    // open or its kind is unknown.
    if (Version() == 0 || m_open != 0 || (m_kind != kPerIndex && m_kind != kAnyChannel))
    {
        return kMIDIRefused;
    }
    // The slot comes before the registration because Register sends the slot's index to the host.
    const SInt32 allocated = AllocateSlot();
    if (allocated != 0)
    {
        return allocated;
    }
    if (m_kind == kAnyChannel)
    {
        // The enabled state travels inside the registration word, since renaming and enabling
        // refuse this kind of node. A word of 1 becomes 5 when the flag is exactly 1; with any
        // other flag the whole word is dropped and 0 is sent.
        const SInt32 anyWord = enableFlag == 1 ? (word | kAnyChannelEnabledBit) : 0;
        const SInt32 registered = Register(anyWord, "");
        if (registered != 0)
        {
            ReleaseSlot();
            return registered;
        }
        m_word = anyWord;
        m_open = 1;
        return 0;
    }
    const SInt32 registered = Register(word, m_name.c_str());
    if (registered != 0)
    {
        // A node left in its slot would be reached by deliveries and renames after its owner
        // has given it up.
        ReleaseSlot();
        return registered;
    }
    m_word = word;
    // Must be set before the two calls below, which refuse a node that is not open.
    m_open = 1;
    // The answer is not used: an interface too old for renaming refuses here, and the node stays
    // open under the name given at registration.
    Rename(m_name.c_str());
    // When the flag already equals the stored state, this gives 0 without a host call, so opening
    // also works on interfaces that cannot enable nodes.
    return SetEnabled(enableFlag);
}

// Shared by both input families; the table supplies the matching unregister entry. The slot is
// given up whatever the host answers, so deliveries no longer find the node, and the host's code
// is passed back.
template <typename Node>
SInt32 CEffectMIDINode::CloseInput(Node* (&slots)[kFicMIDINodeSlots], Node* self,
                                   const SInputOperations& operations)
{
    // For an any-channel node only the record's pointer is cleared; no host entry is called.
    if (m_kind == kAnyChannel)
    {
        ReleaseSlot();
        return 0;
    }
    if (m_kind != kPerIndex)
    {
        return kMIDIRefused;
    }
    SInt32 result = 0;
    const SInt32 index = SlotIndex();
    SFicMIDIInterface* host = Host(1);
    // Without an interface or a valid slot there is nothing to unregister, and the result stays 0.
    if (host != nullptr && index >= 0)
    {
        result = HostCode((host->fOperations->*operations.unregister)(host, index));
    }
    // The qualified name is needed because the argument-free ReleaseSlot of this class hides the
    // base template.
    CEffectMIDIAbstractNode::ReleaseSlot(slots, self);
    return result;
}

// The version needed comes from the table, because direct and buffered nodes can be renamed from
// different versions on.
SInt32 CEffectMIDINode::RenameInput(const char* name, const SInputOperations& operations)
{
    SFicMIDIInterface* host = Host(operations.renameVersion);
    if (host == nullptr || m_open == 0 || m_kind != kPerIndex)
    {
        return kMIDIRefused;
    }
    // The stored name changes only after the checks above, so a refused rename leaves it alone.
    // The local string keeps the text alive for the length of the host call.
    const std::string text = TakeName(name);
    (host->fOperations->*operations.rename)(host, m_nodeIndex, text.c_str());
    return 0;
}

SInt32 CEffectMIDINode::SetInputEnabled(UInt8 enabled, const SInputOperations& operations)
{
    // Comes before the version test, so asking for the state the node already has succeeds even on
    // an interface without an enable entry.
    if (enabled == m_enabled)
    {
        return 0;
    }
    SFicMIDIInterface* host = Host(kEnableVersion);
    if (host == nullptr || m_open == 0 || m_kind != kPerIndex)
    {
        return kMIDIRefused;
    }
    (host->fOperations->*operations.enable)(host, m_nodeIndex, enabled);
    // Stored only once the host has been told, so a refused request does not make the next equal
    // one look already done.
    m_enabled = enabled;
    return 0;
}

SInt32 CEffectMIDINode::PrepareInput(SInt32 a, SInt32 b)
{
    SFicMIDIInterface* host = Host(1);
    if (host == nullptr)
    {
        return kMIDIRefused;
    }
    host->fOperations->fPrepareInput(host, a, b);
    return 0;
}

const SFicMIDIBufferDescriptor* CEffectMIDINode::InputDescriptor() const
{
    SFicMIDIInterface* host = Host(1);
    // The interface may be there without input buffers, so both are tested before the array is
    // indexed.
    if (host == nullptr || host->fInputBuffers == nullptr)
    {
        return nullptr;
    }
    if (m_kind == kAnyChannel)
    {
        // The any-channel node has a fixed descriptor of its own and needs no slot index.
        return &host->fInputBuffers[kFicMIDIAnyChannelDescriptor];
    }
    const SInt32 index = SlotIndex();
    // Per-index descriptors start at entry 1, so slot 0 reads entry 1 and slot 2 reads entry 3.
    return m_kind == kPerIndex && index >= 0 ? &host->fInputBuffers[1 + index] : nullptr;
}

SInt32 CEffectMIDINode::GetInputPacketCount() const
{
    const SFicMIDIBufferDescriptor* descriptor = InputDescriptor();
    // A missing descriptor counts as no packets, so a loop over the count never reaches the null
    // packet pointer given in the same case.
    return descriptor != nullptr ? descriptor->fCount : 0;
}

const SFicMIDIPacket* CEffectMIDINode::GetInputPackets() const
{
    const SFicMIDIBufferDescriptor* descriptor = InputDescriptor();
    return descriptor != nullptr ? descriptor->fPackets : nullptr;
}

// --- direct delivery nodes ------------------------------------------------------------------------

CEffectMIDIDirectDeliveryNode::CEffectMIDIDirectDeliveryNode(SEffectMIDIClientRecord* record,
                                                             SInt32 deliveryMode,
                                                             EffectMIDIClientCallback callback,
                                                             void* userData, SInt32 kind, const char* name)
    : CEffectMIDINode(record, kind, name), m_callback(callback), m_userData(userData),
      m_deliveryMode(deliveryMode)
{
}

// Only detaches the node from the record; the host is not called. Each test checks for this very
// node, so destroying one that never opened leaves the others in place.
CEffectMIDIDirectDeliveryNode::~CEffectMIDIDirectDeliveryNode()
{
    // A node destroyed without Close must not stay reachable from the host's deliveries.
    if (m_record == nullptr)
    {
        return;
    }
    if (m_kind == kAnyChannel && m_record->fAnyChannelDirectInput == this)
    {
        m_record->fAnyChannelDirectInput = nullptr;
    }
    else if (m_kind == kPerIndex)
    {
        CEffectMIDIAbstractNode::ReleaseSlot(m_record->fDirectInputs, this);
    }
}

// There is one any-channel place per record, so a second such node is refused, while per-index
// nodes share the numbered slots.
SInt32 CEffectMIDIDirectDeliveryNode::AllocateSlot()
{
    if (m_kind == kAnyChannel)
    {
        if (m_record->fAnyChannelDirectInput != nullptr)
        {
            return kMIDIRefused;
        }
        m_record->fAnyChannelDirectInput = this;
        return 0;
    }
    return m_kind == kPerIndex ? TakeSlot(m_record->fDirectInputs, this) : kMIDIRefused;
}

// Used when opening fails and when an any-channel node closes. The identity test keeps another
// node's entry intact.
void CEffectMIDIDirectDeliveryNode::ReleaseSlot()
{
    if (m_kind == kAnyChannel)
    {
        if (m_record->fAnyChannelDirectInput == this)
        {
            m_record->fAnyChannelDirectInput = nullptr;
        }
        return;
    }
    CEffectMIDIAbstractNode::ReleaseSlot(m_record->fDirectInputs, this);
    // The index is forgotten together with the slot, so the node cannot address a slot that may
    // soon belong to another one.
    m_nodeIndex = kNoSlot;
}

// The host is given the static Dispatch and not the node's own callback. Dispatch needs the node's
// entry in the record to find that callback, which is why the slot is taken first.
SInt32 CEffectMIDIDirectDeliveryNode::Register(SInt32 word, const char* name)
{
    SFicMIDIInterface* host = Host(1);
    if (host == nullptr)
    {
        return kMIDIRefused;
    }
    // This entry takes neither index nor name, so the name argument is not used on this path.
    if (m_kind == kAnyChannel)
    {
        return HostCode(
            host->fOperations->fRegisterAnyChannelDirectInput(host, word, m_deliveryMode, &Dispatch));
    }
    const SInt32 index = SlotIndex();
    if (m_kind != kPerIndex || index < 0)
    {
        return kMIDIRefused;
    }
    return HostCode(host->fOperations->fRegisterDirectInput(host, index, name != nullptr ? name : "", word,
                                                            m_deliveryMode, &Dispatch));
}

// Lets the shared close, rename and enable code call the direct entries. Renaming is possible from
// version 6 here, against version 2 for buffered nodes.
const CEffectMIDINode::SInputOperations CEffectMIDIDirectDeliveryNode::kOperations = {
    &SFicMIDIOperations::fUnregisterDirectInput, &SFicMIDIOperations::fRenameDirectInput,
    &SFicMIDIOperations::fEnableDirectInput, kRenameDirectVersion};

SInt32 CEffectMIDIDirectDeliveryNode::Close()
{
    return CloseInput(m_record->fDirectInputs, this, kOperations);
}

SInt32 CEffectMIDIDirectDeliveryNode::Rename(const char* name)
{
    return RenameInput(name, kOperations);
}

SInt32 CEffectMIDIDirectDeliveryNode::SetEnabled(UInt8 enabled)
{
    return SetInputEnabled(enabled, kOperations);
}

// Turns one host callback into calls to node callbacks. It has no node of its own: the record
// pointer and the index are the only way to find the receiver, so a node that has left the record
// gets nothing.
void CEffectMIDIDirectDeliveryNode::Dispatch(UInt8 kind, std::intptr_t data, void* clientRecord,
                                             SInt32 nodeIndex)
{
    auto* record = static_cast<SEffectMIDIClientRecord*>(clientRecord);
    if (record == nullptr)
    {
        return;
    }
    // Empty slots and nodes without a callback are skipped here, so the branches below can pass on
    // whatever the record holds.
    const auto deliver = [](CEffectMIDIDirectDeliveryNode* node, SInt32 messageKind, std::intptr_t word)
    {
        if (node != nullptr && node->m_callback != nullptr)
        {
            node->m_callback(messageKind, word, node->m_userData);
        }
    };
    // Kind 0 is meant for one node. An index that is neither a slot nor the any-channel value is
    // dropped.
    if (kind == 0)
    {
        if (nodeIndex >= 0 && nodeIndex < kFicMIDINodeSlots)
        {
            deliver(record->fDirectInputs[nodeIndex], 0, data);
        }
        else if (nodeIndex == kFicMIDIAnyChannelNodeIndex)
        {
            deliver(record->fAnyChannelDirectInput, 0, data);
        }
    }
    else if (kind == 1)
    {
        // Kind 1 goes to every direct node in slot order, then to the any-channel node, with the
        // same data word; the index is ignored. Other kinds fall through without a delivery.
        for (CEffectMIDIDirectDeliveryNode* node : record->fDirectInputs)
        {
            deliver(node, 1, data);
        }
        deliver(record->fAnyChannelDirectInput, 1, data);
    }
}

// --- buffered input nodes -------------------------------------------------------------------------

CEffectMIDIBufferedNode::CEffectMIDIBufferedNode(SEffectMIDIClientRecord* record, SInt32 kind,
                                                 const char* name, SFicMIDIPacket* buffer)
    : CEffectMIDINode(record, kind, name), m_buffer(buffer)
{
}

// Clears the record's pointer by the rule of the direct nodes, but in the buffered arrays, without
// a host call.
CEffectMIDIBufferedNode::~CEffectMIDIBufferedNode()
{
    // The owner frees the buffer with the node: the host must no longer find the node.
    if (m_record == nullptr)
    {
        return;
    }
    if (m_kind == kAnyChannel && m_record->fAnyChannelBufferedInput == this)
    {
        m_record->fAnyChannelBufferedInput = nullptr;
    }
    else if (m_kind == kPerIndex)
    {
        CEffectMIDIAbstractNode::ReleaseSlot(m_record->fBufferedInputs, this);
    }
}

// Buffered nodes have their own slot array and any-channel place, so a buffered and a direct node
// may hold the same index at once.
SInt32 CEffectMIDIBufferedNode::AllocateSlot()
{
    if (m_kind == kAnyChannel)
    {
        if (m_record->fAnyChannelBufferedInput != nullptr)
        {
            return kMIDIRefused;
        }
        m_record->fAnyChannelBufferedInput = this;
        return 0;
    }
    return m_kind == kPerIndex ? TakeSlot(m_record->fBufferedInputs, this) : kMIDIRefused;
}

// Removes the node from the any-channel place or from its numbered slot, and in the second case
// forgets the index too.
void CEffectMIDIBufferedNode::ReleaseSlot()
{
    if (m_kind == kAnyChannel)
    {
        if (m_record->fAnyChannelBufferedInput == this)
        {
            m_record->fAnyChannelBufferedInput = nullptr;
        }
        return;
    }
    CEffectMIDIAbstractNode::ReleaseSlot(m_record->fBufferedInputs, this);
    m_nodeIndex = kNoSlot;
}

// The buffered counterparts of the direct entries, used by the same shared code in
// CEffectMIDINode.
const CEffectMIDINode::SInputOperations CEffectMIDIBufferedNode::kOperations = {
    &SFicMIDIOperations::fUnregisterInput, &SFicMIDIOperations::fRenameInput,
    &SFicMIDIOperations::fEnableInput, kRenameInputVersion};

SInt32 CEffectMIDIBufferedNode::Close()
{
    return CloseInput(m_record->fBufferedInputs, this, kOperations);
}

SInt32 CEffectMIDIBufferedNode::Rename(const char* name)
{
    return RenameInput(name, kOperations);
}

SInt32 CEffectMIDIBufferedNode::SetEnabled(UInt8 enabled)
{
    return SetInputEnabled(enabled, kOperations);
}

CEffectMIDIRTASBufferedNode::CEffectMIDIRTASBufferedNode(SEffectMIDIClientRecord* record, SInt32 kind,
                                                         const char* name, SFicMIDIPacket* buffer)
    : CEffectMIDIBufferedNode(record, kind, name, buffer)
{
}

// Passes the node's packet buffer to the host for a numbered slot; the any-channel entry takes
// only the word. The buffer must stay valid while the node is registered, since the host is given
// the pointer itself.
SInt32 CEffectMIDIRTASBufferedNode::Register(SInt32 word, const char* name)
{
    SFicMIDIInterface* host = Host(1);
    if (host == nullptr)
    {
        return kMIDIRefused;
    }
    if (m_kind == kAnyChannel)
    {
        return HostCode(host->fOperations->fRegisterAnyChannelInput(host, word));
    }
    const SInt32 index = SlotIndex();
    if (m_kind != kPerIndex || index < 0)
    {
        return kMIDIRefused;
    }
    return HostCode(
        host->fOperations->fRegisterInput(host, index, name != nullptr ? name : "", word, m_buffer));
}

CEffectMIDIOtherBufferedNode::CEffectMIDIOtherBufferedNode(SEffectMIDIClientRecord* record, SInt32 sizeValue,
                                                           SInt32 kind, const char* name,
                                                           SFicMIDIPacket* buffer)
    : CEffectMIDIBufferedNode(record, kind, name, buffer), m_sizeValue(sizeValue)
{
}

// Differs from the RTAS variant in its entries: the size value goes along with the buffer, and the
// any-channel entry receives both as well.
SInt32 CEffectMIDIOtherBufferedNode::Register(SInt32 word, const char* name)
{
    SFicMIDIInterface* host = Host(1);
    if (host == nullptr)
    {
        return kMIDIRefused;
    }
    if (m_kind == kAnyChannel)
    {
        return HostCode(
            host->fOperations->fRegisterAnyChannelInputWithSize(host, word, m_sizeValue, m_buffer));
    }
    const SInt32 index = SlotIndex();
    if (m_kind != kPerIndex || index < 0)
    {
        return kMIDIRefused;
    }
    return HostCode(host->fOperations->fRegisterInputWithSize(host, index, name != nullptr ? name : "", word,
                                                              m_sizeValue, m_buffer));
}

// Changes the value of a node that holds a numbered slot. The stored copy is updated only after
// the checks, and a later Register would send it.
SInt32 CEffectMIDIOtherBufferedNode::SetNodeValue(SInt32 value)
{
    SFicMIDIInterface* host = Host(kNodeValueVersion);
    const SInt32 index = SlotIndex();
    if (host == nullptr || index < 0)
    {
        return kMIDIRefused;
    }
    m_sizeValue = value;
    host->fOperations->fSetNodeValue(host, index, value);
    return 0;
}

// --- output nodes ---------------------------------------------------------------------------------

CEffectMIDIOutputNode::CEffectMIDIOutputNode(SEffectMIDIClientRecord* record, const char* name)
    : CEffectMIDIAbstractNode(record, name)
{
}

// Takes the node out of the output slots so the record does not keep a pointer to a destroyed
// object.
CEffectMIDIOutputNode::~CEffectMIDIOutputNode()
{
    if (m_record == nullptr)
    {
        return;
    }
    ReleaseSlot(m_record->fOutputs, static_cast<CEffectMIDIOutputNode*>(this));
}

// Follows the order of the input nodes, slot, registration, then rename, but has no enable step
// and no any-channel kind.
SInt32 CEffectMIDIOutputNode::Open(SInt32 word)
{
    // Outputs need version 7, and an unregistered record reads as version 0, so this one
    // comparison refuses both.
    if (Version() < kOutputVersion || m_open != 0)
    {
        return kMIDIRefused;
    }
    const SInt32 allocated = AllocateSlot();
    if (allocated != 0)
    {
        return allocated;
    }
    const SInt32 registered = Register(word, m_name.c_str());
    if (registered != 0)
    {
        ReleaseSlot(m_record->fOutputs, static_cast<CEffectMIDIOutputNode*>(this));
        // The template clears only the array entry, so the index has to be reset separately.
        m_nodeIndex = kNoSlot;
        return registered;
    }
    m_word = word;
    // Rename refuses a node that is not open, so this has to come first.
    m_open = 1;
    Rename(m_name.c_str());
    return 0;
}

CEffectMIDIBufferedOutputNode::CEffectMIDIBufferedOutputNode(SEffectMIDIClientRecord* record, SInt32 capacity,
                                                             const char* name)
    : CEffectMIDIOutputNode(record, name), m_capacity(capacity)
{
}

SInt32 CEffectMIDIBufferedOutputNode::AllocateSlot()
{
    // The cast makes the pointer type match the array's element type; without it the template
    // parameter would be deduced as two different types.
    return TakeSlot(m_record->fOutputs, static_cast<CEffectMIDIOutputNode*>(this));
}

// Answers 0 in every case: the host is told only when the interface and the slot are there, and
// the slot is emptied either way.
SInt32 CEffectMIDIBufferedOutputNode::Close()
{
    const SInt32 index = SlotIndex();
    SFicMIDIInterface* host = Host(kOutputVersion);
    if (host != nullptr && index >= 0)
    {
        host->fOperations->fUnregisterOutput(host, index);
    }
    ReleaseSlot(m_record->fOutputs, static_cast<CEffectMIDIOutputNode*>(this));
    return 0;
}

// Also called from Open, which ignores a refusal. On refusal the stored name is unchanged.
SInt32 CEffectMIDIBufferedOutputNode::Rename(const char* name)
{
    SFicMIDIInterface* host = Host(kOutputVersion);
    if (host == nullptr || m_open == 0)
    {
        return kMIDIRefused;
    }
    const std::string text = TakeName(name);
    host->fOperations->fRenameOutput(host, m_nodeIndex, text.c_str());
    return 0;
}

// Looked up afresh by each packet method, so after unregistration they get null instead of an old
// pointer. Entry 0 is skipped as for the inputs: slot 2 uses entry 3.
SFicMIDIBufferDescriptor* CEffectMIDIBufferedOutputNode::OutputDescriptor() const
{
    SFicMIDIInterface* host = Host(1);
    const SInt32 index = SlotIndex();
    if (host == nullptr || host->fOutputBuffers == nullptr || index < 0)
    {
        return nullptr;
    }
    return &host->fOutputBuffers[1 + index];
}

SInt32 CEffectMIDIBufferedOutputNode::GetOutputPacketCount() const
{
    const SFicMIDIBufferDescriptor* descriptor = OutputDescriptor();
    return descriptor != nullptr ? descriptor->fCount : 0;
}

SFicMIDIPacket* CEffectMIDIBufferedOutputNode::GetOutputPackets() const
{
    const SFicMIDIBufferDescriptor* descriptor = OutputDescriptor();
    return descriptor != nullptr ? descriptor->fPackets : nullptr;
}

// A count equal to the capacity is allowed: with a capacity of 64, 0 to 64 pass and 65 is refused.
// Only the count changes, so the packets must already be in place.
SInt32 CEffectMIDIBufferedOutputNode::SetOutputPacketCount(SInt32 count)
{
    SFicMIDIBufferDescriptor* descriptor = OutputDescriptor();
    // The host reads as many packets as the count says: never more than its buffer holds.
    if (descriptor == nullptr || count < 0 || count > m_capacity)
    {
        return kMIDIRefused;
    }
    descriptor->fCount = count;
    return 0;
}

// Adds a copy of the packet at the end and answers the new count, so success is always positive
// and a refusal negative.
SInt32 CEffectMIDIBufferedOutputNode::AppendPacket(const SFicMIDIPacket* packet)
{
    SFicMIDIBufferDescriptor* descriptor = OutputDescriptor();
    if (descriptor == nullptr || packet == nullptr || descriptor->fPackets == nullptr)
    {
        return kMIDIRefused;
    }
    const SInt32 count = descriptor->fCount;
    // The count lives in the host's descriptor and is checked before it serves as an index. With a
    // capacity of 64, a count of 63 takes the last place and answers 64; the next call is refused.
    if (count < 0 || count >= m_capacity)
    {
        return kMIDIRefused;
    }
    // The packet is written before the count is raised, so the count does not take in a place that
    // has not been filled.
    descriptor->fPackets[count] = *packet;
    descriptor->fCount = count + 1;
    return count + 1;
}

// Overwrites a packet already counted and leaves the count alone: with 3 packets, indexes 0 to 2
// are accepted. The capacity is tested as well, in case the descriptor's count is larger than the
// buffer.
SInt32 CEffectMIDIBufferedOutputNode::ReplacePacket(const SFicMIDIPacket* packet, SInt32 index)
{
    SFicMIDIBufferDescriptor* descriptor = OutputDescriptor();
    if (descriptor == nullptr || packet == nullptr || descriptor->fPackets == nullptr || index < 0 ||
        index >= descriptor->fCount || index >= m_capacity)
    {
        return kMIDIRefused;
    }
    descriptor->fPackets[index] = *packet;
    return 0;
}

CEffectMIDIRTASBufferedOutputNode::CEffectMIDIRTASBufferedOutputNode(SEffectMIDIClientRecord* record,
                                                                     SInt32 capacity, const char* name)
    : CEffectMIDIBufferedOutputNode(record, capacity, name)
{
}

SInt32 CEffectMIDIRTASBufferedOutputNode::Register(SInt32 word, const char* name)
{
    SFicMIDIInterface* host = Host(kOutputVersion);
    const SInt32 index = SlotIndex();
    if (host == nullptr || index < 0)
    {
        return kMIDIRefused;
    }
    // This entry takes the word as 16 bits, so higher bits are cut off. The capacity given to the
    // host is the same one that bounds the packet methods above; the two have to agree.
    return HostCode(host->fOperations->fRegisterOutput(host, index, name != nullptr ? name : "",
                                                       static_cast<SInt16>(word), m_capacity));
}
