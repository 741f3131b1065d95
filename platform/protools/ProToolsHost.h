#pragma once

// A small Pro Tools host: it offers the host's libraries (DAE, DSI, DSP manager) under their
// bundle identifiers, opens a plug-in bundle through the bundle stand-in, resolves its entry
// points, installs its host callback (which also hands out the structure service) and calls the
// plug-in's routines by selector the way the host does. Every call and every message the plug-in
// sends is logged for tests; DebugStr and the plug-in's text messages go to the host's message log.
//
// One host at a time per process (the host callback is a plain C function). Everything runs on
// the calling thread.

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

struct SHostStructure
{
    SInt32 kind = 0;
    int describeCount = 0;
    std::vector<UInt32> lastDescription;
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
    const std::vector<SHostEvent>& Events() const { return m_events; }
    // Events whose text is `what`, in order.
    std::vector<SHostEvent> EventsNamed(const std::string& what) const;
    void ClearEvents() { m_events.clear(); }
    const std::map<void*, SHostStructure>& Structures() const { return m_structures; }
    Velto::CoreUtilities::CMemMessageLog& MessageLog() { return m_messageLog; }
    CFBundleRef Bundle() const { return m_bundle; }
    static FicHostCallbackProc HostCallback();

    // Longest text the host reads from a message 8 (longer texts are cut).
    static constexpr std::size_t kMaxMessageText = 255;

private:
    class CStructureService;
    struct SFrameworks;

    void Log(std::string what, std::intptr_t result = 0, std::vector<std::uint8_t> data = {});
    SInt16 OnMessage(SInt16 message, ComponentRecord* component, char** data);
    SInt16 OnGestalt(OSType selector, SInt32* value);
    static SInt16 CallbackEntry(SInt16 message, ComponentRecord* component, char** data);
    static void FrameworkCallEntry(void* context, const char* framework, const char* entry);
    static SInt16 GestaltEntry(void* context, OSType selector, SInt32* value);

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
    Velto::CoreUtilities::CMemMessageLog m_messageLog;
};

} // namespace ProToolsStandIn
