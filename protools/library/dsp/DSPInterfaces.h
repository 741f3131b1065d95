/*
 * Declares the abstract classes through which host and plug-in call each other's objects, so the
 * order of the virtual functions is a binary contract. A process leads to its type through
 * GetProcessTypeFace, and a type to its group through GetGroupFace. The second version of a face
 * derives from the first and appends its operations, which keeps the earlier slots in place.
 */
#pragma once

// The host's COM-style faces of a DSP process, a DSP process type and a DSP process group. The
// first three operations of each are the root's (query, add-reference, release); the order of
// the others is the host's. DSP records and the host's DSP value are the host's handles of its
// chips: pointer-sized.

#include <cstdint>

#include "platform/protools/FicTypes.h"

class CDSP;

// The IDs of IProcess, IProcess2 and IProcessType differ only in their first byte (0x60, 0x61,
// 0x62), so a comparison has to include it to tell them apart.
inline constexpr FicInterfaceID kIID_IProcess = {
    {0x60, 0x57, 0x7f, 0x29, 0x66, 0x23, 0xd2, 0x11, 0x81, 0x7a, 0x00, 0x60, 0x08, 0x9a, 0x89, 0x16}};
inline constexpr FicInterfaceID kIID_IProcess2 = {
    {0x61, 0x57, 0x7f, 0x29, 0x66, 0x23, 0xd2, 0x11, 0x81, 0x7a, 0x00, 0x60, 0x08, 0x9a, 0x89, 0x16}};
inline constexpr FicInterfaceID kIID_IProcessType = {
    {0x62, 0x57, 0x7f, 0x29, 0x66, 0x23, 0xd2, 0x11, 0x81, 0x7a, 0x00, 0x60, 0x08, 0x9a, 0x89, 0x16}};
inline constexpr FicInterfaceID kIID_IProcessType2 = {
    {0x94, 0x1c, 0x81, 0x51, 0xd1, 0x80, 0xd3, 0x11, 0xa4, 0xb0, 0x00, 0x60, 0x94, 0xeb, 0x6d, 0x0a}};
inline constexpr FicInterfaceID kIID_IProcessGroup = {
    {0xa0, 0xf6, 0x1f, 0xe0, 0x65, 0x38, 0xd2, 0x11, 0xb4, 0xbe, 0xb8, 0x7e, 0x91, 0x8e, 0x1b, 0x5a}};

class IProcessType2;

class IProcess : public IACFUnknown
{
public:
    virtual IProcessType2* GetProcessTypeFace() = 0;
    virtual CDSP* GetDSPObject() = 0;
    virtual SInt32 DetachFromDSP() = 0;
    virtual SInt32 AttachToDSPFace(CDSP* dsp) = 0;
    virtual UInt8 IsOnDSPFace() = 0;
    // Counted from 0 with the root's three, this is slot 8. Removing it would move
    // QueryTypeDSPValueFace and everything after it one slot up.
    virtual SInt32 Reserved8() = 0;
    virtual SInt32 QueryTypeDSPValueFace(SInt32 a) = 0;
    virtual SInt32 GetTypeDSPAnswer() = 0;
    virtual void ClearHostDSPValue() = 0;
    virtual SInt32 SetHostDSPValue(std::intptr_t value) = 0;
    virtual std::intptr_t GetAttachedDSPRecord() = 0;
    virtual std::intptr_t GetHostDSPValue() = 0;

protected:
    // Protected and not virtual: outside code cannot delete a process through this face, only
    // release it, and the destructor takes no slot among the host's operations.
    ~IProcess() = default;
};

class IProcess2 : public IProcess
{
public:
    virtual SInt32 CallPrecisionHook() = 0;

protected:
    ~IProcess2() = default;
};

class IProcessGroup : public IACFUnknown
{
public:
    virtual SInt32 GroupHostRequest35(SInt32* value, char** data) = 0;
    virtual SInt32 GroupHostRequest136(SInt16 kind, SInt32* answer, SInt32 count, UInt32* value) = 0;

protected:
    ~IProcessGroup() = default;
};

class IProcessType : public IACFUnknown
{
public:
    virtual SInt32 ReleaseDSPFace(CDSP* dsp) = 0;
    virtual SInt32 GetDSPForNewInstanceFace(CDSP** dsp) = 0;
    virtual SInt32 GetTypeNameFace(SInt32 maxLength, char* name) = 0;
    virtual SInt32 ReleaseRecordIfUnassigned(std::intptr_t record) = 0;
    virtual SInt32 AcquireDSPRecord(std::intptr_t* record) = 0;
    virtual IProcessGroup* GetGroupFace() = 0;
    virtual SInt32 GetTypeIDFace(OSType* id) = 0;

protected:
    ~IProcessType() = default;
};

// Takes the group's two requests with the same parameters as IProcessGroup, so a caller that holds
// the type can make them without fetching the group.
class IProcessType2 : public IProcessType
{
public:
    virtual SInt32 GroupHostRequest35Face(SInt32* value, char** data) = 0;
    virtual SInt32 GroupHostRequest136Face(SInt16 kind, SInt32* answer, SInt32 count, UInt32* value) = 0;

protected:
    ~IProcessType2() = default;
};
