#include <gtest/gtest.h>

#include <cstring>

#include "protools/library/shell/PlugInData.h"
#include "protools/library/shell/ShellErrors.h"
#include "protools/library/shell/ShellTestSupport.h"

namespace
{

// A block of three 32-bit fields, laid out the way shell objects lay out theirs.
struct SThreeFieldBlock
{
    CPlugInStatus block;
    CFieldDescriptor a;
    CFieldDescriptor b;
    CFieldDescriptor c;
};

class PlugInDataTest : public ShellTest
{
};

TEST_F(PlugInDataTest, FieldsFollowEachOtherWithoutPadding)
{
    SThreeFieldBlock three;
    EXPECT_EQ(three.block.GetSize(), 12);
    EXPECT_EQ(three.a.GetOffset(), 0);
    EXPECT_EQ(three.b.GetOffset(), 4);
    EXPECT_EQ(three.c.GetOffset(), 8);
    EXPECT_EQ(three.a.GetStructure(), &three.block);

    CPlugInData mixed;
    std::int32_t byteOffset = -1;
    std::int32_t doubleOffset = -1;
    mixed.AddByteField(&byteOffset);
    mixed.AddDoubleField(&doubleOffset);
    EXPECT_EQ(byteOffset, 0);
    EXPECT_EQ(doubleOffset, 1);
    EXPECT_EQ(mixed.GetSize(), 9);

    // Registered as a data block; the kind it announces is its class's.
    EXPECT_EQ(Structure(&three.block)->kind, 8);
    EXPECT_EQ(three.block.GetKind(), 2);
    EXPECT_EQ(CPlugInTempData().GetKind(), 3);
    EXPECT_EQ(CPlugInParameters().GetKind(), 1);
    EXPECT_EQ(S_RTASP_CustomDataAdmin().GetKind(), 0);
}

TEST_F(PlugInDataTest, WritesReachTheHostsCopyOnceItExists)
{
    SThreeFieldBlock three;
    three.block.SetLong(three.a, 11);
    EXPECT_EQ(three.block.GetLong(three.a), 11); // from the local copy
    three.block.SetByte(three.a, 0x7F);          // bytes change nothing
    three.block.GetByte(three.a);
    EXPECT_EQ(three.block.GetLong(three.a), 11);

    Host().SupplyDataBlocks(true);
    three.block.DescribeData();
    const auto* structure = Structure(&three.block);
    ASSERT_NE(structure->hostBlock, nullptr);
    EXPECT_EQ(three.block.GetHostCopy(), structure->hostBlock->data());
    EXPECT_EQ(Descriptions(&three.block).back(),
              (ShellWords{1, 2, 12, Descriptions(&three.block).back()[3]}));

    // The values written before reached the host's block, and the fields nobody wrote are 0 there
    // (not what the allocator left in the local copy).
    SInt32 words[3];
    std::memcpy(words, structure->hostBlock->data(), sizeof words);
    EXPECT_EQ(words[0], 11);
    EXPECT_EQ(words[1], 0);
    EXPECT_EQ(words[2], 0);

    // From now on writes go to both copies and reads take the host's.
    three.block.SetLong(three.c, 33);
    std::memcpy(words, structure->hostBlock->data(), sizeof words);
    EXPECT_EQ(words[2], 33);
    const SInt32 fromHost = 77;
    std::memcpy(structure->hostBlock->data() + 4, &fromHost, 4);
    EXPECT_EQ(three.block.GetLong(three.b), 77);

    // Describing again without a new host block pushes nothing.
    std::memcpy(structure->hostBlock->data() + 8, &fromHost, 4);
    Host().SupplyDataBlocks(false);
    three.block.DescribeData();
    EXPECT_EQ(three.block.GetLong(three.c), 77);
}

TEST_F(PlugInDataTest, AnEmptyBlockCannotBeUsed)
{
    CPlugInData empty;
    CFieldDescriptor unbound; // binds to the empty block, which then has one field
    CPlugInData reallyEmpty;
    try
    {
        reallyEmpty.SetLong(unbound, 1);
        FAIL() << "an empty block was written";
    }
    catch (std::int16_t status)
    {
        EXPECT_EQ(status, kShellNoStructure);
    }
    EXPECT_EQ(empty.GetSize(), 4);
}

} // namespace
