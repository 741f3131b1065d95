/*
 * Supplies the base answers of the plug-in group: a request that no derived group overrides ends
 * here with a fixed status and, in many cases, a zeroed output. Some operations do more: they keep
 * the sample rate, the format pair, the host pointer and the context word, or pack arguments into
 * a record and send it out through SendHostRecord. The callback is a file-level pointer and not a
 * group member, so the free senders work without a group object, but it has to be installed before
 * a record can go out. The base lock operations hold no lock, while YieldGroupLock is written for
 * overrides that count their holds.
 */
#include "protools/library/entry/ProcessGroupInterface.h"

#include <cstring>
#include <type_traits>

#include "platform/carbon/MacMemory.h"
#include "protools/library/entry/PlugInEntry.h"
#include "protools/library/shell/HostLibraries.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/util/HostCodes.h"

namespace
{

// Null until SetHostCallback stores a callback, and null again if it is handed null. It belongs to
// the process: a second group would share it, and the base destructor does not reset it.
FicHostCallbackProc g_hostCallback = nullptr;

// Both spec-matching defaults return this failure, so a group that overrides neither is not taken
// to have matched.
constexpr SInt32 kNoPlugInSpecMatch = -7055;
constexpr SInt32 kNoStemFormats = -7110;
constexpr SInt32 kGroupQueryE = -7102;
constexpr SInt32 kNoGroupInfo = -7026;
constexpr SInt32 kHostRequest156 = -7304;

// Writes an answer where the host gave room for one.
template <typename T> void Answer(T* out, std::type_identity_t<T> value)
{
    // A null pointer means the caller does not want this answer, so the write is skipped and the
    // operation still returns its usual status. The value is kept out of template deduction: with
    // a UInt8 pointer and the literal 1, T comes from the pointer and the literal converts, where
    // plain deduction would find UInt8 and int and fail to compile.
    if (out != nullptr)
    {
        *out = value;
    }
}

// T{} is 0 for integers and null for pointers. Given a text buffer, T is a single character, so
// one byte is zeroed and the rest of the buffer keeps its contents.
template <typename T> void Clear(T* out)
{
    Answer(out, T{});
}

} // namespace

// Building a group sets the process-wide lock level to 99, replacing whatever level was set
// before. The leading :: is needed because inside the class the plain name finds the virtual
// method, which hides the free function.
CProcessGroupInterface::CProcessGroupInterface()
{
    ::SetHostCallLockLevel(99);
}

CProcessGroupInterface::~CProcessGroupInterface() = default;

// NewMachOPlugIn calls this right after the factory returns the group. A result other than 0 makes
// it delete the group and hand the code to the host, so an override that fails must leave the
// object fit for destruction.
SInt32 CProcessGroupInterface::Initialize()
{
    return 0;
}

bool CProcessGroupInterface::IsSelectorSupported(SInt32 selector)
{
    // Just the low 16 bits are judged, so 0x10005 counts as 5.
    const auto low = static_cast<UInt16>(selector);
    // Accepts 0 to 173 and, read as signed 16-bit numbers, -6 to -1. So 173 passes and 174 does
    // not; -6 becomes 0xFFFA and passes, while -7 becomes 0xFFF9 and does not.
    return low < 174 || low > 0xFFF9;
}

SInt32 CProcessGroupInterface::GetVersion()
{
    return 1;
}
SInt32 CProcessGroupInterface::GroupQueryA()
{
    return 0;
}
SInt32 CProcessGroupInterface::DrawView(UInt32, SInt32, Rect*)
{
    return 0;
}
SInt32 CProcessGroupInterface::HandleViewClick(UInt32, SInt32, EventRecord*)
{
    return 0;
}
SInt32 CProcessGroupInterface::HandleViewKey(UInt32, SInt32, EventRecord*, UInt8*)
{
    return 0;
}
SInt32 CProcessGroupInterface::Idle(UInt32, SInt32, EventRecord*)
{
    return 0;
}
SInt32 CProcessGroupInterface::GetViewRect(UInt32, SInt32, Rect*)
{
    return 0;
}
SInt32 CProcessGroupInterface::SetViewPort(UInt32, SInt32, OpaqueGrafPtr*)
{
    return 0;
}
SInt32 CProcessGroupInterface::SetViewOrigin(UInt32, SInt32, Point)
{
    return 0;
}

// Writes a Pascal string: a length byte, then the characters, with no terminating zero. maxLength
// leaves the length byte out, so the buffer needs maxLength + 1 bytes, and name must not be null.
SInt32 CProcessGroupInterface::GetManufacturerName(SInt32 maxLength, char* name)
{
    static const char kName[] = "Other";
    auto* text = reinterpret_cast<unsigned char*>(name);
    text[0] = 0;
    // Clamps to the range 0 to 5, the length of the built-in name. A maxLength of 3 gives the
    // length byte 3 and "Oth", 20 gives 5 and the whole name, and -1 gives 0 and copies nothing.
    const SInt32 length = maxLength < 0 ? 0 : maxLength < 5 ? maxLength : 5;
    std::memcpy(text + 1, kName, static_cast<std::size_t>(length));
    text[0] = static_cast<unsigned char>(length);
    return 0;
}

SInt32 CProcessGroupInterface::GetTypeLong(UInt32, SInt32* value)
{
    Clear(value);
    return 0;
}
// A zero in the first byte reads as empty both as a C string and as a Pascal string, so the length
// limit plays no part here.
SInt32 CProcessGroupInterface::GetTypeName(UInt32, SInt32, char* name)
{
    Clear(name);
    return 0;
}

SInt32 CProcessGroupInterface::SetSampleRate(SInt32 rate)
{
    m_sampleRate = rate;
    return 0;
}

SInt32 CProcessGroupInterface::SetHostValue(SInt32)
{
    return 0;
}

// Takes the record apart by byte offset: byte 0 is the kind, byte 1 is skipped, and bytes 2 to 5
// are the value in the machine's own byte order. The record must be non-null and hold at least six
// bytes.
SInt32 CProcessGroupInterface::SetHostFormatRecord(SFicTimeCodeInfo* record)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(record);
    m_hostFormatKind = static_cast<SInt8>(bytes[0]);
    // Offset 2 is not a multiple of four, so the value is copied bytewise; reading it through an
    // SInt32 pointer could be a misaligned access.
    std::memcpy(&m_hostFormatValue, bytes + 2, sizeof m_hostFormatValue);
    return 0;
}

SInt32 CProcessGroupInterface::GroupQueryB()
{
    return 0;
}
SInt32 CProcessGroupInterface::ActivateView(UInt32, SInt32)
{
    return 0;
}
SInt32 CProcessGroupInterface::DeactivateView(UInt32, SInt32)
{
    return 0;
}
SInt32 CProcessGroupInterface::GetInputChannelCount(UInt32, SInt32, SInt16* count)
{
    Clear(count);
    return 0;
}

// Fills the whole table with -100 and still returns a failure, so a caller that looks at the table
// despite the status finds one fixed marker and not leftover memory. Unlike the outputs that go
// through Clear, formats must not be null.
SInt32 CProcessGroupInterface::GetStemFormats(UInt32, SInt32, SFicPlugInStemFormats* formats)
{
    for (SInt32& format : formats->fFormats)
    {
        format = -100;
    }
    return kNoStemFormats;
}

// The result is the stored pointer and not a status, so a non-zero value is no error here. Storing
// null turns the outgoing messages off, because SendHostRecord then refuses them.
std::intptr_t CProcessGroupInterface::SetHostCallback(FicHostCallbackProc callback)
{
    g_hostCallback = callback;
    return reinterpret_cast<std::intptr_t>(callback);
}

SInt32 CProcessGroupInterface::GetTypeInfo(UInt32, SInt32, EventRecord*)
{
    return 0;
}
SInt32 CProcessGroupInterface::NotifyTypesA()
{
    return 0;
}
SInt32 CProcessGroupInterface::GetOutputChannelCount(UInt32, SInt32, SInt16* count)
{
    Clear(count);
    return 0;
}
SInt32 CProcessGroupInterface::NotifyTypesB()
{
    return 0;
}
SInt32 CProcessGroupInterface::CreateInstance(UInt32, SInt32*)
{
    return 0;
}
SInt32 CProcessGroupInterface::DeleteInstance(UInt32, SInt32)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest144(UInt32, SInt32)
{
    return 0;
}
SInt32 CProcessGroupInterface::GroupQueryC()
{
    return 0;
}
SInt32 CProcessGroupInterface::CountTypes(SInt16* count)
{
    Clear(count);
    return 0;
}
SInt32 CProcessGroupInterface::SetInputPortCount(UInt32, SInt32, SInt16)
{
    return 0;
}
SInt32 CProcessGroupInterface::SetOutputPortCount(UInt32, SInt32, SInt16)
{
    return 0;
}
SInt32 CProcessGroupInterface::GetTypeShort(UInt32, SInt16* value)
{
    Clear(value);
    return 0;
}
SInt32 CProcessGroupInterface::GroupQueryD(SInt32, SInt32, SInt32, SInt32, SInt32, SInt32, UInt8* flag)
{
    Clear(flag);
    return 0;
}
// The one GroupQuery default that is a failure; its siblings return 0.
SInt32 CProcessGroupInterface::GroupQueryE()
{
    return kGroupQueryE;
}
SInt32 CProcessGroupInterface::IsInputConnected(UInt32, SInt32, SInt32, UInt8* connected)
{
    Clear(connected);
    return 0;
}

// Answers 1 whatever the port number, where the two connection queries around it answer 0.
SInt32 CProcessGroupInterface::QueryInputPort(UInt32, SInt32, SInt32, UInt8* answer)
{
    Answer(answer, 1);
    return 0;
}

SInt32 CProcessGroupInterface::IsOutputConnected(UInt32, SInt32, SInt32, UInt8* connected)
{
    Clear(connected);
    return 0;
}
SInt32 CProcessGroupInterface::ConnectInput(UInt32, SInt32, SInt32, std::intptr_t)
{
    return 0;
}
SInt32 CProcessGroupInterface::ConnectOutput(UInt32, SInt32, SInt32, std::intptr_t)
{
    return 0;
}
SInt32 CProcessGroupInterface::DisconnectInput(UInt32, SInt32, SInt32)
{
    return 0;
}
SInt32 CProcessGroupInterface::DisconnectOutput(UInt32, SInt32, SInt32)
{
    return 0;
}
SInt32 CProcessGroupInterface::GroupQueryF()
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest35(SInt32* value, char**)
{
    Clear(value);
    return 0;
}

// With kind 21 and count 1 the result is *answer 1 and *value 27; with kind 21 and count 0, or
// another kind, *answer is 0 and *value keeps what it had. A null answer is tolerated just outside
// the matching case, since inside it both pointers are written directly.
SInt32 CProcessGroupInterface::HostRequest136(SInt16 kind, SInt32* answer, SInt32 count, UInt32* value)
{
    Clear(answer);
    if (kind == 21 && count > 0)
    {
        *answer = 1;
        *value = 27;
    }
    return 0;
}

SInt32 CProcessGroupInterface::GetInstanceDSPRefs(SInt32* first, SInt32* second, UInt32, SInt32, SInt32)
{
    Clear(first);
    Clear(second);
    return 0;
}

// Neither of the two DSP reference operations calls the other, so a derived group that overrides
// one has to decide about the second as well.
SInt32 CProcessGroupInterface::GetInstanceDSPRefsAgain(SInt32* first, SInt32* second, UInt32, SInt32, SInt32)
{
    Clear(first);
    Clear(second);
    return 0;
}

// The record holds the caller's own two output pointers, so the host can write its answers
// straight into the caller's variables. They are zeroed first, so they read 0 when the send fails
// before the host is reached.
SInt32 CProcessGroupInterface::HostMessage10(std::intptr_t* out1, SInt32* out2, SInt16 a, SInt16 b, SInt16 c,
                                             SInt16 d)
{
    Clear(out1);
    Clear(out2);
    // Testing here, ahead of the same test in SendHostRecord, ends the call before FicGestalt is
    // asked for nothing.
    if (g_hostCallback == nullptr)
    {
        return kDAEErrNoHostCallback;
    }
    SFicMessage10Record record{};
    record.fOut1 = out1;
    record.fOut2 = out2;
    record.fHostContext = m_hostContext;
    SInt32 extended = 0;
    // Both conditions count: a query that succeeds with the answer 0 still selects the plain form,
    // message 10.
    const bool withValues = FicGestalt(0x77687366 /* 'whsf' */, &extended) == 0 && extended != 0;
    // In the plain form the four fields stay 0 from the record's initialisation, and a, b, c and d
    // have no effect.
    if (withValues)
    {
        record.fD = d;
        record.fC = c;
        record.fB = b;
        record.fA = a;
    }
    // Both messages carry the same record type and size, so the message number is what tells the
    // receiver whether the four values were filled in. The 16-bit result widens with its sign:
    // -7176 stays -7176.
    return SendHostRecord(withValues ? kFicMessage17 : kFicMessage10, &record, sizeof record, true);
}

SInt32 CProcessGroupInterface::HostMessage11(std::intptr_t a, SInt32 b)
{
    const SFicMessage11Record record{a, b, m_hostContext};
    return SendHostRecord(kFicMessage11, &record, sizeof record, false);
}

SInt32 CProcessGroupInterface::HostMessage12(SInt32 a, SInt32 b, SInt32 c, SInt32 d)
{
    const SFicMessageWords record{{a, b, c, d}};
    return SendHostRecord(kFicMessage12, &record, sizeof record, false);
}

// Two words are given but the record type has four, so the last two travel as 0.
SInt32 CProcessGroupInterface::HostMessage14(SInt32 a, SInt32 b)
{
    const SFicMessageWords record{{a, b, 0, 0}};
    return SendHostRecord(kFicMessage14, &record, sizeof record, false);
}

// Goes through the free function so that this method and callers without a group build the same
// record.
SInt32 CProcessGroupInterface::HostMessage19(SInt32 a, SInt32 b, SInt32 c)
{
    return SendHostRequest19(a, b, c);
}

SInt32 CProcessGroupInterface::HostMessage20(SInt32 a, SInt32 b)
{
    return SendHostRequest20(a, b);
}

SInt32 CProcessGroupInterface::GetControlCount(UInt32, SInt32, SInt16* count)
{
    Clear(count);
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest132(UInt32, SInt32, SInt32* value)
{
    Clear(value);
    return 0;
}
SInt32 CProcessGroupInterface::IsControlAutomatable(UInt32, SInt32, SInt32, SInt16* answer)
{
    Clear(answer);
    return 0;
}
SInt32 CProcessGroupInterface::GetControlNumSteps(UInt32, SInt32, SInt32, SInt32* steps)
{
    Clear(steps);
    return 0;
}
SInt32 CProcessGroupInterface::GetControlValueString(UInt32, SInt32, SInt32, char* text)
{
    Clear(text);
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest131(UInt32, SInt32, SInt32, char*, SInt32, UInt32, SInt16* out)
{
    Clear(out);
    return 0;
}
SInt32 CProcessGroupInterface::GetControlValue(UInt32, SInt32, SInt32, SInt32* value)
{
    Clear(value);
    return 0;
}
SInt32 CProcessGroupInterface::SetControlValueFromHost(UInt32, SInt32, SInt32, SInt32)
{
    return 0;
}
SInt32 CProcessGroupInterface::SetControlTimeRamp(UInt32, SInt32, SInt32, SFicAutoTimeRampData*)
{
    return 0;
}
// This 0 is a null pointer and not a success status; the overload with an answer parameter keeps
// the two apart.
std::intptr_t CProcessGroupInterface::HostRequest73(UInt32, SInt32, SInt32)
{
    return 0;
}
std::intptr_t CProcessGroupInterface::HostRequest74(UInt32, SInt32, SInt32)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest120(UInt32, SInt32, UInt32, SInt16)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest121(UInt32, SInt32, UInt32, SInt16, SInt16, SInt16)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest129(UInt32, SInt32, UInt32, SInt16)
{
    return 0;
}
// Refuses instead of answering zeros and writes neither output, so a caller has to test the status
// before reading them.
SInt32 CProcessGroupInterface::GetTypeFlagPair(UInt32, SInt32, char*, SInt32*)
{
    return kNotImplemented;
}
SInt32 CProcessGroupInterface::GetTypeLongChecked(UInt32, SInt32, SInt32*)
{
    return kNotImplemented;
}
SInt32 CProcessGroupInterface::GetGroupKind()
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest39(UInt32, SInt32, SInt32, UInt8)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest51(UInt32, SInt32, SInt32, UInt8* out)
{
    Clear(out);
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest50(UInt32, SInt32, SInt32, UInt8)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest52(UInt32, SInt32, SInt32, UInt8* out)
{
    Clear(out);
    return 0;
}
SInt32 CProcessGroupInterface::GetTypeOption(UInt32, SInt32, UInt32, UInt32, SInt32*)
{
    return 0;
}
SInt32 CProcessGroupInterface::GetCategory(UInt32, SInt32, UInt32*)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest135(UInt32, SInt32, UInt32, UInt32*)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest53(UInt32, SInt32, SInt32* out)
{
    Clear(out);
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest54(UInt32, SInt32, SInt32, SInt32* out)
{
    Clear(out);
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest55(UInt32, SInt32, SInt32, char*)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest146(UInt32, SInt32, SInt32, char* out)
{
    Clear(out);
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest147(UInt32, SInt32, char, SInt32* out)
{
    Clear(out);
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest148(UInt32, SInt32, char, SInt32, SInt32* out)
{
    Clear(out);
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest149(UInt32, SInt32, UInt8* out)
{
    Clear(out);
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest150(UInt32, SInt32)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest160(UInt32, SInt32, SInt32, SInt32, UInt8)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest161(UInt32, SInt32, UInt8*)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest162(UInt32, SInt32, SInt32, void*, UInt8*)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest163(UInt32, SInt32)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest164(UInt32, SInt32, SInt32, SInt32)
{
    return 0;
}
// The base versions of the chunk count, ID, name, size, get and set calls return 0 and leave their
// outputs alone. A group that keeps chunks should override them together, or its own answers get
// mixed with untouched ones.
SInt32 CProcessGroupInterface::GetChunkCount(UInt32, SInt32, SInt32*)
{
    return 0;
}
SInt32 CProcessGroupInterface::GetChunkID(UInt32, SInt32, SInt32, UInt32*)
{
    return 0;
}
SInt32 CProcessGroupInterface::GetChunkName(UInt32, SInt32, UInt32, UInt8*)
{
    return 0;
}
SInt32 CProcessGroupInterface::GetChunkSize(UInt32, SInt32, UInt32, SInt32*)
{
    return 0;
}
SInt32 CProcessGroupInterface::GetChunk(UInt32, SInt32, UInt32, SFicPlugInChunk*)
{
    return 0;
}
SInt32 CProcessGroupInterface::SetChunk(UInt32, SInt32, UInt32, SFicPlugInChunk*)
{
    return 0;
}
// Clears the answer and also fails, so a caller that overlooks the status still reads "not equal".
// The code is the one GetRoutineBySelector gives for a selector without a routine.
SInt32 CProcessGroupInterface::CompareChunk(UInt32, SInt32, SFicPlugInChunk*, UInt8* equal)
{
    Clear(equal);
    return kDAEErrUnsupportedSelector;
}
SInt32 CProcessGroupInterface::HostRequest165(UInt32, SInt32, char*)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest171(UInt32, SInt32, void*)
{
    return 0;
}
SInt32 CProcessGroupInterface::GetChangeCount(UInt32, SInt32, SInt32*)
{
    return 0;
}
SInt32 CProcessGroupInterface::MatchPlugInSpec(SFicPlugInSpec*, SInt32, SInt32)
{
    return kNoPlugInSpecMatch;
}
SInt32 CProcessGroupInterface::MatchPlugInSpecStems(SFicPlugInSpec*, SInt32, SInt32, SInt32, SInt32, SInt32)
{
    return kNoPlugInSpecMatch;
}
SInt32 CProcessGroupInterface::SetInstanceFlagA(UInt8)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest71(UInt32, SInt32, SInt32, UInt8)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest70(UInt8)
{
    return 0;
}
SInt32 CProcessGroupInterface::SetInstanceFlagB(UInt8)
{
    return 0;
}

SInt32 CProcessGroupInterface::HostMessage15(SInt32 a, void* pointer)
{
    return SendHostRequest15(a, pointer);
}

SInt32 CProcessGroupInterface::GetGroupInfo(void*, SInt16, std::intptr_t)
{
    return kNotImplemented;
}
SInt32 CProcessGroupInterface::HostRequest80(UInt32, SInt32, SInt16* out)
{
    Clear(out);
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest145(UInt32, SInt32, SInt32* out)
{
    Clear(out);
    return 0;
}
SInt32 CProcessGroupInterface::EnableTypes(SInt32)
{
    return kNotImplemented;
}
SInt32 CProcessGroupInterface::GetTypeKind(UInt32, SInt32*)
{
    return kNotImplemented;
}
SInt32 CProcessGroupInterface::GetGestalt(UInt32, SInt32, SInt32*)
{
    return kNotImplemented;
}
SInt32 CProcessGroupInterface::GetStemFormatName(UInt32, SInt32, SInt32, UInt8*)
{
    return kNotImplemented;
}
SInt32 CProcessGroupInterface::HostRequest94(UInt32, SInt32, SInt16, SInt16, char*)
{
    return kNotImplemented;
}
SInt32 CProcessGroupInterface::HostRequest95(UInt32, SInt32, SInt16, SInt16, char*)
{
    return kNotImplemented;
}
SInt32 CProcessGroupInterface::HostRequest96(UInt32, SInt32, SInt16, SInt16, SInt16, SInt16*)
{
    return kNotImplemented;
}
SInt32 CProcessGroupInterface::HostRequest97(UInt32, SInt32, SInt16, SInt16, SInt16, SInt16, char*)
{
    return kNotImplemented;
}
SInt32 CProcessGroupInterface::HostRequest101(UInt32, SInt32)
{
    return kNotImplemented;
}
SInt32 CProcessGroupInterface::HostRequest102(UInt32, SInt32, SInt32, SInt32)
{
    return kNotImplemented;
}
SInt32 CProcessGroupInterface::HostRequest103(UInt32, SInt32, SInt16, SInt32, SInt32*)
{
    return kNotImplemented;
}
SInt32 CProcessGroupInterface::HostRequest104(UInt32, SInt32, SInt32*)
{
    return kNotImplemented;
}
SInt32 CProcessGroupInterface::HostRequest105(UInt32, SInt32, SInt32*)
{
    return kNotImplemented;
}
SInt32 CProcessGroupInterface::HostRequest81(UInt32, SInt32, SInt32, SInt32)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest82(UInt32, SInt32, SInt32, SInt32* out)
{
    Clear(out);
    return 0;
}
SInt32 CProcessGroupInterface::GetInstanceNameID(UInt32, SInt32, void** nameID)
{
    Clear(nameID);
    return 0;
}
SInt32 CProcessGroupInterface::GetControlNameID(UInt32, SInt32, SInt32, void** nameID)
{
    Clear(nameID);
    return 0;
}

SInt32 CProcessGroupInterface::GetControlOrientation(UInt32, SInt32, SInt32, SInt32* out)
{
    Answer(out, 1);
    return 0;
}

SInt32 CProcessGroupInterface::GetControlType(UInt32, SInt32, SInt32, SInt32* out)
{
    Clear(out);
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest90(UInt32, SInt32, SInt32, SInt32, char* text, SInt32)
{
    Clear(text);
    return 0;
}

SInt32 CProcessGroupInterface::HostRequest126(UInt32, SInt32, SInt32, SInt16* out1, SInt16* out2)
{
    Clear(out1);
    Clear(out2);
    return 0;
}

SInt32 CProcessGroupInterface::HostRequest127(UInt32, SInt32, SInt32, SInt16, SInt16)
{
    return 0;
}
SInt32 CProcessGroupInterface::SetControlValue(UInt32, SInt32, SInt32, SInt32)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest100(UInt32, SInt32, SInt32, SInt32)
{
    return 0;
}
SInt32 CProcessGroupInterface::FindControlAtPoint(UInt32, SInt32, Point, SInt32*)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest109(UInt32, SInt32, SInt32, SInt32* out)
{
    Clear(out);
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest156(UInt32, SInt32, SInt32, SInt32, SInt32, SInt32*)
{
    return kHostRequest156;
}
SInt32 CProcessGroupInterface::HostRequest59(UInt32, SInt32, SInt32, SInt32, SInt16*)
{
    return 0;
}

// The first argument is ignored: the base keeps a single pointer for the whole group, and a later
// call replaces the earlier one.
SInt32 CProcessGroupInterface::SetInstanceValue(SInt32, std::intptr_t hostPointer)
{
    m_hostPointer = hostPointer;
    return 0;
}

SInt32 CProcessGroupInterface::HostRequest123(UInt32, SInt32, SInt32, SASPRegion*)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest124(UInt32, SInt32, SInt32, SASPRegion*)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest130(UInt32, SInt32, SInt32)
{
    return 0;
}
SInt32 CProcessGroupInterface::EnterGroupLock()
{
    return 0;
}
SInt32 CProcessGroupInterface::TryEnterGroupLock()
{
    return 0;
}
// YieldGroupLock reads this result as a count of remaining holds. The 0 given here makes both of
// its loops end at once.
SInt32 CProcessGroupInterface::LeaveGroupLock()
{
    return 0;
}

// Gives up the caller's holds, runs EventAvail while the lock is free, then takes the same number
// again. With two holds on entry, the enter makes three, the leave returns 2, two more leaves
// reach 0, and two enters restore the count.
SInt32 CProcessGroupInterface::YieldGroupLock()
{
    // Entering first lets the following leave be valid even for a caller that holds nothing; depth
    // is then 0 and no hold is released or retaken.
    EnterGroupLock();
    const SInt32 depth = LeaveGroupLock();
    // left runs down while depth keeps the original number for the retaking loop. The loop trusts
    // the returned count, so an override of LeaveGroupLock whose result never falls to 0 would
    // keep it running forever.
    for (SInt32 left = depth; left > 0;)
    {
        left = LeaveGroupLock();
    }
    // The mask selects no events and the result is dropped. The call has to stay between the two
    // loops, since that is where the lock is free.
    EventAvail(0, nullptr);
    for (SInt32 i = 0; i < depth; ++i)
    {
        EnterGroupLock();
    }
    return 0;
}

// Unqualified, the call below would find this method again and recurse without end.
SInt32 CProcessGroupInterface::SetHostCallLockLevel(SInt32 level)
{
    ::SetHostCallLockLevel(level);
    return level;
}

SInt32 CProcessGroupInterface::SetPlugInSpec(UInt32, SInt32, SFicPlugInSpec*)
{
    return 0;
}
SInt32 CProcessGroupInterface::GetPlugInSpec(UInt32, SInt32, SFicPlugInSpec*)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest141(UInt32, SInt32, SFicPlugInSpec*, SInt32, SInt32*)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest142(UInt32, SInt32, SFicPlugInSpec*, SInt32, SInt32*)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest143(UInt32, SInt32, SInt32, UInt8)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest151(UInt32, SInt32, SInt32, SInt32)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest152(UInt32, SInt32, SInt32, SInt32*)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest153(UInt32, SInt32, SInt32*)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest154(UInt32, SInt32, SInt32, SInt32)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest155(UInt32, SInt32, SInt32, SInt32*)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest157(UInt32, SInt32, SInt32, UInt8)
{
    return 0;
}
SInt32 CProcessGroupInterface::HostRequest158(UInt32, SInt32, SInt32*)
{
    return kNotImplemented;
}
SInt32 CProcessGroupInterface::HostRequest159(UInt32, SInt32, SInt32, SFicPlugInStemInfo*)
{
    return kNotImplemented;
}
SInt32 CProcessGroupInterface::HostRequest168(UInt32, SInt32, void*)
{
    return kNotImplemented;
}
SInt32 CProcessGroupInterface::HostRequest169(UInt32, SInt32, SFileList*, SFileList*)
{
    return kNotImplemented;
}
SInt32 CProcessGroupInterface::HostRequest170(UInt32, SInt32, SFileList*, SFileList*, UInt8)
{
    return kNotImplemented;
}
SInt32 CProcessGroupInterface::HostRequest173(UInt32, SInt32)
{
    return kNotImplemented;
}
SInt32 CProcessGroupInterface::GetUnknown(UInt32, SInt32, IACFUnknown** unknown)
{
    Clear(unknown);
    return 0;
}
SInt32 CProcessGroupInterface::GetHostFormatKind()
{
    return m_hostFormatKind;
}
SInt32 CProcessGroupInterface::GetHostFormatValue()
{
    return m_hostFormatValue;
}
SInt32 CProcessGroupInterface::GetSampleRate()
{
    return m_sampleRate;
}

SInt32 CProcessGroupInterface::HostRequest96(SParamSpecifier spec, SInt16* out)
{
    return HostRequest96(spec.typeID, spec.instanceID, spec.values[0], spec.values[1], spec.values[2], out);
}

// The specifier holds three values and the operation takes four, so the fourth comes as a separate
// argument.
SInt32 CProcessGroupInterface::HostRequest97(SParamSpecifier spec, SInt16 d, char* text)
{
    return HostRequest97(spec.typeID, spec.instanceID, spec.values[0], spec.values[1], spec.values[2], d,
                         text);
}

SInt32 CProcessGroupInterface::HostRequest90(SControlSpecifier spec, SInt32 a, char* text, SInt32 b)
{
    return HostRequest90(spec.typeID, spec.instanceID, spec.controlIndex, a, text, b);
}

SInt32 CProcessGroupInterface::HostRequest131(SControlSpecifier spec, char* text, SInt32 a, UInt32 b,
                                              SInt16* out)
{
    return HostRequest131(spec.typeID, spec.instanceID, spec.controlIndex, text, a, b, out);
}

SInt32 CProcessGroupInterface::HostRequest121(SProcessSpecifier spec, UInt32 a, SInt16 b, SInt16 c, SInt16 d)
{
    return HostRequest121(spec.typeID, spec.instanceID, a, b, c, d);
}

SInt32 CProcessGroupInterface::MatchPlugInSpecStems(SFicPlugInSpec* spec, SInt32 a, SStemSpecifier stemA,
                                                    SStemSpecifier stemB)
{
    // The second words of both specifiers go first, then the first words: stemA {1, 2} and stemB
    // {3, 4} arrive as 2, 4, 1, 3. All four are SInt32, so the compiler would not notice a changed
    // order.
    return MatchPlugInSpecStems(spec, a, stemA.words[1], stemB.words[1], stemA.words[0], stemB.words[0]);
}

// The status is 0 even when the operation answers a null pointer, so the caller has to look at
// *answer. The answer pointer itself must not be null.
SInt32 CProcessGroupInterface::HostRequest73(UInt32 typeID, SInt32 instanceID, SInt32 value,
                                             std::intptr_t* answer)
{
    *answer = HostRequest73(typeID, instanceID, value);
    return 0;
}

SInt32 CProcessGroupInterface::HostRequest74(UInt32 typeID, SInt32 instanceID, SInt32 value,
                                             std::intptr_t* answer)
{
    *answer = HostRequest74(typeID, instanceID, value);
    return 0;
}

// Calls the virtual SetHostCallback, so an override sees the new callback too, and drops the
// pointer it returns in favour of a plain 0.
SInt32 CProcessGroupInterface::InstallHostCallback(FicHostCallbackProc callback)
{
    SetHostCallback(callback);
    return 0;
}

SInt32 CProcessGroupInterface::SetHostContext(void* context)
{
    m_hostContext = context;
    return 0;
}

FicHostCallbackProc GetHostCallback()
{
    return g_hostCallback;
}

SInt16 SendHostRecord(SInt16 message, const void* record, std::size_t size, bool moveHigh)
{
    // The local copy makes sure the pointer tested is the pointer called, even if the global
    // changes while the block is prepared.
    const FicHostCallbackProc callback = g_hostCallback;
    if (callback == nullptr)
    {
        return static_cast<SInt16>(kDAEErrNoHostCallback);
    }
    Handle block = NewHandle(static_cast<Size>(size));
    if (block == nullptr)
    {
        return static_cast<SInt16>(kDAEErrNoHostMessageBlock);
    }
    // Moving has to come before HLock, because a locked block cannot be relocated.
    if (moveHigh)
    {
        MoveHHi(block);
    }
    // An unlocked block may move, which would leave *block stale, so the lock is held from before
    // the copy until the callback has returned.
    HLock(block);
    // The copy is shallow: pointers in the record still lead to the caller's variables, which is
    // how answers come back. What the callback changes in the block itself is lost.
    std::memcpy(*block, record, size);
    const SInt16 result = callback(message, nullptr, block);
    HUnlock(block);
    // The block is gone once the callback has returned, so the receiver must copy whatever it
    // wants to keep.
    DisposeHandle(block);
    return result;
}

SInt16 SendHostRequest15(SInt32 value, void* result)
{
    const SFicMessage15Record record{value, result};
    return SendHostRecord(kFicMessage15, &record, sizeof record, true);
}

SInt16 SendHostRequest19(SInt32 a, SInt32 b, SInt32 c)
{
    const SFicMessageWords record{{a, b, c, 0}};
    return SendHostRecord(kFicMessage19, &record, sizeof record, false);
}

SInt16 SendHostRequest20(SInt32 a, SInt32 b)
{
    const SFicMessageWords record{{a, b, 0, 0}};
    return SendHostRecord(kFicMessage20, &record, sizeof record, false);
}

// kind is cut to 16 bits for the virtual call, so 65537 would arrive as 1. The group pointer is
// fetched once, so the test and the call use the same group.
SInt32 CallGroupGetInfo(void* data, SInt32 kind, std::intptr_t out)
{
    CProcessGroupInterface* group = GetCurrentPlugInGroup();
    return group == nullptr ? kNoGroupInfo : group->GetGroupInfo(data, static_cast<SInt16>(kind), out);
}
