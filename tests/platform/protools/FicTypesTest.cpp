/*
 * Pins the memory layout of the records declared in FicTypes.h, since the code on the two sides of
 * an interface agrees on them by byte position alone. Integer-only records are held to fixed
 * offsets and sizes, a chunk is also checked through its raw bytes, and fields that carry pointers
 * are held to the width of a pointer. Offsets behind such a field are therefore computed from
 * sizeof(void*) and not written as plain numbers.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "platform/protools/FicTypes.h"

namespace
{

// Records of integers only keep the host's byte layout.
TEST(FicTypesTest, IntegerRecordsKeepTheirLayout)
{
    // One row for each field under test; the text is printed on failure, because the offsets alone
    // would not tell which field moved.
    const struct
    {
        const char* field;
        std::size_t offset;
        std::size_t expected;
    } fields[] = {
        {"chunk size", offsetof(SFicPlugInChunk, fSize), 0},
        {"chunk version", offsetof(SFicPlugInChunk, fVersion), 4},
        {"chunk manufacturer", offsetof(SFicPlugInChunk, fManufacturerID), 8},
        {"chunk product", offsetof(SFicPlugInChunk, fProductID), 12},
        {"chunk type", offsetof(SFicPlugInChunk, fTypeID), 16},
        {"chunk ID", offsetof(SFicPlugInChunk, fChunkID), 20},
        {"chunk name", offsetof(SFicPlugInChunk, fName), 24},
        {"chunk data", offsetof(SFicPlugInChunk, fData), kFicPlugInChunkHeaderSize},
        {"spec host words", offsetof(SFicPlugInSpec, fHostWords), 0},
        {"spec manufacturer", offsetof(SFicPlugInSpec, fManufacturerID), 32},
        {"spec product", offsetof(SFicPlugInSpec, fProductID), 36},
        {"spec type", offsetof(SFicPlugInSpec, fTypeID), 40},
        {"spec instance", offsetof(SFicPlugInSpec, fInstanceID), 48},
        {"time code kind", offsetof(SFicTimeCodeInfo, fKind), 0},
        {"time code value", offsetof(SFicTimeCodeInfo, fValue), 2},
        {"stem formats", offsetof(SFicPlugInStemFormats, fFormats), 0},
        {"message words", offsetof(SFicMessageWords, fWords), 0},
    };
    for (const auto& f : fields)
    {
        EXPECT_EQ(f.offset, f.expected) << f.field;
    }
    // The name starts at 24 and takes 32 bytes, so the data begins at 24 + 32 = 56.
    EXPECT_EQ(kFicPlugInChunkHeaderSize, 56u);
    EXPECT_EQ(sizeof(SFicPlugInSpec), 52u);
    // The value fills bytes 2 to 5 directly behind the kind. A 32-bit member under natural
    // alignment would start at 4 instead and make the record 8 bytes long.
    EXPECT_EQ(sizeof(SFicTimeCodeInfo), 6u);
    EXPECT_EQ(sizeof(SFicPlugInStemFormats), 12u);
    EXPECT_EQ(sizeof(SFicMessageWords), 16u);
}

TEST(FicTypesTest, ChunkBytesInHostOrder)
{
    // Room for the 56-byte header and 8 bytes of data, cleared so that a field written to the
    // wrong place leaves zeros where it is expected.
    unsigned char bytes[64] = {};
    auto* chunk = reinterpret_cast<SFicPlugInChunk*>(bytes);
    chunk->fSize = 60;
    chunk->fManufacturerID = FourCC("Tswk");
    chunk->fName[0] = 3;
    chunk->fName[1] = 'a';
    chunk->fData[0] = 0xAB;
    const std::int32_t size = 60;
    const OSType manufacturer = FourCC("Tswk");
    // Compared with integers in memory and not with a fixed byte sequence, so the check holds for
    // either byte order.
    EXPECT_EQ(std::memcmp(bytes, &size, 4), 0);
    EXPECT_EQ(std::memcmp(bytes + 8, &manufacturer, 4), 0);
    EXPECT_EQ(bytes[24], 3);
    EXPECT_EQ(bytes[25], 'a');
    EXPECT_EQ(bytes[56], 0xAB);
}

// Whatever carries a pointer or a handle is as wide as a pointer.
TEST(FicTypesTest, PointerCarryingFieldsArePointerSized)
{
    EXPECT_EQ(sizeof(SFicMessage10Record::fOut1), sizeof(void*));
    EXPECT_EQ(sizeof(SFicMessage10Record::fHostContext), sizeof(void*));
    EXPECT_EQ(sizeof(SFicMessage11Record::fA), sizeof(void*)); // a DSP record
    EXPECT_EQ(sizeof(SFicMessage11Record::fHostContext), sizeof(void*));
    EXPECT_EQ(sizeof(SFicMessage15Record::fPointer), sizeof(void*));
    EXPECT_EQ(sizeof(SFicRenderContext::fFallbackBuffer), sizeof(void*));
    // The two words of the render context keep their place after the widened buffer.
    EXPECT_EQ(offsetof(SFicRenderContext, fProcessWord),
              offsetof(SFicRenderContext, fFallbackBuffer) + sizeof(void*) + 17 * sizeof(SInt32));
    // With 8-byte pointers the process word lies 8 + 17 * 4 = 76 bytes behind the start of the
    // fallback buffer field, and the frame count 80 bytes behind it.
    EXPECT_EQ(offsetof(SFicRenderContext, fVariableFrameCount),
              offsetof(SFicRenderContext, fProcessWord) + 4);
    EXPECT_EQ(sizeof(FicDescriptionWord), sizeof(void*));
    EXPECT_EQ(sizeof(SFicStructureDescription::fWords), sizeof(void*));
    EXPECT_EQ(sizeof(S_RTASP_CustomDataRecord::fProcess), sizeof(void*));
    EXPECT_EQ(sizeof(S_RTASP_CustomDataRecord::fOutputConnections), sizeof(void*));
    EXPECT_EQ(offsetof(S_RTASP_CustomDataRecord, fInputChannelCount), 3 * sizeof(void*));
    // Three pointers and then 12 bytes: offset 36 with 8-byte pointers, 24 with 4-byte ones.
    EXPECT_EQ(offsetof(S_RTASP_CustomDataRecord, fVariableBlocks), 3 * sizeof(void*) + 12);
    // The connection's buffer stays at byte 16 and the fields after it keep their order.
    EXPECT_EQ(offsetof(SPlugInConnection, fBuffer), 16u);
    EXPECT_EQ(sizeof(SPlugInConnection::fBuffer), sizeof(void*));
    EXPECT_EQ(offsetof(SPlugInConnection, fLength), 16 + sizeof(void*));
    // With 8-byte pointers the buffer takes bytes 16 to 23, the length starts at 24 and the stream
    // words at 28.
    EXPECT_EQ(offsetof(SPlugInConnection, fStreamWords), 16 + sizeof(void*) + 4);
    // The routine's result must be wide enough to carry a pointer. The extra parentheses keep the
    // commas of the template arguments from splitting the macro's argument.
    EXPECT_TRUE(
        (std::is_same_v<std::invoke_result_t<FicPointerRoutineProc, UInt32, SInt32, SInt32>, std::intptr_t>));
    EXPECT_EQ(sizeof(std::intptr_t), sizeof(void*));
}

} // namespace
