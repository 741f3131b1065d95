/*
 * Checks reference counts across nested autorelease pools, and a class-chain test that hands back
 * the object itself on a match and null otherwise.
 */
#include "core/AutoreleasePool.h"
#include "core/ObjectOfClass.h"

#include <gtest/gtest.h>

#include "platform/cocoa/NSPasteboard.h"

namespace
{

using Velto::GUI::CAutoreleasePool;
using Velto::GUI::OSXGUIUtils::ObjectOfClass;

TEST(CAutoreleasePool, ReleasesWhatWasAutoreleasedInItsScope)
{
    NSString* text = nullptr;
    {
        CAutoreleasePool outer;
        {
            CAutoreleasePool inner;
            text = NSString::stringWithUTF8String("kept");
            // The extra reference must be taken while the inner pool is alive. That pool still
            // owes one release, so the count is 2 here and 1 after the brace.
            text->retain();
            EXPECT_EQ(text->retainCount(), 2u);
        }
        EXPECT_EQ(text->retainCount(), 1u);
        // This only defers a release to the outer pool, so the count stays at 1 until that pool
        // ends.
        text->autorelease();
        EXPECT_EQ(text->retainCount(), 1u);
    }
    // The outer pool gave back the last reference; nothing is left to check but leaks (sanitizer).
}

TEST(OSXGUIUtils, ObjectOfClassChecksTheClassChain)
{
    CAutoreleasePool pool;
    NSObject* text = NSString::stringWithUTF8String("x");
    NSObject* board = NSPasteboard::pasteboardWithUniqueName();
    EXPECT_EQ(ObjectOfClass(text, NSString::classObject()), text);
    EXPECT_EQ(ObjectOfClass(text, NSObject::classObject()), text);
    EXPECT_EQ(ObjectOfClass(text, NSPasteboard::classObject()), nullptr);
    EXPECT_EQ(ObjectOfClass(board, NSPasteboard::classObject()), board);
    EXPECT_EQ(ObjectOfClass(nullptr, NSObject::classObject()), nullptr);
}

} // namespace
