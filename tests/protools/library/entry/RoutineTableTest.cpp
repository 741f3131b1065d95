/*
 * Calls each supported routine through the pointer that GetRoutineBySelector gives and compares
 * what the group saw with a table row. Arg makes arguments that carry their position, a caller
 * named in the row passes them on, and CLoggingGroup turns them back into text, so "Idle 1 2 p3"
 * names the operation and shows the order of its arguments. The same log records entering and
 * leaving the group lock, which is expected according to the lock level. Arg and Text must stay
 * each other's inverse, and the group must be open before a routine runs.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "protools/library/TestGroup.h"
#include "protools/library/entry/HostRoutines.h"
#include "protools/library/entry/PlugInEntry.h"

// Every host routine against a group that logs the operation it reaches and the arguments it gets:
// a selector wired to the wrong operation, two selectors swapped, or arguments passed on in another
// order than the host's show up as a wrong line.

namespace
{

// The answer of each logged operation and the default result of a row. It differs from 0 and from
// the two pointer answers, so a routine that returns a 0 of its own in place of the operation's
// answer is noticed.
constexpr SInt32 kAnswer = -7777;
// Different from kAnswer74, so that mixed-up answers of selectors 73 and 74 show, and small enough
// to pass through the SInt32 that CallForPointer returns.
constexpr std::intptr_t kAnswer73 = 0x7300;
constexpr std::intptr_t kAnswer74 = 0x7400;

// The host's argument at a position (from 1): the number itself, a pointer whose address is the
// number times 4096, or a point (v = the number, h = ten times it).
template <typename T> T Arg(int position)
{
    // The constexpr form drops the branches that do not fit T. With a plain if, each cast would
    // have to compile for every type, and a Point cannot be cast from an int.
    if constexpr (std::is_pointer_v<T>)
    {
        // Position 3 gives the address 0x3000, which is not null and belongs to that position
        // alone. Nothing lives there, so routines and operations may hand such a pointer on but
        // not read or write through it.
        return reinterpret_cast<T>(static_cast<std::uintptr_t>(position) << 12);
    }
    else if constexpr (std::is_same_v<T, Point>)
    {
        // The two halves differ, so swapped coordinates show: position 3 has to read (3,30), not
        // (30,3).
        return Point{static_cast<SInt16>(position), static_cast<SInt16>(position * 10)};
    }
    else
    {
        // Positions in the table go up to 7, which fits even the one-byte types UInt8 and char
        // without loss.
        return static_cast<T>(position);
    }
}

// What Arg made, read back: "p3" for the third pointer, "(3,30)" for a point, else the number.
template <typename T> std::string Text(T value)
{
    // T comes from the group's parameter list, not from the host's. A pointer that reached the
    // group as an integer would print as 12288 instead of p3.
    if constexpr (std::is_pointer_v<T>)
    {
        // Undoes the shift made in Arg: 0x3000 becomes p3. Function pointers take this branch too,
        // as the callback of selector 14 does.
        return "p" + std::to_string(reinterpret_cast<std::uintptr_t>(value) >> 12);
    }
    else if constexpr (std::is_same_v<T, Point>)
    {
        return "(" + std::to_string(value.v) + "," + std::to_string(value.h) + ")";
    }
    else
    {
        // One cast for all the integer types: char and UInt8 come out as digits, and a negative
        // value keeps its sign.
        return std::to_string(static_cast<long long>(value));
    }
}

// Replaces the operations named in the table with ones that only record their name and arguments.
// Deriving from CTestGroup lets it be handed over through NextTestGroup(). The using declarations
// keep the base's overloads of those names visible, as an override in this class would otherwise
// hide any other function of the same name.
class CLoggingGroup final : public CTestGroup
{
public:
    // Lines in the order they happened, lock and operations together. The test empties it before
    // each call and reads it through its own pointer to the group.
    std::vector<std::string> log;

    // Builds one line per call, with each argument after a space. The fold over the comma operator
    // runs from left to right, so Idle with 1, 2 and 0x3000 gives "Idle 1 2 p3"; with no arguments
    // the name stands alone.
    template <typename... A> SInt32 Note(const char* operation, A... arguments)
    {
        std::string line = operation;
        ((line += " " + Text(arguments)), ...);
        log.push_back(line);
        return kAnswer;
    }

    // Writes to the same log as the operations, which lets the test see that the lock is held
    // around an operation and not merely taken before or after it.
    SInt32 EnterGroupLock() override
    {
        log.emplace_back("enter");
        return 1;
    }
    SInt32 LeaveGroupLock() override
    {
        log.emplace_back("leave");
        return 0;
    }
    // Written out because the result is a std::intptr_t with a value of its own, while the macro
    // below makes operations that return SInt32. The answer of Note is dropped here.
    std::intptr_t HostRequest73(UInt32 a1, SInt32 a2, SInt32 a3) override
    {
        Note("HostRequest73", a1, a2, a3);
        return kAnswer73;
    }
    std::intptr_t HostRequest74(UInt32 a1, SInt32 a2, SInt32 a3) override
    {
        Note("HostRequest74", a1, a2, a3);
        return kAnswer74;
    }
    using CProcessGroupInterface::HostRequest121;
    using CProcessGroupInterface::HostRequest131;
    using CProcessGroupInterface::HostRequest90;
    using CProcessGroupInterface::HostRequest96;
    using CProcessGroupInterface::HostRequest97;
    using CProcessGroupInterface::MatchPlugInSpecStems;

// The parameter list comes in parentheses so that its commas stay within one macro argument.
// #operation turns the name into the logged text, so the two cannot drift apart, and __VA_OPT__
// adds a comma after it only when arguments follow: LOGGED(NotifyTypesA, ()) becomes
// Note("NotifyTypesA"). Because of override, a signature that no longer matches the base is a
// compile error.
#define LOGGED(operation, parameters, ...)                                                                   \
    SInt32 operation parameters override                                                                     \
    {                                                                                                        \
        return Note(#operation __VA_OPT__(, ) __VA_ARGS__);                                                  \
    }
    // The names are passed in the order of the group's parameters. In a logged line the place of a
    // number is thus the group's parameter, and its value is the host's position: "HostRequest59 2
    // 3 1 4 p5" says that the group's first parameter came from the host's second.
    LOGGED(DrawView, (UInt32 a1, SInt32 a2, Rect* a3), a1, a2, a3)
    LOGGED(HandleViewClick, (UInt32 a1, SInt32 a2, EventRecord* a3), a1, a2, a3)
    LOGGED(HandleViewKey, (UInt32 a1, SInt32 a2, EventRecord* a3, UInt8* a4), a1, a2, a3, a4)
    LOGGED(Idle, (UInt32 a1, SInt32 a2, EventRecord* a3), a1, a2, a3)
    LOGGED(GetViewRect, (UInt32 a1, SInt32 a2, Rect* a3), a1, a2, a3)
    LOGGED(GetTypeName, (UInt32 a1, SInt32 a2, char* a3), a1, a2, a3)
    LOGGED(GetTypeIdentity, (SInt32 a1, UInt32* a2, UInt32* a3, UInt32* a4), a1, a2, a3, a4)
    LOGGED(SetSampleRate, (SInt32 a1), a1)
    LOGGED(ActivateView, (UInt32 a1, SInt32 a2), a1, a2)
    LOGGED(DeactivateView, (UInt32 a1, SInt32 a2), a1, a2)
    LOGGED(GetInputChannelCount, (UInt32 a1, SInt32 a2, SInt16* a3), a1, a2, a3)
    LOGGED(GetManufacturerName, (SInt32 a1, char* a2), a1, a2)
    std::intptr_t SetHostCallback(FicHostCallbackProc a1) override
    {
        // Written by hand because this operation returns std::intptr_t. It answers kAnswer here,
        // yet row 14 expects 0: the routine must not hand on what the operation returned.
        return Note("SetHostCallback", a1);
    }
    // Output parameters are logged but not filled in by these operations, since the pointers in
    // the table lead nowhere.
    LOGGED(GetTypeInfo, (UInt32 a1, SInt32 a2, EventRecord* a3), a1, a2, a3)
    LOGGED(NotifyTypesA, ())
    LOGGED(GetOutputChannelCount, (UInt32 a1, SInt32 a2, SInt16* a3), a1, a2, a3)
    LOGGED(NotifyTypesB, ())
    LOGGED(CreateInstance, (UInt32 a1, SInt32* a2), a1, a2)
    LOGGED(DeleteInstance, (UInt32 a1, SInt32 a2), a1, a2)
    LOGGED(CountTypes, (SInt16 * a1), a1)
    LOGGED(SetInputPortCount, (UInt32 a1, SInt32 a2, SInt16 a3), a1, a2, a3)
    LOGGED(SetOutputPortCount, (UInt32 a1, SInt32 a2, SInt16 a3), a1, a2, a3)
    LOGGED(GetTypeLong, (UInt32 a1, SInt32* a2), a1, a2)
    LOGGED(IsInputConnected, (UInt32 a1, SInt32 a2, SInt32 a3, UInt8* a4), a1, a2, a3, a4)
    LOGGED(QueryInputPort, (UInt32 a1, SInt32 a2, SInt32 a3, UInt8* a4), a1, a2, a3, a4)
    LOGGED(IsOutputConnected, (UInt32 a1, SInt32 a2, SInt32 a3, UInt8* a4), a1, a2, a3, a4)
    LOGGED(ConnectInput, (UInt32 a1, SInt32 a2, SInt32 a3, std::intptr_t a4), a1, a2, a3, a4)
    LOGGED(ConnectOutput, (UInt32 a1, SInt32 a2, SInt32 a3, std::intptr_t a4), a1, a2, a3, a4)
    LOGGED(DisconnectInput, (UInt32 a1, SInt32 a2, SInt32 a3), a1, a2, a3)
    LOGGED(DisconnectOutput, (UInt32 a1, SInt32 a2, SInt32 a3), a1, a2, a3)
    LOGGED(HostRequest35, (SInt32 * a1, char** a2), a1, a2)
    LOGGED(GetInstanceDSPRefs, (SInt32 * a1, SInt32* a2, UInt32 a3, SInt32 a4, SInt32 a5), a1, a2, a3, a4, a5)
    LOGGED(GetInstanceDSPRefsAgain, (SInt32 * a1, SInt32* a2, UInt32 a3, SInt32 a4, SInt32 a5), a1, a2, a3,
           a4, a5)
    LOGGED(HostRequest39, (UInt32 a1, SInt32 a2, SInt32 a3, UInt8 a4), a1, a2, a3, a4)
    LOGGED(GetControlCount, (UInt32 a1, SInt32 a2, SInt16* a3), a1, a2, a3)
    LOGGED(IsControlAutomatable, (UInt32 a1, SInt32 a2, SInt32 a3, SInt16* a4), a1, a2, a3, a4)
    LOGGED(GetControlNumSteps, (UInt32 a1, SInt32 a2, SInt32 a3, SInt32* a4), a1, a2, a3, a4)
    LOGGED(GetControlValueString, (UInt32 a1, SInt32 a2, SInt32 a3, char* a4), a1, a2, a3, a4)
    LOGGED(GetControlValue, (UInt32 a1, SInt32 a2, SInt32 a3, SInt32* a4), a1, a2, a3, a4)
    LOGGED(SetControlValueFromHost, (UInt32 a1, SInt32 a2, SInt32 a3, SInt32 a4), a1, a2, a3, a4)
    LOGGED(SetViewPort, (UInt32 a1, SInt32 a2, OpaqueGrafPtr* a3), a1, a2, a3)
    LOGGED(SetViewOrigin, (UInt32 a1, SInt32 a2, Point a3), a1, a2, a3)
    LOGGED(SetControlTimeRamp, (UInt32 a1, SInt32 a2, SInt32 a3, SFicAutoTimeRampData* a4), a1, a2, a3, a4)
    LOGGED(HostRequest50, (UInt32 a1, SInt32 a2, SInt32 a3, UInt8 a4), a1, a2, a3, a4)
    LOGGED(HostRequest51, (UInt32 a1, SInt32 a2, SInt32 a3, UInt8* a4), a1, a2, a3, a4)
    LOGGED(HostRequest52, (UInt32 a1, SInt32 a2, SInt32 a3, UInt8* a4), a1, a2, a3, a4)
    LOGGED(HostRequest53, (UInt32 a1, SInt32 a2, SInt32* a3), a1, a2, a3)
    LOGGED(HostRequest54, (UInt32 a1, SInt32 a2, SInt32 a3, SInt32* a4), a1, a2, a3, a4)
    LOGGED(HostRequest55, (UInt32 a1, SInt32 a2, SInt32 a3, char* a4), a1, a2, a3, a4)
    LOGGED(HostRequest59, (UInt32 a1, SInt32 a2, SInt32 a3, SInt32 a4, SInt16* a5), a1, a2, a3, a4, a5)
    LOGGED(GetChunkCount, (UInt32 a1, SInt32 a2, SInt32* a3), a1, a2, a3)
    LOGGED(GetChunkID, (UInt32 a1, SInt32 a2, SInt32 a3, UInt32* a4), a1, a2, a3, a4)
    LOGGED(GetChunkName, (UInt32 a1, SInt32 a2, UInt32 a3, UInt8* a4), a1, a2, a3, a4)
    LOGGED(GetChunkSize, (UInt32 a1, SInt32 a2, UInt32 a3, SInt32* a4), a1, a2, a3, a4)
    LOGGED(GetChunk, (UInt32 a1, SInt32 a2, UInt32 a3, SFicPlugInChunk* a4), a1, a2, a3, a4)
    LOGGED(SetChunk, (UInt32 a1, SInt32 a2, UInt32 a3, SFicPlugInChunk* a4), a1, a2, a3, a4)
    LOGGED(MatchPlugInSpec, (SFicPlugInSpec * a1, SInt32 a2, SInt32 a3), a1, a2, a3)
    LOGGED(SetInstanceFlagA, (UInt8 a1), a1)
    LOGGED(HostRequest70, (UInt8 a1), a1)
    LOGGED(HostRequest71, (UInt32 a1, SInt32 a2, SInt32 a3, UInt8 a4), a1, a2, a3, a4)
    LOGGED(SetInstanceFlagB, (UInt8 a1), a1)
    LOGGED(GetGroupKind, ())
    LOGGED(GetTypeShort, (UInt32 a1, SInt16* a2), a1, a2)
    LOGGED(HostRequest80, (UInt32 a1, SInt32 a2, SInt16* a3), a1, a2, a3)
    LOGGED(HostRequest81, (UInt32 a1, SInt32 a2, SInt32 a3, SInt32 a4), a1, a2, a3, a4)
    LOGGED(HostRequest82, (UInt32 a1, SInt32 a2, SInt32 a3, SInt32* a4), a1, a2, a3, a4)
    LOGGED(GetInstanceNameID, (UInt32 a1, SInt32 a2, void** a3), a1, a2, a3)
    LOGGED(GetControlNameID, (UInt32 a1, SInt32 a2, SInt32 a3, void** a4), a1, a2, a3, a4)
    LOGGED(FindControlAtPoint, (UInt32 a1, SInt32 a2, Point a3, SInt32* a4), a1, a2, a3, a4)
    LOGGED(GetControlOrientation, (UInt32 a1, SInt32 a2, SInt32 a3, SInt32* a4), a1, a2, a3, a4)
    LOGGED(GetControlType, (UInt32 a1, SInt32 a2, SInt32 a3, SInt32* a4), a1, a2, a3, a4)
    LOGGED(HostRequest90, (UInt32 a1, SInt32 a2, SInt32 a3, SInt32 a4, char* a5, SInt32 a6), a1, a2, a3, a4,
           a5, a6)
    LOGGED(EnableTypes, (SInt32 a1), a1)
    LOGGED(GetTypeKind, (UInt32 a1, SInt32* a2), a1, a2)
    LOGGED(GetGestalt, (UInt32 a1, SInt32 a2, SInt32* a3), a1, a2, a3)
    LOGGED(HostRequest94, (UInt32 a1, SInt32 a2, SInt16 a3, SInt16 a4, char* a5), a1, a2, a3, a4, a5)
    LOGGED(HostRequest95, (UInt32 a1, SInt32 a2, SInt16 a3, SInt16 a4, char* a5), a1, a2, a3, a4, a5)
    LOGGED(HostRequest96, (UInt32 a1, SInt32 a2, SInt16 a3, SInt16 a4, SInt16 a5, SInt16* a6), a1, a2, a3, a4,
           a5, a6)
    LOGGED(HostRequest97, (UInt32 a1, SInt32 a2, SInt16 a3, SInt16 a4, SInt16 a5, SInt16 a6, char* a7), a1,
           a2, a3, a4, a5, a6, a7)
    LOGGED(SetControlValue, (UInt32 a1, SInt32 a2, SInt32 a3, SInt32 a4), a1, a2, a3, a4)
    LOGGED(HostRequest100, (UInt32 a1, SInt32 a2, SInt32 a3, SInt32 a4), a1, a2, a3, a4)
    LOGGED(HostRequest101, (UInt32 a1, SInt32 a2), a1, a2)
    LOGGED(HostRequest102, (UInt32 a1, SInt32 a2, SInt32 a3, SInt32 a4), a1, a2, a3, a4)
    LOGGED(HostRequest103, (UInt32 a1, SInt32 a2, SInt16 a3, SInt32 a4, SInt32* a5), a1, a2, a3, a4, a5)
    LOGGED(HostRequest104, (UInt32 a1, SInt32 a2, SInt32* a3), a1, a2, a3)
    LOGGED(HostRequest105, (UInt32 a1, SInt32 a2, SInt32* a3), a1, a2, a3)
    LOGGED(GetStemFormatName, (UInt32 a1, SInt32 a2, SInt32 a3, UInt8* a4), a1, a2, a3, a4)
    LOGGED(HostRequest109, (UInt32 a1, SInt32 a2, SInt32 a3, SInt32* a4), a1, a2, a3, a4)
    LOGGED(GetChangeCount, (UInt32 a1, SInt32 a2, SInt32* a3), a1, a2, a3)
    LOGGED(SetHostFormatRecord, (SFicTimeCodeInfo * a1), a1)
    LOGGED(HostRequest120, (UInt32 a1, SInt32 a2, UInt32 a3, SInt16 a4), a1, a2, a3, a4)
    LOGGED(HostRequest121, (UInt32 a1, SInt32 a2, UInt32 a3, SInt16 a4, SInt16 a5, SInt16 a6), a1, a2, a3, a4,
           a5, a6)
    LOGGED(SetInstanceValue, (SInt32 a1, std::intptr_t a2), a1, a2)
    LOGGED(HostRequest123, (UInt32 a1, SInt32 a2, SInt32 a3, SASPRegion* a4), a1, a2, a3, a4)
    LOGGED(HostRequest124, (UInt32 a1, SInt32 a2, SInt32 a3, SASPRegion* a4), a1, a2, a3, a4)
    LOGGED(SetHostValue, (SInt32 a1), a1)
    LOGGED(HostRequest126, (UInt32 a1, SInt32 a2, SInt32 a3, SInt16* a4, SInt16* a5), a1, a2, a3, a4, a5)
    LOGGED(HostRequest127, (UInt32 a1, SInt32 a2, SInt32 a3, SInt16 a4, SInt16 a5), a1, a2, a3, a4, a5)
    LOGGED(CompareChunk, (UInt32 a1, SInt32 a2, SFicPlugInChunk* a3, UInt8* a4), a1, a2, a3, a4)
    LOGGED(HostRequest129, (UInt32 a1, SInt32 a2, UInt32 a3, SInt16 a4), a1, a2, a3, a4)
    LOGGED(HostRequest130, (UInt32 a1, SInt32 a2, SInt32 a3), a1, a2, a3)
    LOGGED(HostRequest131, (UInt32 a1, SInt32 a2, SInt32 a3, char* a4, SInt32 a5, UInt32 a6, SInt16* a7), a1,
           a2, a3, a4, a5, a6, a7)
    LOGGED(HostRequest132, (UInt32 a1, SInt32 a2, SInt32* a3), a1, a2, a3)
    LOGGED(GetTypeOption, (UInt32 a1, SInt32 a2, UInt32 a3, UInt32 a4, SInt32* a5), a1, a2, a3, a4, a5)
    LOGGED(GetCategory, (UInt32 a1, SInt32 a2, UInt32* a3), a1, a2, a3)
    LOGGED(HostRequest135, (UInt32 a1, SInt32 a2, UInt32 a3, UInt32* a4), a1, a2, a3, a4)
    LOGGED(HostRequest136, (SInt16 a1, SInt32* a2, SInt32 a3, UInt32* a4), a1, a2, a3, a4)
    LOGGED(GetStemFormats, (UInt32 a1, SInt32 a2, SFicPlugInStemFormats* a3), a1, a2, a3)
    LOGGED(MatchPlugInSpecStems, (SFicPlugInSpec * a1, SInt32 a2, SInt32 a3, SInt32 a4, SInt32 a5, SInt32 a6),
           a1, a2, a3, a4, a5, a6)
    LOGGED(SetPlugInSpec, (UInt32 a1, SInt32 a2, SFicPlugInSpec* a3), a1, a2, a3)
    LOGGED(GetPlugInSpec, (UInt32 a1, SInt32 a2, SFicPlugInSpec* a3), a1, a2, a3)
    LOGGED(HostRequest141, (UInt32 a1, SInt32 a2, SFicPlugInSpec* a3, SInt32 a4, SInt32* a5), a1, a2, a3, a4,
           a5)
    LOGGED(HostRequest142, (UInt32 a1, SInt32 a2, SFicPlugInSpec* a3, SInt32 a4, SInt32* a5), a1, a2, a3, a4,
           a5)
    LOGGED(HostRequest143, (UInt32 a1, SInt32 a2, SInt32 a3, UInt8 a4), a1, a2, a3, a4)
    LOGGED(HostRequest144, (UInt32 a1, SInt32 a2), a1, a2)
    LOGGED(HostRequest145, (UInt32 a1, SInt32 a2, SInt32* a3), a1, a2, a3)
    LOGGED(HostRequest146, (UInt32 a1, SInt32 a2, SInt32 a3, char* a4), a1, a2, a3, a4)
    LOGGED(HostRequest147, (UInt32 a1, SInt32 a2, char a3, SInt32* a4), a1, a2, a3, a4)
    LOGGED(HostRequest148, (UInt32 a1, SInt32 a2, char a3, SInt32 a4, SInt32* a5), a1, a2, a3, a4, a5)
    LOGGED(HostRequest149, (UInt32 a1, SInt32 a2, UInt8* a3), a1, a2, a3)
    LOGGED(HostRequest150, (UInt32 a1, SInt32 a2), a1, a2)
    LOGGED(HostRequest151, (UInt32 a1, SInt32 a2, SInt32 a3, SInt32 a4), a1, a2, a3, a4)
    LOGGED(HostRequest152, (UInt32 a1, SInt32 a2, SInt32 a3, SInt32* a4), a1, a2, a3, a4)
    LOGGED(HostRequest153, (UInt32 a1, SInt32 a2, SInt32* a3), a1, a2, a3)
    LOGGED(HostRequest154, (UInt32 a1, SInt32 a2, SInt32 a3, SInt32 a4), a1, a2, a3, a4)
    LOGGED(HostRequest155, (UInt32 a1, SInt32 a2, SInt32 a3, SInt32* a4), a1, a2, a3, a4)
    LOGGED(HostRequest156, (UInt32 a1, SInt32 a2, SInt32 a3, SInt32 a4, SInt32 a5, SInt32* a6), a1, a2, a3,
           a4, a5, a6)
    LOGGED(HostRequest157, (UInt32 a1, SInt32 a2, SInt32 a3, UInt8 a4), a1, a2, a3, a4)
    LOGGED(HostRequest158, (UInt32 a1, SInt32 a2, SInt32* a3), a1, a2, a3)
    LOGGED(HostRequest159, (UInt32 a1, SInt32 a2, SInt32 a3, SFicPlugInStemInfo* a4), a1, a2, a3, a4)
    LOGGED(HostRequest160, (UInt32 a1, SInt32 a2, SInt32 a3, SInt32 a4, UInt8 a5), a1, a2, a3, a4, a5)
    LOGGED(HostRequest161, (UInt32 a1, SInt32 a2, UInt8* a3), a1, a2, a3)
    LOGGED(HostRequest162, (UInt32 a1, SInt32 a2, SInt32 a3, void* a4, UInt8* a5), a1, a2, a3, a4, a5)
    LOGGED(HostRequest163, (UInt32 a1, SInt32 a2), a1, a2)
    LOGGED(HostRequest164, (UInt32 a1, SInt32 a2, SInt32 a3, SInt32 a4), a1, a2, a3, a4)
    LOGGED(HostRequest165, (UInt32 a1, SInt32 a2, char* a3), a1, a2, a3)
    LOGGED(GetTypeFlagPair, (UInt32 a1, SInt32 a2, char* a3, SInt32* a4), a1, a2, a3, a4)
    LOGGED(GetTypeLongChecked, (UInt32 a1, SInt32 a2, SInt32* a3), a1, a2, a3)
    LOGGED(HostRequest168, (UInt32 a1, SInt32 a2, void* a3), a1, a2, a3)
    LOGGED(HostRequest169, (UInt32 a1, SInt32 a2, SFileList* a3, SFileList* a4), a1, a2, a3, a4)
    LOGGED(HostRequest170, (UInt32 a1, SInt32 a2, SFileList* a3, SFileList* a4, UInt8 a5), a1, a2, a3, a4, a5)
    LOGGED(HostRequest171, (UInt32 a1, SInt32 a2, void* a3), a1, a2, a3)
    LOGGED(GetUnknown, (UInt32 a1, SInt32 a2, IACFUnknown** a3), a1, a2, a3)
    LOGGED(HostRequest173, (UInt32 a1, SInt32 a2), a1, a2)
#undef LOGGED
};

template <typename... A, std::size_t... I> SInt32 CallIndexed(void* routine, std::index_sequence<I...>)
{
    // The lookup gives an untyped pointer, so the types named here must be those of the routine
    // itself; a call through a different function type is undefined and could pass arguments
    // wrongly. The + 1 turns indexes from 0 into positions from 1.
    return reinterpret_cast<SInt32 (*)(A...)>(routine)(Arg<A>(static_cast<int>(I) + 1)...);
}

// Calls the routine with the host's arguments of these types, numbered from 1.
template <typename... A> SInt32 Call(void* routine)
{
    // An instance such as &Call<void*> has the type of SRoutineRow::call, so a row whose host
    // arguments differ from the operation's parameters can spell out the host's types.
    return CallIndexed<A...>(routine, std::index_sequence_for<A...>{});
}

// The routine of a selector whose host arguments are those of the group operation.
template <typename Operation> struct SSameArguments;
// Takes the argument types out of a pointer-to-member type and ignores the result type R. The
// general template is declared but not defined, so anything that is not a plain non-const
// operation of the interface fails to compile.
template <typename R, typename... A> struct SSameArguments<R (CProcessGroupInterface::*)(A...)>
{
    // The leading :: picks the free function. A plain Call would find this member, which is not a
    // template.
    static SInt32 Call(void* routine) { return ::Call<A...>(routine); }
};
// Gives the address of a caller for one operation. The types come from CProcessGroupInterface, so
// a changed operation changes the call as well. It works only for a name with a single overload,
// since decltype cannot choose among several; a row for an overloaded name has to spell out its
// types with Call.
#define SAME(operation) &SSameArguments<decltype(&CProcessGroupInterface::operation)>::Call

// For routines that do not reach the group. A row that uses this expects 0, an empty log and no
// lock at every level.
SInt32 CallNothing(void* routine)
{
    return reinterpret_cast<SInt32 (*)()>(routine)();
}

// Selector 98 writes its answer into the byte its fourth argument names.
SInt32 Call98(void* routine)
{
    // Starts away from 0, which is the value the routine has to write. A real variable is needed,
    // because the routine writes through its fourth argument and the address 0x4000 that Arg would
    // make cannot be written to.
    UInt8 answer = 0x55;
    const SInt32 result =
        reinterpret_cast<SInt32 (*)(SInt32, SInt32, SInt32, UInt8*)>(routine)(1, 2, 3, &answer);
    // Folds the output into the result: -1 does not match the 0 in the row, so a byte left at 0x55
    // fails the test.
    return answer == 0 ? result : -1;
}

// Selectors 73 and 74 answer the operation's pointer.
SInt32 CallForPointer(void* routine)
{
    // Cast with the full-width result type, since Call would read the answer as an SInt32.
    const std::intptr_t answer =
        reinterpret_cast<std::intptr_t (*)(UInt32, SInt32, SInt32)>(routine)(1, 2, 3);
    // Loses nothing for 0x7300 and 0x7400, and lets these two rows share the result column with
    // the others.
    return static_cast<SInt32>(answer);
}

// Higher than the levels the test runs at, and also asked for by name there, so a row with this
// value expects no lock lines.
constexpr std::int32_t kNoDispatch = INT32_MAX;

// Ties a selector to the line it must log and to the way it is called. A row may stop after call:
// the result is then kAnswer and the lock level kAnyLockLevel, so only the exceptions are written
// out.
struct SRoutineRow
{
    UInt32 selector;
    const char* reached; // "" when the routine runs no logged operation
    // Makes the call with numbered arguments and gives the answer as an SInt32. A plain function
    // pointer is enough, as there is nothing to capture.
    SInt32 (*call)(void* routine);
    // The default means that the routine hands the operation's answer on unchanged.
    SInt32 result = kAnswer;
    // The lowest host-call lock level at which the routine takes the group lock; kNoDispatch
    // when it never reaches the group.
    std::int32_t lockLevel = kAnyLockLevel;
};

// Built on the first call and kept, so each pass of the test walks the same rows. The numbers skip
// 11, 13, 21, 26, 34, 60, 61, 106 and 107, which have no routine: 0 to 173 are 174 numbers, and
// without these 9 there are 165 rows.
const std::vector<SRoutineRow>& Rows()
{
    // A last column of 99, as for selector 0, expects the lock at levels 99 and 100; one of 100,
    // as for selector 75, expects it at 100 only. Row 38 names no operation but keeps the default
    // lock level, so its log is "enter" and "leave" with nothing between, whereas a row with
    // kNoDispatch leaves the log empty.
    static const std::vector<SRoutineRow> rows = {
        {0, "DrawView 1 2 p3", SAME(DrawView), kAnswer, 99},
        {1, "HandleViewClick 1 2 p3", SAME(HandleViewClick)},
        {2, "HandleViewKey 1 2 p3 p4", SAME(HandleViewKey)},
        {3, "Idle 1 2 p3", SAME(Idle)},
        {4, "GetViewRect 1 2 p3", SAME(GetViewRect)},
        {5, "GetTypeName 1 2 p3", SAME(GetTypeName)},
        {6, "GetTypeIdentity 1 p2 p3 p4", SAME(GetTypeIdentity)},
        {7, "SetSampleRate 1", SAME(SetSampleRate)},
        {8, "ActivateView 1 2", SAME(ActivateView)},
        {9, "DeactivateView 1 2", SAME(DeactivateView)},
        {10, "GetInputChannelCount 1 2 p3", SAME(GetInputChannelCount)},
        {12, "GetManufacturerName 1 p2", SAME(GetManufacturerName)},
        {14, "SetHostCallback p1", &Call<FicHostCallbackProc>, 0},
        {15, "GetTypeInfo 1 2 p3", SAME(GetTypeInfo)},
        {16, "NotifyTypesA", SAME(NotifyTypesA)},
        {17, "GetOutputChannelCount 1 2 p3", SAME(GetOutputChannelCount)},
        {18, "NotifyTypesB", SAME(NotifyTypesB)},
        {19, "CreateInstance 1 p2", SAME(CreateInstance)},
        {20, "DeleteInstance 1 2", SAME(DeleteInstance)},
        {22, "CountTypes p1", SAME(CountTypes)},
        {23, "SetInputPortCount 1 2 3", SAME(SetInputPortCount)},
        {24, "SetOutputPortCount 1 2 3", SAME(SetOutputPortCount)},
        {25, "GetTypeLong 1 p2", SAME(GetTypeLong)},
        {27, "IsInputConnected 1 2 3 p4", SAME(IsInputConnected)},
        {28, "QueryInputPort 1 2 3 p4", SAME(QueryInputPort)},
        {29, "IsOutputConnected 1 2 3 p4", SAME(IsOutputConnected)},
        {30, "ConnectInput 1 2 3 4", SAME(ConnectInput)},
        {31, "ConnectOutput 1 2 3 4", SAME(ConnectOutput)},
        {32, "DisconnectInput 1 2 3", SAME(DisconnectInput)},
        {33, "DisconnectOutput 1 2 3", SAME(DisconnectOutput)},
        {35, "HostRequest35 p1 p2", SAME(HostRequest35)},
        {36, "GetInstanceDSPRefs p1 p2 3 4 5", SAME(GetInstanceDSPRefs)},
        {37, "GetInstanceDSPRefsAgain p1 p2 3 4 5", SAME(GetInstanceDSPRefsAgain)},
        {38, "", &Call<void*>, 0},
        {39, "HostRequest39 1 2 3 4", SAME(HostRequest39)},
        {40, "GetControlCount 1 2 p3", SAME(GetControlCount)},
        {41, "IsControlAutomatable 1 2 3 p4", SAME(IsControlAutomatable)},
        {42, "GetControlNumSteps 1 2 3 p4", SAME(GetControlNumSteps)},
        {43, "", &CallNothing, 0, kNoDispatch},
        {44, "GetControlValueString 1 2 3 p4", SAME(GetControlValueString)},
        {45, "GetControlValue 1 2 3 p4", SAME(GetControlValue)},
        {46, "SetControlValueFromHost 1 2 3 4", SAME(SetControlValueFromHost)},
        {47, "SetViewPort 1 2 p3", SAME(SetViewPort), kAnswer, 99},
        {48, "SetViewOrigin 1 2 (3,30)", SAME(SetViewOrigin)},
        {49, "SetControlTimeRamp 1 2 3 p4", SAME(SetControlTimeRamp)},
        {50, "HostRequest50 1 2 3 4", SAME(HostRequest50)},
        {51, "HostRequest51 1 2 3 p4", SAME(HostRequest51)},
        {52, "HostRequest52 1 2 3 p4", SAME(HostRequest52)},
        {53, "HostRequest53 1 2 p3", SAME(HostRequest53)},
        {54, "HostRequest54 1 2 3 p4", SAME(HostRequest54)},
        {55, "HostRequest55 1 2 3 p4", SAME(HostRequest55)},
        {56, "", &CallNothing, 0, kNoDispatch},
        {57, "", &CallNothing, 0, kNoDispatch},
        {58, "", &CallNothing, 0, kNoDispatch},
        // The host gives (x, typeID, y, z, out); the group takes (typeID, y, x, z, out).
        {59, "HostRequest59 2 3 1 4 p5", &Call<SInt32, UInt32, SInt32, SInt32, SInt16*>},
        {62, "GetChunkCount 1 2 p3", SAME(GetChunkCount)},
        {63, "GetChunkID 1 2 3 p4", SAME(GetChunkID)},
        {64, "GetChunkName 1 2 3 p4", SAME(GetChunkName)},
        {65, "GetChunkSize 1 2 3 p4", SAME(GetChunkSize)},
        {66, "GetChunk 1 2 3 p4", SAME(GetChunk)},
        {67, "SetChunk 1 2 3 p4", SAME(SetChunk)},
        {68, "MatchPlugInSpec p1 2 3", SAME(MatchPlugInSpec)},
        {69, "SetInstanceFlagA 1", SAME(SetInstanceFlagA)},
        {70, "HostRequest70 1", SAME(HostRequest70)},
        {71, "HostRequest71 1 2 3 4", SAME(HostRequest71)},
        {72, "SetInstanceFlagB 1", SAME(SetInstanceFlagB)},
        {73, "HostRequest73 1 2 3", &CallForPointer, kAnswer73},
        {74, "HostRequest74 1 2 3", &CallForPointer, kAnswer74},
        {75, "GetGroupKind", SAME(GetGroupKind), kAnswer, 100},
        {76, "", &CallNothing, 0, kNoDispatch},
        {77, "", &CallNothing, 0, kNoDispatch},
        {78, "", &CallNothing, 0, kNoDispatch},
        {79, "GetTypeShort 1 p2", SAME(GetTypeShort)},
        {80, "HostRequest80 1 2 p3", SAME(HostRequest80)},
        {81, "HostRequest81 1 2 3 4", SAME(HostRequest81)},
        {82, "HostRequest82 1 2 3 p4", SAME(HostRequest82)},
        {83, "", &CallNothing, 0, kNoDispatch},
        {84, "", &CallNothing, 0, kNoDispatch},
        {85, "GetInstanceNameID 1 2 p3", SAME(GetInstanceNameID)},
        {86, "GetControlNameID 1 2 3 p4", SAME(GetControlNameID)},
        {87, "FindControlAtPoint 1 2 (3,30) p4", SAME(FindControlAtPoint)},
        {88, "GetControlOrientation 1 2 3 p4", SAME(GetControlOrientation)},
        {89, "GetControlType 1 2 3 p4", SAME(GetControlType)},
        // Specifier words arrive apart, are packed into the record and unpacked in record order.
        {90, "HostRequest90 1 2 3 4 p5 6", &Call<SInt32, SInt32, SInt32, SInt32, char*, SInt32>},
        {91, "EnableTypes 1", SAME(EnableTypes)},
        {92, "GetTypeKind 1 p2", SAME(GetTypeKind)},
        {93, "GetGestalt 1 2 p3", SAME(GetGestalt)},
        {94, "HostRequest94 1 2 3 4 p5", SAME(HostRequest94)},
        {95, "HostRequest95 1 2 3 4 p5", SAME(HostRequest95)},
        {96, "HostRequest96 1 2 3 4 5 p6", &Call<SInt32, SInt32, SInt16, SInt16, SInt16, SInt16*>},
        {97, "HostRequest97 1 2 3 4 5 6 p7", &Call<SInt32, SInt32, SInt16, SInt16, SInt16, SInt16, char*>},
        {98, "", &Call98, 0, kNoDispatch},
        {99, "SetControlValue 1 2 3 4", SAME(SetControlValue)},
        {100, "HostRequest100 1 2 3 4", SAME(HostRequest100)},
        {101, "HostRequest101 1 2", SAME(HostRequest101)},
        {102, "HostRequest102 1 2 3 4", SAME(HostRequest102)},
        {103, "HostRequest103 1 2 3 4 p5", SAME(HostRequest103)},
        {104, "HostRequest104 1 2 p3", SAME(HostRequest104)},
        {105, "HostRequest105 1 2 p3", SAME(HostRequest105), kAnswer, 100},
        {108, "GetStemFormatName 1 2 3 p4", SAME(GetStemFormatName)},
        {109, "HostRequest109 1 2 3 p4", SAME(HostRequest109)},
        {110, "GetChangeCount 1 2 p3", SAME(GetChangeCount)},
        {111, "SetHostFormatRecord p1", SAME(SetHostFormatRecord)},
        {112, "", &CallNothing, 0, kNoDispatch},
        {113, "", &CallNothing, 0, kNoDispatch},
        {114, "", &CallNothing, 0, kNoDispatch},
        {115, "", &CallNothing, 0, kNoDispatch},
        {116, "", &CallNothing, 0, kNoDispatch},
        {117, "", &CallNothing, 0, kNoDispatch},
        {118, "", &CallNothing, 0, kNoDispatch},
        {119, "", &CallNothing, 0, kNoDispatch},
        {120, "HostRequest120 1 2 3 4", SAME(HostRequest120)},
        {121, "HostRequest121 1 2 3 4 5 6", &Call<SInt32, SInt32, UInt32, SInt16, SInt16, SInt16>},
        {122, "SetInstanceValue 1 2", SAME(SetInstanceValue)},
        {123, "HostRequest123 1 2 3 p4", SAME(HostRequest123)},
        {124, "HostRequest124 1 2 3 p4", SAME(HostRequest124)},
        {125, "SetHostValue 1", SAME(SetHostValue)},
        {126, "HostRequest126 1 2 3 p4 p5", SAME(HostRequest126)},
        {127, "HostRequest127 1 2 3 4 5", SAME(HostRequest127)},
        {128, "CompareChunk 1 2 p3 p4", SAME(CompareChunk)},
        {129, "HostRequest129 1 2 3 4", SAME(HostRequest129)},
        {130, "HostRequest130 1 2 3", SAME(HostRequest130)},
        {131, "HostRequest131 1 2 3 p4 5 6 p7",
         &Call<SInt32, SInt32, SInt32, char*, SInt32, UInt32, SInt16*>},
        {132, "HostRequest132 1 2 p3", SAME(HostRequest132)},
        {133, "GetTypeOption 1 2 3 4 p5", SAME(GetTypeOption)},
        {134, "GetCategory 1 2 p3", SAME(GetCategory)},
        {135, "HostRequest135 1 2 3 p4", SAME(HostRequest135)},
        {136, "HostRequest136 1 p2 3 p4", SAME(HostRequest136)},
        {137, "GetStemFormats 1 2 p3", SAME(GetStemFormats)},
        // w and y form the first stem specifier, x and z the second; the group gets them as given.
        {138, "MatchPlugInSpecStems p1 2 3 4 5 6",
         &Call<SFicPlugInSpec*, SInt32, SInt32, SInt32, SInt32, SInt32>},
        {139, "SetPlugInSpec 1 2 p3", SAME(SetPlugInSpec)},
        {140, "GetPlugInSpec 1 2 p3", SAME(GetPlugInSpec)},
        {141, "HostRequest141 1 2 p3 4 p5", SAME(HostRequest141)},
        {142, "HostRequest142 1 2 p3 4 p5", SAME(HostRequest142)},
        {143, "HostRequest143 1 2 3 4", SAME(HostRequest143)},
        {144, "HostRequest144 1 2", SAME(HostRequest144), kAnswer, 100},
        {145, "HostRequest145 1 2 p3", SAME(HostRequest145)},
        {146, "HostRequest146 1 2 3 p4", SAME(HostRequest146)},
        {147, "HostRequest147 1 2 3 p4", SAME(HostRequest147)},
        {148, "HostRequest148 1 2 3 4 p5", SAME(HostRequest148)},
        {149, "HostRequest149 1 2 p3", SAME(HostRequest149)},
        {150, "HostRequest150 1 2", SAME(HostRequest150)},
        {151, "HostRequest151 1 2 3 4", SAME(HostRequest151)},
        {152, "HostRequest152 1 2 3 p4", SAME(HostRequest152)},
        {153, "HostRequest153 1 2 p3", SAME(HostRequest153)},
        {154, "HostRequest154 1 2 3 4", SAME(HostRequest154)},
        {155, "HostRequest155 1 2 3 p4", SAME(HostRequest155)},
        {156, "HostRequest156 1 2 3 4 5 p6", SAME(HostRequest156)},
        {157, "HostRequest157 1 2 3 4", SAME(HostRequest157)},
        {158, "HostRequest158 1 2 p3", SAME(HostRequest158)},
        {159, "HostRequest159 1 2 3 p4", SAME(HostRequest159)},
        {160, "HostRequest160 1 2 3 4 5", SAME(HostRequest160)},
        {161, "HostRequest161 1 2 p3", SAME(HostRequest161)},
        {162, "HostRequest162 1 2 3 p4 p5", SAME(HostRequest162)},
        {163, "HostRequest163 1 2", SAME(HostRequest163)},
        {164, "HostRequest164 1 2 3 4", SAME(HostRequest164)},
        {165, "HostRequest165 1 2 p3", SAME(HostRequest165)},
        {166, "GetTypeFlagPair 1 2 p3 p4", SAME(GetTypeFlagPair)},
        {167, "GetTypeLongChecked 1 2 p3", SAME(GetTypeLongChecked)},
        {168, "HostRequest168 1 2 p3", SAME(HostRequest168)},
        {169, "HostRequest169 1 2 p3 p4", SAME(HostRequest169)},
        {170, "HostRequest170 1 2 p3 p4 5", SAME(HostRequest170)},
        {171, "HostRequest171 1 2 p3", SAME(HostRequest171)},
        {172, "GetUnknown 1 2 p3", SAME(GetUnknown)},
        {173, "HostRequest173 1 2", SAME(HostRequest173)},
    };
    return rows;
}

TEST(RoutineTableTest, EverySelectorReachesItsOperationWithTheHostsArgumentsInOrder)
{
    // The plug-in takes over the group, so it is not deleted here. This pointer may be used only
    // until CloseMachOPlugIn().
    auto* group = new CLoggingGroup();
    NextTestGroup() = group;
    ASSERT_EQ(NewMachOPlugIn(nullptr), 0);
    // A lost or doubled row would otherwise go unnoticed, as the loop tests only what the table
    // lists.
    ASSERT_EQ(Rows().size(), 165u);
    // 0 turns locking off, 99 is the threshold of selectors 0 and 47, and 100 is that of 75, 105
    // and 144. Those last three thus run without the lock at 99 and with it at 100, which pins
    // their threshold from both sides.
    for (const std::int32_t level : {0, 99, 100})
    {
        // Set after the plug-in was opened, because the group's constructor puts the level at 99.
        SetHostCallLockLevel(level);
        for (const SRoutineRow& row : Rows())
        {
            // Adds the selector and the level to a failure message, which would otherwise name
            // only a source line shared by all rows.
            SCOPED_TRACE("selector " + std::to_string(row.selector) + " at lock level " +
                         std::to_string(level));
            void* routine = nullptr;
            // An ASSERT, because going on after a failed lookup would call a null pointer.
            ASSERT_EQ(GetRoutineBySelector(row.selector, &routine), 0);
            // Drops the lines of the routine before, so that the comparison covers this call
            // alone.
            group->log.clear();
            EXPECT_EQ(row.call(routine), row.result);

            std::vector<std::string> expected;
            // An empty text stands for no operation. Adding it as a line would make the expected
            // list one entry too long.
            if (row.reached[0] != '\0')
            {
                expected.emplace_back(row.reached);
            }
            // Level 0 is checked apart from the threshold, since it means no lock whatever
            // threshold the row has.
            if (row.lockLevel != kNoDispatch && level != 0 && level >= row.lockLevel)
            {
                // Put around the operation's line: row 0 at level 99 expects "enter", "DrawView 1
                // 2 p3", "leave", and at level 0 the middle line alone.
                expected.insert(expected.begin(), "enter");
                expected.emplace_back("leave");
            }
            // Compares the whole list, so an extra operation, a missing "leave" or a wrong order
            // fails as well as wrong arguments do.
            EXPECT_EQ(group->log, expected);
        }
    }
    // Selector 38 keeps the host's context where the real-time types read it.
    EXPECT_EQ(*group->GetHostContextWord(), Arg<void*>(1));
    // Has to come last: it ends the life of the group, and the check of the host's context above
    // still reads through that pointer.
    CloseMachOPlugIn();
}

} // namespace
