/*
 * Turns a selector number into the address of a plain function for the host to call, and carries
 * the call to a member function of the current group. HostRoutineForSelector reads the address
 * from a table built once. The routine found there packs its arguments into a functor on its own
 * stack and passes it to DispatchToGroup, which checks for a group, takes the group lock when the
 * lock level asks for it, and runs the functor through InvokeAndCatch. Some routines come from a
 * template; others are written out, among them those that reorder or bundle arguments. A few slots
 * answer without a group at all.
 */
#include "protools/library/entry/HostRoutines.h"

#include <array>

#include "protools/library/entry/ArgGroupFunc.h"
#include "protools/library/util/DAEError.h"

namespace
{

using CPGI = CProcessGroupInterface;

// Calls the group's lock operations behind the barrier: a lock that throws must not take the host
// down either.
struct SLockFunc final : SGenFuncRetLong
{
    explicit SLockFunc(bool enter) : m_enter(enter) {}
    std::int32_t Invoke() override
    {
        // Fetched anew and not tested, because DispatchToGroup builds this functor only after it
        // has seen a group.
        CPGI* group = GetCurrentPlugInGroup();
        return m_enter ? group->EnterGroupLock() : group->LeaveGroupLock();
    }
    // True to enter the lock, false to leave it; DispatchToGroup puts one functor of each kind
    // around a locked call.
    bool m_enter;
};

// Left without a body on purpose of matching: an operation that does not return SInt32, or is a
// const member, finds no specialisation and fails to compile.
template <typename Operation> struct SRoutineOf;

// The routine of a group operation: the host's arguments go to the operation unchanged.
template <typename... A> struct SRoutineOf<SInt32 (CPGI::*)(A...)>
{
    // Operation and Level are template arguments, so each pair gives a separate static function
    // with exactly the operation's parameters. That is what lets a bare address in the table stand
    // for a member function and its lock level.
    template <SInt32 (CPGI::*Operation)(A...), std::int32_t Level> static SInt32 Routine(A... arguments)
    {
        SArgGroupFunc<A...> functor(Operation, arguments...);
        return DispatchToGroup(functor, Level);
    }
};

// The parameter list is recovered with decltype, which does not compile for an overloaded name;
// such an operation needs a written-out routine with a cast, in the way of Routine90.
#define ROUTINE(operation) (&SRoutineOf<decltype(operation)>::template Routine<operation, kAnyLockLevel>)
// The level is the lowest host lock level at which DispatchToGroup takes the group lock for this
// routine.
#define LOCKED_ROUTINE(operation, level)                                                                     \
    (&SRoutineOf<decltype(operation)>::template Routine<operation, level>)

// Selectors the host may call that reach nothing.
SInt32 Nothing()
{
    // Does not pass through DispatchToGroup, so the answer is 0 even while there is no current
    // group.
    return 0;
}

SInt32 Routine14(FicHostCallbackProc callback)
{
    // No level is passed on, so DispatchToGroup's default applies, as it does in the other
    // written-out routines that dispatch.
    S1ArgGroupFunc<FicHostCallbackProc> functor(&CPGI::InstallHostCallback, callback);
    return DispatchToGroup(functor);
}

SInt32 Routine38(void* context)
{
    S1ArgGroupFunc<void*> functor(&CPGI::SetHostContext, context);
    return DispatchToGroup(functor);
}

// The host's order is (x, typeID, y, z, out); the group takes (typeID, y, x, z, out).
SInt32 Routine59(SInt32 x, UInt32 typeID, SInt32 y, SInt32 z, SInt16* out)
{
    // The host call (7, T, 8, 9, out) reaches the group as (T, 8, 7, 9, out). x and y have the
    // same type, so the compiler would not notice if they were swapped back.
    S5ArgGroupFunc<UInt32, SInt32, SInt32, SInt32, SInt16*> functor(&CPGI::HostRequest59, typeID, y, x, z,
                                                                    out);
    return DispatchToGroup(functor);
}

// Serves operations that deliver a pointer-sized value through their last argument, where the host
// takes that value as the return value instead.
template <SInt32 (CPGI::*Operation)(UInt32, SInt32, SInt32, std::intptr_t*)>
std::intptr_t PointerRoutine(UInt32 typeID, SInt32 instanceID, SInt32 value)
{
    // Starts at 0 so that an operation which returns 0 without writing anything still yields a
    // defined answer.
    std::intptr_t answer = 0;
    S4ArgGroupFunc<UInt32, SInt32, SInt32, std::intptr_t*> functor(Operation, typeID, instanceID, value,
                                                                   &answer);
    // The host gets no error code from this routine: a non-zero result becomes 0, and a value the
    // operation wrote before failing is dropped. With result -1 and answer 0x1000 the host sees 0.
    return DispatchToGroup(functor) == 0 ? answer : 0;
}

SInt32 Routine90(SInt32 typeID, SInt32 instanceID, SInt32 control, SInt32 a, char* text, SInt32 b)
{
    // Three separate host arguments become one specifier passed by value. The cast is needed
    // because braces refuse a signed to unsigned narrowing; it keeps the bits, so -1 becomes
    // 0xFFFFFFFF.
    const CPGI::SControlSpecifier spec{static_cast<UInt32>(typeID), instanceID, control};
    // The cast spells out the full signature, which selects the one overload that takes a
    // specifier. The functor's type list must agree with it exactly.
    S4ArgGroupFunc<CPGI::SControlSpecifier, SInt32, char*, SInt32> functor(
        static_cast<SInt32 (CPGI::*)(CPGI::SControlSpecifier, SInt32, char*, SInt32)>(&CPGI::HostRequest90),
        spec, a, text, b);
    return DispatchToGroup(functor);
}

SInt32 Routine96(SInt32 typeID, SInt32 instanceID, SInt16 a, SInt16 b, SInt16 c, SInt16* out)
{
    // a, b and c keep their order as the nested last member of the specifier; the operation
    // receives them only as part of it.
    const CPGI::SParamSpecifier spec{static_cast<UInt32>(typeID), instanceID, {a, b, c}};
    S2ArgGroupFunc<CPGI::SParamSpecifier, SInt16*> functor(
        static_cast<SInt32 (CPGI::*)(CPGI::SParamSpecifier, SInt16*)>(&CPGI::HostRequest96), spec, out);
    return DispatchToGroup(functor);
}

SInt32 Routine97(SInt32 typeID, SInt32 instanceID, SInt16 a, SInt16 b, SInt16 c, SInt16 d, char* text)
{
    // Only the first three shorts belong to the specifier; d travels as an argument of its own.
    const CPGI::SParamSpecifier spec{static_cast<UInt32>(typeID), instanceID, {a, b, c}};
    S3ArgGroupFunc<CPGI::SParamSpecifier, SInt16, char*> functor(
        static_cast<SInt32 (CPGI::*)(CPGI::SParamSpecifier, SInt16, char*)>(&CPGI::HostRequest97), spec, d,
        text);
    return DispatchToGroup(functor);
}

SInt32 Routine98(SInt32, SInt32, SInt32, UInt8* out)
{
    // Answered here with a zero byte and result 0, whether or not there is a group. The other
    // arguments are ignored, and a null out is accepted.
    if (out != nullptr)
    {
        *out = 0;
    }
    return 0;
}

SInt32 Routine121(SInt32 typeID, SInt32 instanceID, UInt32 a, SInt16 b, SInt16 c, SInt16 d)
{
    // This specifier ends at the instance; a, b, c and d are not part of it and follow separately.
    const CPGI::SProcessSpecifier spec{static_cast<UInt32>(typeID), instanceID};
    S5ArgGroupFunc<CPGI::SProcessSpecifier, UInt32, SInt16, SInt16, SInt16> functor(
        static_cast<SInt32 (CPGI::*)(CPGI::SProcessSpecifier, UInt32, SInt16, SInt16, SInt16)>(
            &CPGI::HostRequest121),
        spec, a, b, c, d);
    return DispatchToGroup(functor);
}

SInt32 Routine131(SInt32 typeID, SInt32 instanceID, SInt32 control, char* text, SInt32 a, UInt32 b,
                  SInt16* out)
{
    // The text comes directly after the specifier here, whereas Routine90 has a number between
    // them, so the two argument lists cannot be exchanged.
    const CPGI::SControlSpecifier spec{static_cast<UInt32>(typeID), instanceID, control};
    S5ArgGroupFunc<CPGI::SControlSpecifier, char*, SInt32, UInt32, SInt16*> functor(
        static_cast<SInt32 (CPGI::*)(CPGI::SControlSpecifier, char*, SInt32, UInt32, SInt16*)>(
            &CPGI::HostRequest131),
        spec, text, a, b, out);
    return DispatchToGroup(functor);
}

// w and y form the first stem specifier, x and z the second.
SInt32 Routine138(SFicPlugInSpec* spec, SInt32 a, SInt32 w, SInt32 x, SInt32 y, SInt32 z)
{
    // The host interleaves the two pairs, and within each the later argument goes first. With w=1,
    // x=2, y=3, z=4 the first specifier is {3, 1} and the second {4, 2}.
    const CPGI::SStemSpecifier stemA{{y, w}};
    const CPGI::SStemSpecifier stemB{{z, x}};
    S4ArgGroupFunc<SFicPlugInSpec*, SInt32, CPGI::SStemSpecifier, CPGI::SStemSpecifier> functor(
        static_cast<SInt32 (CPGI::*)(SFicPlugInSpec*, SInt32, CPGI::SStemSpecifier, CPGI::SStemSpecifier)>(
            &CPGI::MatchPlugInSpecStems),
        spec, a, stemA, stemB);
    return DispatchToGroup(functor);
}

// Erases the signature so that all routines fit one array. Whoever calls through the address must
// first cast it back to the routine's real type, since nothing here records it.
template <typename Function> void* Address(Function* function)
{
    return reinterpret_cast<void*>(function);
}

// The index is the selector, so an entry may not move. Slots 11, 13, 21, 26, 34, 60, 61, 106 and
// 107 are not assigned and stay null; that differs from a slot holding Nothing, which can be
// called and answers 0.
std::array<void*, 174> MakeTable()
{
    // The empty braces set every slot to null, which the unassigned selectors depend on.
    std::array<void*, 174> t{};
    // Slots 0 and 47 lock from host level 99 up, slots 75, 105 and 144 only from 100. At level 99
    // this routine therefore runs under the group lock while slot 75 does not.
    t[0] = Address(LOCKED_ROUTINE(&CPGI::DrawView, 99));
    t[1] = Address(ROUTINE(&CPGI::HandleViewClick));
    t[2] = Address(ROUTINE(&CPGI::HandleViewKey));
    t[3] = Address(ROUTINE(&CPGI::Idle));
    t[4] = Address(ROUTINE(&CPGI::GetViewRect));
    t[5] = Address(ROUTINE(&CPGI::GetTypeName));
    t[6] = Address(ROUTINE(&CPGI::GetTypeIdentity));
    t[7] = Address(ROUTINE(&CPGI::SetSampleRate));
    t[8] = Address(ROUTINE(&CPGI::ActivateView));
    t[9] = Address(ROUTINE(&CPGI::DeactivateView));
    t[10] = Address(ROUTINE(&CPGI::GetInputChannelCount));
    t[12] = Address(ROUTINE(&CPGI::GetManufacturerName));
    t[14] = Address(&Routine14);
    t[15] = Address(ROUTINE(&CPGI::GetTypeInfo));
    t[16] = Address(ROUTINE(&CPGI::NotifyTypesA));
    t[17] = Address(ROUTINE(&CPGI::GetOutputChannelCount));
    t[18] = Address(ROUTINE(&CPGI::NotifyTypesB));
    t[19] = Address(ROUTINE(&CPGI::CreateInstance));
    t[20] = Address(ROUTINE(&CPGI::DeleteInstance));
    t[22] = Address(ROUTINE(&CPGI::CountTypes));
    t[23] = Address(ROUTINE(&CPGI::SetInputPortCount));
    t[24] = Address(ROUTINE(&CPGI::SetOutputPortCount));
    t[25] = Address(ROUTINE(&CPGI::GetTypeLong));
    t[27] = Address(ROUTINE(&CPGI::IsInputConnected));
    t[28] = Address(ROUTINE(&CPGI::QueryInputPort));
    t[29] = Address(ROUTINE(&CPGI::IsOutputConnected));
    t[30] = Address(ROUTINE(&CPGI::ConnectInput));
    t[31] = Address(ROUTINE(&CPGI::ConnectOutput));
    t[32] = Address(ROUTINE(&CPGI::DisconnectInput));
    t[33] = Address(ROUTINE(&CPGI::DisconnectOutput));
    t[35] = Address(ROUTINE(&CPGI::HostRequest35));
    t[36] = Address(ROUTINE(&CPGI::GetInstanceDSPRefs));
    t[37] = Address(ROUTINE(&CPGI::GetInstanceDSPRefsAgain));
    t[38] = Address(&Routine38);
    t[39] = Address(ROUTINE(&CPGI::HostRequest39));
    t[40] = Address(ROUTINE(&CPGI::GetControlCount));
    t[41] = Address(ROUTINE(&CPGI::IsControlAutomatable));
    t[42] = Address(ROUTINE(&CPGI::GetControlNumSteps));
    t[43] = Address(&Nothing);
    t[44] = Address(ROUTINE(&CPGI::GetControlValueString));
    t[45] = Address(ROUTINE(&CPGI::GetControlValue));
    t[46] = Address(ROUTINE(&CPGI::SetControlValueFromHost));
    t[47] = Address(LOCKED_ROUTINE(&CPGI::SetViewPort, 99));
    t[48] = Address(ROUTINE(&CPGI::SetViewOrigin));
    t[49] = Address(ROUTINE(&CPGI::SetControlTimeRamp));
    t[50] = Address(ROUTINE(&CPGI::HostRequest50));
    t[51] = Address(ROUTINE(&CPGI::HostRequest51));
    t[52] = Address(ROUTINE(&CPGI::HostRequest52));
    t[53] = Address(ROUTINE(&CPGI::HostRequest53));
    t[54] = Address(ROUTINE(&CPGI::HostRequest54));
    t[55] = Address(ROUTINE(&CPGI::HostRequest55));
    t[56] = t[57] = t[58] = Address(&Nothing);
    t[59] = Address(&Routine59);
    t[62] = Address(ROUTINE(&CPGI::GetChunkCount));
    t[63] = Address(ROUTINE(&CPGI::GetChunkID));
    t[64] = Address(ROUTINE(&CPGI::GetChunkName));
    t[65] = Address(ROUTINE(&CPGI::GetChunkSize));
    t[66] = Address(ROUTINE(&CPGI::GetChunk));
    t[67] = Address(ROUTINE(&CPGI::SetChunk));
    t[68] = Address(ROUTINE(&CPGI::MatchPlugInSpec));
    t[69] = Address(ROUTINE(&CPGI::SetInstanceFlagA));
    t[70] = Address(ROUTINE(&CPGI::HostRequest70));
    t[71] = Address(ROUTINE(&CPGI::HostRequest71));
    t[72] = Address(ROUTINE(&CPGI::SetInstanceFlagB));
    // This slot and the next return std::intptr_t, not SInt32; a caller that used the narrower
    // type could lose the upper half of the value on a 64-bit platform.
    t[73] = Address(&PointerRoutine<&CPGI::HostRequest73>);
    t[74] = Address(&PointerRoutine<&CPGI::HostRequest74>);
    t[75] = Address(LOCKED_ROUTINE(&CPGI::GetGroupKind, 100));
    t[76] = t[77] = t[78] = Address(&Nothing);
    t[79] = Address(ROUTINE(&CPGI::GetTypeShort));
    t[80] = Address(ROUTINE(&CPGI::HostRequest80));
    t[81] = Address(ROUTINE(&CPGI::HostRequest81));
    t[82] = Address(ROUTINE(&CPGI::HostRequest82));
    t[83] = t[84] = Address(&Nothing);
    t[85] = Address(ROUTINE(&CPGI::GetInstanceNameID));
    t[86] = Address(ROUTINE(&CPGI::GetControlNameID));
    t[87] = Address(ROUTINE(&CPGI::FindControlAtPoint));
    t[88] = Address(ROUTINE(&CPGI::GetControlOrientation));
    t[89] = Address(ROUTINE(&CPGI::GetControlType));
    t[90] = Address(&Routine90);
    t[91] = Address(ROUTINE(&CPGI::EnableTypes));
    t[92] = Address(ROUTINE(&CPGI::GetTypeKind));
    t[93] = Address(ROUTINE(&CPGI::GetGestalt));
    t[94] = Address(ROUTINE(&CPGI::HostRequest94));
    t[95] = Address(ROUTINE(&CPGI::HostRequest95));
    t[96] = Address(&Routine96);
    t[97] = Address(&Routine97);
    t[98] = Address(&Routine98);
    t[99] = Address(ROUTINE(&CPGI::SetControlValue));
    t[100] = Address(ROUTINE(&CPGI::HostRequest100));
    t[101] = Address(ROUTINE(&CPGI::HostRequest101));
    t[102] = Address(ROUTINE(&CPGI::HostRequest102));
    t[103] = Address(ROUTINE(&CPGI::HostRequest103));
    t[104] = Address(ROUTINE(&CPGI::HostRequest104));
    t[105] = Address(LOCKED_ROUTINE(&CPGI::HostRequest105, 100));
    t[108] = Address(ROUTINE(&CPGI::GetStemFormatName));
    t[109] = Address(ROUTINE(&CPGI::HostRequest109));
    t[110] = Address(ROUTINE(&CPGI::GetChangeCount));
    t[111] = Address(ROUTINE(&CPGI::SetHostFormatRecord));
    // Both ends are included: eight slots, 112 to 119.
    for (std::size_t s = 112; s <= 119; ++s)
    {
        t[s] = Address(&Nothing);
    }
    t[120] = Address(ROUTINE(&CPGI::HostRequest120));
    t[121] = Address(&Routine121);
    t[122] = Address(ROUTINE(&CPGI::SetInstanceValue));
    t[123] = Address(ROUTINE(&CPGI::HostRequest123));
    t[124] = Address(ROUTINE(&CPGI::HostRequest124));
    t[125] = Address(ROUTINE(&CPGI::SetHostValue));
    t[126] = Address(ROUTINE(&CPGI::HostRequest126));
    t[127] = Address(ROUTINE(&CPGI::HostRequest127));
    t[128] = Address(ROUTINE(&CPGI::CompareChunk));
    t[129] = Address(ROUTINE(&CPGI::HostRequest129));
    t[130] = Address(ROUTINE(&CPGI::HostRequest130));
    t[131] = Address(&Routine131);
    t[132] = Address(ROUTINE(&CPGI::HostRequest132));
    t[133] = Address(ROUTINE(&CPGI::GetTypeOption));
    t[134] = Address(ROUTINE(&CPGI::GetCategory));
    t[135] = Address(ROUTINE(&CPGI::HostRequest135));
    t[136] = Address(ROUTINE(&CPGI::HostRequest136));
    t[137] = Address(ROUTINE(&CPGI::GetStemFormats));
    t[138] = Address(&Routine138);
    t[139] = Address(ROUTINE(&CPGI::SetPlugInSpec));
    t[140] = Address(ROUTINE(&CPGI::GetPlugInSpec));
    t[141] = Address(ROUTINE(&CPGI::HostRequest141));
    t[142] = Address(ROUTINE(&CPGI::HostRequest142));
    t[143] = Address(ROUTINE(&CPGI::HostRequest143));
    t[144] = Address(LOCKED_ROUTINE(&CPGI::HostRequest144, 100));
    t[145] = Address(ROUTINE(&CPGI::HostRequest145));
    t[146] = Address(ROUTINE(&CPGI::HostRequest146));
    t[147] = Address(ROUTINE(&CPGI::HostRequest147));
    t[148] = Address(ROUTINE(&CPGI::HostRequest148));
    t[149] = Address(ROUTINE(&CPGI::HostRequest149));
    t[150] = Address(ROUTINE(&CPGI::HostRequest150));
    t[151] = Address(ROUTINE(&CPGI::HostRequest151));
    t[152] = Address(ROUTINE(&CPGI::HostRequest152));
    t[153] = Address(ROUTINE(&CPGI::HostRequest153));
    t[154] = Address(ROUTINE(&CPGI::HostRequest154));
    t[155] = Address(ROUTINE(&CPGI::HostRequest155));
    t[156] = Address(ROUTINE(&CPGI::HostRequest156));
    t[157] = Address(ROUTINE(&CPGI::HostRequest157));
    t[158] = Address(ROUTINE(&CPGI::HostRequest158));
    t[159] = Address(ROUTINE(&CPGI::HostRequest159));
    t[160] = Address(ROUTINE(&CPGI::HostRequest160));
    t[161] = Address(ROUTINE(&CPGI::HostRequest161));
    t[162] = Address(ROUTINE(&CPGI::HostRequest162));
    t[163] = Address(ROUTINE(&CPGI::HostRequest163));
    t[164] = Address(ROUTINE(&CPGI::HostRequest164));
    t[165] = Address(ROUTINE(&CPGI::HostRequest165));
    t[166] = Address(ROUTINE(&CPGI::GetTypeFlagPair));
    t[167] = Address(ROUTINE(&CPGI::GetTypeLongChecked));
    t[168] = Address(ROUTINE(&CPGI::HostRequest168));
    t[169] = Address(ROUTINE(&CPGI::HostRequest169));
    t[170] = Address(ROUTINE(&CPGI::HostRequest170));
    t[171] = Address(ROUTINE(&CPGI::HostRequest171));
    t[172] = Address(ROUTINE(&CPGI::GetUnknown));
    t[173] = Address(ROUTINE(&CPGI::HostRequest173));
    return t;
}

} // namespace

// Null means there is no routine, either because the selector is past the end or because its slot
// was left unassigned. The address stays valid for the life of the program's code, as it names a
// function and not an object.
void* HostRoutineForSelector(std::uint32_t selector)
{
    // Built on the first call; the language makes the initialisation of a local static happen once
    // even if several threads arrive together.
    static const std::array<void*, 174> table = MakeTable();
    // The selector is unsigned, so this one comparison also catches a negative number converted by
    // the caller. 173 is the last valid index; 174 gives null.
    return selector < table.size() ? table[selector] : nullptr;
}

// The common path of the routines that reach the group. The functor need only live until this
// returns, because it is run here and not kept.
std::int32_t DispatchToGroup(SGenFuncRetLong& functor, std::int32_t minimumLockLevel)
{
    // Must come first: neither the lock functors nor the argument functors test the group pointer.
    if (GetCurrentPlugInGroup() == nullptr)
    {
        return kDAEErrNoGroup;
    }
    // Read once and kept in a local, so that a level which changes during the call cannot separate
    // entering the lock from leaving it.
    const std::int32_t level = GetHostCallLockLevel();
    // Level 0 turns locking off whatever the minimum is. Otherwise the minimum decides: against
    // 99, a level of 50 runs unlocked and a level of 100 locked.
    const bool locked = level != 0 && level >= minimumLockLevel;
    if (locked)
    {
        SLockFunc enter(true);
        // The lock's own result is not looked at; the functor runs next in either case.
        InvokeAndCatch(enter);
    }
    // Exceptions are stopped inside this call, which is why control comes back to the unlocking
    // step below even when the operation throws.
    const std::int32_t result = InvokeAndCatch(functor);
    if (locked)
    {
        SLockFunc leave(false);
        // The result is dropped here too, so the host receives the operation's answer and not that
        // of the lock.
        InvokeAndCatch(leave);
    }
    return result;
}
