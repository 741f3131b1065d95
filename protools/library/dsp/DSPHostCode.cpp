/*
 * Turns C calls that carry a chip record into calls on the CDSP object stored as that chip's
 * client value. DSPHostCodeHandler picks a routine from kRoutines by selector and gives the
 * bundle's dispatcher the last word on it. The chosen routine then runs through WithClient, or
 * through Locked when it needs the group lock; DSPGetDSPCodeInfo does its own lookup. Client and
 * dispatcher are looked up again at each use and never cached, so a chip without a client just
 * answers its accessor's code or 0.
 */
#include "protools/library/dsp/DSPHostCode.h"

#include "platform/corefoundation/CFString.h"
#include "protools/library/dsp/DSP.h"
#include "protools/library/dsp/DspAccessors.h"
#include "protools/library/entry/PlugInEntry.h"
#include "protools/library/entry/ProcessGroupInterface.h"
#include "protools/library/group/ProcessGroup.h"
#include "protools/library/util/DAEError.h"

namespace
{

// Null means there is no bundle or no function of that name; callers then carry on as if no
// dispatcher existed.
DSPDispatcherProc FindDispatcher()
{
    CFBundleRef bundle = CProcessGroupGetBundleRef();
    if (bundle == nullptr)
    {
        return nullptr;
    }
    CFStringRef name = CFStringCreateWithCString(nullptr, "Dispatcher", kCFStringEncodingUTF8);
    void* address = CFBundleGetFunctionPointerForName(bundle, name);
    // The name came from a Create function, so this code owns it and must release it. The function
    // pointer needs no release.
    CFRelease(name);
    return reinterpret_cast<DSPDispatcherProc>(address);
}

// Without a dispatcher the answer is 0, the same as consent, so a bundle lacking the export still
// starts and pauses its shells. A real answer is cut to its low 16 bits: 65537 would arrive as 1.
SInt16 TellDispatcher(SDsiDSPRecord* dsp, EDispatcherRequest request, bool* found)
{
    DSPDispatcherProc dispatcher = FindDispatcher();
    *found = dispatcher != nullptr;
    if (dispatcher == nullptr)
    {
        return 0;
    }
    SDispatcherRecord record{};
    record.fCommand = 1;
    record.fRequest = request;
    // The before-init and after-pause requests use the fShell half of the union; fChoose lies over
    // the same bytes.
    record.fShell.fDSP = dsp;
    record.fShell.fZero = 0;
    return static_cast<SInt16>(dispatcher(&record));
}

// The chip's DSP object: the accessor's code, and the object (null when there is none).
SInt16 ClientOf(SDsiDSPRecord* dsp, CDSP** client)
{
    std::intptr_t value = 0;
    const SInt16 code = DspGetClientValue(dsp, &value);
    *client = code == 0 ? reinterpret_cast<CDSP*>(value) : nullptr;
    return code;
}

// The group lock around a routine, while the host asks for it.
class CGroupLock
{
public:
    // The group is chosen once, here. The destructor goes by the stored pointer and not by the
    // lock level, so a level that changes while the routine runs can neither leave the lock held
    // nor release one that was not taken.
    CGroupLock() : m_group(GetHostCallLockLevel() != 0 ? GetCurrentPlugInGroup() : nullptr)
    {
        if (m_group != nullptr)
        {
            m_group->EnterGroupLock();
        }
    }
    ~CGroupLock()
    {
        if (m_group != nullptr)
        {
            m_group->LeaveGroupLock();
        }
    }
    // A copy would leave the same group's lock a second time.
    CGroupLock(const CGroupLock&) = delete;
    CGroupLock& operator=(const CGroupLock&) = delete;

private:
    CProcessGroupInterface* m_group;
};

// Nothing is thrown into the host's DSI: a failing operation answers its code.
template <typename Op> SInt32 WithClient(SDsiDSPRecord* dsp, Op op)
{
    try
    {
        CDSP* client = nullptr;
        const SInt16 code = ClientOf(dsp, &client);
        // A zero code with a null client also ends here and answers 0, so a call on a chip without
        // a DSP object counts as success.
        if (code != 0 || client == nullptr)
        {
            return code;
        }
        // A result wider than 16 bits is cut and then sign-extended by the return type: 0x12345
        // comes back as 0x2345, and 0xFFFF as -1.
        return static_cast<SInt16>(op(*client));
    }
    catch (const CDAEError& error)
    {
        return error.GetCode();
    }
    catch (...)
    {
        return kDAEErrUnexpected;
    }
}

// The lock is taken before the client is looked up and released after WithClient has turned an
// exception into a code, so lookup and operation both run under it.
template <typename Op> SInt32 Locked(SDsiDSPRecord* dsp, Op op)
{
    CGroupLock lock;
    return WithClient(dsp, op);
}

extern "C"
{
    SInt32 DSPGetXWord(SDsiDSPRecord* dsp, SInt32 a, SInt32 b)
    {
        return Locked(dsp, [&](CDSP& c) { return c.SGetXWord(a, b); });
    }
    SInt32 DSPGetYWord(SDsiDSPRecord* dsp, SInt32 a, SInt32 b)
    {
        return Locked(dsp, [&](CDSP& c) { return c.SGetYWord(a, b); });
    }
    SInt32 DSPGetPWord(SDsiDSPRecord* dsp, SInt32 a, SInt32 b)
    {
        return Locked(dsp, [&](CDSP& c) { return c.SGetPWord(a, b); });
    }
    SInt32 DSPChangeXBits(SDsiDSPRecord* dsp, SInt32 a, SInt32 b, SInt32 c)
    {
        return Locked(dsp, [&](CDSP& d) { return d.SChangeXBits(a, b, c); });
    }
    SInt32 DSPChangeYBits(SDsiDSPRecord* dsp, SInt32 a, SInt32 b, SInt32 c)
    {
        return Locked(dsp, [&](CDSP& d) { return d.SChangeYBits(a, b, c); });
    }
    SInt32 DSPChangePBits(SDsiDSPRecord* dsp, SInt32 a, SInt32 b, SInt32 c)
    {
        return Locked(dsp, [&](CDSP& d) { return d.SChangePBits(a, b, c); });
    }
    SInt32 DSPExecute(SDsiDSPRecord* dsp, SInt16 a)
    {
        return WithClient(dsp, [&](CDSP& c) { return c.SExecute(a); });
    }
    SInt32 DSPSetLeftRightBit(SDsiDSPRecord* dsp, SInt32 a)
    {
        return WithClient(dsp, [&](CDSP& c) { return c.SSetLeftRightBit(a); });
    }
    SInt32 DSPGetControlLatch(SDsiDSPRecord* dsp, SInt32 a)
    {
        return WithClient(dsp, [&](CDSP& c) { return c.SGetControlLatch(a); });
    }
    SInt32 DSPSetControlLatch(SDsiDSPRecord* dsp, SInt32 a)
    {
        return WithClient(dsp, [&](CDSP& c) { return c.SSetControlLatch(a); });
    }
    SInt32 DSPInitShell(SDsiDSPRecord* dsp)
    {
        bool found = false;
        // The dispatcher is asked first; a nonzero answer ends the routine before SInitShell is
        // called.
        if (const SInt16 answer = TellDispatcher(dsp, kDispatcherBeforeInitShell, &found); answer != 0)
        {
            return answer;
        }
        return WithClient(dsp, [&](CDSP& c) { return c.SInitShell(); });
    }
    SInt32 DSPStartShell(SDsiDSPRecord* dsp)
    {
        return WithClient(dsp, [&](CDSP& c) { return c.SStartShell(); });
    }
    SInt32 DSPPauseShell(SDsiDSPRecord* dsp)
    {
        // The order is the reverse of DSPInitShell: the shell pauses first, and the dispatcher
        // hears of it only when that succeeded. Its answer becomes the routine's, so a nonzero one
        // is returned although the shell has already paused.
        if (const SInt32 paused = WithClient(dsp, [&](CDSP& c) { return c.SPauseShell(); }); paused != 0)
        {
            return paused;
        }
        bool found = false;
        return TellDispatcher(dsp, kDispatcherAfterPauseShell, &found);
    }
    SInt32 DSPResumeShell(SDsiDSPRecord* dsp)
    {
        return WithClient(dsp, [&](CDSP& c) { return c.SResumeShell(); });
    }
    SInt32 DSPSetInputDelay(SDsiDSPRecord* dsp, SInt32 a)
    {
        return WithClient(dsp, [&](CDSP& c) { return c.SSetInputDelay(a); });
    }
    SInt32 DSPSetOutputDelay(SDsiDSPRecord* dsp, SInt32 a)
    {
        return WithClient(dsp, [&](CDSP& c) { return c.SSetOutputDelay(a); });
    }
    SInt32 DSPUpdateDSPPeripheral(SDsiDSPRecord* dsp)
    {
        return WithClient(dsp, [&](CDSP& c) { return c.SUpdateDSPPeripheral(); });
    }
    // Stays outside WithClient, so an exception answers -1 even when it is a CDAEError with its
    // own code, and the result gets no 16-bit cast here.
    SInt32 DSPGetDSPCodeInfo(SDsiDSPRecord* dsp, SInt16 a, std::intptr_t b)
    {
        try
        {
            CDSP* client = nullptr;
            const SInt16 code = ClientOf(dsp, &client);
            return code != 0 || client == nullptr ? code : client->SGetDSPCodeInfo(a, b);
        }
        catch (...)
        {
            return -1;
        }
    }
}

// Indexed by selector minus 256, so the position of an entry is its meaning: 256 gives entry 0
// (DSPGetXWord), 266 gives entry 10 (DSPInitShell), 273 gives entry 17 (DSPGetDSPCodeInfo). An
// entry inserted in the middle shifts the selectors after it to the wrong routines.
void* const kRoutines[] = {
    reinterpret_cast<void*>(&DSPGetXWord),
    reinterpret_cast<void*>(&DSPGetYWord),
    reinterpret_cast<void*>(&DSPGetPWord),
    reinterpret_cast<void*>(&DSPChangeXBits),
    reinterpret_cast<void*>(&DSPChangeYBits),
    reinterpret_cast<void*>(&DSPChangePBits),
    reinterpret_cast<void*>(&DSPExecute),
    reinterpret_cast<void*>(&DSPSetLeftRightBit),
    reinterpret_cast<void*>(&DSPGetControlLatch),
    reinterpret_cast<void*>(&DSPSetControlLatch),
    reinterpret_cast<void*>(&DSPInitShell),
    reinterpret_cast<void*>(&DSPStartShell),
    reinterpret_cast<void*>(&DSPPauseShell),
    reinterpret_cast<void*>(&DSPResumeShell),
    reinterpret_cast<void*>(&DSPSetInputDelay),
    reinterpret_cast<void*>(&DSPSetOutputDelay),
    reinterpret_cast<void*>(&DSPUpdateDSPPeripheral),
    reinterpret_cast<void*>(&DSPGetDSPCodeInfo),
};
// 273 - 256 + 1 = 18 entries. This catches a missing or extra routine, but not two that changed
// places, since the casts to void* hide their signatures.
static_assert(sizeof kRoutines / sizeof kRoutines[0] ==
              kLastDSPHostCodeSelector - kFirstDSPHostCodeSelector + 1);

} // namespace

extern "C"
{

    void* DSPHostCodeHandler(SInt16 selector)
    {
        // Has to come before the table is read: 255 would give index -1, and 274 index 18, one
        // past the end.
        if (selector < kFirstDSPHostCodeSelector || selector > kLastDSPHostCodeSelector)
        {
            return nullptr;
        }
        void* chosen = kRoutines[selector - kFirstDSPHostCodeSelector];
        DSPDispatcherProc dispatcher = FindDispatcher();
        if (dispatcher == nullptr)
        {
            return chosen;
        }
        SDispatcherRecord record{};
        record.fCommand = 1;
        record.fRequest = kDispatcherChooseRoutine;
        record.fChoose.fSelector = selector;
        record.fChoose.fRoutine = chosen;
        // The answer is final, null included. A dispatcher that is content with the plug-in's own
        // routine must hand fRoutine back.
        return reinterpret_cast<void*>(dispatcher(&record));
    }

    void CDSPDoHostCommand(SDsiDSPRecord* dsp, SInt16 command)
    {
        if (dsp == nullptr)
        {
            return;
        }
        try
        {
            CDSP* client = nullptr;
            // A failed lookup drops the command without a sign, because the caller has no result
            // to read.
            if (ClientOf(dsp, &client) == 0 && client != nullptr)
            {
                client->DoHostCommand(command);
            }
        }
        catch (...)
        {
            // Nothing crosses into the host.
        }
    }

    SInt32 CDSPGetLoLong(SDsiDSPRecord* dsp)
    {
        if (dsp == nullptr)
        {
            return 0;
        }
        try
        {
            CDSP* client = nullptr;
            // 0 stands for a failed lookup as well as for a real value of 0; the caller cannot
            // tell them apart.
            return ClientOf(dsp, &client) == 0 && client != nullptr ? client->GetLoLong() : 0;
        }
        catch (...)
        {
            return 0;
        }
    }

    void CDSPSendLoLong(SDsiDSPRecord* dsp, SInt32 value)
    {
        if (dsp == nullptr)
        {
            return;
        }
        try
        {
            CDSP* client = nullptr;
            if (ClientOf(dsp, &client) == 0 && client != nullptr)
            {
                client->SendLoLong(value);
            }
        }
        catch (...)
        {
        }
    }

    std::intptr_t Dispatcher(SDispatcherRecord* record)
    {
        // The request is checked before fChoose is read, because for the shell requests those
        // bytes hold a chip record. The 0 they get is what TellDispatcher passes on as consent.
        if (record == nullptr || record->fRequest != kDispatcherChooseRoutine)
        {
            return 0;
        }
        return reinterpret_cast<std::intptr_t>(record->fChoose.fRoutine);
    }

} // extern "C"
