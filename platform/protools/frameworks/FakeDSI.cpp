// The host's DSP system interface: a machine without accelerator cards. Lists are empty, commands
// succeed, and every call is logged so that the order of a command exchange can be checked. The
// lean build (FAKE_FRAMEWORK_LEAN) lacks the two combined host-port entries.

#include "FrameworkSupport.h"

namespace
{

void Log(const char* entry)
{
    FakeFramework::LogCall("DSI", entry);
}

SInt16 EmptyList(const char* entry, void** first)
{
    Log(entry);
    if (first == nullptr)
    {
        return -50;
    }
    *first = nullptr;
    return 0;
}

int g_shell;

} // namespace

FAKE_FRAMEWORK_EXPORT SInt16 InitSADriver()
{
    Log("InitSADriver");
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 GetDSPList(void** first)
{
    return EmptyList("GetDSPList", first);
}

FAKE_FRAMEWORK_EXPORT SInt16 GetShellList(void** first)
{
    return EmptyList("GetShellList", first);
}

FAKE_FRAMEWORK_EXPORT SInt16 GetCardList(void** first)
{
    return EmptyList("GetCardList", first);
}

FAKE_FRAMEWORK_EXPORT SInt16 GetClientList(void** first)
{
    return EmptyList("GetClientList", first);
}

FAKE_FRAMEWORK_EXPORT SInt16 ResetDSP(void*)
{
    Log("ResetDSP");
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiLoadShell(void*, void*, void*)
{
    Log("DsiLoadShell");
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiCreateShell(void** shell)
{
    Log("DsiCreateShell");
    if (shell == nullptr)
    {
        return -50;
    }
    *shell = &g_shell;
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetDSPClient(void*, void** client)
{
    return EmptyList("DsiGetDSPClient", client);
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetNextDSP(void*, void** next)
{
    return EmptyList("DsiGetNextDSP", next);
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetDSPShell(void*, void** shell)
{
    return EmptyList("DsiGetDSPShell", shell);
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiDoHostCommand(void*, UInt16, SInt32)
{
    Log("DsiDoHostCommand");
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiWaitHostBit(void*, SInt32, UInt8, SInt32)
{
    Log("DsiWaitHostBit");
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiSetHostBit(void*, SInt32, UInt8)
{
    Log("DsiSetHostBit");
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetHostBit(void*, SInt32, UInt8* value)
{
    Log("DsiGetHostBit");
    if (value != nullptr)
    {
        *value = 1;
    }
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiSendLo24of32(void*, SInt32, SInt32)
{
    Log("DsiSendLo24of32");
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetLo24ofS32(void*, SInt32* value, SInt32)
{
    Log("DsiGetLo24ofS32");
    if (value != nullptr)
    {
        *value = 0;
    }
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiIsDSP321(void*, UInt8* answer)
{
    Log("DsiIsDSP321");
    if (answer != nullptr)
    {
        *answer = 0;
    }
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetCardType(void*, SInt32* type)
{
    Log("DsiGetCardType");
    if (type != nullptr)
    {
        *type = 0;
    }
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt32 DsiSendMsg(void*)
{
    Log("DsiSendMsg");
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiPrintf(const char*)
{
    Log("DsiPrintf");
    return 0;
}

#ifndef FAKE_FRAMEWORK_LEAN

FAKE_FRAMEWORK_EXPORT SInt16 DsiDoHostCommandOnEmptyHostPort(void*, UInt16, SInt32)
{
    Log("DsiDoHostCommandOnEmptyHostPort");
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiDoHostCommandWithDataList(void*, UInt16, UInt8, SInt32 readCount,
                                                          SInt32* read, SInt32, const SInt32*)
{
    Log("DsiDoHostCommandWithDataList");
    for (SInt32 i = 0; read != nullptr && i < readCount; ++i)
    {
        read[i] = 0;
    }
    return 0;
}

#endif
