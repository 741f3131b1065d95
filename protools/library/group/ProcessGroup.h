/*
 * Declares an abstract host-facing class that turns flat requests into calls on C++ objects. Most
 * requests lead with a type ID, usually followed by an instance ID; the type is looked up in an
 * owned list, and the instance is then sought within that type. Initialize has to come before
 * types are registered, and registration before a lookup by ID or index can succeed. Results
 * travel back through pointer arguments, while the return value carries the status. Resource file
 * use and the DAE objects are static, hence shared by the whole process, whereas the type list,
 * instance count and lock belong to one group object. Three C functions at the end export the
 * bundle reference and resource file switching.
 */
#pragma once

// The plug-in bundle as the host sees it: the list of process types (one per insertable
// configuration), the routing of type- and instance-addressed host requests to them, group-wide
// settings passed down to every type, the count of open instances (the bundle's resource file is
// open while there are any), the DAE server and task object that the instances' control listeners
// need, and the host-call lock as a DAE critical section.
//
// Threads: the host's main thread; the DAE globals and the resource file state are not locked.

#include <cstdint>
#include <vector>

#include "protools/library/entry/ProcessGroupInterface.h"

// Forward declarations are enough here because the header only handles pointers and references to
// these classes. A source file that calls their methods or deletes a type needs the full
// definitions.
class CProcess;
class CProcessType;

class CProcessGroup : public CProcessGroupInterface
{
public:
    // Carries no data, so a handler cannot tell from the exception whether the type was null or
    // the group had not been initialised.
    class AddProcessTypeEx
    {
    };

    // Leaves the type list closed, so a derived constructor cannot register its types; that has to
    // wait until Initialize has run.
    CProcessGroup();
    // Overrides in derived classes are no longer reachable once this body runs, since the derived
    // part is already gone. Cleanup that depends on an overridden Terminate or DeleteTypes must
    // therefore happen before destruction. The DAE objects have a static delete helper for the
    // same reason.
    ~CProcessGroup() override;

    // Throws AddProcessTypeEx for a null type or before Initialize; the group owns the type then.
    void AddProcessType(CProcessType* type);
    // Throws CDAEError -7125 when no type has that index.
    CProcessType* GetProcessTypeByIndex(SInt16 index);
    // Returns the live list, not a copy. Adding a type may reallocate the vector and invalidate
    // iterators held by the caller. The const covers the list only: the types it points to can
    // still be modified, and they remain the group's property.
    const std::vector<CProcessType*>& GetTypes() const { return m_types; }
    SInt32 GetOpenInstanceCount() const { return m_openInstances; }

    // The bundle's resource file made current, opened by the outermost call; answers the file
    // that was current. Throws CDAEError -7400 without a bundle or a resource map.
    static SInt16 UseBundleResourceFile();
    // Closes the bundle's resource map when the outermost call ends; makes `previous` current.
    static void RestoreBundleResourceFile(SInt16 previous);
    // Nested uses share one open file. With no other use active, two Use calls followed by one
    // Restore leave the file open, and the second Restore closes it.
    static SInt16 GetResourceFileDepth();

    // The process-wide DAE objects (0 when there are none) and the instance serial counter.
    static std::intptr_t GetDAEServer();
    // The handle is a pointer-sized integer, which keeps the DAE classes out of this header. Test
    // for 0 before turning it back into a pointer.
    static std::intptr_t GetDAETaskObject();
    // The result has 16 bits, so a counter that passes 65535 starts again at 0. Serials can repeat
    // in a long session and do not replace the instance ID as a key.
    static UInt16 GetInstanceSerial();

    // --- virtual operations added by the group, in slot order ---
    virtual SInt32 CreateGroupLock();
    // Slots follow declaration order, so inserting, removing or moving a virtual method in this
    // block shifts the ones after it. Code compiled against the former layout would then call the
    // wrong method.
    virtual void DeleteGroupLock();
    virtual void Terminate();
    virtual SInt32 CreateDAEServer();
    // Virtual, so a derived group can extend the shutdown. The destructor uses the static
    // DeleteDAEObjects instead, where no override takes part.
    virtual SInt32 DeleteDAEServer();
    // Returns nothing, so a failed registration, such as an AddProcessTypeEx, can reach the caller
    // only as an exception.
    virtual void CreateTypes();
    // List order has effects beyond lookup: Broadcast visits the types in that order and reports
    // the first non-zero result, so a different order can change which error the host receives.
    virtual void SortTypes();
    virtual void NumberTypes();
    // The group owns its types, so pointers obtained earlier from GetTypes or from the lookup
    // methods dangle after this.
    virtual void DeleteTypes();
    // Throws CDAEError -7125 when no type has that ID.
    virtual CProcessType* GetProcessType(UInt32 typeID);
    virtual CProcessType* FindProcessType(UInt32 typeID);
    // Pure virtual, which makes the class abstract: each concrete plug-in bundle has to derive
    // from it and supply the name.
    virtual SInt32 GetProductName(char* name, SInt32 maxLength) = 0;

    // --- overrides of the interface ---
    using CProcessGroupInterface::HostRequest121;
    using CProcessGroupInterface::HostRequest131;
    using CProcessGroupInterface::HostRequest73;
    using CProcessGroupInterface::HostRequest74;
    using CProcessGroupInterface::HostRequest90;
    using CProcessGroupInterface::HostRequest96;
    using CProcessGroupInterface::HostRequest97;
    // The flag that opens the type list is private, so a derived override must call this version
    // before it adds types; otherwise AddProcessType throws.
    SInt32 Initialize() override;
    SInt32 DrawView(UInt32 typeID, SInt32 instanceID, Rect* area) override;
    SInt32 HandleViewClick(UInt32 typeID, SInt32 instanceID, EventRecord* event) override;
    // Gives two separate answers: the return value is the status, while the byte behind `handled`
    // tells whether the key was used. An unused key is therefore not an error.
    SInt32 HandleViewKey(UInt32 typeID, SInt32 instanceID, EventRecord* event, UInt8* handled) override;
    SInt32 Idle(UInt32 typeID, SInt32 instanceID, EventRecord* event) override;
    SInt32 GetViewRect(UInt32 typeID, SInt32 instanceID, Rect* rect) override;
    SInt32 SetViewPort(UInt32 typeID, SInt32 instanceID, OpaqueGrafPtr* port) override;
    SInt32 SetViewOrigin(UInt32 typeID, SInt32 instanceID, Point origin) override;
    // Takes no instance ID, so the question concerns the type itself and can be asked before an
    // instance exists.
    SInt32 GetTypeLong(UInt32 typeID, SInt32* value) override;
    SInt32 GetTypeName(UInt32 typeID, SInt32 maxLength, char* name) override;
    // Names no type, so it applies to the whole group. Broadcast is the helper for such requests:
    // if three types answer 0, -5 and -7, all three are still called and the result is -5.
    SInt32 SetSampleRate(SInt32 rate) override;
    SInt32 SetHostValue(SInt32 value) override;
    SInt32 SetHostFormatRecord(SFicTimeCodeInfo* record) override;
    SInt32 ActivateView(UInt32 typeID, SInt32 instanceID) override;
    SInt32 DeactivateView(UInt32 typeID, SInt32 instanceID) override;
    SInt32 GetInputChannelCount(UInt32 typeID, SInt32 index, SInt16* count) override;
    // The unused argument has to stay, because `override` requires exactly the parameter list of
    // the interface's virtual method.
    SInt32 GetStemFormats(UInt32 typeID, SInt32 unused, SFicPlugInStemFormats* formats) override;
    SInt32 GetTypeInfo(UInt32 typeID, SInt32 value, EventRecord* event) override;
    SInt32 NotifyTypesA() override;
    SInt32 GetOutputChannelCount(UInt32 typeID, SInt32 index, SInt16* count) override;
    SInt32 NotifyTypesB() override;
    // Here the instance ID is an output. The host passes it back together with the same type ID,
    // since the type is found first and the instance within it.
    SInt32 CreateInstance(UInt32 typeID, SInt32* instanceID) override;
    // Balances CreateInstance. An instance that is never deleted keeps the open count above zero,
    // and with it the bundle's resource file open.
    SInt32 DeleteInstance(UInt32 typeID, SInt32 instanceID) override;
    SInt32 HostRequest144(UInt32 typeID, SInt32 instanceID) override;
    // The 16-bit count matches the SInt16 index of GetProcessTypeByIndex, which limits the types
    // reachable by index to 32767 if numbering starts at 1.
    SInt32 CountTypes(SInt16* count) override;
    SInt32 SetInputPortCount(UInt32 typeID, SInt32 instanceID, SInt16 count) override;
    SInt32 SetOutputPortCount(UInt32 typeID, SInt32 instanceID, SInt16 count) override;
    SInt32 GetTypeShort(UInt32 typeID, SInt16* value) override;
    SInt32 IsInputConnected(UInt32 typeID, SInt32 instanceID, SInt32 port, UInt8* connected) override;
    SInt32 QueryInputPort(UInt32 typeID, SInt32 instanceID, SInt32 port, UInt8* answer) override;
    SInt32 IsOutputConnected(UInt32 typeID, SInt32 instanceID, SInt32 port, UInt8* connected) override;
    SInt32 ConnectInput(UInt32 typeID, SInt32 instanceID, SInt32 port, std::intptr_t connection) override;
    SInt32 ConnectOutput(UInt32 typeID, SInt32 instanceID, SInt32 port, std::intptr_t connection) override;
    SInt32 DisconnectInput(UInt32 typeID, SInt32 instanceID, SInt32 port) override;
    SInt32 DisconnectOutput(UInt32 typeID, SInt32 instanceID, SInt32 port) override;
    // Outputs come first here, and the IDs are third and fourth, unlike in most requests. Type and
    // instance IDs are both plain integers, so swapping them compiles without an error.
    // QueryDSPReference is the hook that lets a DSP process supply its reference.
    SInt32 GetInstanceDSPRefs(SInt32* first, SInt32* second, UInt32 typeID, SInt32 instanceID,
                              SInt32 value) override;
    SInt32 GetInstanceDSPRefsAgain(SInt32* first, SInt32* second, UInt32 typeID, SInt32 instanceID,
                                   SInt32 value) override;
    SInt32 GetControlCount(UInt32 typeID, SInt32 instanceID, SInt16* count) override;
    SInt32 HostRequest132(UInt32 typeID, SInt32 instanceID, SInt32* value) override;
    SInt32 IsControlAutomatable(UInt32 typeID, SInt32 instanceID, SInt32 control, SInt16* answer) override;
    SInt32 GetControlNumSteps(UInt32 typeID, SInt32 instanceID, SInt32 control, SInt32* steps) override;
    // No buffer length is passed, unlike in GetTypeName, so the caller must provide room for the
    // longest text an implementation writes.
    SInt32 GetControlValueString(UInt32 typeID, SInt32 instanceID, SInt32 control, char* text) override;
    SInt32 HostRequest131(UInt32 typeID, SInt32 instanceID, SInt32 control, char* text, SInt32 a, UInt32 b,
                          SInt16* out) override;
    SInt32 GetControlValue(UInt32 typeID, SInt32 instanceID, SInt32 control, SInt32* value) override;
    // Has the same parameter list as SetControlValue but is a separate virtual method, so the
    // compiler will not notice if one is called in place of the other.
    SInt32 SetControlValueFromHost(UInt32 typeID, SInt32 instanceID, SInt32 control, SInt32 value) override;
    SInt32 SetControlTimeRamp(UInt32 typeID, SInt32 instanceID, SInt32 control,
                              SFicAutoTimeRampData* ramp) override;
    // Returns a pointer-sized value where most requests return SInt32; storing it in 32 bits would
    // cut off the upper half in a 64-bit process. The using declaration above keeps the
    // interface's other overloads of this name visible, which this override would otherwise hide.
    std::intptr_t HostRequest73(UInt32 typeID, SInt32 instanceID, SInt32 value) override;
    std::intptr_t HostRequest74(UInt32 typeID, SInt32 instanceID, SInt32 value) override;
    SInt32 HostRequest120(UInt32 typeID, SInt32 instanceID, UInt32 a, SInt16 b) override;
    SInt32 HostRequest121(UInt32 typeID, SInt32 instanceID, UInt32 a, SInt16 b, SInt16 c, SInt16 d) override;
    SInt32 HostRequest129(UInt32 typeID, SInt32 instanceID, UInt32 a, SInt16 b) override;
    SInt32 GetTypeFlagPair(UInt32 typeID, SInt32 unused, char* flags, SInt32* value) override;
    SInt32 GetTypeLongChecked(UInt32 typeID, SInt32 unused, SInt32* value) override;
    SInt32 HostRequest39(UInt32 typeID, SInt32 instanceID, SInt32 a, UInt8 b) override;
    SInt32 HostRequest51(UInt32 typeID, SInt32 instanceID, SInt32 a, UInt8* out) override;
    SInt32 HostRequest50(UInt32 typeID, SInt32 instanceID, SInt32 a, UInt8 b) override;
    SInt32 HostRequest52(UInt32 typeID, SInt32 instanceID, SInt32 a, UInt8* out) override;
    SInt32 GetTypeOption(UInt32 typeID, SInt32 a, UInt32 b, UInt32 c, SInt32* out) override;
    SInt32 GetCategory(UInt32 typeID, SInt32 a, UInt32* category) override;
    SInt32 HostRequest135(UInt32 typeID, SInt32 instanceID, UInt32 a, UInt32* out) override;
    SInt32 HostRequest53(UInt32 typeID, SInt32 instanceID, SInt32* out) override;
    SInt32 HostRequest54(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32* out) override;
    SInt32 HostRequest55(UInt32 typeID, SInt32 instanceID, SInt32 a, char* text) override;
    SInt32 HostRequest146(UInt32 typeID, SInt32 instanceID, SInt32 a, char* out) override;
    SInt32 HostRequest147(UInt32 typeID, SInt32 instanceID, char a, SInt32* out) override;
    SInt32 HostRequest148(UInt32 typeID, SInt32 instanceID, char a, SInt32 b, SInt32* out) override;
    SInt32 HostRequest149(UInt32 typeID, SInt32 instanceID, UInt8* out) override;
    SInt32 HostRequest150(UInt32 typeID, SInt32 instanceID) override;
    SInt32 HostRequest160(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32 b, UInt8 c) override;
    SInt32 HostRequest161(UInt32 typeID, SInt32 instanceID, UInt8* out) override;
    SInt32 HostRequest162(UInt32 typeID, SInt32 instanceID, SInt32 a, void* b, UInt8* out) override;
    SInt32 HostRequest163(UInt32 typeID, SInt32 instanceID) override;
    SInt32 HostRequest164(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32 b) override;
    SInt32 GetChunkCount(UInt32 typeID, SInt32 instanceID, SInt32* count) override;
    // Turns a position into a chunk ID. The name, size, get and set requests take that ID, not the
    // index, so a host walking the chunks goes from count to ID to size to data.
    SInt32 GetChunkID(UInt32 typeID, SInt32 instanceID, SInt32 index, UInt32* chunkID) override;
    SInt32 GetChunkName(UInt32 typeID, SInt32 instanceID, UInt32 chunkID, UInt8* name) override;
    SInt32 GetChunkSize(UInt32 typeID, SInt32 instanceID, UInt32 chunkID, SInt32* size) override;
    SInt32 GetChunk(UInt32 typeID, SInt32 instanceID, UInt32 chunkID, SFicPlugInChunk* chunk) override;
    SInt32 SetChunk(UInt32 typeID, SInt32 instanceID, UInt32 chunkID, SFicPlugInChunk* chunk) override;
    // Receives no separate chunk ID, unlike GetChunk and SetChunk, so whatever identifies the
    // chunk must come from the record itself.
    SInt32 CompareChunk(UInt32 typeID, SInt32 instanceID, SFicPlugInChunk* chunk, UInt8* equal) override;
    SInt32 HostRequest165(UInt32 typeID, SInt32 instanceID, char* text) override;
    SInt32 HostRequest171(UInt32 typeID, SInt32 instanceID, void* data) override;
    SInt32 GetChangeCount(UInt32 typeID, SInt32 instanceID, SInt32* count) override;
    // Takes neither a type nor an instance ID, so despite its name it cannot single out one
    // instance.
    SInt32 SetInstanceFlagA(UInt8 flag) override;
    SInt32 HostRequest71(UInt32 typeID, SInt32 instanceID, SInt32 a, UInt8 b) override;
    SInt32 SetInstanceFlagB(UInt8 flag) override;
    SInt32 HostRequest80(UInt32 typeID, SInt32 instanceID, SInt16* out) override;
    SInt32 HostRequest145(UInt32 typeID, SInt32 instanceID, SInt32* out) override;
    SInt32 EnableTypes(SInt32 typeKind) override;
    SInt32 GetTypeKind(UInt32 typeID, SInt32* kind) override;
    SInt32 GetGestalt(UInt32 typeID, SInt32 selector, SInt32* value) override;
    SInt32 GetStemFormatName(UInt32 typeID, SInt32 instanceID, SInt32 a, UInt8* name) override;
    SInt32 HostRequest94(UInt32 typeID, SInt32 instanceID, SInt16 a, SInt16 b, char* text) override;
    SInt32 HostRequest95(UInt32 typeID, SInt32 instanceID, SInt16 a, SInt16 b, char* text) override;
    SInt32 HostRequest96(UInt32 typeID, SInt32 instanceID, SInt16 a, SInt16 b, SInt16 c,
                         SInt16* out) override;
    SInt32 HostRequest97(UInt32 typeID, SInt32 instanceID, SInt16 a, SInt16 b, SInt16 c, SInt16 d,
                         char* text) override;
    SInt32 HostRequest101(UInt32 typeID, SInt32 instanceID) override;
    SInt32 HostRequest102(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32 b) override;
    SInt32 HostRequest103(UInt32 typeID, SInt32 instanceID, SInt16 a, SInt32 b, SInt32* out) override;
    SInt32 HostRequest104(UInt32 typeID, SInt32 instanceID, SInt32* out) override;
    SInt32 HostRequest105(UInt32 typeID, SInt32 instanceID, SInt32* out) override;
    SInt32 HostRequest81(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32 b) override;
    SInt32 HostRequest82(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32* out) override;
    SInt32 GetInstanceNameID(UInt32 typeID, SInt32 instanceID, void** nameID) override;
    SInt32 GetControlNameID(UInt32 typeID, SInt32 instanceID, SInt32 control, void** nameID) override;
    SInt32 GetControlOrientation(UInt32 typeID, SInt32 instanceID, SInt32 control, SInt32* out) override;
    SInt32 GetControlType(UInt32 typeID, SInt32 instanceID, SInt32 control, SInt32* out) override;
    SInt32 HostRequest90(UInt32 typeID, SInt32 instanceID, SInt32 control, SInt32 a, char* text,
                         SInt32 b) override;
    SInt32 HostRequest126(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt16* out1, SInt16* out2) override;
    SInt32 HostRequest127(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt16 b, SInt16 c) override;
    SInt32 SetControlValue(UInt32 typeID, SInt32 instanceID, SInt32 control, SInt32 value) override;
    SInt32 HostRequest100(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32 b) override;
    SInt32 FindControlAtPoint(UInt32 typeID, SInt32 instanceID, Point where, SInt32* control) override;
    SInt32 HostRequest109(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32* out) override;
    SInt32 HostRequest156(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32 b, SInt32 c,
                          SInt32* out) override;
    // Addresses a type only: the second argument is y, not an instance ID, and it comes before x.
    // All three coordinates are SInt32, so a wrong order compiles.
    SInt32 HostRequest59(UInt32 typeID, SInt32 y, SInt32 x, SInt32 z, SInt16* out) override;
    SInt32 SetInstanceValue(SInt32 a, std::intptr_t hostPointer) override;
    SInt32 HostRequest130(UInt32 typeID, SInt32 instanceID, SInt32 a) override;
    // Relies on the critical section that CreateGroupLock sets up, and each successful entry needs
    // its own LeaveGroupLock.
    SInt32 EnterGroupLock() override;
    // The result must be checked: LeaveGroupLock may follow only if the lock was really obtained,
    // otherwise entries and exits no longer balance.
    SInt32 TryEnterGroupLock() override;
    SInt32 LeaveGroupLock() override;
    SInt32 SetPlugInSpec(UInt32 typeID, SInt32 instanceID, SFicPlugInSpec* spec) override;
    SInt32 GetPlugInSpec(UInt32 typeID, SInt32 instanceID, SFicPlugInSpec* spec) override;
    SInt32 HostRequest141(UInt32 typeID, SInt32 instanceID, SFicPlugInSpec* spec, SInt32 a,
                          SInt32* out) override;
    SInt32 HostRequest142(UInt32 typeID, SInt32 instanceID, SFicPlugInSpec* spec, SInt32 a,
                          SInt32* out) override;
    SInt32 HostRequest143(UInt32 typeID, SInt32 instanceID, SInt32 a, UInt8 b) override;
    SInt32 HostRequest151(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32 b) override;
    SInt32 HostRequest152(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32* out) override;
    SInt32 HostRequest153(UInt32 typeID, SInt32 instanceID, SInt32* out) override;
    SInt32 HostRequest154(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32 b) override;
    SInt32 HostRequest155(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32* out) override;
    SInt32 HostRequest157(UInt32 typeID, SInt32 instanceID, SInt32 a, UInt8 b) override;
    SInt32 HostRequest158(UInt32 typeID, SInt32 instanceID, SInt32* out) override;
    SInt32 HostRequest159(UInt32 typeID, SInt32 instanceID, SInt32 a, SFicPlugInStemInfo* info) override;
    SInt32 HostRequest168(UInt32 typeID, SInt32 instanceID, void* data) override;
    SInt32 HostRequest169(UInt32 typeID, SInt32 instanceID, SFileList* a, SFileList* b) override;
    SInt32 HostRequest170(UInt32 typeID, SInt32 instanceID, SFileList* a, SFileList* b, UInt8 c) override;
    SInt32 HostRequest173(UInt32 typeID, SInt32 instanceID) override;
    SInt32 GetUnknown(UInt32 typeID, SInt32 instanceID, IACFUnknown** unknown) override;

protected:
    // For the request code of GetInstanceDSPRefs: a DSP process writes its DSP reference and
    // answers true; other processes answer false.
    virtual bool QueryDSPReference(CProcess& instance, SInt32* answer);

private:
    // Calls op on every type in list order, without stopping; the first non-zero result.
    template <typename Op> SInt32 Broadcast(Op op);
    // The task object, then the server (the destructor's form, which no override may change).
    static void DeleteDAEObjects();

    // Raw owning pointers: erasing an element does not delete its type, so removal has to do both.
    std::vector<CProcessType*> m_types;
    // Separates "not initialised yet" from "initialised but still without types"; an empty vector
    // looks the same in both cases.
    bool m_hasTypeList = false;
    SInt32 m_openInstances = 0;
    // Zero until a critical section exists. Being pointer-sized, it can hold the DAE object's
    // address without its class being declared here.
    std::intptr_t m_criticalSection = 0;
    // An ordinary integer, not an atomic one, so a thread that does not hold the lock cannot rely
    // on what it reads here.
    SInt32 m_lockDepth = 0;
    // Has the type that UseBundleResourceFile returns. It is a member because the time between the
    // first instance opening and the last one closing spans many host calls, longer than a local
    // variable lives.
    SInt16 m_savedResourceFile = 0;
};

// C linkage keeps the names unmangled, so they can be called from C or looked up by name. Default
// visibility exports them even if the rest of the bundle is built with hidden symbols.
extern "C"
{
    // By Core Foundation's naming rule a Get function does not transfer ownership, so the caller
    // must not release the bundle reference.
    __attribute__((visibility("default"))) CFBundleRef CProcessGroupGetBundleRef(void);
    __attribute__((visibility("default"))) SInt16 CProcessGroupUseResourceFile(void);
    // Pairs must be undone in reverse order. If file 5 is current and the bundle's file is 9, the
    // outer Use answers 5 and the inner one 9; restoring 9 and then 5 brings the first state back.
    __attribute__((visibility("default"))) void CProcessGroupRestoreResourceFile(SInt16 previous);
}
