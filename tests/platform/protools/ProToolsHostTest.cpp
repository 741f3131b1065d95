#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/carbon/MacDebugging.h"
#include "platform/carbon/MacMemory.h"
#include "platform/corefoundation/CFBundleIdentifiers.h"
#include "platform/corefoundation/CFString.h"
#include "platform/protools/ProToolsHost.h"

using namespace ProToolsStandIn;

namespace
{

// Returns null when no library is offered under the identifier. The bundle comes from a Get
// function, so the caller does not own it and must not release it; only the temporary string is
// released here.
CFBundleRef Library(const char* identifier)
{
    CFStringRef text = CFStringCreateWithCString(nullptr, identifier, kCFStringEncodingUTF8);
    CFBundleRef bundle = CFBundleGetBundleWithIdentifier(text);
    CFRelease(text);
    return bundle;
}

// Null means either that the library is missing or that it has no such function. A test that must
// tell the two apart checks Library first.
void* Entry(const char* identifier, const char* name)
{
    CFBundleRef bundle = Library(identifier);
    if (bundle == nullptr)
    {
        return nullptr;
    }
    CFStringRef text = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
    void* address = CFBundleGetFunctionPointerForName(bundle, text);
    CFRelease(text);
    return address;
}

TEST(ProToolsHostTest, LibrariesAreOfferedUnderTheirIdentifiers)
{
    // A row with inLean false names an entry that only the full set of frameworks has.
    const struct
    {
        const char* identifier;
        const char* entry;
        bool inLean;
    } entries[] = {
        {kFicDAEIdentifier, "FicGestalt", true},
        {kFicDAEIdentifier, "FicCreateCriticalSection", true},
        {kFicDAEIdentifier, "FicSDSSetListenerManufacturer", true},
        {kFicDAEIdentifier, "FicPrepareForConnectionsStatus", false},
        {kFicDAEIdentifier, "FicGetMaximumRTASQuantum", false},
        {kFicDSIIdentifier, "InitSADriver", true},
        {kFicDSIIdentifier, "DsiGetLo24ofS32", true},
        {kFicDSIIdentifier, "DsiDoHostCommandOnEmptyHostPort", false},
        {kFicDSIIdentifier, "DsiDoHostCommandWithDataList", false},
        {kFicDSPManagerIdentifier, "GetDSPManager", false},
    };
    // Each host ends with its pass through the loop, so the lean one starts after the full one's
    // libraries are gone.
    for (const EFrameworkSet set : {EFrameworkSet::kFull, EFrameworkSet::kLean})
    {
        SHostOptions options;
        options.frameworks = set;
        CProToolsHost host(options);
        for (const auto& e : entries)
        {
            // The library itself is there in both sets, even the DSP manager's, whose
            // GetDSPManager is absent from the lean one. A null entry below thus means a missing
            // function.
            ASSERT_NE(Library(e.identifier), nullptr) << e.identifier;
            const bool expected = set == EFrameworkSet::kFull || e.inLean;
            EXPECT_EQ(Entry(e.identifier, e.entry) != nullptr, expected) << e.entry;
        }
    }
    // Gone with the host.
    EXPECT_EQ(Library(kFicDAEIdentifier), nullptr);
    EXPECT_EQ(Library(kFicDSIIdentifier), nullptr);
    EXPECT_EQ(Library(kFicDSPManagerIdentifier), nullptr);

    // Leaving out two libraries must not take the third with it.
    SHostOptions without;
    without.offerDSI = false;
    without.offerDSPManager = false;
    CProToolsHost host(without);
    EXPECT_NE(Library(kFicDAEIdentifier), nullptr);
    EXPECT_EQ(Library(kFicDSIIdentifier), nullptr);
    EXPECT_EQ(Library(kFicDSPManagerIdentifier), nullptr);
}

TEST(ProToolsHostTest, LibrariesLogTheirCallsAndAskTheHost)
{
    CProToolsHost host;
    // The selector is set to answer with error 0 and value 1; one that was not set, as below,
    // answers -1.
    host.SetGestalt(FourCC("vqta"), 0, 1);
    // The lookup yields an untyped address, so the cast must spell the function's real signature;
    // a mismatch would not be caught by the compiler.
    auto gestalt = reinterpret_cast<SInt16 (*)(OSType, SInt32*)>(Entry(kFicDAEIdentifier, "FicGestalt"));
    ASSERT_NE(gestalt, nullptr);
    SInt32 value = 0;
    EXPECT_EQ(gestalt(FourCC("vqta"), &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(gestalt(FourCC("hsds"), &value), -1);

    auto create = reinterpret_cast<std::intptr_t (*)()>(Entry(kFicDAEIdentifier, "FicCreateCriticalSection"));
    auto enter =
        reinterpret_cast<SInt16 (*)(std::intptr_t)>(Entry(kFicDAEIdentifier, "FicEnterCriticalSection"));
    auto leave =
        reinterpret_cast<SInt16 (*)(std::intptr_t)>(Entry(kFicDAEIdentifier, "FicLeaveCriticalSection"));
    auto destroy =
        reinterpret_cast<SInt16 (*)(std::intptr_t)>(Entry(kFicDAEIdentifier, "FicDeleteCriticalSection"));
    const std::intptr_t section = create();
    // The section is an integer as wide as a pointer, and zero would mean that none was made.
    ASSERT_NE(section, 0);
    EXPECT_EQ(enter(section), 0);
    EXPECT_EQ(enter(section), 0); // nested
    // Two enters need two leaves before the section is deleted.
    EXPECT_EQ(leave(section), 0);
    EXPECT_EQ(leave(section), 0);
    EXPECT_EQ(destroy(section), 0);

    auto spec = reinterpret_cast<SInt16 (*)(OSType, OSType, OSType, SFicPlugInSpec*)>(
        Entry(kFicDAEIdentifier, "FicCreatePlugInSpec"));
    // Zeroed first, so the non-zero host word checked below can only come from the call.
    SFicPlugInSpec record{};
    EXPECT_EQ(spec(1, 2, 3, &record), 0);
    EXPECT_EQ(record.fManufacturerID, 1u);
    EXPECT_EQ(record.fTypeID, 3u);
    EXPECT_NE(record.fHostWords[0], 0u);

    std::vector<std::string> calls;
    // The whole list is compared, so order and number count: the failed FicGestalt is logged like
    // the successful one, and looking functions up adds no events.
    for (const SHostEvent& e : host.Events())
    {
        calls.push_back(e.what);
    }
    EXPECT_EQ(calls,
              (std::vector<std::string>{"DAE FicGestalt", "DAE FicGestalt", "DAE FicCreateCriticalSection",
                                        "DAE FicEnterCriticalSection", "DAE FicEnterCriticalSection",
                                        "DAE FicLeaveCriticalSection", "DAE FicLeaveCriticalSection",
                                        "DAE FicDeleteCriticalSection", "DAE FicCreatePlugInSpec"}));
}

TEST(ProToolsHostTest, DSPManagerAnswersItsInterface)
{
    CProToolsHost host;
    auto get = reinterpret_cast<IACFUnknown* (*)()>(Entry(kFicDSPManagerIdentifier, "GetDSPManager"));
    ASSERT_NE(get, nullptr);
    // The object arrives with one reference for the caller. QueryInterface adds a second, so the
    // first Release leaves 1 and the last leaves 0.
    IACFUnknown* object = get();
    ASSERT_NE(object, nullptr);
    void* manager = nullptr;
    EXPECT_EQ(object->QueryInterface(kFicDSPManagerInterfaceID, &manager), 0);
    ASSERT_NE(manager, nullptr);
    FicInterfaceID other = kFicDSPManagerInterfaceID;
    // Flipping the bits of one byte gives an identifier that is sure to differ from the real one.
    other.fBytes[0] ^= 0xFF;
    // Starts as a non-null pointer, so the check for null proves that a refused query clears its
    // result.
    void* none = &manager;
    EXPECT_LT(object->QueryInterface(other, &none), 0);
    EXPECT_EQ(none, nullptr);
    std::intptr_t record = 0;
    EXPECT_EQ(static_cast<IFicDSPManager*>(manager)->RequestRecord(nullptr, &record), 0);
    EXPECT_EQ(record, 1);
    EXPECT_EQ(static_cast<IFicDSPManager*>(manager)->Release(), 1u);
    EXPECT_EQ(object->Release(), 0u); // the sanitizer checks it is gone
}

TEST(ProToolsHostTest, CallbackMessages)
{
    CProToolsHost host;
    // The callback comes from the class and takes no host argument, yet its calls show up in the
    // host built above.
    const FicHostCallbackProc callback = CProToolsHost::HostCallback();

    // Text: read no further than the host's limit, even without a terminator.
    char text[300];
    // The array has no terminator, so it must be at least as long as kMaxMessageText or the host
    // would read past its end.
    std::memset(text, 'x', sizeof text);
    // For this message the last argument is the text itself, cast to the handle type that the
    // callback takes.
    EXPECT_EQ(callback(kFicMessageText, nullptr, reinterpret_cast<char**>(text)), 0);
    ASSERT_EQ(host.EventsNamed("message 8").size(), 1u);
    EXPECT_EQ(host.EventsNamed("message 8")[0].data.size(), CProToolsHost::kMaxMessageText);
    EXPECT_EQ(host.MessageLog().GetMessageCount(), 1);

    // A record in a handle: its bytes as far as the handle reaches.
    Handle record = NewHandle(6);
    std::memcpy(*record, "abcdef", 6);
    // A set answer changes only what the callback returns; the message is still recorded with its
    // data.
    host.SetMessageAnswer(12, -4);
    EXPECT_EQ(callback(12, nullptr, record), -4);
    const std::vector<std::uint8_t> expected = {'a', 'b', 'c', 'd', 'e', 'f'};
    EXPECT_EQ(host.EventsNamed("message 12")[0].data, expected);
    DisposeHandle(record);

    // The structure service is handed out through the word, whole.
    IFicStructureService* service = nullptr;
    EXPECT_EQ(callback(kFicMessageStructureService, nullptr, reinterpret_cast<char**>(&service)), 0);
    ASSERT_NE(service, nullptr);
    int object = 0;
    EXPECT_EQ(service->Register(&object, 3), 0);
    EXPECT_EQ(service->Describe(&object, nullptr), -1);
    const FicDescriptionWord words[] = {7, 8};
    SFicStructureDescription description{words, nullptr, -8};
    EXPECT_EQ(service->Describe(&object, &description), -1); // a negative size is refused
    // The size is in bytes and not in words: two words as wide as a pointer make 16 bytes on a
    // 64-bit platform.
    description.fByteSize = sizeof words;
    EXPECT_EQ(service->Describe(&object, &description), 0);
    // The two refused calls did not count.
    EXPECT_EQ(host.Structures().at(&object).describeCount, 1);
    EXPECT_EQ(service->Unregister(&object), 0);
    // The first call removed the object, so a second one finds nothing to remove.
    EXPECT_EQ(service->Unregister(&object), -1);

    host.SetStructureServiceAnswer(-1);
    // Cleared again, so that the pointer from the first request cannot pass for a newly handed out
    // one.
    service = nullptr;
    EXPECT_EQ(callback(kFicMessageStructureService, nullptr, reinterpret_cast<char**>(&service)), -1);
    EXPECT_EQ(service, nullptr);
}

TEST(ProToolsHostTest, DebugStrGoesToTheHostsLog)
{
    // Drains messages left by earlier tests, which would otherwise upset the check for an empty
    // list at the end.
    CarbonStandIn::TakeDebugMessages();
    {
        CProToolsHost host;
        // A Pascal string: the first byte is the length, 4, and the text follows. The escape ends
        // before the first letter, as o is no hex digit.
        const unsigned char text[] = "\x04oops";
        DebugStr(text);
        EXPECT_EQ(host.MessageLog().GetMessageCount(), 1);
    }
    // While the host lived it took the message, so none reached the general store.
    EXPECT_TRUE(CarbonStandIn::TakeDebugMessages().empty());
}

TEST(ProToolsHostTest, BundlesWithoutTheEntriesDoNotLoad)
{
    {
        CProToolsHost host;
        EXPECT_FALSE(host.Load(std::string(TESSELLAR_FIXTURES_DIR) + "/nothing/here.dpm"));
    }
    CProToolsHost host;
    // Unlike the path above, this names a library file, which is refused for lacking the entries
    // of a plug-in.
    EXPECT_FALSE(host.Load(std::string(TESSELLAR_FIXTURES_DIR) + "/test_bundle/libtest_bundle_plain.so"));
    // Any non-null value will do; it shows that a failed LookUp overwrites the result with null.
    void* routine = reinterpret_cast<void*>(1);
    EXPECT_EQ(host.LookUp(0, &routine), -1);
    EXPECT_EQ(routine, nullptr);
    EXPECT_EQ(host.NewPlugIn(), -1);
}

} // namespace
