/*
 * Checks how declaring, adding, storing and reading work together on a pasteboard. The fixture
 * gives each test its own autorelease pool and a uniquely named board, so content and change
 * counts don't carry over. A type has to be declared or added before data can be stored under it,
 * and the tests look at the outcome through Read.
 */
#include "platform/cocoa/Cocoa.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class Pasteboard : public testing::Test
{
protected:
    void SetUp() override
    {
        // Comes before the board because Cocoa's convenience constructors autorelease what they
        // return; the pool's release in TearDown lets those objects go.
        m_pool = new NSAutoreleasePool;
        m_board = NSPasteboard::pasteboardWithUniqueName();
    }
    void TearDown() override { m_pool->release(); }

    static NSString* Type(const char* name) { return NSString::stringWithUTF8String(name); }
    static NSData* Data(const std::string& bytes)
    {
        return NSData::dataWithBytes(bytes.data(), bytes.size());
    }
    std::string Read(const char* type)
    {
        NSData* data = m_board->dataForType(Type(type));
        return data == nullptr ? "<none>"
                               : std::string(static_cast<const char*>(data->bytes()), data->length());
    }

    NSAutoreleasePool* m_pool = nullptr;
    NSPasteboard* m_board = nullptr;
};

TEST_F(Pasteboard, DeclareReplacesTheContentAndCountsAChange)
{
    EXPECT_EQ(m_board->changeCount(), 0);
    EXPECT_EQ(m_board->declareTypes(NSArray::arrayWithObject(Type("a")), nullptr), 1);
    ASSERT_TRUE(m_board->setData(Data("one"), Type("a")));
    EXPECT_EQ(Read("a"), "one");

    EXPECT_EQ(m_board->declareTypes(NSArray::arrayWithObject(Type("b")), nullptr), 2);
    EXPECT_EQ(Read("a"), "<none>");
    EXPECT_EQ(Read("b"), "<none>");
    EXPECT_EQ(m_board->types()->count(), 1u);
}

TEST_F(Pasteboard, DataNeedsADeclaredTypeAndAddingKeepsTheContent)
{
    // Declaring no types still moves the count from 0 to 1. Adding types and storing data leave it
    // at 1.
    m_board->declareTypes(NSArray::array(), nullptr);
    EXPECT_FALSE(m_board->setData(Data("x"), Type("a")));
    EXPECT_EQ(m_board->addTypes(NSArray::arrayWithObject(Type("a")), nullptr), 1);
    ASSERT_TRUE(m_board->setData(Data("x"), Type("a")));
    m_board->addTypes(NSArray::arrayWithObject(Type("b")), nullptr);
    ASSERT_TRUE(m_board->setData(Data(std::string("\0y", 2)), Type("b")));
    EXPECT_EQ(Read("a"), "x");
    EXPECT_EQ(Read("b"), std::string("\0y", 2));
    EXPECT_EQ(m_board->changeCount(), 1);
    NSArray* types = m_board->types();
    ASSERT_EQ(types->count(), 2u);
    EXPECT_STREQ(static_cast<NSString*>(types->objectAtIndex(0))->UTF8String(), "a");
    EXPECT_STREQ(static_cast<NSString*>(types->objectAtIndex(1))->UTF8String(), "b");
}

TEST_F(Pasteboard, GeneralPasteboardIsOneForTheProcess)
{
    EXPECT_EQ(NSPasteboard::generalPasteboard(), NSPasteboard::generalPasteboard());
    EXPECT_NE(NSPasteboard::generalPasteboard(), m_board);
    EXPECT_TRUE(m_board->isKindOfClass(NSPasteboard::classObject()));
}

} // namespace
