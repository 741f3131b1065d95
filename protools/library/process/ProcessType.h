/*
 * Requests come in with an instance ID, which FindInstance looks up in m_instances so that the
 * matching CProcess can answer; requests without an ID are answered from the type's own fields or
 * concern the instances as a whole. Derived types supply the channel counts and make the instance
 * objects, which enter the list through AddInstance. Kind and enabled flag together decide whether
 * the type is available to its group. The resource cache belongs to the type, so its instances can
 * share one loaded copy.
 */
#pragma once

// One plug-in type: one insertable configuration of the plug-in as the host sees it. It holds the
// instances the host created from it, answers the type-level questions, passes group-wide settings
// down to every instance, forwards every instance-addressed request to the instance with the
// given ID, and keeps a small least-recently-used cache of named resources from the bundle's
// resource file.
//
// Threads: the host's main thread.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/carbon/MacEvents.h"
#include "platform/protools/FicTypes.h"
#include "protools/library/process/Process.h"

class CProcessGroup;

// Abstract, because the two channel-count getters have no body here. The virtual methods stand in
// slot order: inserting, removing or moving one shifts the slots after it, so derived types and
// callers must all be built against the same order.
class CProcessType
{
public:
    // Sizes both kPreloadedTypes and m_cache, so a complete preload has exactly one slot per type.
    // Raising it without extending the list leaves the extra list elements at 0, which is not
    // kEmptyKey.
    static constexpr std::size_t kCacheSize = 10;
    // Marks a slot that holds nothing. A resource whose type is really '----' could not be told
    // from an empty slot by its key.
    static constexpr OSType kEmptyKey = 0x2D2D2D2D; // '----'
    // The resource types the cache is filled with when the first instance is made.
    static const std::array<OSType, kCacheSize> kPreloadedTypes;

    // A new type has no group, index -1 and an empty list. Its enabled flag and kind are both 0,
    // so IsAvailable is already true before anything is set.
    CProcessType();
    // A copy would hold the same raw instance pointers, and both lists could then release them.
    // Declaring the copy operations also suppresses the implicit moves, so a type keeps its
    // address for life.
    CProcessType(const CProcessType&) = delete;
    CProcessType& operator=(const CProcessType&) = delete;

    // --- own operations and by-instance forwarders, in slot order ---
    virtual SInt32 Initialize();
    // Has to run before the type is destroyed if instances remain, since the list holds plain
    // pointers and its destruction frees none of them.
    virtual void ReleaseInstances();
    virtual void SetGroup(CProcessGroup* group);
    virtual SInt16 GetInstanceCount();
    virtual void SetTypeIndex(SInt16 index);
    virtual SInt32 DrawView(SInt32 instanceID, Rect* area);
    virtual SInt32 HandleViewClick(SInt32 instanceID, EventRecord* event);
    // Whether the key was used comes back through handled, apart from the result code; a blank
    // view answers 0 there.
    virtual SInt32 HandleViewKey(SInt32 instanceID, EventRecord* event, UInt8* handled);
    virtual SInt32 GetTypeInfo(SInt32 instanceID, EventRecord* value);
    virtual SInt32 Idle(SInt32 instanceID, EventRecord* event);
    virtual SInt32 GetViewRect(SInt32 instanceID, Rect* rect);
    virtual SInt32 SetViewPort(SInt32 instanceID, OpaqueGrafPtr* port);
    // Point stores the vertical coordinate first, the same order in which IProcessView::MoveTo
    // takes its two arguments.
    virtual SInt32 SetViewOrigin(SInt32 instanceID, Point origin);
    virtual SInt32 GetTypeLong(SInt32* value);
    virtual SInt32 GetTypeName(SInt32 maxLength, char* name);
    virtual SInt32 SetSampleRate(SInt32 rate);
    virtual SInt32 SetHostValue(SInt32 value);
    // The type has no member for the record itself, only m_hostFormatKind and m_hostFormatValue.
    virtual SInt32 SetHostFormatRecord(SFicTimeCodeInfo* record);
    virtual SInt32 GetTypeID(OSType* id);
    virtual SInt32 ActivateView(SInt32 instanceID);
    virtual SInt32 DeactivateView(SInt32 instanceID);
    virtual SInt32 GetStemFormats(SFicPlugInStemFormats* formats);
    // This signature and the next must stay identical, because GetChannelCountOrThrow accepts
    // either one as a member pointer. Overrides must also accept index -1, which the checked
    // getters pass.
    virtual SInt32 GetInputChannelCount(SInt32 index, SInt16* count) = 0;
    virtual SInt32 GetOutputChannelCount(SInt32 index, SInt16* count) = 0;
    virtual SInt32 HostRequest39(SInt32 instanceID, SInt32 a, UInt8 b);
    virtual SInt32 NotifyTypesA();
    virtual SInt32 NotifyTypesB();
    // The first successful call is also what brings the preloaded resources into the cache, so it
    // can cost more than later ones.
    virtual SInt32 CreateInstance(SInt32* instanceID);
    virtual SInt32 HostRequest144(SInt32 instanceID);
    // Pointers to this instance taken earlier from FindInstance or GetInstances must not be used
    // after this call.
    virtual SInt32 DeleteInstance(SInt32 instanceID);
    virtual SInt32 SetInputPortCount(SInt32 instanceID, SInt16 count);
    virtual SInt32 SetOutputPortCount(SInt32 instanceID, SInt16 count);
    virtual SInt32 GetTypeShort(SInt16* value);
    virtual SInt32 IsInputConnected(SInt32 instanceID, SInt32 port, UInt8* connected);
    virtual SInt32 QueryInputPort(SInt32 instanceID, SInt32 port, UInt8* answer);
    virtual SInt32 IsOutputConnected(SInt32 instanceID, SInt32 port, UInt8* connected);
    // The connection is pointer-wide; narrowing it to SInt32 would cut it on a 64-bit build.
    virtual SInt32 ConnectInput(SInt32 instanceID, SInt32 port, std::intptr_t connection);
    virtual SInt32 ConnectOutput(SInt32 instanceID, SInt32 port, std::intptr_t connection);
    virtual SInt32 DisconnectInput(SInt32 instanceID, SInt32 port);
    virtual SInt32 DisconnectOutput(SInt32 instanceID, SInt32 port);
    virtual SInt32 GetInstanceDSPRefA(SInt32 instanceID, SInt32* ref);
    virtual SInt32 GetInstanceDSPRefB(SInt32 instanceID, SInt32* ref);
    virtual SInt32 GetControlCount(SInt32 instanceID, SInt16* count);
    virtual SInt32 HostRequest132(SInt32 instanceID, SInt32* value);
    virtual SInt32 IsControlAutomatable(SInt32 instanceID, SInt32 control, SInt16* answer);
    virtual SInt32 GetControlNumSteps(SInt32 instanceID, SInt32 control, SInt32* steps);
    virtual SInt32 GetControlValueString(SInt32 instanceID, SInt32 control, char* text);
    virtual SInt32 HostRequest131(SInt32 instanceID, SInt32 control, char* text, SInt32 maxLength,
                                  UInt32 code, SInt16* status);
    virtual SInt32 GetControlValue(SInt32 instanceID, SInt32 control, SInt32* value);
    virtual SInt32 SetControlValueFromHost(SInt32 instanceID, SInt32 control, SInt32 value);
    virtual SInt32 SetControlTimeRamp(SInt32 instanceID, SInt32 control, SFicAutoTimeRampData* ramp);
    // Returns a pointer-wide result, unlike most forwarders. WithInstance returns SInt32, so a
    // full-width value cannot travel through its return value.
    virtual std::intptr_t HostRequest73(SInt32 instanceID, SInt32 value);
    virtual std::intptr_t HostRequest74(SInt32 instanceID, SInt32 value);
    virtual SInt32 HostRequest120(SInt32 instanceID, UInt32 tableType, SInt16 pageSize);
    virtual SInt32 HostRequest121(SInt32 instanceID, UInt32 tableType, SInt16 pageSize, SInt16 page,
                                  SInt16 position);
    virtual SInt32 HostRequest129(SInt32 instanceID, UInt32 tableType, SInt16 pageSize);
    virtual SInt32 GetTypeFlagPair(char* flags, SInt32* value);
    virtual SInt32 GetTypeLongChecked(SInt32* value);
    virtual SInt32 HostRequest51(SInt32 instanceID, SInt32 a, UInt8* out);
    virtual SInt32 HostRequest50(SInt32 instanceID, SInt32 a, UInt8 b);
    virtual SInt32 HostRequest52(SInt32 instanceID, SInt32 a, UInt8* out);
    virtual SInt32 GetCategory(SInt32 index, UInt32* category);
    virtual SInt32 HostRequest135(SInt32 instanceID, UInt32 mask, UInt32* out);
    virtual SInt32 GetTypeOption(SInt32 a, UInt32 b, UInt32 c, SInt32* out);
    virtual SInt32 HostRequest53(SInt32 instanceID, SInt32* out);
    virtual SInt32 HostRequest54(SInt32 instanceID, SInt32 a, SInt32* out);
    virtual SInt32 HostRequest55(SInt32 instanceID, SInt32 a, char* text);
    virtual SInt32 HostRequest146(SInt32 instanceID, SInt32 a, char* out);
    virtual SInt32 HostRequest147(SInt32 instanceID, char a, SInt32* out);
    virtual SInt32 HostRequest148(SInt32 instanceID, char a, SInt32 b, SInt32* out);
    virtual SInt32 HostRequest149(SInt32 instanceID, UInt8* out);
    virtual SInt32 HostRequest150(SInt32 instanceID);
    virtual SInt32 HostRequest160(SInt32 instanceID, SInt32 a, SInt32 b, UInt8 c);
    virtual SInt32 HostRequest161(SInt32 instanceID, UInt8* out);
    virtual SInt32 HostRequest162(SInt32 instanceID, SInt32 a, void* b, UInt8* out);
    virtual SInt32 HostRequest163(SInt32 instanceID);
    virtual SInt32 HostRequest164(SInt32 instanceID, SInt32 a, SInt32 b);
    // Chunks are counted by position but addressed by ID: this count bounds the index given to
    // GetChunkID, and the name, size, get and set calls take the ID it yields. CompareChunk takes
    // only the chunk.
    virtual SInt32 GetChunkCount(SInt32 instanceID, SInt32* count);
    virtual SInt32 GetChunkID(SInt32 instanceID, SInt32 index, UInt32* chunkID);
    virtual SInt32 GetChunkName(SInt32 instanceID, UInt32 chunkID, UInt8* name);
    virtual SInt32 GetChunkSize(SInt32 instanceID, UInt32 chunkID, SInt32* size);
    virtual SInt32 GetChunk(SInt32 instanceID, UInt32 chunkID, SFicPlugInChunk* chunk);
    virtual SInt32 SetChunk(SInt32 instanceID, UInt32 chunkID, SFicPlugInChunk* chunk);
    virtual SInt32 CompareChunk(SInt32 instanceID, SFicPlugInChunk* chunk, UInt8* equal);
    virtual SInt32 HostRequest165(SInt32 instanceID, char* text);
    virtual SInt32 HostRequest171(SInt32 instanceID, void* data);
    virtual SInt32 GetChangeCount(SInt32 instanceID, SInt32* count);
    // Takes no instance ID, so a caller cannot single out one instance; the same holds for
    // SetInstanceFlagB and SetInstanceValue.
    virtual SInt32 SetInstanceFlagA(UInt8 flag);
    virtual SInt32 HostRequest71(SInt32 instanceID, SInt32 a, UInt8 b);
    virtual SInt32 SetInstanceFlagB(UInt8 flag);
    // Writes through a pointer and returns no result code; GetIndex is the non-virtual way to the
    // same field.
    virtual void GetTypeIndex(SInt16* index);
    virtual SInt32 HostRequest80(SInt32 instanceID, SInt16* out);
    virtual SInt32 HostRequest145(SInt32 instanceID, SInt32* out);
    virtual SInt32 GetTypeKind(SInt32* kind);
    virtual SInt32 GetGestalt(SInt32 selector, SInt32* value);
    virtual SInt32 GetStemFormatName(SInt32 instanceID, SInt32 a, UInt8* name);
    virtual SInt32 HostRequest94(SInt32 instanceID, SInt16 a, SInt16 b, char* text);
    virtual SInt32 HostRequest95(SInt32 instanceID, SInt16 a, SInt16 b, char* text);
    virtual SInt32 HostRequest96(SInt32 instanceID, SInt16 a, SInt16 b, SInt16 c, SInt16* out);
    virtual SInt32 HostRequest97(SInt32 instanceID, SInt16 a, SInt16 b, SInt16 c, SInt16 d, char* text);
    virtual SInt32 HostRequest101(SInt32 instanceID);
    virtual SInt32 HostRequest102(SInt32 instanceID, SInt32 a, SInt32 b);
    virtual SInt32 HostRequest103(SInt32 instanceID, SInt16 a, SInt32 b, SInt32* out);
    virtual SInt32 HostRequest104(SInt32 instanceID, SInt32* out);
    virtual SInt32 HostRequest105(SInt32 instanceID, SInt32* out);
    virtual SInt32 HostRequest81(SInt32 instanceID, SInt32 control, SInt32 delta);
    virtual SInt32 HostRequest82(SInt32 instanceID, SInt32 control, SInt32* out);
    virtual SInt32 GetInstanceNameID(SInt32 instanceID, SInt32* nameID);
    virtual SInt32 GetControlNameID(SInt32 instanceID, SInt32 control, SInt32* nameID);
    virtual SInt32 GetControlOrientation(SInt32 instanceID, SInt32 control, SInt32* out);
    virtual SInt32 GetControlType(SInt32 instanceID, SInt32 control, SInt32* out);
    virtual SInt32 HostRequest90(SInt32 instanceID, SInt32 control, SInt32 value, char* text,
                                 SInt32 maxLength);
    virtual SInt32 HostRequest126(SInt32 instanceID, SInt32 control, SInt16* on, SInt16* a);
    virtual SInt32 HostRequest127(SInt32 instanceID, SInt32 control, SInt16 on, SInt16 a);
    virtual SInt32 SetControlValue(SInt32 instanceID, SInt32 control, SInt32 value);
    virtual SInt32 HostRequest100(SInt32 instanceID, SInt32 control, SInt32 delta);
    // A view answers 0 when nothing is hit, and index 0 also goes with unbinding a control view,
    // so 0 means no control.
    virtual SInt32 FindControlAtPoint(SInt32 instanceID, Point where, SInt32* control);
    virtual SInt32 HostRequest109(SInt32 instanceID, SInt32 control, SInt32* out);
    virtual SInt32 HostRequest156(SInt32 instanceID, SInt32 a, SInt32 b, SInt32 c, SInt32* out);
    virtual SInt32 HostRequest59();
    virtual SInt32 SetInstanceValue(SInt32 a, SInt32 b);
    // When all ten preloaded types are found, every slot is taken, and the next different type
    // requested has to displace the least recently used entry.
    virtual SInt32 PreloadResources();
    // An owned copy of the named resource with two zero bytes appended (the size excludes them);
    // null when the bundle has none.
    virtual std::unique_ptr<std::vector<UInt8>> LoadNamedResource(OSType resourceType);
    // The cache keeps ownership of its bytes, so bytes reached through it last only until their
    // slot is refilled. LoadNamedResource is the call that gives the caller a copy of its own.
    virtual SResourceData GetCachedResource(OSType resourceType);
    // A Pascal string of room for four characters.
    virtual SInt32 GetResourceName(unsigned char* name);
    virtual SInt32 HostRequest130(SInt32 instanceID, SInt32 a);
    // The step derived types override: make the concrete CProcess, pass it to AddInstance so that
    // lookups by ID can find it, and report its ID.
    virtual SInt32 CreateInstanceObject(SInt32* instanceID);
    virtual SInt32 GetPlugInSpec(SInt32 instanceID, SFicPlugInSpec* spec);
    virtual SInt32 SetPlugInSpec(SInt32 instanceID, SFicPlugInSpec* spec);
    virtual SInt32 HostRequest141(SInt32 instanceID, SFicPlugInSpec* spec, SInt32 a, SInt32* out);
    virtual SInt32 HostRequest142(SInt32 instanceID, SFicPlugInSpec* spec, SInt32 a, SInt32* out);
    virtual SInt32 HostRequest143(SInt32 instanceID, SInt32 a, UInt8 b);
    virtual SInt32 HostRequest151(SInt32 instanceID, SInt32 a, SInt32 b);
    virtual SInt32 HostRequest152(SInt32 instanceID, SInt32 a, SInt32* out);
    virtual SInt32 HostRequest153(SInt32 instanceID, SInt32* out);
    virtual SInt32 HostRequest154(SInt32 instanceID, SInt32 a, SInt32 b);
    virtual SInt32 HostRequest155(SInt32 instanceID, SInt32 a, SInt32* out);
    virtual SInt32 HostRequest157(SInt32 instanceID, SInt32 a, UInt8 b);
    virtual SInt32 HostRequest158(SInt32 instanceID, SInt32* out);
    virtual SInt32 HostRequest159(SInt32 instanceID, SInt32 a, SFicPlugInStemInfo* info);
    virtual SInt32 HostRequest168(SInt32 instanceID, void* data);
    virtual SInt32 HostRequest169(SInt32 instanceID, SFileList* a, SFileList* b);
    virtual SInt32 HostRequest170(SInt32 instanceID, SFileList* a, SFileList* b, UInt8 c);
    virtual SInt32 HostRequest173(SInt32 instanceID);
    virtual SInt32 GetUnknown(SInt32 instanceID, IACFUnknown** unknown);
    // The instances are not touched: they are released by DeleteInstance and ReleaseInstances.
    virtual ~CProcessType();

    // The instance with that ID; IDs of 0 and below never match.
    CProcess* FindInstance(SInt32 instanceID) const;
    // Checked channel counts (index -1); a non-zero result is thrown as a CDAEError.
    SInt16 GetInputChannelCountOrThrow();
    SInt16 GetOutputChannelCountOrThrow();
    // Calling through a pointer to a virtual member still dispatches to the derived override, so
    // one helper serves both directions. The count becomes the return value because failure leaves
    // as an exception.
    SInt16 GetChannelCountOrThrow(SInt32 (CProcessType::*getter)(SInt32, SInt16*));

    // Read and written by the group: a type is available when enabled or of kind 0.
    SInt16 GetEnabledFlag() const { return m_enabled; }
    // Only stores the flag; no instance is told of the change.
    void SetEnabledFlag(SInt16 enabled) { m_enabled = enabled; }
    SInt32 GetKind() const { return m_typeKind; }
    // With kind 2, for example, enabled 0 gives false and enabled 1 gives true; with kind 0 the
    // flag makes no difference.
    bool IsAvailable() const { return m_enabled != 0 || m_typeKind == 0; }
    CProcessGroup* GetGroup() const { return m_group; }
    SInt16 GetIndex() const { return m_typeIndex; }
    SInt32 GetSampleRate() const { return m_sampleRate; }
    SInt32 GetInstanceValue() const { return m_instanceValue; }
    SInt32 GetHostValue() const { return m_hostValue; }
    // This is the live list, not a copy. Adding or removing an instance while iterating over it
    // invalidates the iterators, so a loop that deletes instances needs its own copy.
    const std::vector<CProcess*>& GetInstances() const { return m_instances; }

protected:
    // Moving from 0 to another kind makes availability depend on the enabled flag from then on.
    void SetKind(SInt32 kind) { m_typeKind = kind; }
    // The list takes the instance (derived types create instances in CreateInstanceObject).
    void AddInstance(CProcess* instance);
    // Takes the instance out of the list without releasing it.
    void RemoveInstance(CProcess* instance);

private:
    // Key, bytes and last use must change together, or a lookup would return one type's bytes
    // under another's key. The unique_ptr makes entries movable but not copyable.
    struct SCacheEntry
    {
        // Same type as LoadNamedResource returns, so a loaded resource can be moved in without
        // copying its bytes. Null in an unused slot.
        std::unique_ptr<std::vector<UInt8>> data;
        OSType key = kEmptyKey;
        // Starts at 0, the lowest unsigned value, so a never-used slot ranks as the oldest.
        UInt32 lastUse = 0;
    };

    // Shared path of the by-instance forwarders: find the instance, then apply op to it.
    // FindInstance can return null, so the pointer must be checked before op runs.
    template <typename Op> SInt32 WithInstance(SInt32 instanceID, Op op);
    // Applies op across m_instances and folds the outcome into one result code, so op must not add
    // or remove instances.
    template <typename Op> SInt32 Broadcast(Op op);
    // Shutdown, then release through the lifetime object or delete.
    static void Release(CProcess* instance);

    SInt16 m_enabled = 0;
    SInt32 m_typeKind = 0;
    // Not owned; null until a group is set.
    CProcessGroup* m_group = nullptr;
    // -1 means that no index has been assigned.
    SInt16 m_typeIndex = -1;
    // In hertz; gives a usable rate before the host has set one.
    SInt32 m_sampleRate = 44100;
    SInt32 m_instanceValue = 0;
    SInt32 m_hostValue = 0;
    SInt8 m_hostFormatKind = 0;
    SInt32 m_hostFormatValue = 0;
    // Holds the instances as raw pointers, so taking one out does not free it; that is the job of
    // Release.
    std::vector<CProcess*> m_instances;
    // Unlike the instances, the cached bytes are freed automatically when the type is destroyed.
    std::array<SCacheEntry, kCacheSize> m_cache;
};
