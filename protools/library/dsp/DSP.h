#pragma once

// One DSP chip of the host's accelerator cards that the plug-in has taken for its own code: it
// loads the code into a shell on the chip, talks to the chip's host interface (host commands,
// 24-bit data words, host flags) and answers the shell operations the host asks of it.
//
// The chip is reached through the host's DSP system interface (DSI mode, chosen when the object is
// attached while the DSI serves its accessors). The layer does not drive the host-interface
// registers itself: without the DSI, an operation on a chip changes nothing and answers -7201 (a
// read answers -1). The info record the object copies is data, never a register block.
//
// DSP records are the host's handles of its chips: pointer-sized (std::intptr_t) everywhere.
//
// Threads: whatever thread the host calls on; CProcessDSP guards its exchanges with a critical
// section, CDSP itself takes no lock.

#include <cstddef>
#include <cstdint>

#include "platform/carbon/MacTypes.h"

struct SDsiDSPRecord;
struct SDsiShellRecord;
#include "platform/corefoundation/CFBundle.h"

// A host command or a wait that the chip did not take in time.
inline constexpr SInt32 kDSPErrTimedOut = -7218;
// An operation on the 32-bit interface without a chip.
inline constexpr SInt32 kDSPErrNoDSP = -7201;
inline constexpr SInt32 kDSPErrNoCodeResource = -7061;

// Host bit numbers of the DSI's host-bit entries.
enum EDSPHostBit : SInt32
{
    kHostBitReceiveReady = 0,
    kHostBitTransmitReady = 1,
    kHostBitTransmitterReady = 2,
    kHostBitHF0 = 4,
    kHostBitHF1 = 5,
    kHostBitHF2 = 6,
    kHostBitHF3 = 7,
    kHostBitHF4 = 8,
    kHostBitHF5 = 9,
    kHostBitDetach = 10,
};

#pragma pack(push, 2)

class CDSP
{
public:
    CDSP();
    CDSP(const CDSP&) = delete;
    CDSP& operator=(const CDSP&) = delete;
    // Destroys the shell made for this object.
    virtual ~CDSP();

    // Keeps the record, copies the chip's info record and makes a shell whose host-code handler
    // is the layer's own. A null record leaves the object without a chip.
    virtual void AttachDSP(std::intptr_t record);
    // Gives the chip back to the host's first shell, without this object as its client.
    virtual void DetachDSP();
    // An exchange with the chip's shell code; true when this call opened it.
    virtual bool BeginExchange() { return false; }
    virtual void EndExchange() {}
    // The first chip of the host's list that has no client; 0 when none (a list failure is thrown).
    virtual std::intptr_t FindFreeDSP();
    // Loads the bundle's 'SACD' resource as the shell's code and loads the shell with this object
    // as the chip's client. Failures are thrown as CDAEError; the resource file is restored.
    virtual void LoadDSPCode(CFBundleRef bundle, SInt16 resourceID);

    // Host commands and data words: 0 or the code of the DSI (a time-out among them).
    virtual SInt32 DoHostCommand(SInt16 command);
    virtual SInt32 DoHostCommandWhenReady(SInt16 command);
    // command, then the arguments, then the replies (each reply -1 until it is read).
    virtual SInt32 SendMessageArray(SInt16 command, SInt32 replyCount, SInt32* replies, SInt32 argCount,
                                    const SInt32* args);
    // The arguments first, then the command, then the replies.
    virtual SInt32 SendArgsThenCommandArray(SInt16 command, SInt32 replyCount, SInt32* replies,
                                            SInt32 argCount, const SInt32* args);
    template <typename... A> SInt32 SendMessage(SInt16 command, SInt32 replyCount, SInt32* replies, A... args)
    {
        const SInt32 words[sizeof...(A) + 1] = {static_cast<SInt32>(args)..., 0};
        return SendMessageArray(command, replyCount, replies, sizeof...(A), words);
    }
    template <typename... A>
    SInt32 SendArgsThenCommand(SInt16 command, SInt32 replyCount, SInt32* replies, A... args)
    {
        const SInt32 words[sizeof...(A) + 1] = {static_cast<SInt32>(args)..., 0};
        return SendArgsThenCommandArray(command, replyCount, replies, sizeof...(A), words);
    }
    // One 24-bit word, sign-extended; -1 when it cannot be read.
    virtual SInt32 GetLoLong();
    virtual SInt32 SendLoLong(SInt32 value);
    virtual SInt32 SendLoLongs(const SInt32* values, SInt32 count);
    virtual SInt32 GetLoLongs(SInt32* values, SInt32 count);
    // The card type of the chip (0 without one).
    virtual SInt32 GetCardType();

    std::intptr_t GetDSPRecord() const { return m_record; }
    void SetDSPRecord(std::intptr_t record) { m_record = record; }
    SDsiShellRecord* GetShell() const { return m_shell; }
    SInt32 GetClientData() const { return m_clientData; }
    void SetClientData(SInt32 data) { m_clientData = data; }
    bool IsInDSIMode() const { return m_dsiMode != 0; }

    // The processes placed on this chip.
    SInt16 GetUseCount() const { return m_useCount; }
    void IncrementUseCount() { ++m_useCount; }
    void DecrementUseCount() { --m_useCount; }

    // The shell operations, each one exchange with the chip (16-bit codes of the DSI).
    virtual SInt16 SGetXWord(SInt32 a, SInt32 b);
    virtual SInt16 SGetYWord(SInt32 a, SInt32 b);
    virtual SInt16 SGetPWord(SInt32 a, SInt32 b);
    virtual SInt16 SChangeXBits(SInt32 a, SInt32 b, SInt32 c);
    virtual SInt16 SChangeYBits(SInt32 a, SInt32 b, SInt32 c);
    virtual SInt16 SChangePBits(SInt32 a, SInt32 b, SInt32 c);
    virtual SInt16 SExecute(SInt16 a);
    virtual SInt16 SSetLeftRightBit(SInt32 a);
    virtual SInt16 SGetControlLatch(SInt32 a);
    virtual SInt16 SSetControlLatch(SInt32 a);
    virtual SInt16 SInitShell();
    virtual SInt16 SStartShell();
    virtual SInt16 SPauseShell();
    virtual SInt16 SResumeShell();
    virtual SInt16 SSetInputDelay(SInt32 a);
    virtual SInt16 SSetOutputDelay(SInt32 a);
    virtual SInt16 SUpdateDSPPeripheral();
    // The answer goes where `out` points: pointer-sized.
    virtual SInt16 SGetDSPCodeInfo(SInt16 selector, std::intptr_t out);

    // The messages that tell the shell code about a process's connections (CProcessDSP).
    virtual void PostMessage1(SInt16 typeIndex, SInt16 indexOnDSP, SInt32 port, SInt32 connection) = 0;
    virtual void PostMessage2(SInt16 typeIndex, SInt16 indexOnDSP, SInt32 port, SInt32 connection) = 0;
    virtual void PostMessage1Default(SInt16 typeIndex, SInt16 indexOnDSP, SInt32 port) = 0;
    virtual void PostMessage2Default(SInt16 typeIndex, SInt16 indexOnDSP, SInt32 port) = 0;

    void* GetHostPort() const { return m_registersCopy; }
    SInt32 GetInfoWordA() const { return m_infoWords[0]; }
    SInt32 GetInfoWordB() const { return m_infoWords[1]; }
    // A 32-bit word of the copied info record; 0 for an offset past its end.
    SInt32 GetInfoWordAt(std::size_t offset) const;
    // Flushes writes on their way to the card; 0 in DSI mode.
    SInt32 SyncHostPort();
    // Keeps a register block (none in DSI mode) and notes the card type.
    virtual void SetHostPort(void* registers);

    // The host flags of the 8-bit interface.
    SInt32 ReadHF0();
    SInt32 ReadHF1();
    void RaiseHF0() { WriteHF0(true); }
    void LowerHF0() { WriteHF0(false); }
    void WriteHF0(bool on);
    void RaiseHF1() { WriteHF1(true); }
    void LowerHF1() { WriteHF1(false); }
    void WriteHF1(bool on);
    SInt32 ReadHF2();
    SInt32 ReadHF3();
    SInt32 TestStatusBit(SInt32 bit);
    SInt32 TestControlBit(SInt32 bit);
    SInt32 SetControlBit(SInt32 bit);
    SInt32 ClearControlBit(SInt32 bit);

    // Whether the bundle has 'PEN ' resources: counted by every constructor (IsPenResourcePresent)
    // or afresh (HasPenResources).
    static bool IsPenResourcePresent();
    static bool HasPenResources();

protected:
    SDsiDSPRecord* Record() const { return reinterpret_cast<SDsiDSPRecord*>(m_record); }
    SInt32 HostCommandBase() const { return m_hostCommandBase; }
    void SetHostCommandBase(SInt32 base) { m_hostCommandBase = base; }
    void SetRegisterPointers(void* registers)
    {
        m_registers = registers;
        m_registersCopy = registers;
    }
    // The DSI command number of a host command.
    virtual UInt16 DsiCommandFor(SInt16 command) const
    {
        return static_cast<UInt16>(command + m_hostCommandBase);
    }
    SInt32 Exchange(SInt16 command, bool argsFirst, SInt32 replyCount, SInt32* replies, SInt32 argCount,
                    const SInt32* args);

private:
    template <typename Op> SInt16 ShellOperation(Op op);

    void* m_registers = nullptr;
    UInt8 m_info[78] = {};
    void* m_registersCopy = nullptr;
    SInt32 m_infoWords[3] = {};
    std::intptr_t m_record = 0;
    SDsiShellRecord* m_shell = nullptr;
    SInt16 m_useCount = 0;
    UInt8 m_cardType18 = 0;
    UInt8 m_cardType18Or19 = 0;
    SInt32 m_clientData = 0;
    UInt8 m_dsiMode = 0;
    SInt32 m_hostCommandBase = 18;
};

#pragma pack(pop)
