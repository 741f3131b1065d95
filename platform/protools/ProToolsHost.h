#pragma once

// A small Pro Tools host: it offers the host's libraries (DAE, DSI, DSP manager) under their
// bundle identifiers, opens a plug-in bundle through the bundle stand-in, resolves its entry
// points, installs its host callback (which also hands out the structure service) and calls the
// plug-in's routines by selector the way the host does. Every call and every message the plug-in
// sends is logged for tests; DebugStr and the plug-in's text messages go to the host's message log.
//
// One host at a time per process (the host callback is a plain C function). Everything runs on
// the calling thread, except the render of a worker call found beforehand (FindWorkerCall): threads
// of their own may render such calls while the main thread makes and deletes other instances.

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/MessageLog.h"
#include "platform/protools/FicTypes.h"

namespace ProToolsStandIn
{

enum class EFrameworkSet
{
    kFull, // every entry the plug-in library binds
    kLean, // a few entries missing
};

struct SHostOptions
{
    EFrameworkSet frameworks = EFrameworkSet::kFull;
    bool offerDAE = true;
    bool offerDSI = true;
    bool offerDSPManager = true;
};

// One logged event: a host call into the plug-in ("NewMachOPlugIn", "routine 14"), a message
// from the plug-in ("message 11", with the record's bytes), a structure service call
// ("register", "describe", "unregister") or a library entry ("DAE FicGestalt").
struct SHostEvent
{
    std::string what;
    std::intptr_t result = 0;
    std::vector<std::uint8_t> data;
};

// A control token the plug-in posted through the DAE's token service (its bytes as far as its
// length field reaches).
struct SHostToken
{
    std::vector<std::uint8_t> bytes;

    SInt32 Int32At(std::size_t at) const;
    SInt16 Int16At(std::size_t at) const;
    SInt32 NameID() const { return Int32At(0); }
    OSType Type() const { return static_cast<OSType>(Int32At(4)); }
    OSType SubType() const { return static_cast<OSType>(Int32At(8)); }
    SInt16 Length() const { return Int16At(36); }
};

// A DAE object the plug-in set up as a token listener.
struct SHostListener
{
    SInt32 nameID = 0;
    OSType type = 0;
    OSType subType = 0;
    OSType protocol = 0;
    OSType manufacturer = 0;
    SInt32 latest = 0;
    void* taskValue = nullptr;
    std::intptr_t task = 0;
};

struct SHostStructure
{
    SInt32 kind = 0;
    int describeCount = 0;
    std::vector<FicDescriptionWord> lastDescription;
    // Every description of the object, in order.
    std::vector<std::vector<FicDescriptionWord>> descriptions;
    // The host's own copy of a data block, when the host supplied one (SupplyDataBlocks).
    std::shared_ptr<std::vector<std::uint8_t>> hostBlock;
};

class CHostMIDI;

// One block the host renders through a published worker. The inputs and outputs are the sample
// buffers of the worker's input and output ports in their published order; after the call the
// outputs hold where the plug-in left each output entry (the fallback buffer when it gave up).
struct SHostRenderBlock
{
    std::vector<float*> inputs;
    std::vector<float*> outputs;
    SInt32 frames = 32;       // the context's frame count of a block of varying length
    SInt32 midiNodeValue = 0; // the context's wish for the MIDI input node's value
    SInt32 processWord = 0;   // the context's process word
};

// A published worker as the host's engine keeps it for rendering: what RenderWorker looks up, found
// once, so that a render thread need not read the host's tables.
struct SHostWorkerCall
{
    FicRenderCallbackProc callback = nullptr;
    void* hostBlock = nullptr;
    std::size_t inputs = 0;
    std::size_t outputs = 0;
};

class CProToolsHost
{
public:
    explicit CProToolsHost(const SHostOptions& options = {});
    ~CProToolsHost();
    CProToolsHost(const CProToolsHost&) = delete;
    CProToolsHost& operator=(const CProToolsHost&) = delete;

    // Opens the bundle and resolves its three entries; false when any is missing.
    bool Load(const std::string& bundlePath);
    // In place of Load, for a plug-in linked into the host's own program: its three entries and the
    // bundle it is opened on (retained). False when the host holds a plug-in already.
    bool Attach(CFBundleRef bundle, FicNewPlugInProc newPlugIn, FicClosePlugInProc closePlugIn,
                FicRoutineLookupProc lookUp);
    // NewMachOPlugIn with the bundle.
    SInt32 NewPlugIn();
    // CloseMachOPlugIn, when the plug-in is open.
    void ClosePlugIn();
    // Hands the host callback to the plug-in (selector 14).
    SInt32 InstallCallback();
    // NewPlugIn, then InstallCallback when it succeeded.
    SInt32 Start();

    // The plug-in's routine lookup.
    SInt32 LookUp(UInt32 selector, void** routine);
    // Looks the routine up and calls it with exactly these argument types; the lookup's code when
    // there is no routine.
    template <typename... Args> SInt32 Call(UInt32 selector, Args... args)
    {
        void* routine = nullptr;
        const SInt32 found = LookUp(selector, &routine);
        if (found != 0 || routine == nullptr)
        {
            return found;
        }
        const SInt32 result = reinterpret_cast<SInt32 (*)(Args...)>(routine)(args...);
        Log("routine " + std::to_string(selector), result);
        return result;
    }
    // Selectors 73 and 74, which answer a pointer.
    std::intptr_t CallForPointer(UInt32 selector, UInt32 typeID, SInt32 instanceID, SInt32 value);

    // Test hooks.
    void SetMessageAnswer(SInt16 message, SInt16 answer);
    void SetGestalt(OSType selector, SInt16 code, SInt32 value);
    // The code the host answers to the structure service request (0: the service is handed out).
    void SetStructureServiceAnswer(SInt16 code);
    // While on, the host answers the description of a data block (kind 8: 1, kind, size, address of
    // the plug-in's host-copy field) with a block of its own, filled with kHostBlockFill, whose
    // address it stores in that field.
    void SupplyDataBlocks(bool supply) { m_supplyDataBlocks = supply; }
    static constexpr std::uint8_t kHostBlockFill = 0xA5;
    const std::vector<SHostEvent>& Events() const { return m_events; }
    // Events whose text is `what`, in order.
    std::vector<SHostEvent> EventsNamed(const std::string& what) const;
    void ClearEvents() { m_events.clear(); }
    const std::map<void*, SHostStructure>& Structures() const { return m_structures; }
    // Calls the render callback of a published worker as the host's engine does: entry 2 of the
    // block is the host's copy of the worker's first data block (SupplyDataBlocks must be on),
    // then one entry per input port and per output port. False, with nothing called, when the
    // worker is not published, has no callback or data block, or the buffers do not match its
    // ports (at most kMaxRenderPorts). Allocates nothing.
    bool RenderWorker(const void* worker, SHostRenderBlock& block);
    // What RenderWorker finds of a published worker; false when it could not render it. The call
    // stays good until the worker is unpublished. On the thread that makes and deletes instances.
    bool FindWorkerCall(const void* worker, SHostWorkerCall& call) const;
    // RenderWorker with a call found before: reads nothing of the host's but its fallback buffer,
    // takes no lock and allocates nothing. Any thread.
    bool RenderWorker(const SHostWorkerCall& call, SHostRenderBlock& block) const;
    // What a failed block's outputs point at: kFallbackFrames samples of silence.
    const float* FallbackBuffer() const { return m_fallback.data(); }
    static constexpr std::size_t kFallbackFrames = 4096;
    static constexpr std::size_t kMaxRenderPorts = 64;

    // The control service behind the DAE's tokens.
    const std::vector<SHostToken>& SentTokens() const { return m_sentTokens; }
    void ClearSentTokens() { m_sentTokens.clear(); }
    // Live listener objects by DAE object.
    const std::map<std::intptr_t, SHostListener>& Listeners() const { return m_listeners; }
    // Queues a token for the listener of that name, type and subtype, as the host's automation
    // does; false when nobody listens so. A header type and subtype other than the listener's may
    // be given (a token the listener does not expect).
    bool SendToken(SInt32 nameID, OSType type, OSType subType, const std::vector<std::uint8_t>& payload,
                   OSType headerType = 0, OSType headerSubType = 0);
    std::size_t TokensWaiting() const { return m_waitingTokens.size(); }
    int TokensHandedBack() const { return m_tokensHandedBack; }
    // True while the last touch token the plug-in posted for the name was a touch.
    bool IsTouched(SInt32 nameID) const;
    // Touch and release tokens posted for the name so far.
    int TouchTokens(SInt32 nameID, SInt16 flag) const;
    // Answers the 'pisi' gestalt with an interface of that count whose try-enter answers `entered`.
    void OfferPISI(SInt32 count, bool entered);
    int PISITryEnterCalls() const;
    Velto::CoreUtilities::CMemMessageLog& MessageLog() { return m_messageLog; }
    // The direct MIDI client interface the DAE hands out.
    CHostMIDI& MIDI() { return *m_midi; }
    CFBundleRef Bundle() const { return m_bundle; }
    static FicHostCallbackProc HostCallback();

    // Longest text the host reads from a message 8 (longer texts are cut).
    static constexpr std::size_t kMaxMessageText = 255;

private:
    class CStructureService;
    class CPISI;
    struct SFrameworks;
    struct SWaitingToken
    {
        std::unique_ptr<std::vector<std::uint8_t>> bytes;
        void* taskValue;
        std::intptr_t task;
    };

    void Log(std::string what, std::intptr_t result = 0, std::vector<std::uint8_t> data = {});
    SInt16 OnMessage(SInt16 message, ComponentRecord* component, char** data);
    SInt16 OnGestalt(OSType selector, SInt32* value);
    static SInt16 CallbackEntry(SInt16 message, ComponentRecord* component, char** data);
    static void FrameworkCallEntry(void* context, const char* framework, const char* entry);
    static SInt16 GestaltEntry(void* context, OSType selector, SInt32* value);
    static SInt16 DispatchTokenEntry(void* context, const void* token);
    static void NextTokenEntry(void* context, std::intptr_t taskObject, void** taskValue, void** token);
    static void DoneWithTokenEntry(void* context, void* token);
    static void ObjectPropertyEntry(void* context, std::intptr_t object, const char* property,
                                    std::intptr_t value);
    static SInt16 RegisterMIDIClientEntry(void* context, SInt32 version, void* record,
                                          const SFicPlugInSpec* identity, void* clientRecord);
    static SInt16 UnregisterMIDIClientEntry(void* context, void* interface);

    std::unique_ptr<CStructureService> m_service;
    std::unique_ptr<SFrameworks> m_frameworks;
    CFBundleRef m_bundle = nullptr;
    FicNewPlugInProc m_newPlugIn = nullptr;
    FicClosePlugInProc m_closePlugIn = nullptr;
    FicRoutineLookupProc m_lookUp = nullptr;
    bool m_open = false;
    std::vector<SHostEvent> m_events;
    std::map<void*, SHostStructure> m_structures;
    std::map<SInt16, SInt16> m_messageAnswers;
    std::map<OSType, std::pair<SInt16, SInt32>> m_gestalts;
    SInt16 m_structureServiceAnswer = 0;
    bool m_supplyDataBlocks = false;
    std::vector<SHostToken> m_sentTokens;
    std::map<std::intptr_t, SHostListener> m_listeners;
    std::deque<SWaitingToken> m_waitingTokens;
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> m_lentTokens;
    int m_tokensHandedBack = 0;
    std::unique_ptr<CPISI> m_pisi;
    Velto::CoreUtilities::CMemMessageLog m_messageLog;
    std::unique_ptr<CHostMIDI> m_midi;
    std::vector<float> m_fallback = std::vector<float>(kFallbackFrames, 0.0f);
};

} // namespace ProToolsStandIn
