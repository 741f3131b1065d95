#pragma once

// Our declarations of the Pro Tools host's plug-in interface, as far as the plug-in library uses
// it: the entry points of a plug-in bundle, the routine lookup, the host callback and its
// messages, the records passed through the routines, the structure service, the render context
// and the host's COM-style objects.
//
// Records made only of integers keep the host's byte layout (tests check every offset). Fields
// and arguments that carry pointers or handles are pointer-sized in this build: the host's
// 32-bit words that held them are widened.

#include <cstddef>
#include <cstdint>

#include "platform/carbon/MacTypes.h"
#include "platform/corefoundation/CFBundle.h"

// Host records the library passes through without reading.
struct ComponentRecord;
struct OpaqueGrafPtr;
struct SFicAutoTimeRampData;
struct SFicTDMAutoElem;
struct SASPRegion;
struct SFileList;

// A settings chunk: a 56-byte header of 32-bit fields in host byte order, then the data.
struct SFicPlugInChunk
{
    SInt32 fSize; // header plus data
    SInt32 fVersion;
    OSType fManufacturerID;
    OSType fProductID;
    OSType fTypeID;
    OSType fChunkID;
    unsigned char fName[32]; // Pascal string
    unsigned char fData[4];  // the data begins here; a chunk is allocated for its whole size
};
inline constexpr std::size_t kFicPlugInChunkHeaderSize = 56;

// The identity of a plug-in process: 13 32-bit words.
struct SFicPlugInSpec
{
    UInt32 fHostWords[8]; // filled by the DAE's FicCreatePlugInSpec
    OSType fManufacturerID;
    OSType fProductID;
    OSType fTypeID;
    UInt32 fReserved;
    SInt32 fInstanceID;
};

// The host's time-code format: a kind byte, an unused byte, then a 32-bit value at byte 2.
#pragma pack(push, 2)
struct SFicTimeCodeInfo
{
    UInt8 fKind;
    UInt8 fUnused;
    SInt32 fValue;
};
#pragma pack(pop)

// A process's description of an extra output bus: 268 bytes of integers and text.
struct SFicPlugInStemInfo
{
    SInt32 fKind; // 0: no bus
    SInt32 fFirstChannel;
    SInt32 fStemFormat;
    char fName[256]; // NUL-terminated
};
static_assert(sizeof(SFicPlugInStemInfo) == 268);

struct SFicPlugInStemFormats
{
    SInt32 fFormats[3];
};

// What the host hands to a shell worker's render callback with each block. The host's record
// has the fallback buffer at byte 12 and the two words at bytes 84 and 88; the buffer is
// pointer-sized here, and the words between keep their places in field order.
struct SFicRenderContext
{
    SInt32 fReserved[3];
    float* fFallbackBuffer; // where an output points when the block fails
    SInt32 fReserved2[15];
    SInt32 fMIDINodeValue; // the value the host wants the instance's MIDI input node to have
    SInt32 fReserved3;
    SInt32 fProcessWord;        // handed to the process through a pointer to a copy; the MIDI
                                // input node's prepare word too
    SInt32 fVariableFrameCount; // frames of this block when blocks may vary in length
};

// A connection object, owned by the host and handed to the plug-in when it connects a port. The
// plug-in writes the block's buffer and length and copies the two stream property words. The
// host's record has the buffer at byte 16, the length at 20 and the property words at 24 and 28;
// the buffer is pointer-sized here and the fields keep their order.
struct SPlugInConnection
{
    SInt32 fHostWords[4];
    float* fBuffer;
    SInt32 fLength; // frames of the current block
    SInt32 fStreamWords[2];
};

// An entry of the render callback's block for one port: the record's first word is the port's
// sample buffer for the block.
struct SFicPortBuffer
{
    float* fSamples;
};

// The instance record a shell worker shares with the host (its data block); the render callback
// finds it at entry 2 of the block. The process and the two connection tables are pointers.
struct S_RTASP_CustomDataRecord
{
    void* fProcess;
    void* fInputConnections;
    void* fOutputConnections;
    SInt32 fInputChannelCount; // without the side-chain port
    SInt32 fOutputPortCount;
    SInt32 fSideChainPort;  // 0: no side-chain input
    SInt32 fVariableBlocks; // 1 when blocks may be of any length
};

// A shell worker's render callback: the host's block of pointers (entry 2 the instance record,
// then one entry per input port and per output port, each pointing at a record whose first word
// is the port's sample buffer) and the render context.
typedef void (*FicRenderCallbackProc)(void** block, SFicRenderContext* context);

// The host's callback into which the plug-in sends its messages. The third argument is the
// message's data: a handle for the record messages, a C string for message 8, the address of a
// pointer-sized word for message 18.
typedef SInt16 (*FicHostCallbackProc)(SInt16 message, ComponentRecord* component, char** data);

enum : SInt16
{
    kFicMessageText = 8,              // a C string for the host's log
    kFicMessageRequest = 9,           // a request record, passed by pointer
    kFicMessageStructureService = 18, // the host writes its structure service into the word
};

// Entry points of a plug-in bundle.
typedef SInt32 (*FicNewPlugInProc)(CFBundleRef bundle);
typedef void (*FicClosePlugInProc)(void);
// The routine lookup whose address the bundle exports as a data word.
typedef SInt32 (*FicRoutineLookupProc)(UInt32 selector, void** routine);
// Selectors 73 and 74 answer a pointer, not a code.
typedef std::intptr_t (*FicPointerRoutineProc)(UInt32 typeID, SInt32 instanceID, SInt32 value);

inline constexpr const char* kFicNewPlugInEntry = "NewMachOPlugIn";
inline constexpr const char* kFicClosePlugInEntry = "CloseMachOPlugIn";
inline constexpr const char* kFicRoutineLookupEntry = "_PI_GetRoutineDescriptor";

// One word of a structure description. Descriptions carry addresses of the described objects
// (owners, ports, workers, callbacks), so each word is pointer-sized in this build; the host's
// 32-bit words that carried them are widened, and plain numbers are stored zero-extended.
typedef std::uintptr_t FicDescriptionWord;

// A described structure: the description's words, the buffer that owns them, its size in bytes.
struct SFicStructureDescription
{
    const FicDescriptionWord* fWords;
    void* fOwnedBuffer;
    SInt32 fByteSize;
};

// The host's structure service (not reference-counted): shell objects are announced, described
// and withdrawn through it.
class IFicStructureService
{
public:
    virtual SInt16 Register(void* object, SInt32 kind) = 0;
    virtual SInt16 Unregister(void* object) = 0;
    virtual SInt16 Describe(void* object, SFicStructureDescription* description) = 0;

protected:
    ~IFicStructureService() = default;
};

// A 16-byte interface identifier, bytes in stored order.
struct FicInterfaceID
{
    UInt8 fBytes[16];
};

// The root of the host's COM-style objects. A negative query result is a failure.
class IACFUnknown
{
public:
    virtual SInt32 QueryInterface(const FicInterfaceID& iid, void** object) = 0;
    virtual UInt32 AddRef() = 0;
    virtual UInt32 Release() = 0;

protected:
    ~IACFUnknown() = default;
};

// The host's DSP manager, handed out by the DSP manager framework's one entry.
class IFicDSPManager : public IACFUnknown
{
public:
    virtual SInt32 AddProcess(IACFUnknown* process) = 0;
    virtual SInt32 RemoveProcess(IACFUnknown* process) = 0;
    virtual SInt32 ActivateProcess(IACFUnknown* process) = 0;
    virtual SInt32 DeactivateProcess(IACFUnknown* process) = 0;
    // DSP records are the host's handles of its chips: pointer-sized.
    virtual SInt32 RequestRecord(IACFUnknown* group, std::intptr_t* record) = 0;
    virtual SInt32 ReleaseRecord(std::intptr_t record) = 0;

protected:
    ~IFicDSPManager() = default;
};

inline constexpr FicInterfaceID kFicDSPManagerInterfaceID = {
    {0xA0, 0x7C, 0xB8, 0x27, 0x94, 0x22, 0xD2, 0x11, 0x81, 0x7A, 0x01, 0x60, 0x08, 0x9A, 0x89, 0x16}};

// Bundle identifiers of the host's libraries.
inline constexpr const char* kFicDAEIdentifier = "com.digidesign.framework.DAE";
inline constexpr const char* kFicDSIIdentifier = "com.digidesign.framework.DSI";
inline constexpr const char* kFicDSPManagerIdentifier = "com.digidesign.framework.DSPManager";

// Records of the plug-in's messages to the host, sent in a locked handle. The pointers in them
// are pointer-sized here; the integer-only records keep the host's layout.
struct SFicMessage10Record // messages 10 and 17
{
    std::intptr_t* fOut1; // the DSP record the host allocates
    SInt32* fOut2;
    void* fHostContext;
    SInt16 fD; // the four values of message 17
    SInt16 fC;
    SInt16 fB;
    SInt16 fA;
};

struct SFicMessage11Record
{
    std::intptr_t fA; // the DSP record given back
    SInt32 fB;
    void* fHostContext;
};

struct SFicMessage15Record
{
    SInt32 fA;
    void* fPointer;
};

struct SFicMessageWords // messages 12, 14, 19 and 20
{
    SInt32 fWords[4];
};

enum : SInt16
{
    kFicMessage10 = 10,
    kFicMessage11 = 11,
    kFicMessage12 = 12,
    kFicMessage14 = 14,
    kFicMessage15 = 15,
    kFicMessage17 = 17,
    kFicMessage19 = 19,
    kFicMessage20 = 20,
};

// The host's 'pisi' interface (its gestalt answer, a pointer-sized word here): a count first; the
// fifth operation tries to enter a DAE critical section without waiting.
inline constexpr OSType kFicGestaltPISI = 0x70697369; // 'pisi'
class IFicPISIInterface
{
public:
    virtual SInt32 Count() = 0;
    virtual SInt32 Reserved1() = 0;
    virtual SInt32 Reserved2() = 0;
    virtual SInt32 Reserved3() = 0;
    virtual UInt8 TryEnterCriticalSection(std::intptr_t section) = 0;

protected:
    ~IFicPISIInterface() = default;
};

// A control token of the DAE's token service: integers only, host byte order, the payload from
// byte 38. Value tokens are 42 bytes long, touch tokens 44, group notices 38.
namespace FicToken
{
inline constexpr std::size_t kDestination = 0;   // int32 name id
inline constexpr std::size_t kType = 4;          // 'CURV', 'GETV', 'SETV'
inline constexpr std::size_t kSubType = 8;       // 'CAVL', 'CTCH', 'GIAC', 'CHIL'
inline constexpr std::size_t kManufacturer = 12; // 'DGDN'
inline constexpr std::size_t kProtocol = 16;     // 'Ctrl'
inline constexpr std::size_t kDestinationAgain = 20;
inline constexpr std::size_t kLength = 36; // int16, the whole token in bytes
inline constexpr std::size_t kPayload = 38;
inline constexpr std::size_t kMaxSize = 64;

inline constexpr OSType kCurrentValue = 0x43555256;   // 'CURV'
inline constexpr OSType kGetValue = 0x47455456;       // 'GETV'
inline constexpr OSType kSetValue = 0x53455456;       // 'SETV'
inline constexpr OSType kControlValue = 0x4341564C;   // 'CAVL'
inline constexpr OSType kTouch = 0x43544348;          // 'CTCH'
inline constexpr OSType kGroupNotice = 0x47494143;    // 'GIAC'
inline constexpr OSType kHighlight = 0x4348494C;      // 'CHIL'
inline constexpr OSType kManufacturerID = 0x4447444E; // 'DGDN'
inline constexpr OSType kProtocolID = 0x4374726C;     // 'Ctrl'
} // namespace FicToken
