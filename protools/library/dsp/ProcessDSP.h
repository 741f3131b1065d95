#pragma once

// The DSP chip classes the layer makes: CProcessDSP adds the message protocol of the plug-in's
// DSP shell code and a critical section around every exchange; CGenericDSP host-flag operations
// with empty defaults; COnyxChipDSP and CPrestoChipDSP the chip whose host interface has 32-bit
// registers (host commands doubled, data words waited for); C321ChipDSP the 8-bit interface with
// its flags from the DSI. GetNewCProcessDSP picks the class by the chip's card.
//
// Threads: whatever thread the host calls on; exchanges are serialised by the critical section.

#include <cstdint>

#include "platform/carbon/MacMemory.h"
#include "protools/library/dsp/DSP.h"

inline constexpr SInt32 kDSPErrNoShellAnswer = -7433;
inline constexpr SInt32 kDSPErrStateMemory = -108;

#pragma pack(push, 2)

class CProcessDSP : public CDSP
{
public:
    CProcessDSP();
    ~CProcessDSP() override;

    // Also makes the critical section, unless the engine's 'pisi' interface says there is none.
    void AttachDSP(std::intptr_t record) override;
    bool BeginExchange() override;
    void EndExchange() override;

    // The init and start host commands, each one exchange: the command's code.
    SInt16 SInitShell() override;
    SInt16 SStartShell() override;
    // The group's code information first; the DSI only when there is no group.
    SInt16 SGetDSPCodeInfo(SInt16 selector, std::intptr_t out) override;

    // --- the message protocol: the message host command, the code first ---
    SInt32 QueryMessage0();
    void PostMessage1(SInt16 a, SInt16 b, SInt32 c, SInt32 address) override;
    void PostMessage2(SInt16 a, SInt16 b, SInt32 c, SInt32 address) override;
    void PostMessage1Default(SInt16 a, SInt16 b, SInt32 c) override;
    void PostMessage2Default(SInt16 a, SInt16 b, SInt32 c) override;
    SInt32 PostMessage3(SInt16 a, SInt16 b, SInt16 c);
    SInt32 PostMessage4(SInt16 a, SInt16 b, SInt16 c);
    SInt32 PostMessage6(SInt16 a, SInt16 b, bool on);
    SInt32 PostMessage7(SInt16 a, SInt16 b, bool on);
    SInt32 SetSingleAddress(SInt32 address);
    SInt32 SetAddressPair(SInt32 first, SInt32 second);
    void GetAddressPair(SInt16* first, SInt16* second) const;
    // -108 for a missing state block or one smaller than its count of words.
    SInt32 SetStateData(Handle xData, SInt32 xCount, Handle yData, SInt32 yCount, SInt32 p, SInt32 q,
                        SInt32 r, SInt32 s, SInt32 t);
    // -7433 (nothing sent) when the shell answers -1 to message 12.
    SInt32 PostMessage11(SInt32 a, SInt32 b, SInt32 c);
    SInt32 QueryMessage13(SInt32 a, SInt32 b);
    SInt32 QueryMessage12();
    SInt32 PostMessage14();
    SInt32 QueryMessage15(bool on);
    SInt32 QueryMessage15Pair(bool on, SInt32 a, SInt32 b, SInt32* out);
    SInt32 GetCurrentTimeOfDay(SInt32* out);
    SInt32 PostMessageWords(SInt32 code, SInt16 b, SInt16 c);
    void WaitForExchange();
    SInt32 GetAddressBase() const { return m_addressBase; }
    void SetMessageCommand(SInt16 command) { m_messageCommand = command; }
    void SetInitCommand(SInt16 command) { m_initCommand = command; }
    void SetStartCommand(SInt16 command) { m_startCommand = command; }
    // True when the word went.
    virtual bool TrySendLoLong(SInt32 value);
    virtual SInt32 TryGetLoLong(bool* ok);
    virtual bool IsTransmitReady() { return true; }
    virtual bool IsReceiveReady() { return true; }

    std::intptr_t GetCriticalSection() const { return m_criticalSection; }

protected:
    void SetAddressConstants(SInt32 base, SInt32 firstDefault, SInt32 secondDefault);

private:
    template <typename... A> SInt32 Post(A... words);
    template <typename... A> SInt32 Query(SInt32 replyCount, SInt32* replies, A... words);

    SInt16 m_addressPair[2] = {-1, -1};
    SInt16 m_singleAddress = 0;
    SInt32 m_addressBase = 0xFFC0;
    SInt32 m_defaultAddress[2] = {63, 63};
    SInt16 m_messageCommand = 13;
    SInt16 m_initCommand = 0;
    SInt16 m_startCommand = 1;
    std::intptr_t m_criticalSection = 0;
    UInt8 m_busy = 0;
};

class CGenericDSP : public CProcessDSP
{
public:
    virtual void SetChipData(SInt32 value) { m_chipValue = value; }
    virtual SInt32 GetChipData() { return m_chipValue; }
    virtual bool GetHF1() { return false; }
    virtual bool GetHF3() { return false; }
    virtual void SetHF1() {}
    virtual void ClearHF1() {}

private:
    SInt32 m_chipValue = 0;
};

// The 32-bit host interface.
class COnyxChipDSP : public CGenericDSP
{
public:
    COnyxChipDSP();

    SInt32 DoHostCommand(SInt16 command) override;
    SInt32 DoHostCommandWhenReady(SInt16 command) override;
    SInt32 GetLoLong() override;
    SInt32 SendLoLong(SInt32 value) override;
    SInt16 SSetLeftRightBit(SInt32) override { return 0; }
    void SetHostPort(void* registers) override;

    bool TrySendLoLong(SInt32 value) override;
    SInt32 TryGetLoLong(bool* ok) override;
    bool IsTransmitReady() override;
    bool IsReceiveReady() override;
    bool GetHF1() override;
    void SetHF1() override;
    void ClearHF1() override;
    bool GetHF3() override;
    // 0 once a bit of the mask reads 1; the DSI's code (a time-out) when it does not.
    virtual SInt32 WaitStatusBits(UInt32 mask);
    void SetHF0() { SetControlBits(0x08); }
    void ClearHF0() { ClearControlBits(0x08); }
    bool GetHF0() { return TestControlBits(0x08); }
    void SetHF2() { SetControlBits(0x20); }
    bool GetHF2() { return TestControlBits(0x20); }
    bool GetHF4();
    bool GetHF5();
    void SetControlBits(UInt32 mask);
    void ClearControlBits(UInt32 mask);
    bool TestControlBits(UInt32 mask);
    void DiscardReceiveWord();
    SInt16 ClearMemoryBits(SInt32 space, SInt32 address, SInt32 mask);
    SInt16 SetMemoryBits(SInt32 space, SInt32 address, SInt32 mask);
    SInt16 WriteMemoryBits(SInt32 space, SInt32 address, SInt32 value);
    SInt32 GetHostInterrupt() { return 0; }

protected:
    UInt16 DsiCommandFor(SInt16 command) const override
    {
        return static_cast<UInt16>((command + m_wideCommandBase) * 2);
    }
    void SetWideCommandBase(SInt32 base) { m_wideCommandBase = base; }

private:
    bool HostBit(SInt32 bit);
    SInt16 ChangeMemoryBits(SInt32 space, SInt32 address, SInt32 b, SInt32 c);

    SInt32 m_wideCommandBase = 58;
};

class CPrestoChipDSP : public COnyxChipDSP
{
public:
    CPrestoChipDSP();
};

class C321ChipDSP : public CGenericDSP
{
public:
    C321ChipDSP();

    bool GetHF1() override;
    bool GetHF3() override;
    void SetHF1() override;
    void ClearHF1() override;
};

#pragma pack(pop)

// A new chip object for the record, by its card: type 18 CProcessDSP, type 21 COnyxChipDSP, a
// Presto chip CPrestoChipDSP, a DSP321 C321ChipDSP; anything else throws std::runtime_error.
CProcessDSP* GetNewCProcessDSP(std::intptr_t record);
