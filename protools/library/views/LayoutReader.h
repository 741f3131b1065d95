#pragma once

// The layout description language of dialog item texts: a text such as
//   !Dial (('gdal' plate 2) ('gain') (reverse))
// names a view class and gives one argument list per class of its inheritance chain. The reader
// turns the item text into a token tree in a fixed arena, evaluates the functions (resource
// strings and versions), and checks the shape. A text that does not read cleanly is simply not
// a description; nothing is reported.

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/carbon/MacTypes.h"

class CCustomView;
using LayoutViewCreator = CCustomView* (*)();

enum : SInt16
{
    kLayoutMarker = 0,
    kLayoutCharacter = 1,
    kLayoutFourCharCode = 2,
    kLayoutKeyword = 3,
    kLayoutViewClass = 4,
    kLayoutFunction = 5,
    kLayoutString = 6,
    kLayoutInteger = 7,
    kLayoutReal = 8,
    kLayoutList = 9,
};

enum : std::int32_t
{
    kLayoutKeywordLeft = 0,
    kLayoutKeywordRight = 1,
    kLayoutKeywordTop = 2,
    kLayoutKeywordBottom = 3,
    kLayoutKeywordCenter = 4,
    kLayoutKeywordDefault = 5,
    kLayoutKeywordReverse = 6,
    kLayoutKeywordCyclical = 7,
    kLayoutKeywordPlate = 8,
    kLayoutKeywordNormal = 9,
    kLayoutKeywordClicked = 10,
    kLayoutKeywordDisabled = 11,
    kLayoutKeywordInversePlate = 12,
    kLayoutKeywordEditable = 13,
    kLayoutKeywordHorizontal = 14,
    kLayoutKeywordVertical = 15,
    kLayoutKeywordRound = 16,
    kLayoutKeywordSquare = 17,
    kLayoutKeywordFrame = 18,
    kLayoutKeywordASCII = 27,
};

enum : std::int32_t
{
    kLayoutFunctionGetList = 0,
    kLayoutFunctionGetString = 1,
    kLayoutFunctionShortVersion = 2,
    kLayoutFunctionLongVersion = 3,
};

// One node of the token tree. `value` is wide enough for the pointers of strings, lists and view
// class creators.
struct LayoutToken
{
    LayoutToken* next;
    SInt16 kind;
    std::intptr_t value;

    bool IsKeyword(std::int32_t number) const { return kind == kLayoutKeyword && value == number; }
    std::int32_t Integer() const { return static_cast<std::int32_t>(value); }
    OSType FourCharCode() const { return static_cast<OSType>(value); }
    float Real() const
    {
        const auto bits = static_cast<std::uint32_t>(value);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    const unsigned char* String() const { return reinterpret_cast<const unsigned char*>(value); }
    const LayoutToken* List() const { return reinterpret_cast<const LayoutToken*>(value); }
    LayoutViewCreator Creator() const { return reinterpret_cast<LayoutViewCreator>(value); }
};

struct LayoutReader
{
    static constexpr std::size_t kArenaSize = 4096;

    // The dialog item whose text is read: length byte at offset 13, text from offset 14.
    const std::uint8_t* item = nullptr;
    // After a read: the first token of the description; during ReadLayout: the argument list to
    // be consumed next.
    const LayoutToken* current = nullptr;
    char closer = 0;
    const char* position = nullptr;
    const char* end = nullptr;
    std::size_t arenaNext = 0;
    alignas(8) std::uint8_t arena[kArenaSize];
};

// The keyword table: view classes, keywords and functions by name.
void RegisterViewClass(const char* name, LayoutViewCreator creator);
void RegisterViewClass(const unsigned char* pascalName, LayoutViewCreator creator);
void DefineLayoutKeyword(const char* name, SInt16 kind, std::intptr_t value);
void DefineLayoutKeyword(const unsigned char* pascalName, SInt16 kind, std::intptr_t value);
bool LookupLayoutKeyword(const std::string& name, LayoutToken& token);
bool LookupLayoutKeyword(const unsigned char* pascalName, LayoutToken& token);

// Reads the reader's item text; true when it is a layout description, with `current` on its
// first token (the marker). Never throws.
bool ReadLayoutDescription(LayoutReader& reader);

// The argument list at the cursor, which must be present (-7053); the cursor moves on.
const LayoutToken* TakeLayoutArguments(LayoutReader& reader);
