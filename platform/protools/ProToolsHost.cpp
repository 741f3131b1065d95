#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/carbon/MacDebugging.h"
#include "platform/carbon/MacMemory.h"
#include "platform/corefoundation/CFBundleIdentifiers.h"
#include "platform/corefoundation/CFString.h"
#include "platform/protools/FakeFrameworks.h"
#include "platform/protools/HostMIDI.h"
#include "platform/protools/ProToolsHost.h"

#ifndef TESSELLAR_PROTOOLS_FRAMEWORKS_DIR
#error TESSELLAR_PROTOOLS_FRAMEWORKS_DIR names the folder of the built host libraries
#endif

namespace ProToolsStandIn
{

namespace
{

// CallbackEntry receives no context argument, so it reaches the host through this pointer. The
// constructor asserts that it is null, which limits the process to one host at a time, and the
// destructor clears it as its last step.
CProToolsHost* g_host = nullptr;

// A handle's record is read only as far as the handle says it reaches.
std::vector<std::uint8_t> HandleBytes(char** data)
{
    if (data == nullptr || *data == nullptr)
    {
        return {};
    }
    // Sizes up to and including 1 << 20 (1048576) bytes are copied. An empty or larger handle
    // gives an empty vector, so in the log it looks the same as a null one.
    const Size size = GetHandleSize(data);
    if (size <= 0 || size > (1 << 20))
    {
        return {};
    }
    return std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(*data),
                                     reinterpret_cast<std::uint8_t*>(*data) + size);
}

// The caller owns the returned bundle and must release it. The string and the URL are released
// here on each path that created them, and null means that one of the steps failed.
CFBundleRef OpenBundle(const std::string& path)
{
    CFStringRef text = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
    if (text == nullptr)
    {
        return nullptr;
    }
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, text, kCFURLPOSIXPathStyle, false);
    CFRelease(text);
    if (url == nullptr)
    {
        return nullptr;
    }
    CFBundleRef bundle = CFBundleCreate(nullptr, url);
    CFRelease(url);
    return bundle;
}

// Also used for symbols that are not functions, such as the exported lookup word. The result is
// null when the bundle does not export the name, and callers test for that before they use it.
void* Entry(CFBundleRef bundle, const char* name)
{
    CFStringRef text = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
    void* address = CFBundleGetFunctionPointerForName(bundle, text);
    CFRelease(text);
    return address;
}

} // namespace

// The object the plug-in receives through the structure service message. It holds no state of its
// own: it writes into the host's m_structures, keyed by the plug-in's object address, where
// FindWorkerCall later reads. An object must be registered before it is described.
class CProToolsHost::CStructureService final : public IFicStructureService
{
public:
    explicit CStructureService(CProToolsHost& host) : m_host(host) {}

    SInt16 Register(void* object, SInt32 kind) override
    {
        // Registering a known object again replaces only its kind; its descriptions and its host
        // block stay.
        m_host.m_structures[object].kind = kind;
        m_host.Log("register", kind);
        return 0;
    }

    SInt16 Unregister(void* object) override
    {
        // Erasing the record also drops its descriptions and its reference to the host block, so a
        // worker whose first data block is gone can no longer be found for rendering.
        const bool known = m_host.m_structures.erase(object) != 0;
        m_host.Log("unregister", known ? 0 : -1);
        return known ? 0 : -1;
    }

    SInt16 Describe(void* object, SFicStructureDescription* description) override
    {
        const auto found = m_host.m_structures.find(object);
        // An empty description may come with null words, but a null pointer with a nonzero size is
        // refused, as is a negative size, which would turn into a huge count in the unsigned
        // conversion below.
        if (found == m_host.m_structures.end() || description == nullptr || description->fByteSize < 0 ||
            (description->fWords == nullptr && description->fByteSize != 0))
        {
            m_host.Log("describe", -1);
            return -1;
        }
        // Bytes become whole words and a remainder is dropped: with words of 8 bytes, a size of 36
        // gives 4 words.
        const auto count = static_cast<std::size_t>(description->fByteSize) / sizeof(FicDescriptionWord);
        SHostStructure& structure = found->second;
        // The words are copied, so the record does not depend on the plug-in's array after this
        // call. lastDescription serves the render lookup, while descriptions keeps the whole
        // sequence.
        structure.lastDescription.assign(description->fWords, description->fWords + count);
        structure.descriptions.push_back(structure.lastDescription);
        ++structure.describeCount;
        // With m_supplyDataBlocks on, a structure of kind 8 described by four words starting with
        // 1 gets its memory from the host. Word 2 is the size in bytes and word 3 the address
        // where the plug-in expects the pointer to the block. Describing it again allocates a new
        // block and replaces the old one.
        if (m_host.m_supplyDataBlocks && structure.kind == 8 && count == 4 && description->fWords[0] == 1)
        {
            const auto size = static_cast<std::size_t>(description->fWords[2]);
            structure.hostBlock = std::make_shared<std::vector<std::uint8_t>>(size, kHostBlockFill);
            *reinterpret_cast<void**>(description->fWords[3]) = structure.hostBlock->data();
        }
        m_host.Log("describe", 0);
        return 0;
    }

private:
    CProToolsHost& m_host;
};

// Gives the fixed answers chosen in OfferPISI. Trying to enter takes no lock and never waits; it
// only counts the attempt and returns the configured result, so a test can play both the granted
// and the refused case.
class CProToolsHost::CPISI final : public IFicPISIInterface
{
public:
    CPISI(SInt32 count, bool entered) : m_count(count), m_entered(entered) {}
    SInt32 Count() override { return m_count; }
    SInt32 Reserved1() override { return 0; }
    SInt32 Reserved2() override { return 0; }
    SInt32 Reserved3() override { return 0; }
    UInt8 TryEnterCriticalSection(std::intptr_t) override
    {
        ++m_tryCalls;
        return m_entered ? 1 : 0;
    }
    int TryCalls() const { return m_tryCalls; }

private:
    SInt32 m_count;
    bool m_entered;
    int m_tryCalls = 0;
};

// Kept behind a pointer for the life of the host, because each attached library is given the
// address of link and calls back through it. The attach entries are remembered so that the
// destructor can call them again with null.
struct CProToolsHost::SFrameworks
{
    SFakeFrameworkHost link{};
    std::vector<std::pair<std::string, FakeFrameworkAttachProc>> attached; // identifier, attach entry
};

// The structure service only stores the reference to the host here, so it does not matter that the
// host is still being built.
CProToolsHost::CProToolsHost(const SHostOptions& options)
    : m_service(std::make_unique<CStructureService>(*this)), m_frameworks(std::make_unique<SFrameworks>()),
      m_midi(std::make_unique<CHostMIDI>())
{
    assert(g_host == nullptr && "one host at a time");
    g_host = this;
    CarbonStandIn::SetDebugMessageLog(&m_messageLog);
    m_messageLog.SetVerbosity(Velto::CoreUtilities::CMemMessageLog::kAllLevels);

    // The table must be complete before the first attach call below, since the libraries receive
    // its address. Its first member is the context that every entry after it casts back to
    // CProToolsHost.
    m_frameworks->link = {this,
                          &CProToolsHost::FrameworkCallEntry,
                          &CProToolsHost::GestaltEntry,
                          &CProToolsHost::DispatchTokenEntry,
                          &CProToolsHost::NextTokenEntry,
                          &CProToolsHost::DoneWithTokenEntry,
                          &CProToolsHost::ObjectPropertyEntry,
                          &CProToolsHost::RegisterMIDIClientEntry,
                          &CProToolsHost::UnregisterMIDIClientEntry};
    const std::string folder = std::string(TESSELLAR_PROTOOLS_FRAMEWORKS_DIR) +
                               (options.frameworks == EFrameworkSet::kFull ? "/full/" : "/lean/");
    const struct
    {
        bool offered;
        const char* identifier;
        const char* file;
    } libraries[] = {{options.offerDAE, kFicDAEIdentifier, "DAE.so"},
                     {options.offerDSI, kFicDSIIdentifier, "DSI.so"},
                     {options.offerDSPManager, kFicDSPManagerIdentifier, "DSPManager.so"}};
    // A library that is not offered, or that cannot be opened, is left out without an error and
    // its identifier is not registered, so the plug-in meets a host that lacks that framework.
    for (const auto& library : libraries)
    {
        if (!library.offered)
        {
            continue;
        }
        CFBundleRef bundle = OpenBundle(folder + library.file);
        if (bundle == nullptr)
        {
            continue;
        }
        // Attaching comes before the identifier is registered, so whoever finds the library by its
        // identifier finds it already connected. A library without the attach entry is still
        // registered, but its calls do not reach this host.
        if (auto attach = reinterpret_cast<FakeFrameworkAttachProc>(Entry(bundle, kFakeFrameworkAttachEntry)))
        {
            attach(&m_frameworks->link);
            m_frameworks->attached.emplace_back(library.identifier, attach);
        }
        CFStandIn::RegisterBundleIdentifier(library.identifier, bundle);
        CFRelease(bundle);
    }
}

CProToolsHost::~CProToolsHost()
{
    // The plug-in is closed first, while the framework link, the callback and the MIDI host still
    // work, because its closing code may call any of them. Detaching the libraries or clearing
    // g_host earlier would cut those calls off.
    ClosePlugIn();
    if (m_bundle != nullptr)
    {
        CFRelease(m_bundle);
    }
    // A library may outlive the host when the plug-in still holds it: it must not call back.
    for (const auto& [identifier, attach] : m_frameworks->attached)
    {
        attach(nullptr);
        CFStandIn::RegisterBundleIdentifier(identifier, nullptr);
    }
    CarbonStandIn::SetDebugMessageLog(nullptr);
    g_host = nullptr;
}

// Succeeds only when all three entry points are found. A bundle that opened stays in m_bundle even
// if a later step fails; the destructor releases it, and until then a further Load or Attach is
// refused.
bool CProToolsHost::Load(const std::string& bundlePath)
{
    if (m_bundle != nullptr)
    {
        return false;
    }
    m_bundle = OpenBundle(bundlePath);
    if (m_bundle == nullptr || !CFBundleLoadExecutable(m_bundle))
    {
        Log("load", -1);
        return false;
    }
    m_newPlugIn = reinterpret_cast<FicNewPlugInProc>(Entry(m_bundle, kFicNewPlugInEntry));
    m_closePlugIn = reinterpret_cast<FicClosePlugInProc>(Entry(m_bundle, kFicClosePlugInEntry));
    // The lookup's address is exported as a data word.
    auto* word = static_cast<FicRoutineLookupProc*>(Entry(m_bundle, kFicRoutineLookupEntry));
    m_lookUp = word == nullptr ? nullptr : *word;
    const bool complete = m_newPlugIn != nullptr && m_closePlugIn != nullptr && m_lookUp != nullptr;
    Log("load", complete ? 0 : -1);
    return complete;
}

// The counterpart to Load for entry points the caller already has. The bundle may be null;
// otherwise it is retained here, which balances the release in the destructor, and the caller
// keeps its own reference.
bool CProToolsHost::Attach(CFBundleRef bundle, FicNewPlugInProc newPlugIn, FicClosePlugInProc closePlugIn,
                           FicRoutineLookupProc lookUp)
{
    if (m_bundle != nullptr || m_newPlugIn != nullptr)
    {
        return false;
    }
    if (bundle != nullptr)
    {
        CFRetain(bundle);
    }
    m_bundle = bundle;
    m_newPlugIn = newPlugIn;
    m_closePlugIn = closePlugIn;
    m_lookUp = lookUp;
    Log("attach");
    return true;
}

SInt32 CProToolsHost::NewPlugIn()
{
    if (m_newPlugIn == nullptr)
    {
        return -1;
    }
    const SInt32 result = m_newPlugIn(m_bundle);
    m_open = true; // the plug-in keeps what it made even when it fails; closing cleans up
    Log("NewMachOPlugIn", result);
    return result;
}

void CProToolsHost::ClosePlugIn()
{
    // Clearing m_open makes a second call do nothing, so a test may close the plug-in itself
    // before the destructor does. The plug-in's close entry runs once per NewPlugIn, or once for
    // several in a row.
    if (m_open && m_closePlugIn != nullptr)
    {
        m_closePlugIn();
        Log("CloseMachOPlugIn");
    }
    m_open = false;
}

SInt32 CProToolsHost::InstallCallback()
{
    return Call<FicHostCallbackProc>(14, &CProToolsHost::CallbackEntry);
}

// The callback is installed only if creation returned 0, so a nonzero result comes from whichever
// step failed first.
SInt32 CProToolsHost::Start()
{
    const SInt32 result = NewPlugIn();
    return result != 0 ? result : InstallCallback();
}

// Only failures are logged, so successful lookups leave no event. Without a lookup entry the
// routine is set to null and the result is -1.
SInt32 CProToolsHost::LookUp(UInt32 selector, void** routine)
{
    if (m_lookUp == nullptr)
    {
        *routine = nullptr;
        return -1;
    }
    const SInt32 result = m_lookUp(selector, routine);
    if (result != 0)
    {
        Log("lookup " + std::to_string(selector), result);
    }
    return result;
}

// A result of 0 is ambiguous: the lookup may have failed, or the routine itself may have returned
// 0. The log tells them apart, since "routine N" is written only when the routine was really
// called.
std::intptr_t CProToolsHost::CallForPointer(UInt32 selector, UInt32 typeID, SInt32 instanceID, SInt32 value)
{
    void* routine = nullptr;
    if (LookUp(selector, &routine) != 0 || routine == nullptr)
    {
        return 0;
    }
    const std::intptr_t result = reinterpret_cast<FicPointerRoutineProc>(routine)(typeID, instanceID, value);
    Log("routine " + std::to_string(selector), result);
    return result;
}

void CProToolsHost::SetMessageAnswer(SInt16 message, SInt16 answer)
{
    m_messageAnswers[message] = answer;
}

// The code is what the query returns, and the value is handed over only when that code is 0. A
// selector never set here is answered with -1.
void CProToolsHost::SetGestalt(OSType selector, SInt16 code, SInt32 value)
{
    m_gestalts[selector] = {code, value};
}

void CProToolsHost::SetStructureServiceAnswer(SInt16 code)
{
    m_structureServiceAnswer = code;
}

std::vector<SHostEvent> CProToolsHost::EventsNamed(const std::string& what) const
{
    std::vector<SHostEvent> out;
    for (const SHostEvent& e : m_events)
    {
        if (e.what == what)
        {
            out.push_back(e);
        }
    }
    return out;
}

FicHostCallbackProc CProToolsHost::HostCallback()
{
    return &CProToolsHost::CallbackEntry;
}

void CProToolsHost::Log(std::string what, std::intptr_t result, std::vector<std::uint8_t> data)
{
    m_events.push_back({std::move(what), result, std::move(data)});
}

// The meaning of data depends on the message: a place to store the service pointer, plain text, or
// a handle whose bytes are logged. Each kind must be sorted out before HandleBytes is reached,
// which would otherwise follow the pointer as a handle.
SInt16 CProToolsHost::OnMessage(SInt16 message, ComponentRecord*, char** data)
{
    const std::string what = "message " + std::to_string(message);
    // Handled before the table of answers is consulted, so SetMessageAnswer has no effect on this
    // message; SetStructureServiceAnswer governs it. The service pointer is written only when the
    // answer is 0.
    if (message == kFicMessageStructureService)
    {
        if (m_structureServiceAnswer == 0 && data != nullptr)
        {
            *reinterpret_cast<IFicStructureService**>(data) = m_service.get();
        }
        Log(what, m_structureServiceAnswer);
        return m_structureServiceAnswer;
    }
    // A message without a configured answer gets 0.
    const auto answer = m_messageAnswers.find(message);
    const SInt16 result = answer == m_messageAnswers.end() ? 0 : answer->second;
    if (message == kFicMessageText)
    {
        // Whatever the plug-in sends, the host reads no further than its own limit.
        const char* text = reinterpret_cast<const char*>(data);
        const std::string line =
            text == nullptr ? std::string() : std::string(text, strnlen(text, kMaxMessageText));
        m_messageLog.Log(Velto::Core::kSeverityInfo, line.c_str(), 0);
        Log(what, result, std::vector<std::uint8_t>(line.begin(), line.end()));
        return result;
    }
    // Logged without its data, which is not read as a handle.
    if (message == kFicMessageRequest)
    {
        Log(what, result);
        return result;
    }
    Log(what, result, HandleBytes(data));
    return result;
}

SInt16 CProToolsHost::OnGestalt(OSType selector, SInt32* value)
{
    // Once OfferPISI was called, this answer takes precedence over one set through SetGestalt for
    // the same selector. The host keeps ownership of the interface, and a second OfferPISI
    // destroys the earlier object.
    if (selector == kFicGestaltPISI && m_pisi != nullptr && value != nullptr)
    {
        // The answer is an interface: the caller hands in a pointer-sized word.
        *reinterpret_cast<IFicPISIInterface**>(value) = m_pisi.get();
        return 0;
    }
    const auto found = m_gestalts.find(selector);
    if (found == m_gestalts.end())
    {
        return -1;
    }
    if (found->second.first == 0 && value != nullptr)
    {
        *value = found->second.second;
    }
    return found->second.first;
}

SInt16 CProToolsHost::CallbackEntry(SInt16 message, ComponentRecord* component, char** data)
{
    // Outside the lifetime of a host the plug-in gets -1 instead of a call through a null pointer.
    return g_host == nullptr ? static_cast<SInt16>(-1) : g_host->OnMessage(message, component, data);
}

void CProToolsHost::FrameworkCallEntry(void* context, const char* framework, const char* entry)
{
    static_cast<CProToolsHost*>(context)->Log(std::string(framework) + " " + entry);
}

SInt16 CProToolsHost::GestaltEntry(void* context, OSType selector, SInt32* value)
{
    return static_cast<CProToolsHost*>(context)->OnGestalt(selector, value);
}

// --- the control service -------------------------------------------------------------------------

namespace
{

// Gives zero when the value would reach past the end: four bytes at offset 10 of a 12-byte token
// need 14 bytes, so the result is 0. The copy through memcpy allows offsets that are not aligned
// for T.
template <typename T> T ReadAt(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    T value{};
    if (at + sizeof value <= bytes.size())
    {
        std::memcpy(&value, bytes.data() + at, sizeof value);
    }
    return value;
}

} // namespace

SInt32 SHostToken::Int32At(std::size_t at) const
{
    return ReadAt<SInt32>(bytes, at);
}

SInt16 SHostToken::Int16At(std::size_t at) const
{
    return ReadAt<SInt16>(bytes, at);
}

// Queues a token for the first listener that matches in name, type and subtype, and returns false
// when there is none. Nothing is delivered yet: the token waits until the listener's task asks
// through NextTokenEntry. The listener's task and task value are copied now, so later changes to
// it do not affect a waiting token.
bool CProToolsHost::SendToken(SInt32 nameID, OSType type, OSType subType,
                              const std::vector<std::uint8_t>& payload, OSType headerType,
                              OSType headerSubType)
{
    for (const auto& [object, listener] : m_listeners)
    {
        if (listener.nameID != nameID || listener.type != type || listener.subType != subType)
        {
            continue;
        }
        // The buffer sits behind a unique_ptr so that its address stays the same while the token
        // moves from the waiting list to the lent one. The plug-in holds that address, and
        // DoneWithTokenEntry compares against it. Bytes not set below stay zero.
        auto bytes = std::make_unique<std::vector<std::uint8_t>>(FicToken::kPayload + payload.size(), 0);
        const auto put32 = [&bytes](std::size_t at, UInt32 word)
        { std::memcpy(bytes->data() + at, &word, 4); };
        put32(FicToken::kDestination, static_cast<UInt32>(nameID));
        // The header normally repeats the type and subtype used for matching. A nonzero headerType
        // or headerSubType replaces them, so a test can deliver a token whose header differs from
        // what the listener asked for.
        put32(FicToken::kType, headerType != 0 ? headerType : type);
        put32(FicToken::kSubType, headerSubType != 0 ? headerSubType : subType);
        put32(FicToken::kManufacturer, FicToken::kManufacturerID);
        put32(FicToken::kProtocol, FicToken::kProtocolID);
        put32(FicToken::kDestinationAgain, static_cast<UInt32>(nameID));
        const auto length = static_cast<SInt16>(bytes->size());
        std::memcpy(bytes->data() + FicToken::kLength, &length, 2);
        std::copy(payload.begin(), payload.end(), bytes->begin() + FicToken::kPayload);
        m_waitingTokens.push_back({std::move(bytes), listener.taskValue, listener.task});
        return true;
    }
    return false;
}

bool CProToolsHost::IsTouched(SInt32 nameID) const
{
    bool touched = false;
    for (const SHostToken& token : m_sentTokens)
    {
        if (token.NameID() == nameID && token.Type() == FicToken::kSetValue &&
            token.SubType() == FicToken::kTouch)
        {
            // The last matching token decides: flags 1, 0, 1 give true, and 1, 0 give false.
            // Without a matching token the control counts as not touched.
            touched = token.Int16At(FicToken::kPayload) != 0;
        }
    }
    return touched;
}

// Counts tokens whose flag equals the given one exactly, whereas IsTouched takes any nonzero flag
// as touched. Comparing the counts for 1 and 0 shows whether each touch was followed by a release.
int CProToolsHost::TouchTokens(SInt32 nameID, SInt16 flag) const
{
    int count = 0;
    for (const SHostToken& token : m_sentTokens)
    {
        if (token.NameID() == nameID && token.Type() == FicToken::kSetValue &&
            token.SubType() == FicToken::kTouch && token.Int16At(FicToken::kPayload) == flag)
        {
            ++count;
        }
    }
    return count;
}

void CProToolsHost::OfferPISI(SInt32 count, bool entered)
{
    m_pisi = std::make_unique<CPISI>(count, entered);
}

int CProToolsHost::PISITryEnterCalls() const
{
    return m_pisi == nullptr ? 0 : m_pisi->TryCalls();
}

// Takes a copy of a token the plug-in sends, so the plug-in may reuse its memory after the call.
// The length field counts the header too: a token of exactly kPayload bytes has no payload and is
// accepted, while a shorter one is refused with -50 and not stored.
SInt16 CProToolsHost::DispatchTokenEntry(void* context, const void* token)
{
    auto* host = static_cast<CProToolsHost*>(context);
    // The token is the plug-in's: read its header, then no further than its length and our limit.
    const auto* bytes = static_cast<const std::uint8_t*>(token);
    SInt16 length = 0;
    std::memcpy(&length, bytes + FicToken::kLength, sizeof length);
    if (length < static_cast<SInt16>(FicToken::kPayload) || length > static_cast<SInt16>(FicToken::kMaxSize))
    {
        host->Log("token", -50);
        return -50;
    }
    host->m_sentTokens.push_back({std::vector<std::uint8_t>(bytes, bytes + length)});
    host->Log("token", 0, host->m_sentTokens.back().bytes);
    return 0;
}

// Hands out the waiting token that was queued first for this task and skips those of other tasks.
// When there is none, both outputs are left as they were, so the caller must set them beforehand.
void CProToolsHost::NextTokenEntry(void* context, std::intptr_t taskObject, void** taskValue, void** token)
{
    auto* host = static_cast<CProToolsHost*>(context);
    for (auto it = host->m_waitingTokens.begin(); it != host->m_waitingTokens.end(); ++it)
    {
        if (it->task != taskObject)
        {
            continue;
        }
        *taskValue = it->taskValue;
        *token = it->bytes->data();
        // Ownership moves to the lent list before the entry is erased; erasing first would free
        // the bytes the plug-in has just been given. They stay valid until DoneWithTokenEntry. The
        // loop must end here, because the erase invalidates the iterator.
        host->m_lentTokens.push_back(std::move(it->bytes));
        host->m_waitingTokens.erase(it);
        return;
    }
}

void CProToolsHost::DoneWithTokenEntry(void* context, void* token)
{
    auto* host = static_cast<CProToolsHost*>(context);
    auto& lent = host->m_lentTokens;
    const auto found =
        std::find_if(lent.begin(), lent.end(), [token](const auto& b) { return b->data() == token; });
    // Only a token that is still lent is freed and counted, so a pointer handed back twice, or one
    // the host never lent, leaves m_tokensHandedBack unchanged.
    if (found != lent.end())
    {
        lent.erase(found);
        ++host->m_tokensHandedBack;
    }
}

// Builds up the listener records that SendToken searches, one property per call, so a listener
// matches only after its name, type and subtype have all arrived.
void CProToolsHost::ObjectPropertyEntry(void* context, std::intptr_t object, const char* property,
                                        std::intptr_t value)
{
    auto* host = static_cast<CProToolsHost*>(context);
    const std::string what(property);
    // Must come before the lookup below, which creates a missing record; otherwise deleting an
    // unknown object would add one.
    if (what == "deleted")
    {
        host->m_listeners.erase(object);
        return;
    }
    // The first property seen for an object creates its record with default values. A property
    // name not handled below changes no field.
    SHostListener& listener = host->m_listeners[object];
    if (what == "name")
    {
        listener.nameID = static_cast<SInt32>(value);
    }
    else if (what == "type")
    {
        listener.type = static_cast<OSType>(value);
    }
    else if (what == "subtype")
    {
        listener.subType = static_cast<OSType>(value);
    }
    else if (what == "protocol")
    {
        listener.protocol = static_cast<OSType>(value);
    }
    else if (what == "manufacturer")
    {
        listener.manufacturer = static_cast<OSType>(value);
    }
    else if (what == "latest")
    {
        listener.latest = static_cast<SInt32>(value);
    }
    else if (what == "taskvalue")
    {
        listener.taskValue = reinterpret_cast<void*>(value);
    }
    else if (what == "task")
    {
        listener.task = value;
    }
}

SInt16 CProToolsHost::RegisterMIDIClientEntry(void* context, SInt32 version, void* record,
                                              const SFicPlugInSpec* identity, void* clientRecord)
{
    return static_cast<CProToolsHost*>(context)->m_midi->RegisterClient(version, record, identity,
                                                                        clientRecord);
}

SInt16 CProToolsHost::UnregisterMIDIClientEntry(void* context, void* interface)
{
    return static_cast<CProToolsHost*>(context)->m_midi->UnregisterClient(interface);
}

// The convenient form, which looks the worker up for each block. A test that renders many blocks
// can call FindWorkerCall once and pass the result to the other overload.
bool CProToolsHost::RenderWorker(const void* worker, SHostRenderBlock& block)
{
    SHostWorkerCall call;
    return FindWorkerCall(worker, call) && RenderWorker(call, block);
}

// Walks the worker's latest description and extracts what rendering needs. The result holds a raw
// pointer into the host block, so it must be looked up again after the data block is described
// anew or unregistered.
bool CProToolsHost::FindWorkerCall(const void* worker, SHostWorkerCall& call) const
{
    const auto found = m_structures.find(const_cast<void*>(worker));
    if (found == m_structures.end())
    {
        return false;
    }
    // The worker's words: 6, callback, 4, data block count, blocks, input count, inputs, output
    // count, outputs, ...
    const std::vector<FicDescriptionWord>& words = found->second.lastDescription;
    std::size_t at = 0;
    // Reads one word and moves on, or returns false at the end of the description, so a truncated
    // description fails the lookup instead of being read past its end.
    auto next = [&](FicDescriptionWord* word)
    {
        if (at >= words.size())
        {
            return false;
        }
        *word = words[at++];
        return true;
    };
    FicDescriptionWord tag = 0, callback = 0, kind = 0, blockCount = 0, firstBlock = 0;
    if (!next(&tag) || !next(&callback) || !next(&kind) || !next(&blockCount) || callback == 0 ||
        blockCount < 1 || !next(&firstBlock))
    {
        return false;
    }
    // Only the first data block is used and the others are skipped. For the words 6, callback, 4,
    // 2, b0, b1, 1, in0, 1, out0, the position is 5 after b0; adding 1 skips b1, so the input
    // count is read at 6 and, after in0, the output count at 8.
    at += static_cast<std::size_t>(blockCount - 1);
    FicDescriptionWord inputCount = 0;
    if (!next(&inputCount))
    {
        return false;
    }
    at += static_cast<std::size_t>(inputCount);
    FicDescriptionWord outputCount = 0;
    if (!next(&outputCount))
    {
        return false;
    }
    const auto data = m_structures.find(reinterpret_cast<void*>(firstBlock));
    // The block must have been given host memory in Describe, which happens only while
    // m_supplyDataBlocks is on; otherwise the worker cannot be rendered.
    if (data == m_structures.end() || data->second.hostBlock == nullptr)
    {
        return false;
    }
    call.callback = reinterpret_cast<FicRenderCallbackProc>(callback);
    call.hostBlock = data->second.hostBlock->data();
    call.inputs = static_cast<std::size_t>(inputCount);
    call.outputs = static_cast<std::size_t>(outputCount);
    return true;
}

bool CProToolsHost::RenderWorker(const SHostWorkerCall& call, SHostRenderBlock& block) const
{
    // Fixed arrays: the host's render path allocates nothing, so that tests can watch the
    // plug-in's.
    const std::size_t portCount = block.inputs.size() + block.outputs.size();
    // The port counts must equal those the worker described, and the total must fit the fixed
    // arrays. On a mismatch the callback is not called and the block stays unchanged.
    if (call.callback == nullptr || call.inputs != block.inputs.size() || call.outputs != block.outputs.size() ||
        portCount > kMaxRenderPorts)
    {
        return false;
    }
    // Only the entries the worker reads are filled: clearing all of them would cost every block
    // about a kilobyte of stores that a host's engine does not make.
    SFicPortBuffer ports[kMaxRenderPorts];
    // Three leading entries come before the ports, inputs first and then outputs. With 2 inputs
    // and 2 outputs, the inputs are entries 3 and 4 and the outputs 5 and 6.
    void* entries[3 + kMaxRenderPorts];
    entries[0] = nullptr;
    entries[1] = nullptr;
    entries[2] = call.hostBlock;
    for (std::size_t i = 0; i < portCount; ++i)
    {
        ports[i].fSamples =
            i < block.inputs.size() ? block.inputs[i] : block.outputs[i - block.inputs.size()];
        entries[3 + i] = &ports[i];
    }
    SFicRenderContext context{};
    context.fFallbackBuffer = const_cast<float*>(m_fallback.data());
    context.fVariableFrameCount = block.frames;
    context.fMIDINodeValue = block.midiNodeValue;
    context.fProcessWord = block.processWord;

    call.callback(entries, &context);

    // The worker may replace the sample pointer in an output port rather than write to the buffer
    // it was given, so the pointers are read back. After the call, the samples must be read
    // through block.outputs, not through pointers saved earlier.
    for (std::size_t j = 0; j < block.outputs.size(); ++j)
    {
        block.outputs[j] = ports[block.inputs.size() + j].fSamples;
    }
    return true;
}

} // namespace ProToolsStandIn
