/*
 * Checks when reference-counted objects die and how the basic Foundation objects compare and
 * refuse input. Probes write their id to a log as they are destroyed, so a test can compare the
 * order of the frees with the one it expects. The other tests open a pool first, because the
 * factory functions return autoreleased objects, and release it last.
 */
#include "platform/foundation/Foundation.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Records its own destruction.
class Probe : public NSObject
{
public:
    static Probe* make(std::vector<int>& log, int id) { return new Probe(log, id); }

protected:
    // Neither constructor nor destructor is public, so a probe lives on the heap and ends through
    // release. The log is held by reference and must outlive it.
    Probe(std::vector<int>& log, int id) : m_log(log), m_id(id) {}
    ~Probe() override { m_log.push_back(m_id); }

private:
    std::vector<int>& m_log;
    int m_id;
};

TEST(NSAutoreleasePool, ReleasesItsObjectsWhenDrained)
{
    std::vector<int> log;
    auto* pool = new NSAutoreleasePool;
    Probe::make(log, 1)->autorelease();
    Probe* kept = Probe::make(log, 2);
    // The count goes from 1 to 2 here; the drain takes back one, so the probe survives with 1
    // until the explicit release.
    kept->retain();
    kept->autorelease();
    EXPECT_TRUE(log.empty());
    pool->drain();
    EXPECT_EQ(log, std::vector<int>{1});
    EXPECT_EQ(kept->retainCount(), 1u);
    kept->release();
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

TEST(NSAutoreleasePool, DrainingAnOuterPoolDrainsTheInnerOnesFirst)
{
    std::vector<int> log;
    auto* outer = new NSAutoreleasePool;
    Probe::make(log, 1)->autorelease();
    auto* inner = new NSAutoreleasePool;
    Probe::make(log, 2)->autorelease();
    // Releasing the outer pool while the inner one is still open empties both, the newest first:
    // 2, then 1.
    outer->release();
    EXPECT_EQ(log, (std::vector<int>{2, 1}));
    // The inner pool object is gone from the stack; releasing it now only frees it.
    inner->release();
    Probe::make(log, 3)->release();
    EXPECT_EQ(log, (std::vector<int>{2, 1, 3}));
}

TEST(NSObject, ClassObjectsFollowTheSuperclassChain)
{
    auto* pool = new NSAutoreleasePool;
    NSString* text = NSString::stringWithUTF8String("x");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isKindOfClass(NSString::classObject()));
    EXPECT_TRUE(text->isKindOfClass(NSObject::classObject()));
    EXPECT_FALSE(text->isKindOfClass(NSData::classObject()));
    EXPECT_STREQ(text->objectClass()->name, "NSString");
    pool->release();
}

TEST(NSArray, FindsObjectsByEquality)
{
    auto* pool = new NSAutoreleasePool;
    NSObject* items[] = {NSString::stringWithUTF8String("a"), NSData::dataWithBytes("b", 1)};
    NSArray* array = NSArray::arrayWithObjects(items, 2);
    EXPECT_EQ(array->count(), 2u);
    // The object searched for is newly made, so a match means equal contents, not the same
    // address.
    EXPECT_TRUE(array->containsObject(NSString::stringWithUTF8String("a")));
    // The array does hold the byte "b", but as data, and a string never equals data.
    EXPECT_FALSE(array->containsObject(NSString::stringWithUTF8String("b")));
    EXPECT_TRUE(array->containsObject(NSData::dataWithBytes("b", 1)));
    // Index 2 is one past the end and gives null.
    EXPECT_EQ(array->objectAtIndex(2), nullptr);
    pool->release();
}

TEST(NSStringAndNSData, RefuseWhatTheMacRefuses)
{
    auto* pool = new NSAutoreleasePool;
    EXPECT_EQ(NSString::stringWithUTF8String(nullptr), nullptr);
    // The byte 0xFF cannot occur in UTF-8.
    EXPECT_EQ(NSString::stringWithUTF8String("\xFF"), nullptr);
    // A null pointer is refused with length 3 but accepted with length 0, which gives an empty
    // object.
    EXPECT_EQ(NSData::dataWithBytes(nullptr, 3), nullptr);
    NSData* empty = NSData::dataWithBytes(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->length(), 0u);
    pool->release();
}

} // namespace
