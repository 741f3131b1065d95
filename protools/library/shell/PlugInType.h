#pragma once

// The top of the shell model: a group holds plug-in types, a type holds the plug-ins made from
// it under 32-bit keys, and each keeps placeholder members (type; plug-in with its port, control
// and user interface) that answer for keys and positions that do not exist. The host calls them
// by slot; unnamed slots answer fixed codes.
//
// Threads: the host's main thread.

#include <cstdint>

#include "platform/protools/FicTypes.h"
#include "protools/library/shell/Description.h"
#include "protools/library/shell/NameList.h"
#include "protools/library/shell/PlugIn.h"
#include "protools/library/shell/PlugInControl.h"
#include "protools/library/shell/PlugInPort.h"
#include "protools/library/shell/PlugInUserInterface.h"
#include "protools/library/shell/Set.h"
#include "protools/library/shell/VoidPtrMap.h"

class CPlugInGroup;

enum : SInt16
{
    kShellNotOwnPlugIn = -7001,
    kShellPlaceholderType = -7055,
    kShellKeyInUse = -7126,
};

class CPlugInType
{
public:
    // Builds the placeholders and registers as kind 2.
    explicit CPlugInType(CPlugInGroup* group);
    CPlugInType(const CPlugInType&) = delete;
    CPlugInType& operator=(const CPlugInType&) = delete;

    // --- virtual operations, in slot order ---
    // Deletes the plug-ins made from the type.
    virtual ~CPlugInType();
    // The placeholder plug-in for a key not stored.
    virtual CPlugIn* GetPlugIn(SInt32 key);
    virtual CPlugIn* GetDefaultPlugIn();
    // -7055, four blanks, four blanks, the group's context word, 0.
    virtual SPlugInIdentity GetIdentity();
    virtual SInt16 Slot5();
    virtual SInt32 GetTypeKind();
    virtual SInt16 Slot7();
    virtual SInt32 GetTypeName(const SNameBuffer& name);
    virtual SInt16 Slot9(SInt32 ignored, SInt32* out);
    // Creates under the record's key (byte 48), with the group's context word set to the record's
    // word at byte 44 for the time of the call.
    virtual SInt16 CreatePlugInInContext(const SFicPlugInSpec* record);
    virtual SInt16 CreatePlugIn(SInt32* key);
    virtual SInt16 DeletePlugIn(SInt32 key);
    // Null here: a type that makes plug-ins answers a new one.
    virtual CPlugIn* NewPlugIn(SInt32* key);

    CPlugInPort* GetDefaultPort() { return &m_defaultPort; }
    CSNPlugInControl* GetDefaultControl() { return &m_defaultControl; }
    CPlugInUserInterface* GetDefaultUserInterface() { return &m_defaultUserInterface; }
    CNameList& Names() { return m_names; }
    CSet<CPlugIn*>& PlugIns() { return m_plugIns; }
    CPlugInGroup* GetGroup() const { return m_group; }

private:
    CNameList m_names;
    CSet<CPlugIn*> m_plugIns;
    CPlugInGroup* m_group;
    CVoidPtrMap* m_map;
    SInt16 m_word = -1;
    CDefaultPlugIn m_defaultPlugIn;
    CDefaultPlugInPort m_defaultPort;
    CDefaultPlugInControl m_defaultControl;
    CDefaultPlugInUserInterface m_defaultUserInterface;
};

class CDefaultPlugInType : public CPlugInType
{
public:
    using CPlugInType::CPlugInType;

    SInt16 CreatePlugIn(SInt32*) override { return kShellPlaceholderType; }
    SInt16 DeletePlugIn(SInt32) override { return kShellPlaceholderType; }
};

// The group's context word is held before its placeholder type (the type's identity reads it
// while it is built).
class CPlugInGroup
{
public:
    static constexpr OSType kManufacturer = 0x44696769; // 'Digi'

    // Registers as kind 1.
    explicit CPlugInGroup(SInt32 contextWord);
    CPlugInGroup(const CPlugInGroup&) = delete;
    CPlugInGroup& operator=(const CPlugInGroup&) = delete;

    // --- virtual operations, in slot order ---
    // The types themselves are not deleted.
    virtual ~CPlugInGroup();
    // The first type whose identity matches in its first four words, else the placeholder type.
    virtual CPlugInType* FindTypeByIdentity(const SPlugInIdentity& identity);
    // By the five words at byte 32 of the host's record.
    virtual CPlugInType* FindTypeForRecord(const SFicPlugInSpec* record);
    virtual CPlugInType* GetDefaultType();
    virtual CPlugIn* GetPlugInByIdentity(const SPlugInIdentity& identity, SInt32 key);
    virtual CPlugIn* GetPlugInForRecord(const SFicPlugInSpec* record, SInt32 key);
    virtual SInt32 GetSelectedTypeCount();
    virtual SPlugInIdentity GetSelectedTypeIdentity(SInt32 position);
    virtual SInt16 Slot9();
    virtual SInt16 SelectTypes(SInt32 kind);
    virtual SInt16 Slot11();
    virtual void Slot12();
    virtual void SetContextWord(SInt32 value);
    virtual SInt32 GetGroupName(const SNameBuffer& name);
    virtual SInt32 GetMakerName(const SNameBuffer& name);
    virtual void Slot16(SInt32* out1, SInt32* out2);
    virtual void Slot17(SInt32 ignored, SInt32* out);
    virtual SInt16 Slot18();
    // Each asks every plug-in of every type in order and answers the first that is not 0.
    virtual SInt32 BroadcastA(SInt32 value);
    virtual SInt32 BroadcastB(SInt32 value);
    virtual SInt32 BroadcastC(SInt32 value);
    virtual SInt32 BroadcastD(SInt32 a, SInt32 b);
    virtual SInt32 BroadcastE(UInt8 flag);

    SInt32 GetContextWord() const { return m_contextWord; }
    CSet<CPlugInType*>& Types() { return m_types; }
    CNameList& Names() { return m_names; }

private:
    template <typename F> SInt32 Broadcast(F ask);

    CNameList m_names;
    OSType m_manufacturer = kManufacturer;
    CNameList m_makerNames;
    SInt32 m_word = 1;
    SInt32 m_contextWord;
    CDefaultPlugInType m_defaultType;
    CSet<CPlugInType*> m_types;
    CSet<CPlugInType*> m_selectedTypes;
    SInt32 m_lastBroadcast = 0;

    friend SInt32 GetLastBroadcastValue(const CPlugInGroup& group);
};

// The value of the last BroadcastA.
SInt32 GetLastBroadcastValue(const CPlugInGroup& group);
