/*
 * Places a DSP process on a chip and takes it off again, keeping its connections in step.
 * AttachToDSP places the process first and then switches listeners and talkers on; DetachFromDSP
 * switches them off first and gives the DSP up last. Both touch connections only when the host
 * says it manages them, and each ends the host's preparation only if it began it. Port changes go
 * as messages to the attached CDSP and do nothing without one.
 */
#include "protools/library/dsp/DSPProcess.h"

#include <cstring>

#include "protools/library/dsp/DSP.h"
#include "protools/library/dsp/DSPConnections.h"
#include "protools/library/dsp/DSPProcessType.h"
#include "protools/library/hostlibs/DAEEntries.h"
#include "protools/library/util/DAEError.h"

namespace
{

constexpr OSType kPrecisionGestalt = 0x70726563;            // 'prec'
constexpr OSType kConnectionManagementGestalt = 0x636D7663; // 'cmvc'

bool SameID(const FicInterfaceID& a, const FicInterfaceID& b)
{
    for (int i = 0; i < 16; ++i)
    {
        if (a.fBytes[i] != b.fBytes[i])
        {
            return false;
        }
    }
    return true;
}

// Needs both a successful call and a nonzero answer. When false, attaching and detaching skip the
// preparation and the switching altogether.
bool ManagesConnections()
{
    SInt32 answer = 0;
    return FicGestalt(kConnectionManagementGestalt, &answer) == 0 && answer != 0;
}

// The record needs the process's counts and identity; when they cannot be had, their code is the
// answer.
template <typename Switch> SInt32 SwitchConnections(CDSPProcess& process, Switch change)
{
    try
    {
        return RunWithConnectionRecord(process, change);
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

// Begins the host's preparation for connection changes unless it is already under way; true when
// this call began it (and so must end it). A failure to begin is thrown.
bool BeginPreparingConnections()
{
    // A nonzero status means the preparation was opened elsewhere; false keeps the caller from
    // ending it too early.
    if (FicPrepareForConnectionsStatus(0) != 0)
    {
        return false;
    }
    ThrowIfError(static_cast<SInt16>(FicPrepareForConnections(0, 1)));
    return true;
}

// Inside a handler: the code of the CDAEError being handled, -7401 for anything else.
SInt32 CaughtCode()
{
    try
    {
        // Rethrows the current exception to sort it by type. Outside a handler there is none, and
        // this would end the program through std::terminate.
        throw;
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

} // namespace

// Like the three switches below, it answers a code and lets no exception out, so a caller has to
// test the result; its own catch block will not see the failure.
SInt32 CDSPProcess::DeactivateTalkers()
{
    return SwitchConnections(*this, [](SConversantInfoFromCDSPProcess& record)
                             { return record.DeactivateTalkers(); });
}

SInt32 CDSPProcess::DeactivateListeners()
{
    return SwitchConnections(*this, [](SConversantInfoFromCDSPProcess& record)
                             { return record.DeactivateListeners(); });
}

SInt32 CDSPProcess::ReactivateTalkers()
{
    return SwitchConnections(*this, [](SConversantInfoFromCDSPProcess& record)
                             { return record.ReactivateTalkers(); });
}

SInt32 CDSPProcess::ReactivateListeners()
{
    return SwitchConnections(*this, [](SConversantInfoFromCDSPProcess& record)
                             { return record.ReactivateListeners(); });
}

CDSPProcess::CDSPProcess() = default;

CDSPProcess::~CDSPProcess() = default;

// Identity and reference count belong to the outer object, so this face shares them with the
// object that may contain it.
SInt32 CDSPProcess::QueryInterface(const FicInterfaceID& iid, void** object)
{
    return GetOuter()->NonDelegatingQueryInterface(iid, object);
}

UInt32 CDSPProcess::AddRef()
{
    return static_cast<UInt32>(GetOuter()->NonDelegatingAddRef());
}

UInt32 CDSPProcess::Release()
{
    return static_cast<UInt32>(GetOuter()->NonDelegatingRelease());
}

std::int32_t CDSPProcess::NonDelegatingQueryInterface(const FicInterfaceID& iid, void** object)
{
    if (SameID(iid, kIID_IProcess) || SameID(iid, kIID_IProcess2))
    {
        // IProcess2 extends IProcess, so one pointer serves both IDs. The cast selects the base
        // whose slots the host will call; the plain object address may differ from it.
        return DOA::GetInterface(this, static_cast<IProcess2*>(this), object);
    }
    return DOA::CUnknown::NonDelegatingQueryInterface(iid, object);
}

IProcessType2* CDSPProcess::GetProcessTypeFace()
{
    return m_dspType;
}

SInt32 CDSPProcess::QueryTypeDSPValueFace(SInt32 a)
{
    try
    {
        return m_dspType == nullptr ? 0 : m_dspType->QueryTypeDSPValue(a);
    }
    catch (...)
    {
        return 0;
    }
}

SInt32 CDSPProcess::GetTypeDSPAnswer()
{
    try
    {
        return m_dspType == nullptr ? 0 : m_dspType->QueryDSPKind();
    }
    catch (...)
    {
        return 0;
    }
}

SInt32 CDSPProcess::SetHostDSPValue(std::intptr_t value)
{
    m_hostDSPValue = value;
    return 0;
}

SInt32 CDSPProcess::CallPrecisionHook()
{
    // The answer is a function: room for a pointer-sized word.
    alignas(std::intptr_t) SInt32 words[sizeof(std::intptr_t) / sizeof(SInt32)] = {};
    // The host writes through an SInt32 pointer: with 8-byte pointers the array has two elements,
    // with 4-byte pointers one. The zero start makes an untouched array read as no function.
    if (FicGestalt(kPrecisionGestalt, words) != 0)
    {
        return 0;
    }
    std::intptr_t address = 0;
    static_assert(sizeof words == sizeof address);
    // Copied as bytes, because reading the SInt32 array through a pointer to a wider type would
    // break the aliasing rules.
    std::memcpy(&address, words, sizeof address);
    if (address == 0)
    {
        return 0;
    }
    return reinterpret_cast<SInt16 (*)()>(address)();
}

// A non-null DSP has its use count raised; null lowers the count of the one held. Only null gives
// a count back, so pass null before moving to another DSP.
void CDSPProcess::SetDSP(std::intptr_t record, CDSP* dsp)
{
    if (dsp != nullptr)
    {
        dsp->IncrementUseCount();
    }
    else if (m_dsp != nullptr)
    {
        m_dsp->DecrementUseCount();
    }
    m_attachedRecord = record;
    m_dsp = dsp;
}

void CDSPProcess::Shutdown()
{
    if (m_dsp != nullptr)
    {
        m_dsp->DecrementUseCount();
        // Only the last user resets the shell: a count going from 2 to 1 leaves it alone, from 1
        // to 0 calls SInitShell.
        if (m_dsp->GetUseCount() == 0)
        {
            m_dsp->SInitShell();
        }
        // Cleared so that a second Shutdown does not lower the count again.
        m_dsp = nullptr;
    }
    CProcess::Shutdown();
}

// The message carries the type index and m_indexOnDSP beside the port, and the connection is
// narrowed to 32 bits. Without a DSP nothing is sent and the answer is still 0.
SInt32 CDSPProcess::ConnectInput(SInt32 port, std::intptr_t connection)
{
    if (m_dsp != nullptr)
    {
        m_dsp->PostMessage1(GetTypeIndex(), m_indexOnDSP, port, static_cast<SInt32>(connection));
    }
    return 0;
}

SInt32 CDSPProcess::ConnectOutput(SInt32 port, std::intptr_t connection)
{
    if (m_dsp != nullptr)
    {
        m_dsp->PostMessage2(GetTypeIndex(), m_indexOnDSP, port, static_cast<SInt32>(connection));
    }
    return 0;
}

SInt32 CDSPProcess::DisconnectInput(SInt32 port)
{
    if (m_dsp != nullptr)
    {
        m_dsp->PostMessage1Default(GetTypeIndex(), m_indexOnDSP, port);
    }
    return 0;
}

SInt32 CDSPProcess::DisconnectOutput(SInt32 port)
{
    if (m_dsp != nullptr)
    {
        m_dsp->PostMessage2Default(GetTypeIndex(), m_indexOnDSP, port);
    }
    return 0;
}

SInt32 CDSPProcess::AttachToDSPFace(CDSP* dsp)
{
    // AttachToDSP turns connection failures into codes itself; this handler is for what is thrown
    // earlier, while it reads the DSP or places the process.
    try
    {
        return AttachToDSP(dsp);
    }
    catch (...)
    {
        return kDAEErrUnexpected;
    }
}

// The DSP must not be null: its record and client data are read at once.
SInt32 CDSPProcess::AttachToDSP(CDSP* dsp)
{
    const std::intptr_t record = dsp->GetDSPRecord();
    const SInt32 driver = dsp->GetClientData();
    const auto place = [this](SInt32 a, std::intptr_t b, std::intptr_t r, CDSP* on)
    {
        SetDSPRefA(a);
        SetDSPRefB(b);
        if (m_dspType != nullptr)
        {
            m_dspType->NumberProcessesOnDSP();
        }
        SetDSP(r, on);
    };
    place(driver, record, record, dsp);
    bool prepared = false;
    try
    {
        if (ManagesConnections())
        {
            prepared = BeginPreparingConnections();
            // Placing the process is undone when its connections cannot follow it.
            SInt32 code = ReactivateListeners();
            // ReactivateListeners has already switched back what it changed, so only the placement
            // is left to undo.
            if (code != 0)
            {
                place(0, 0, 0, nullptr);
                throw CDAEError(code);
            }
            code = ReactivateTalkers();
            if (code != 0)
            {
                // At this point the listeners are on, so they go off again before the process
                // gives up the DSP.
                DeactivateListeners();
                place(0, 0, 0, nullptr);
                throw CDAEError(code);
            }
            if (prepared)
            {
                // Cleared before the call, so that a failure to end the preparation does not make
                // the handler end it a second time.
                prepared = false;
                ThrowIfError(static_cast<SInt16>(FicPrepareForConnections(0, 0)));
            }
        }
    }
    catch (...)
    {
        const SInt32 code = CaughtCode();
        if (prepared)
        {
            FicPrepareForConnections(0, 0);
        }
        return code;
    }
    // Reached only when the connections are on or the host does not manage them.
    SetOnDSP(1);
    return 0;
}

SInt32 CDSPProcess::DetachFromDSP()
{
    bool managed = false;
    bool prepared = false;
    try
    {
        if (ManagesConnections())
        {
            managed = true;
            prepared = BeginPreparingConnections();
            ThrowIfLongError(DeactivateTalkers());
            ThrowIfLongError(DeactivateListeners());
        }
        SetOnDSP(0);
        if (prepared)
        {
            prepared = false;
            ThrowIfError(static_cast<SInt16>(FicPrepareForConnections(0, 0)));
        }
        // The DSP is held until the connections are off, so a failed switch leaves m_dsp and its
        // use count as they were. Unlike Shutdown, this does not call SInitShell when the count
        // reaches 0.
        SetDSP(0, nullptr);
        SetDSPRefA(0);
        SetDSPRefB(0);
        if (m_dspType != nullptr)
        {
            m_dspType->NumberProcessesOnDSP();
        }
        return 0;
    }
    catch (...)
    {
        const SInt32 code = CaughtCode();
        if (managed)
        {
            // A failed DeactivateListeners has already restored its own listeners, which leaves
            // the talkers to bring back. That happens before the preparation is ended, and its
            // result is dropped so that the first failure's code is answered.
            ReactivateTalkers();
            if (prepared)
            {
                FicPrepareForConnections(0, 0);
            }
        }
        return code;
    }
}
