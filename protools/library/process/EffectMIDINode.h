#pragma once

// The MIDI nodes an effect instance declares on the host's direct MIDI client interface. Input
// nodes receive MIDI from the host, either into a packet buffer of the instance that is read per
// block (buffered nodes) or through a callback (direct delivery nodes); output nodes hand packets
// to the host through the host's own buffers. A per-index node (kind 0) takes the first free of
// the 16 slots of its class in the client record and is named on the host as its name, a space
// and the instance's MIDI instance ID; an any-channel node (kind 1) takes the one any-channel slot
// of its class and has no name of its own.
//
// Life: constructed closed (node index 256) -> Open (slot, registration, name, enabling) ->
// renamed whenever the instance ID changes -> Close (slot freed, host told) -> destroyed. A closed
// node stays marked open: it is not opened again, only destroyed.
//
// Every refusal answers -9145. Threads: opening, naming and closing on the host's main thread; the
// per-block operations (PrepareInput, the packet counts and addresses, AppendPacket,
// ReplacePacket) on the audio thread, without lock or allocation.

#include <cstdint>
#include <string>

#include "platform/protools/FicMIDI.h"

struct SEffectMIDIClientRecord;

class CEffectMIDIAbstractNode
{
public:
    static constexpr SInt32 kNoSlot = 256;

    virtual ~CEffectMIDIAbstractNode();
    CEffectMIDIAbstractNode(const CEffectMIDIAbstractNode&) = delete;
    CEffectMIDIAbstractNode& operator=(const CEffectMIDIAbstractNode&) = delete;

    virtual SInt32 Close() = 0;
    virtual SInt32 Rename(const char* name) = 0;
    virtual SInt32 AllocateSlot() = 0;
    virtual SInt32 Register(SInt32 word, const char* name) = 0;

    const std::string& GetName() const { return m_name; }
    SInt32 GetNodeIndex() const { return m_nodeIndex; }
    SInt32 GetRegistrationWord() const { return m_word; }
    bool IsOpen() const { return m_open != 0; }
    SEffectMIDIClientRecord* GetClientRecord() const { return m_record; }

protected:
    CEffectMIDIAbstractNode(SEffectMIDIClientRecord* record, const char* name);

    // The interface when the record is registered at `version` or later, else null.
    SFicMIDIInterface* Host(SInt32 version) const;
    SInt32 Version() const;
    // The node's index as a slot index, or -1 while it holds none.
    SInt32 SlotIndex() const;
    // Takes the first empty of the 16 slots; -9145 when all are taken.
    template <typename Node> SInt32 TakeSlot(Node* (&slots)[kFicMIDINodeSlots], Node* self);
    // Empties the node's slot of these when it still holds this node; the index is kept.
    template <typename Node> void ReleaseSlot(Node* (&slots)[kFicMIDINodeSlots], Node* self);
    // Stores the name and answers the text the host shows: the name, a space, the instance ID.
    std::string TakeName(const char* name);

    std::string m_name;
    SInt32 m_nodeIndex = kNoSlot;
    SInt32 m_word = 0;
    UInt8 m_open = 0;
    SEffectMIDIClientRecord* m_record;
};

// An input node. Kind 0 is a per-index node, kind 1 the any-channel node.
class CEffectMIDINode : public CEffectMIDIAbstractNode
{
public:
    static constexpr SInt32 kPerIndex = 0;
    static constexpr SInt32 kAnyChannel = 1;

    virtual SInt32 SetEnabled(UInt8 enabled) = 0;

    // Allocates the slot, registers the node and, for kind 0, names and enables it. An any-channel
    // node registers with `word | 4` when `enableFlag` is 1, else with 0. A refused registration
    // frees the slot again and leaves the node closed.
    SInt32 Open(SInt32 word, UInt8 enableFlag);

    // Per block: tells the host to prepare the block's input (-9145 without an interface).
    SInt32 PrepareInput(SInt32 a, SInt32 b);
    // The packets the host has put into this node's buffer for the block; 0 and null without an
    // interface or while the node holds no slot.
    SInt32 GetInputPacketCount() const;
    const SFicMIDIPacket* GetInputPackets() const;

    SInt32 GetKind() const { return m_kind; }
    UInt8 IsEnabled() const { return static_cast<UInt8>(m_enabled); }

protected:
    CEffectMIDINode(SEffectMIDIClientRecord* record, SInt32 kind, const char* name);
    // Undoes AllocateSlot after a refused registration.
    virtual void ReleaseSlot() = 0;

    // The host operations in which buffered and direct inputs differ.
    struct SInputOperations
    {
        SInt32 (*SFicMIDIOperations::*unregister)(SFicMIDIInterface* self, SInt32 index);
        SInt32 (*SFicMIDIOperations::*rename)(SFicMIDIInterface* self, SInt32 index, const char* text);
        SInt32 (*SFicMIDIOperations::*enable)(SFicMIDIInterface* self, SInt32 index, UInt8 enabled);
        SInt32 renameVersion;
    };
    template <typename Node>
    SInt32 CloseInput(Node* (&slots)[kFicMIDINodeSlots], Node* self, const SInputOperations& operations);
    SInt32 RenameInput(const char* name, const SInputOperations& operations);
    SInt32 SetInputEnabled(UInt8 enabled, const SInputOperations& operations);

    SInt32 m_enabled = 1;
    SInt32 m_kind;

private:
    const SFicMIDIBufferDescriptor* InputDescriptor() const;
};

// The host calls the client callback with (message kind, data word, user data).
typedef void (*EffectMIDIClientCallback)(SInt32 kind, std::intptr_t data, void* userData);

class CEffectMIDIDirectDeliveryNode : public CEffectMIDINode
{
public:
    CEffectMIDIDirectDeliveryNode(SEffectMIDIClientRecord* record, SInt32 deliveryMode,
                                  EffectMIDIClientCallback callback, void* userData, SInt32 kind,
                                  const char* name);
    ~CEffectMIDIDirectDeliveryNode() override;

    SInt32 Close() override;
    SInt32 Rename(const char* name) override;
    SInt32 AllocateSlot() override;
    SInt32 Register(SInt32 word, const char* name) override;
    SInt32 SetEnabled(UInt8 enabled) override;

    EffectMIDIClientCallback GetCallback() const { return m_callback; }
    void* GetUserData() const { return m_userData; }

    // What the host calls for direct delivery (handed over at registration): kind 0 goes to the
    // node of that index (255: the any-channel node), kind 1 to every direct node in index order
    // and then to the any-channel one; other kinds and empty slots deliver nothing.
    static void Dispatch(UInt8 kind, std::intptr_t data, void* clientRecord, SInt32 nodeIndex);

protected:
    void ReleaseSlot() override;

private:
    static const SInputOperations kOperations;
    EffectMIDIClientCallback m_callback;
    void* m_userData;
    SInt32 m_deliveryMode;
};

// An input node whose packets the host writes into a buffer of the instance.
class CEffectMIDIBufferedNode : public CEffectMIDINode
{
public:
    ~CEffectMIDIBufferedNode() override;

    SInt32 Close() override;
    SInt32 Rename(const char* name) override;
    SInt32 AllocateSlot() override;
    SInt32 SetEnabled(UInt8 enabled) override;

    SFicMIDIPacket* GetBuffer() const { return m_buffer; }

protected:
    CEffectMIDIBufferedNode(SEffectMIDIClientRecord* record, SInt32 kind, const char* name,
                            SFicMIDIPacket* buffer);
    void ReleaseSlot() override;

    SFicMIDIPacket* m_buffer;

private:
    static const SInputOperations kOperations;
};

class CEffectMIDIRTASBufferedNode : public CEffectMIDIBufferedNode
{
public:
    CEffectMIDIRTASBufferedNode(SEffectMIDIClientRecord* record, SInt32 kind, const char* name,
                                SFicMIDIPacket* buffer);
    SInt32 Register(SInt32 word, const char* name) override;
};

// A buffered input node registered with a size value, which the host defines.
class CEffectMIDIOtherBufferedNode : public CEffectMIDIBufferedNode
{
public:
    CEffectMIDIOtherBufferedNode(SEffectMIDIClientRecord* record, SInt32 sizeValue, SInt32 kind,
                                 const char* name, SFicMIDIPacket* buffer);
    SInt32 Register(SInt32 word, const char* name) override;

    SInt32 GetNodeValue() const { return m_sizeValue; }
    // -9145 below version 2 or while the node holds no per-index slot.
    SInt32 SetNodeValue(SInt32 value);

private:
    SInt32 m_sizeValue;
};

class CEffectMIDIOutputNode : public CEffectMIDIAbstractNode
{
public:
    // Needs version 7. Allocates the slot, registers and names the node; a refused registration
    // frees the slot again and leaves the node closed.
    SInt32 Open(SInt32 word);

    ~CEffectMIDIOutputNode() override;

protected:
    CEffectMIDIOutputNode(SEffectMIDIClientRecord* record, const char* name);
};

// An output node that hands packets to the host through the host's buffer of `capacity` packets.
class CEffectMIDIBufferedOutputNode : public CEffectMIDIOutputNode
{
public:
    SInt32 Close() override;
    SInt32 Rename(const char* name) override;
    SInt32 AllocateSlot() override;

    SInt32 GetCapacity() const { return m_capacity; }
    // The block's packets so far; 0 and null without an interface or while the node holds no slot.
    SInt32 GetOutputPacketCount() const;
    SFicMIDIPacket* GetOutputPackets() const;
    // -9145 without an interface, without a slot, or for a count outside 0 to the capacity.
    SInt32 SetOutputPacketCount(SInt32 count);
    // Appends one packet and answers the new count; -9145 when the buffer is full (nothing is
    // written), without an interface or without a slot.
    SInt32 AppendPacket(const SFicMIDIPacket* packet);
    // Overwrites packet `index` of the block; -9145 unless it is one of the packets appended.
    SInt32 ReplacePacket(const SFicMIDIPacket* packet, SInt32 index);

protected:
    CEffectMIDIBufferedOutputNode(SEffectMIDIClientRecord* record, SInt32 capacity, const char* name);

    SInt32 m_capacity;

private:
    SFicMIDIBufferDescriptor* OutputDescriptor() const;
};

class CEffectMIDIRTASBufferedOutputNode : public CEffectMIDIBufferedOutputNode
{
public:
    CEffectMIDIRTASBufferedOutputNode(SEffectMIDIClientRecord* record, SInt32 capacity, const char* name);
    SInt32 Register(SInt32 word, const char* name) override;
};
