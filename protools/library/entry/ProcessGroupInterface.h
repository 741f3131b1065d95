/*
 * Declares the abstract group that host requests arrive at and the free functions that send
 * records the other way. A request brings IDs, plain values and pointers for its answers, and
 * usually ends in a status. A product derives its group from this class, overrides the operations
 * it supports and returns the object from CreatePlugInGroup. The non-virtual overloads reshape
 * arguments and call the virtual operations. Outgoing messages are packed into a record, which
 * SendHostRecord gives to the callback that was installed earlier.
 */
#pragma once

// The host-facing face of the plug-in group: one virtual operation per group-level host request,
// each with a harmless default, the group's few settings, the host callback and the host-call
// lock. The host routines hold the group only as this interface; derived groups route the
// requests to their types and instances.

#include <cstdint>

#include "platform/carbon/MacEvents.h"
#include "platform/protools/FicTypes.h"

// The base versions ignore the type and instance IDs they are given, so a wrong ID goes unnoticed
// unless a derived group checks it. An override also takes over the base's handling of outputs:
// where the default accepts a null pointer or zeroes an answer, callers may have come to count on
// that.
class CProcessGroupInterface
{
public:
    // Unpacked into the two leading arguments of HostRequest121.
    struct SProcessSpecifier
    {
        UInt32 typeID;
        SInt32 instanceID;
    };
    // Unpacked, in field order, into the three leading arguments of HostRequest90 and
    // HostRequest131.
    struct SControlSpecifier
    {
        UInt32 typeID;
        SInt32 instanceID;
        SInt32 controlIndex;
    };
    struct SParamSpecifier
    {
        UInt32 typeID;
        SInt32 instanceID;
        // Passed on in array order as a, b and c of HostRequest96 and HostRequest97; {4, 5, 6}
        // arrives as a = 4, b = 5, c = 6.
        SInt16 values[3];
    };
    // Index matters more than reading order here: MatchPlugInSpecStems sends words[1] of both
    // specifiers ahead of words[0], so an initialiser with its two values swapped changes which
    // parameters they reach.
    struct SStemSpecifier
    {
        SInt32 words[2];
    };

    // Has an effect outside the object, since it sets the process-wide lock level. A level that
    // should differ has to be set after construction, for example in Initialize.
    CProcessGroupInterface();
    // The entry code holds one group through a raw pointer and deletes it itself, and
    // GetHostContextWord hands out an address inside the object. A copy would duplicate the
    // settings while holders of that address kept watching the first object.
    CProcessGroupInterface(const CProcessGroupInterface&) = delete;
    CProcessGroupInterface& operator=(const CProcessGroupInterface&) = delete;

    // Virtual operations in slot order; the number is the host selector that reaches each.
    virtual SInt32 Initialize();
    // Answers a bool where its neighbours answer a status, so true means yes and not an error. The
    // position counts too: adding, removing or moving a virtual function here shifts the table
    // slots after it, and code built against the old order would call the wrong operation until it
    // is rebuilt.
    virtual bool IsSelectorSupported(SInt32 selector);
    virtual SInt32 GetVersion();
    virtual SInt32 GroupQueryA();
    virtual SInt32 DrawView(UInt32 typeID, SInt32 instanceID, Rect* area);                              // 0
    virtual SInt32 HandleViewClick(UInt32 typeID, SInt32 instanceID, EventRecord* event);               // 1
    // The base returns 0 without writing *handled, so an override has to set it itself if it wants
    // the caller to learn the outcome.
    virtual SInt32 HandleViewKey(UInt32 typeID, SInt32 instanceID, EventRecord* event, UInt8* handled); // 2
    virtual SInt32 Idle(UInt32 typeID, SInt32 instanceID, EventRecord* event);                          // 3
    virtual SInt32 GetViewRect(UInt32 typeID, SInt32 instanceID, Rect* rect);                           // 4
    virtual SInt32 SetViewPort(UInt32 typeID, SInt32 instanceID, OpaqueGrafPtr* port);                  // 47
    virtual SInt32 SetViewOrigin(UInt32 typeID, SInt32 instanceID, Point origin);                       // 48
    // An override has to keep the length byte in front. A plain C string "Other" would have its
    // first letter, 79 in ASCII, taken for the length.
    virtual SInt32 GetManufacturerName(SInt32 maxLength, char* name);                                   // 12
    virtual SInt32 GetTypeLong(UInt32 typeID, SInt32* value);                                           // 25
    virtual SInt32 GetTypeName(UInt32 typeID, SInt32 maxLength, char* name);                            // 5
    // The only operation without a default, which makes the class abstract: a concrete group has
    // to supply it. It takes a signed index and not a type ID, and gives three IDs in one call.
    virtual SInt32 GetTypeIdentity(SInt32 typeIndex, UInt32* manufacturerID, UInt32* productID,
                                   UInt32* typeID) = 0;           // 6
    // The rate is a whole number, so a fractional rate cannot be passed. The base stores it
    // without a range check and does not tell instances about it.
    virtual SInt32 SetSampleRate(SInt32 rate);                    // 7
    virtual SInt32 SetHostValue(SInt32 value);                    // 125
    // The base reads the record during the call and keeps two values from it, not the pointer, so
    // the record need not outlive the call.
    virtual SInt32 SetHostFormatRecord(SFicTimeCodeInfo* record); // 111
    virtual SInt32 GroupQueryB();
    virtual SInt32 ActivateView(UInt32 typeID, SInt32 instanceID);                               // 8
    virtual SInt32 DeactivateView(UInt32 typeID, SInt32 instanceID);                             // 9
    virtual SInt32 GetInputChannelCount(UInt32 typeID, SInt32 index, SInt16* count);             // 10
    // Fails unless overridden, and an override has to fill the table itself, since the base's
    // markers are written by the base version alone.
    virtual SInt32 GetStemFormats(UInt32 typeID, SInt32 unused, SFicPlugInStemFormats* formats); // 137
    // Answers the callback itself, pointer-sized.
    virtual std::intptr_t SetHostCallback(FicHostCallbackProc callback);              // 14
    virtual SInt32 GetTypeInfo(UInt32 typeID, SInt32 value, EventRecord* event);      // 15
    virtual SInt32 NotifyTypesA();                                                    // 16
    virtual SInt32 GetOutputChannelCount(UInt32 typeID, SInt32 index, SInt16* count); // 17
    virtual SInt32 NotifyTypesB();                                                    // 18
    virtual SInt32 CreateInstance(UInt32 typeID, SInt32* instanceID);                 // 19
    virtual SInt32 DeleteInstance(UInt32 typeID, SInt32 instanceID);                  // 20
    virtual SInt32 HostRequest144(UInt32 typeID, SInt32 instanceID);                  // 144
    virtual SInt32 GroupQueryC();
    virtual SInt32 CountTypes(SInt16* count);                                          // 22
    virtual SInt32 SetInputPortCount(UInt32 typeID, SInt32 instanceID, SInt16 count);  // 23
    virtual SInt32 SetOutputPortCount(UInt32 typeID, SInt32 instanceID, SInt16 count); // 24
    virtual SInt32 GetTypeShort(UInt32 typeID, SInt16* value);                         // 79
    // The six inputs are unused by the base, which clears the flag if a pointer is given and
    // returns 0.
    virtual SInt32 GroupQueryD(SInt32, SInt32, SInt32, SInt32, SInt32, SInt32, UInt8* flag);
    virtual SInt32 GroupQueryE();
    // The next three queries share a signature but not a default: 27 and 29 answer 0, while 28
    // answers 1.
    virtual SInt32 IsInputConnected(UInt32 typeID, SInt32 instanceID, SInt32 port, UInt8* connected);  // 27
    virtual SInt32 QueryInputPort(UInt32 typeID, SInt32 instanceID, SInt32 port, UInt8* answer);       // 28
    virtual SInt32 IsOutputConnected(UInt32 typeID, SInt32 instanceID, SInt32 port, UInt8* connected); // 29
    // The connection is pointer-sized, so an address passes through whole on a 64-bit build, where
    // an SInt32 would cut it.
    virtual SInt32 ConnectInput(UInt32 typeID, SInt32 instanceID, SInt32 port,
                                std::intptr_t connection); // 30
    virtual SInt32 ConnectOutput(UInt32 typeID, SInt32 instanceID, SInt32 port,
                                 std::intptr_t connection);                                            // 31
    virtual SInt32 DisconnectInput(UInt32 typeID, SInt32 instanceID, SInt32 port);                     // 32
    virtual SInt32 DisconnectOutput(UInt32 typeID, SInt32 instanceID, SInt32 port);                    // 33
    virtual SInt32 GroupQueryF();
    virtual SInt32 HostRequest35(SInt32* value, char** data);                                // 35
    // *value means something only after *answer has come back as 1; in the other cases the base
    // does not write it.
    virtual SInt32 HostRequest136(SInt16 kind, SInt32* answer, SInt32 count, UInt32* value); // 136
    virtual SInt32 GetInstanceDSPRefs(SInt32* first, SInt32* second, UInt32 typeID, SInt32 instanceID,
                                      SInt32 value); // 36
    virtual SInt32 GetInstanceDSPRefsAgain(SInt32* first, SInt32* second, UInt32 typeID, SInt32 instanceID,
                                           SInt32 value); // 37
    // The HostMessage operations run the other way, from the group to the host through the
    // callback, and none of them has a selector number. Their result is what the callback returned
    // or one of the two codes of SendHostRecord, so a failure may come from either side.
    virtual SInt32 HostMessage10(std::intptr_t* out1, SInt32* out2, SInt16 a, SInt16 b, SInt16 c, SInt16 d);
    // The caller supplies two values; the operation adds the context word as the third field of
    // the record.
    virtual SInt32 HostMessage11(std::intptr_t a, SInt32 b);
    virtual SInt32 HostMessage12(SInt32 a, SInt32 b, SInt32 c, SInt32 d);
    virtual SInt32 HostMessage14(SInt32 a, SInt32 b);
    virtual SInt32 HostMessage19(SInt32 a, SInt32 b, SInt32 c);
    virtual SInt32 HostMessage20(SInt32 a, SInt32 b);
    virtual SInt32 GetControlCount(UInt32 typeID, SInt32 instanceID, SInt16* count); // 40
    virtual SInt32 HostRequest132(UInt32 typeID, SInt32 instanceID, SInt32* value);  // 132
    virtual SInt32 IsControlAutomatable(UInt32 typeID, SInt32 instanceID, SInt32 control,
                                        SInt16* answer);                                                // 41
    virtual SInt32 GetControlNumSteps(UInt32 typeID, SInt32 instanceID, SInt32 control, SInt32* steps); // 42
    // No buffer size is passed, so an override and its caller have to agree on how much room text
    // offers. The base needs one byte.
    virtual SInt32 GetControlValueString(UInt32 typeID, SInt32 instanceID, SInt32 control, char* text); // 44
    virtual SInt32 HostRequest131(UInt32 typeID, SInt32 instanceID, SInt32 control, char* text, SInt32 a,
                                  UInt32 b, SInt16* out);                                            // 131
    virtual SInt32 GetControlValue(UInt32 typeID, SInt32 instanceID, SInt32 control, SInt32* value); // 45
    virtual SInt32 SetControlValueFromHost(UInt32 typeID, SInt32 instanceID, SInt32 control,
                                           SInt32 value); // 46
    virtual SInt32 SetControlTimeRamp(UInt32 typeID, SInt32 instanceID, SInt32 control,
                                      SFicAutoTimeRampData* ramp); // 49
    // Answer pointers (the host reads them as SFicTDMAutoElem**).
    virtual std::intptr_t HostRequest73(UInt32 typeID, SInt32 instanceID, SInt32 value); // 73
    virtual std::intptr_t HostRequest74(UInt32 typeID, SInt32 instanceID, SInt32 value); // 74
    virtual SInt32 HostRequest120(UInt32 typeID, SInt32 instanceID, UInt32 a, SInt16 b); // 120
    virtual SInt32 HostRequest121(UInt32 typeID, SInt32 instanceID, UInt32 a, SInt16 b, SInt16 c,
                                  SInt16 d);                                                           // 121
    virtual SInt32 HostRequest129(UInt32 typeID, SInt32 instanceID, UInt32 a, SInt16 b);               // 129
    virtual SInt32 GetTypeFlagPair(UInt32 typeID, SInt32 unused, char* flags, SInt32* value);          // 166
    virtual SInt32 GetTypeLongChecked(UInt32 typeID, SInt32 unused, SInt32* value);                    // 167
    virtual SInt32 GetGroupKind();                                                                     // 75
    virtual SInt32 HostRequest39(UInt32 typeID, SInt32 instanceID, SInt32 a, UInt8 b);                 // 39
    virtual SInt32 HostRequest51(UInt32 typeID, SInt32 instanceID, SInt32 a, UInt8* out);              // 51
    virtual SInt32 HostRequest50(UInt32 typeID, SInt32 instanceID, SInt32 a, UInt8 b);                 // 50
    virtual SInt32 HostRequest52(UInt32 typeID, SInt32 instanceID, SInt32 a, UInt8* out);              // 52
    virtual SInt32 GetTypeOption(UInt32 typeID, SInt32 a, UInt32 b, UInt32 c, SInt32* out);            // 133
    virtual SInt32 GetCategory(UInt32 typeID, SInt32 a, UInt32* category);                             // 134
    virtual SInt32 HostRequest135(UInt32 typeID, SInt32 instanceID, UInt32 a, UInt32* out);            // 135
    virtual SInt32 HostRequest53(UInt32 typeID, SInt32 instanceID, SInt32* out);                       // 53
    virtual SInt32 HostRequest54(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32* out);             // 54
    virtual SInt32 HostRequest55(UInt32 typeID, SInt32 instanceID, SInt32 a, char* text);              // 55
    virtual SInt32 HostRequest146(UInt32 typeID, SInt32 instanceID, SInt32 a, char* out);              // 146
    virtual SInt32 HostRequest147(UInt32 typeID, SInt32 instanceID, char a, SInt32* out);              // 147
    virtual SInt32 HostRequest148(UInt32 typeID, SInt32 instanceID, char a, SInt32 b, SInt32* out);    // 148
    virtual SInt32 HostRequest149(UInt32 typeID, SInt32 instanceID, UInt8* out);                       // 149
    virtual SInt32 HostRequest150(UInt32 typeID, SInt32 instanceID);                                   // 150
    virtual SInt32 HostRequest160(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32 b, UInt8 c);      // 160
    virtual SInt32 HostRequest161(UInt32 typeID, SInt32 instanceID, UInt8* out);                       // 161
    virtual SInt32 HostRequest162(UInt32 typeID, SInt32 instanceID, SInt32 a, void* b, UInt8* out);    // 162
    virtual SInt32 HostRequest163(UInt32 typeID, SInt32 instanceID);                                   // 163
    virtual SInt32 HostRequest164(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32 b);               // 164
    virtual SInt32 GetChunkCount(UInt32 typeID, SInt32 instanceID, SInt32* count);                     // 62
    virtual SInt32 GetChunkID(UInt32 typeID, SInt32 instanceID, SInt32 index, UInt32* chunkID);        // 63
    virtual SInt32 GetChunkName(UInt32 typeID, SInt32 instanceID, UInt32 chunkID, UInt8* name);        // 64
    virtual SInt32 GetChunkSize(UInt32 typeID, SInt32 instanceID, UInt32 chunkID, SInt32* size);       // 65
    virtual SInt32 GetChunk(UInt32 typeID, SInt32 instanceID, UInt32 chunkID, SFicPlugInChunk* chunk); // 66
    virtual SInt32 SetChunk(UInt32 typeID, SInt32 instanceID, UInt32 chunkID, SFicPlugInChunk* chunk); // 67
    // Unlike GetChunk and SetChunk, this call has no chunk ID argument, so an override has just
    // the record itself to tell which chunk is meant.
    virtual SInt32 CompareChunk(UInt32 typeID, SInt32 instanceID, SFicPlugInChunk* chunk,
                                UInt8* equal);                                      // 128
    virtual SInt32 HostRequest165(UInt32 typeID, SInt32 instanceID, char* text);    // 165
    virtual SInt32 HostRequest171(UInt32 typeID, SInt32 instanceID, void* data);    // 171
    virtual SInt32 GetChangeCount(UInt32 typeID, SInt32 instanceID, SInt32* count); // 110
    virtual SInt32 MatchPlugInSpec(SFicPlugInSpec* spec, SInt32 a, SInt32 b);       // 68
    // Called through the specifier overload, w and x receive words[1] of the first and second
    // specifier, and y and z receive words[0] in the same order.
    virtual SInt32 MatchPlugInSpecStems(SFicPlugInSpec* spec, SInt32 a, SInt32 w, SInt32 x, SInt32 y,
                                        SInt32 z);                                     // 138
    // Comes without a type or instance ID, as do HostRequest70 and SetInstanceFlagB, so an
    // override has to work out for itself what the flag applies to.
    virtual SInt32 SetInstanceFlagA(UInt8 flag);                                       // 69
    virtual SInt32 HostRequest71(UInt32 typeID, SInt32 instanceID, SInt32 a, UInt8 b); // 71
    virtual SInt32 HostRequest70(UInt8 flag);                                          // 70
    virtual SInt32 SetInstanceFlagB(UInt8 flag);                                       // 72
    virtual SInt32 HostMessage15(SInt32 a, void* pointer);
    // The answer goes where `out` points: pointer-sized.
    virtual SInt32 GetGroupInfo(void* data, SInt16 kind, std::intptr_t out);
    virtual SInt32 HostRequest80(UInt32 typeID, SInt32 instanceID, SInt16* out);                    // 80
    virtual SInt32 HostRequest145(UInt32 typeID, SInt32 instanceID, SInt32* out);                   // 145
    virtual SInt32 EnableTypes(SInt32 typeKind);                                                    // 91
    virtual SInt32 GetTypeKind(UInt32 typeID, SInt32* kind);                                        // 92
    virtual SInt32 GetGestalt(UInt32 typeID, SInt32 selector, SInt32* value);                       // 93
    virtual SInt32 GetStemFormatName(UInt32 typeID, SInt32 instanceID, SInt32 a, UInt8* name);      // 108
    virtual SInt32 HostRequest94(UInt32 typeID, SInt32 instanceID, SInt16 a, SInt16 b, char* text); // 94
    virtual SInt32 HostRequest95(UInt32 typeID, SInt32 instanceID, SInt16 a, SInt16 b, char* text); // 95
    // Shares its name with a non-virtual overload further down. A derived class that overrides
    // this one hides that overload for calls made through the derived type, unless it adds a using
    // declaration; calls through this class still find both.
    virtual SInt32 HostRequest96(UInt32 typeID, SInt32 instanceID, SInt16 a, SInt16 b, SInt16 c,
                                 SInt16* out); // 96
    virtual SInt32 HostRequest97(UInt32 typeID, SInt32 instanceID, SInt16 a, SInt16 b, SInt16 c, SInt16 d,
                                 char* text);                                                         // 97
    virtual SInt32 HostRequest101(UInt32 typeID, SInt32 instanceID);                                  // 101
    virtual SInt32 HostRequest102(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32 b);              // 102
    virtual SInt32 HostRequest103(UInt32 typeID, SInt32 instanceID, SInt16 a, SInt32 b, SInt32* out); // 103
    virtual SInt32 HostRequest104(UInt32 typeID, SInt32 instanceID, SInt32* out);                     // 104
    virtual SInt32 HostRequest105(UInt32 typeID, SInt32 instanceID, SInt32* out);                     // 105
    virtual SInt32 HostRequest81(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32 b);               // 81
    virtual SInt32 HostRequest82(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32* out);            // 82
    virtual SInt32 GetInstanceNameID(UInt32 typeID, SInt32 instanceID, void** nameID);                // 85
    virtual SInt32 GetControlNameID(UInt32 typeID, SInt32 instanceID, SInt32 control, void** nameID); // 86
    virtual SInt32 GetControlOrientation(UInt32 typeID, SInt32 instanceID, SInt32 control, SInt32* out); // 88
    virtual SInt32 GetControlType(UInt32 typeID, SInt32 instanceID, SInt32 control, SInt32* out);        // 89
    virtual SInt32 HostRequest90(UInt32 typeID, SInt32 instanceID, SInt32 control, SInt32 a, char* text,
                                 SInt32 b); // 90
    virtual SInt32 HostRequest126(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt16* out1,
                                  SInt16* out2);                                                       // 126
    virtual SInt32 HostRequest127(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt16 b, SInt16 c);     // 127
    virtual SInt32 SetControlValue(UInt32 typeID, SInt32 instanceID, SInt32 control, SInt32 value);    // 99
    virtual SInt32 HostRequest100(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32 b);               // 100
    virtual SInt32 FindControlAtPoint(UInt32 typeID, SInt32 instanceID, Point where, SInt32* control); // 87
    virtual SInt32 HostRequest109(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32* out);            // 109
    virtual SInt32 HostRequest156(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32 b, SInt32 c,
                                  SInt32* out);                                             // 156
    // y comes before x, and both are SInt32, so swapped arguments would compile without complaint.
    virtual SInt32 HostRequest59(UInt32 typeID, SInt32 y, SInt32 x, SInt32 z, SInt16* out); // 59
    // Keeps the second argument as the host pointer (pointer-sized).
    virtual SInt32 SetInstanceValue(SInt32 a, std::intptr_t hostPointer);            // 122
    virtual SInt32 HostRequest123(UInt32 a, SInt32 b, SInt32 c, SASPRegion* region); // 123
    virtual SInt32 HostRequest124(UInt32 a, SInt32 b, SInt32 c, SASPRegion* region); // 124
    virtual SInt32 HostRequest130(UInt32 typeID, SInt32 instanceID, SInt32 a);       // 130
    // Holds must nest: YieldGroupLock enters once more on top of the holds its caller already has,
    // so an override built on a lock that cannot be entered twice by one thread would block itself
    // there.
    virtual SInt32 EnterGroupLock();
    virtual SInt32 TryEnterGroupLock();
    // An override has to return the number of holds the caller still has after this one is gone, 0
    // once the lock is free. An ordinary success status of 0 would make YieldGroupLock believe
    // that no hold was left and skip the release.
    virtual SInt32 LeaveGroupLock();
    // Other threads may take the lock before this returns, so whatever it protects can have
    // changed, and a caller must reread what it looked up earlier.
    virtual SInt32 YieldGroupLock();
    // The level belongs to the process and not to this object. A dispatch reads it once, so a
    // change made inside a routine counts from the next dispatch on.
    virtual SInt32 SetHostCallLockLevel(SInt32 level);
    virtual SInt32 SetPlugInSpec(UInt32 typeID, SInt32 instanceID, SFicPlugInSpec* spec); // 139
    virtual SInt32 GetPlugInSpec(UInt32 typeID, SInt32 instanceID, SFicPlugInSpec* spec); // 140
    virtual SInt32 HostRequest141(UInt32 typeID, SInt32 instanceID, SFicPlugInSpec* spec, SInt32 a,
                                  SInt32* out); // 141
    virtual SInt32 HostRequest142(UInt32 typeID, SInt32 instanceID, SFicPlugInSpec* spec, SInt32 a,
                                  SInt32* out);                                             // 142
    virtual SInt32 HostRequest143(UInt32 typeID, SInt32 instanceID, SInt32 a, UInt8 b);     // 143
    virtual SInt32 HostRequest151(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32 b);    // 151
    virtual SInt32 HostRequest152(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32* out); // 152
    virtual SInt32 HostRequest153(UInt32 typeID, SInt32 instanceID, SInt32* out);           // 153
    virtual SInt32 HostRequest154(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32 b);    // 154
    virtual SInt32 HostRequest155(UInt32 typeID, SInt32 instanceID, SInt32 a, SInt32* out); // 155
    virtual SInt32 HostRequest157(UInt32 typeID, SInt32 instanceID, SInt32 a, UInt8 b);     // 157
    virtual SInt32 HostRequest158(UInt32 typeID, SInt32 instanceID, SInt32* out);           // 158
    virtual SInt32 HostRequest159(UInt32 typeID, SInt32 instanceID, SInt32 a,
                                  SFicPlugInStemInfo* info);                                     // 159
    virtual SInt32 HostRequest168(UInt32 typeID, SInt32 instanceID, void* data);                 // 168
    virtual SInt32 HostRequest169(UInt32 typeID, SInt32 instanceID, SFileList* a, SFileList* b); // 169
    virtual SInt32 HostRequest170(UInt32 typeID, SInt32 instanceID, SFileList* a, SFileList* b,
                                  UInt8 c);                                             // 170
    virtual SInt32 HostRequest173(UInt32 typeID, SInt32 instanceID);                    // 173
    virtual SInt32 GetUnknown(UInt32 typeID, SInt32 instanceID, IACFUnknown** unknown); // 172
    // This and GetHostFormatValue answer the pair kept by the last SetHostFormatRecord, or 5 and 0
    // before the first. The kind is a signed byte, so 0xFF in the record comes back as -1.
    virtual SInt32 GetHostFormatKind();
    virtual SInt32 GetHostFormatValue();
    virtual SInt32 GetSampleRate();
    // Virtual because the entry code deletes the group through a pointer to this class; otherwise
    // a derived group's destructor would not run. Declared after the operations, it leaves their
    // slots as they are.
    virtual ~CProcessGroupInterface();

    // Unpack a specifier and call the virtual operation of the same name.
    SInt32 HostRequest96(SParamSpecifier spec, SInt16* out);
    // These overloads are not virtual and hold no logic of their own, so a derived group changes
    // what they do by overriding the operation they call. They also take up no table slots.
    SInt32 HostRequest97(SParamSpecifier spec, SInt16 d, char* text);
    SInt32 HostRequest90(SControlSpecifier spec, SInt32 a, char* text, SInt32 b);
    SInt32 HostRequest131(SControlSpecifier spec, char* text, SInt32 a, UInt32 b, SInt16* out);
    SInt32 HostRequest121(SProcessSpecifier spec, UInt32 a, SInt16 b, SInt16 c, SInt16 d);
    SInt32 MatchPlugInSpecStems(SFicPlugInSpec* spec, SInt32 a, SStemSpecifier stemA, SStemSpecifier stemB);
    // Keep the pointer answer in *answer and return 0.
    SInt32 HostRequest73(UInt32 typeID, SInt32 instanceID, SInt32 value, std::intptr_t* answer);
    SInt32 HostRequest74(UInt32 typeID, SInt32 instanceID, SInt32 value, std::intptr_t* answer);
    // Has to run before the first outgoing message, because until then the messages end with
    // -7175.
    SInt32 InstallHostCallback(FicHostCallbackProc callback);
    SInt32 SetHostContext(void* context);
    // Where the host's context word lives: a real-time effect type reads it when it makes an
    // instance, so it sees the context the host set last.
    void* const* GetHostContextWord() const { return &m_hostContext; }

private:
    // Kept as an integer wide enough for a pointer. The class neither follows nor frees it, so
    // whatever it refers to remains the giver's to manage.
    std::intptr_t m_hostPointer = 0;
    // GetSampleRate answers 44100 until the host sets another rate.
    SInt32 m_sampleRate = 44100;
    // As narrow as the single record byte it is taken from.
    SInt8 m_hostFormatKind = 5;
    SInt32 m_hostFormatValue = 0;
    // Reaches others in two ways: by value in the records of messages 10, 11 and 17, and by
    // address through GetHostContextWord. Whoever holds the address sees later changes but must
    // not use it after the group is deleted.
    void* m_hostContext = nullptr;
};

// Null while no callback is installed, so a caller that means to call it directly has to test it
// first.
FicHostCallbackProc GetHostCallback();

// --- records for the host's callback ----------------------------------------------------------------
// The one way a record reaches the host: copied into a locked handle (moved high first when asked),
// handed to the callback, freed; answers the callback's result, -7175 without a callback, -7176
// without memory for the block. Pointer fields are pointer-sized.
SInt16 SendHostRecord(SInt16 message, const void* record, std::size_t size, bool moveHigh);
// Needs no group, just an installed callback. The result pointer is sent as it is, so its target
// has to stay valid until the call returns.
SInt16 SendHostRequest15(SInt32 value, void* result);
// Sent as a four-word record with a zero at the end: 7, 8, 9 travels as 7, 8, 9, 0.
SInt16 SendHostRequest19(SInt32 a, SInt32 b, SInt32 c);
// Uses the same four-word record, so 7, 8 travels as 7, 8, 0, 0.
SInt16 SendHostRequest20(SInt32 a, SInt32 b);
// GetGroupInfo on the current group; -7026 when there is none.
SInt32 CallGroupGetInfo(void* data, SInt32 kind, std::intptr_t out);
