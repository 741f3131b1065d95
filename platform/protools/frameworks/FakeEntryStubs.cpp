// Every entry of the library's list that the fake does not write out: a stub that logs its call
// and answers 0, so that the whole set of names binds. Weak, so that the written-out entries of
// the same library take precedence. Only the full set carries them.

#include <cstdint>

#define FAKE_FRAMEWORK_SECONDARY_SOURCE
#include "FrameworkSupport.h"

#if defined(FAKE_STUBS_DAE)
#define FAKE_STUBS_FRAMEWORK "DAE"
#define FAKE_STUBS_LIST "protools/library/hostlibs/DAEEntryList.inc"
#elif defined(FAKE_STUBS_DSI)
#define FAKE_STUBS_FRAMEWORK "DSI"
#define FAKE_STUBS_LIST "protools/library/hostlibs/DSIEntryList.inc"
#else
#error FAKE_STUBS_DAE or FAKE_STUBS_DSI names the library
#endif

#define HOST_ENTRY_NAME(id, Name)                                                                            \
    extern "C" __attribute__((weak, visibility("default"))) std::intptr_t Name()                             \
    {                                                                                                        \
        FakeFramework::LogCall(FAKE_STUBS_FRAMEWORK, #Name);                                                 \
        return 0;                                                                                            \
    }
#define HOST_ENTRY_ALIAS(id, Name)
// The order of these lines is the point.
// clang-format off
#include "protools/library/hostlibs/HostEntryRows.h"
#include FAKE_STUBS_LIST
#include "protools/library/hostlibs/HostEntryRowsEnd.h"
// clang-format on
