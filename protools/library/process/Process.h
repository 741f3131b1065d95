#pragma once

// One plug-in instance as the host sees it: its 1-based list of host controls, its view, its
// sample rate and host records, and the link of its controls to the host's automation (host
// names, listener objects and tokens) while the plug-in group holds its DAE task object. Almost
// every operation has a default here; the effect processes and the framework's adapter override
// what they need. Host-facing operations answer a 16-bit code (0 = success) and write their
// results to out-parameters.
//
// Threads: the host's main thread, except the has-rendered flag (set after each block on the
// audio thread, read and cleared by the meters on the thread of the host's meter queries).

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/carbon/MacEvents.h"
#include "platform/protools/FicTypes.h"

class CEffectProcessRTAS;
class CPluginControl;
class CProcessType;
class IProcessControlView;
class IProcessView;
struct OpaqueGrafPtr;

// A resource's bytes as the process type keeps them; empty when there is none.
struct SResourceData
{
    const UInt8* bytes = nullptr;
    std::size_t size = 0;
};

class CProcess
{
public:
    // What comes back with every token of a control's listeners.
    struct SListenerTaskValue
    {
        CProcess* process;
        SInt32 controlIndex;
    };

    static constexpr OSType kNoID = 0x4E4F4E45;         // 'NONE'
    static constexpr OSType kHostNameCode = 0x5063544C; // 'PcTL'
    static constexpr SInt32 kMaxHostName = 31;
    static constexpr std::size_t kBaseNameRoom = 256;

    // Reads the sample rate and the host format record of the current plug-in group.
    CProcess();
    CProcess(const CProcess&) = delete;
    CProcess& operator=(const CProcess&) = delete;

    // --- virtual operations, in slot order ---
    // Creates the view and, while the group holds its DAE task object, registers the instance's
    // and its controls' host names and listeners. Throws CDAEError; the view is gone then.
    virtual void Initialize();
    virtual void Shutdown();
    virtual void SetProcessType(CProcessType* type);
    virtual SInt32 Idle();
    virtual SInt32 ProcessHostTokens();
    virtual SInt32 DrawView(Rect* area);
    virtual SInt32 ViewMouseDown(EventRecord* event);
    virtual SInt32 ViewKeyDown(EventRecord* event, UInt8* handled);
    virtual void GetViewRect(Rect* rect);
    virtual void SetViewPort(OpaqueGrafPtr* port);
    virtual void SetViewOrigin(Point origin);
    virtual SInt32 SetSampleRate(SInt32 rate);
    virtual SInt32 SetHostValue(SInt32 value);
    virtual SInt32 SetBypass(SInt32 ignored, UInt8 bypass);
    virtual SInt32 SetGroupRecord(SFicTimeCodeInfo* record);
    virtual SInt32 GetHostFormatKind();
    virtual SInt32 GetHostFormatValue();
    virtual void SetTypeIndex(SInt16 index);
    virtual SInt16 GetTypeIndex();
    virtual void SetInstanceID(SInt16 id);
    virtual SInt16 GetInstanceID();
    virtual void SetDSPRefA(SInt32 ref);
    virtual SInt32 GetDSPRefA();
    // The DSP record the process is placed on: pointer-sized.
    virtual void SetDSPRefB(std::intptr_t ref);
    virtual std::intptr_t GetDSPRefB();
    virtual SInt32 GetInputCount(SInt16* count) = 0;
    virtual SInt32 GetOutputCount(SInt16* count) = 0;
    virtual SInt32 SetInputCount(SInt16 count);
    virtual SInt32 SetOutputCount(SInt16 count);
    virtual SInt32 IsInputConnected(SInt32 port, UInt8* connected);
    virtual SInt32 IsOutputAvailable(SInt32 port, UInt8* available);
    virtual SInt32 IsOutputConnected(SInt32 port, UInt8* connected);
    // The connection is the host's connection object: pointer-sized.
    virtual SInt32 ConnectInput(SInt32 port, std::intptr_t connection);
    virtual SInt32 ConnectOutput(SInt32 port, std::intptr_t connection);
    virtual SInt32 DisconnectInput(SInt32 port);
    virtual SInt32 DisconnectOutput(SInt32 port);
    virtual SInt32 GetNumControls(SInt16* count);
    virtual SInt32 GetBypassControlIndex(SInt32* index);
    virtual SInt32 GetControlFlag(SInt32 index, SInt16* flag);
    virtual SInt32 GetControlNumSteps(SInt32 index, SInt32* steps);
    virtual SInt32 ControlTextToValue(SInt32 index, SInt32* value, const char* text);
    virtual SInt32 IsValidControlCharacter(SInt32 index, SInt16 character, UInt8* valid);
    // text is a Pascal string of room for maxLength characters (at most 255).
    virtual SInt32 GetControlValueText(SInt32 index, SInt32 value, unsigned char* text, SInt32 maxLength);
    // text holds 32 bytes.
    virtual SInt32 GetControlName(SInt32 index, char* text);
    virtual SInt32 GetControlNameOfLength(SInt32 index, char* text, SInt32 maxLength, OSType controllerCode,
                                          SInt16* status);
    virtual SInt32 GetControlHostName(SInt32 index, char* text);
    virtual SInt32 GetControlValue(SInt32 index, SInt32* value);
    virtual SInt32 SetControlValueFromUser(SInt32 index, SInt32 value);
    virtual SInt32 IncrementControlValue(SInt32 index, SInt32 delta);
    virtual SInt32 GetControlDefaultValue(SInt32 index, SInt32* value);
    virtual SInt32 SetControlDefaultValue(SInt32 index, SInt32 value);
    virtual SInt32 HostRequest156(SInt32 a, SInt32 b, SInt32 c, SInt32* out);
    virtual SInt32 SetControlTimeRamp(SInt32 index, SFicAutoTimeRampData* ramp);
    virtual std::intptr_t HostRequest73(SInt32 value);
    virtual std::intptr_t HostRequest74(SInt32 value);
    // Page tables: answered directly, -1 when there is no table or no record.
    virtual SInt16 GetNumPages(OSType tableType, SInt16 pageSize);
    virtual SInt16 GetControlForPage(OSType tableType, SInt16 pageSize, SInt16 page, SInt16 position);
    virtual bool HasPageTable(OSType tableType, SInt16 pageSize);
    virtual SInt32 IsBypassed(SInt32 ignored, UInt8* bypassed);
    virtual SInt32 HostRequest50(SInt32 a, UInt8 b);
    virtual SInt32 HostRequest52(SInt32 ignored, UInt8* out);
    virtual SInt32 GetBypassControlIfAllowed(UInt32 mask, UInt32* index);
    virtual SInt32 GetNumMeters(SInt32* count);
    virtual SInt32 GetMeterValue(SInt32 meter, SInt32* value);
    virtual SInt32 HostRequest55(SInt32 a, char* text);
    virtual SInt32 GetMeterAttribute(SInt32 meter, char* attribute);
    virtual SInt32 CountMetersOfKind(char kind, SInt32* count);
    virtual SInt32 FindMeterOfKind(char kind, SInt32 n, SInt32* index);
    virtual SInt32 GetClipped(UInt8* clipped);
    virtual SInt32 ClearClipped();
    virtual void UpdateMeterValues(SInt32* values, UInt8* clipFlags);
    virtual SInt32 HostRequest160(SInt32 a, SInt32 b, UInt8 c);
    virtual SInt32 HostRequest161(UInt8* out);
    virtual SInt32 HostRequest162(SInt32 a, void* b, UInt8* out);
    virtual SInt32 HostRequest163();
    virtual SInt32 HostRequest164(SInt32 a, SInt32 b);
    virtual SInt32 GetNumChunks(SInt32* count);
    virtual SInt32 GetChunkID(SInt32 index, UInt32* chunkID);
    virtual SInt32 GetChunkName(UInt32 chunkID, UInt8* name);
    virtual SInt32 GetChunkSize(UInt32 chunkID, SInt32* size);
    virtual SInt32 GetChunk(UInt32 chunkID, SFicPlugInChunk* chunk);
    virtual SInt32 SetChunk(UInt32 chunkID, SFicPlugInChunk* chunk);
    virtual SInt32 CompareChunk(SFicPlugInChunk* chunk, UInt8* equal);
    virtual SInt32 GetChangeCount(SInt32* count);
    virtual SInt32 HostRequest165(char* text);
    virtual SInt32 HostRequest171(void* data);
    virtual SInt32 SetInstanceFlagA(UInt8 flag);
    virtual SInt32 HostRequest71(SInt32 a, UInt8 b);
    virtual SInt32 SetInstanceFlagB(UInt8 flag);
    virtual SInt32 GetDelaySamples(SInt16* samples);
    virtual SInt32 GetDelaySamplesLong(SInt32* samples);
    virtual SInt32 ActivateView();
    virtual SInt32 DeactivateView();
    virtual SInt32 GetPortFormat(SInt16 a, SInt16 b, char* format);
    virtual SInt32 CheckPortFormat(SInt16 a, SInt16 b, char* format);
    virtual SInt32 HostRequest96(SInt16 a, SInt16 b, SInt16 c, SInt16* out);
    virtual SInt32 HostRequest97(SInt16 a, SInt16 b, SInt16 c, SInt16 d, char* text);
    virtual SInt32 CopyInputFormat();
    virtual SInt32 HostRequest102(SInt32 a, SInt32 b);
    virtual SInt32 HostRequest103(SInt16 a, SInt32 b, SInt32* out);
    virtual SInt32 AdjustValueB(SInt32* value);
    virtual SInt32 AdjustValueA(SInt32* value);
    virtual SInt32 ReserveInstanceName(SInt32 parentNameID);
    virtual SInt32 ReserveControlNames();
    virtual SInt32 CreateControlListeners();
    virtual SInt32 FreeInstanceName();
    virtual SInt32 FreeControlNames();
    virtual SInt32 DeleteControlListeners();
    virtual SInt32 SetControlHighlight(SInt32 index, bool on, SInt16 a, SInt16 b, const char* c);
    virtual SInt32 UpdateControlView(SInt32 index, SInt32 value);
    virtual SInt32 SetControlValue(SInt32 index, SInt32 value);
    virtual void ControlValueChanged(SInt32 index);
    virtual SInt32 StepControlValue(SInt32 index, SInt32 delta);
    virtual SInt32 HostRequest82(SInt32 index, SInt32* value);
    virtual SInt32 GetControlOrientation(SInt32 index, SInt32* orientation);
    virtual SInt32 GetControlType(SInt32 index, SInt32* type);
    virtual SInt32 GetInstanceNameID(SInt32* nameID);
    virtual SInt32 GetControlNameID(SInt32 index, SInt32* nameID);
    // text holds maxLength + 1 bytes after the reduction of a maximum above 99 by 100.
    virtual SInt32 GetControlValueTextOfLength(SInt32 index, SInt32 value, char* text, SInt32 maxLength);
    virtual SInt32 GetControlHighlight(SInt32 index, SInt16* on, SInt16* a);
    virtual SInt32 SetControlHighlightState(SInt32 index, SInt16 on, SInt16 a);
    virtual SInt32 TouchControl(SInt32 index);
    virtual SInt32 ReleaseControl(SInt32 index);
    virtual SInt32 GetControlIndexAtPoint(Point where, SInt32* index);
    // text holds kBaseNameRoom bytes.
    virtual SInt32 GetBaseName(char* text);
    virtual SInt32 GetExtraName(SInt32 key, UInt8* name);
    virtual SInt32 SetInstanceValue(SInt32 ignored, SInt32 value);
    virtual SInt32 GetControlID(SInt32 index, OSType* id);
    virtual SInt32 HostRequest130(SInt32 value);
    virtual SInt32 HandleUnknownToken(void* token);
    virtual SInt32 GetPlugInSpec(SFicPlugInSpec* spec);
    virtual SInt32 SetPlugInSpec(SFicPlugInSpec* spec);
    virtual SInt32 HostRequest141(SFicPlugInSpec* spec, SInt32 a, SInt32* out);
    virtual SInt32 HostRequest142(SFicPlugInSpec* spec, SInt32 a, SInt32* out);
    virtual SInt32 HostRequest143(SInt32 a, UInt8 b);
    virtual SInt32 GetNumAOSInfos(SInt32* count);
    virtual SInt32 GetAOSInfo(SInt32 index, SFicPlugInStemInfo* info);
    // A process that answers an object here is released through it (twice) instead of deleted.
    virtual SInt32 GetLifetimeObject(IACFUnknown** object);
    virtual SInt32 HostRequest151(SInt32 a, SInt32 b);
    virtual SInt32 HostRequest152(SInt32 a, SInt32* out);
    virtual SInt32 HostRequest153(SInt32* out);
    virtual SInt32 HostRequest154(SInt32 a, SInt32 b);
    virtual SInt32 HostRequest155(SInt32 a, SInt32* out);
    virtual SInt32 HostRequest157(SInt32 a, UInt8 b);
    virtual SInt32 HostRequest168(void* data);
    virtual SInt32 HostRequest169(SFileList* a, SFileList* b);
    virtual SInt32 HostRequest170(SFileList* a, SFileList* b, UInt8 c);
    virtual SInt32 HostRequest173();
    virtual SInt32 HostRequest144();
    virtual void SetClipLatch(UInt8 latch);
    virtual ~CProcess();
    virtual IProcessView* CreateView();
    virtual bool CanSetInputCount();
    virtual bool CanSetOutputCount();
    virtual SResourceData GetTypeResource(OSType resourceType);

    // --- the control list (1-based) ---
    // Throws CDAEError -7053 for a null control; the list owns it.
    void AddControl(CPluginControl* control);
    // Throws CDAEError -7300 for an invalid index.
    CPluginControl* GetControl(SInt32 index) const;
    bool IsValidControlIndex(SInt32 index) const;
    SInt16 GetInputCountOrThrow();
    SInt16 GetOutputCountOrThrow();

    IProcessView* GetView() const { return m_view.get(); }
    CProcessType* GetProcessType() const { return m_processType; }
    SInt32 GetSampleRate() const { return m_sampleRate; }
    SInt32 GetInstanceValue() const { return m_instanceValue; }
    SInt32 GetHostValue2() const { return m_hostValue2; }
    UInt8 GetClipLatch() const { return m_clipLatch; }
    // Written on the audio thread after each block, cleared by the meters.
    UInt8 HasRendered() const { return m_hasRendered.load(std::memory_order_acquire); }
    void SetHasRendered(UInt8 rendered) { m_hasRendered.store(rendered, std::memory_order_release); }
    UInt8 IsOnDSP() const { return m_onDSP; }
    void SetOnDSP(UInt8 on) { m_onDSP = on; }
    // The real-time side of this process, for the render callback that gets only the process from
    // the host's record: null when the process renders no blocks of its own. Kept here because the
    // way down from a process through its virtual base is a dynamic cast, which compares type names
    // across the libraries on every block.
    CEffectProcessRTAS* GetRealTimeProcess() const { return m_realTimeProcess; }

protected:
    void SetRealTimeProcess(CEffectProcessRTAS* process) { m_realTimeProcess = process; }
    SInt16 StoredInputCount() const { return m_inputCount; }
    SInt16 StoredOutputCount() const { return m_outputCount; }
    // The counts a derived process takes from its type, without asking CanSetInputCount.
    void StoreChannelCounts(SInt16 inputs, SInt16 outputs)
    {
        m_inputCount = inputs;
        m_outputCount = outputs;
    }

private:
    // True while index names an element of the automation arrays (1..size - 1).
    bool HasLinkFor(SInt32 index) const;
    // Posts a control token to a host name; the token service's answer.
    SInt32 PostToken(SInt32 nameID, OSType type, OSType subType, const void* payload,
                     std::size_t payloadSize);
    IProcessControlView* ControlViewFor(SInt32 index);
    void FreeLinkArrays();

    CProcessType* m_processType = nullptr;
    CEffectProcessRTAS* m_realTimeProcess = nullptr;
    SInt16 m_typeIndex = -1;
    SInt16 m_instanceID = -1;
    SInt32 m_dspRefA = 0;
    std::intptr_t m_dspRefB = 0;
    std::unique_ptr<IProcessView> m_view;
    SInt16 m_inputCount = 0;
    SInt16 m_outputCount = 0;
    SInt32 m_sampleRate = 44100;
    SInt32 m_instanceValue = 0;
    SInt32 m_changeCount = 0;
    UInt8 m_clipLatch = 0;
    SInt8 m_hostFormatKind = 0;
    SInt32 m_hostFormatValue = 0;
    std::atomic<UInt8> m_hasRendered{1};
    SInt32 m_instanceNameID = 0;
    SInt32 m_groupNameID = 0;
    // The automation link, control count + 1 elements while the group holds its DAE task object;
    // element 0 stays 0. Listener objects are pointer-sized here.
    std::vector<SInt32> m_controlNameIDs;
    std::vector<std::intptr_t> m_valueListeners;
    std::vector<std::intptr_t> m_getListeners;
    std::vector<std::intptr_t> m_setListeners;
    std::vector<SInt32> m_touchCounts;
    std::vector<SListenerTaskValue> m_taskValues;
    SInt32 m_hostValue2 = 0;
    UInt8 m_onDSP = 0;
    SFicPlugInSpec m_plugInSpec{};
    std::vector<std::unique_ptr<CPluginControl>> m_controls;
};
