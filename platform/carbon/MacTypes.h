#pragma once

// The Mac's basic integer, result and four-character types, as the Audio Unit, Component Manager,
// Carbon and Pro Tools host calls use them.

#include <cstdint>

#include "platform/corefoundation/CFBase.h"

typedef std::uint8_t UInt8;
typedef std::int8_t SInt8;
typedef std::uint16_t UInt16;
typedef std::int16_t SInt16;
typedef std::uint32_t UInt32;
typedef std::int32_t SInt32;
typedef std::uint64_t UInt64;
typedef std::int64_t SInt64;
typedef float Float32;
typedef double Float64;
typedef UInt8 Byte;

typedef SInt32 OSStatus;
typedef SInt16 OSErr;
typedef UInt32 OSType;
typedef UInt32 FourCharCode;
typedef OSType ResType;
typedef long Size;
typedef char* Ptr;
typedef Ptr* Handle;
typedef unsigned char Str255[256];
typedef const unsigned char* ConstStr255Param;
typedef unsigned char* StringPtr;
typedef unsigned char Str31[32];
typedef unsigned char Str63[64];

inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus paramErr = -50;
inline constexpr OSStatus memFullErr = -108;
inline constexpr OSStatus nilHandleErr = -109;
inline constexpr OSStatus resNotFound = -192;
inline constexpr OSStatus resFNotFound = -193;
inline constexpr OSStatus invalidComponentID = -3000;
inline constexpr OSStatus badComponentInstance = static_cast<OSStatus>(0x80008001u);
inline constexpr OSStatus badComponentSelector = static_cast<OSStatus>(0x80008002u);

// A four-character code from text: the first character in the most significant byte.
constexpr OSType FourCC(const char (&text)[5])
{
    return (static_cast<OSType>(static_cast<unsigned char>(text[0])) << 24) |
           (static_cast<OSType>(static_cast<unsigned char>(text[1])) << 16) |
           (static_cast<OSType>(static_cast<unsigned char>(text[2])) << 8) |
           static_cast<OSType>(static_cast<unsigned char>(text[3]));
}

// QuickDraw's point and rectangle: 16-bit coordinates, vertical first.
struct Point
{
    SInt16 v;
    SInt16 h;
};

struct Rect
{
    SInt16 top;
    SInt16 left;
    SInt16 bottom;
    SInt16 right;
};
