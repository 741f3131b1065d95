/*
 * Checks how a ValueVector resizes and who owns the texts it stores. Resizing keeps the leading
 * values, and texts are copied in, so neither the caller's buffer nor a copied vector shares
 * storage with it.
 */
#include "core/ValueVector.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using Velto::Containers::ValueVector;

struct Resize
{
    int from;
    int to;
    int capacity;
};

TEST(ValueVector, SetCountKeepsTheFirstValuesAndFitsTheCapacity)
{
    // Shrinking from 10 to 3 gives up the spare room, but shrinking from 5 to 4 keeps capacity 5.
    // A negative count such as -2 acts as 0.
    const Resize resizes[] = {{10, 3, 3}, {3, 10, 10}, {5, 4, 5}, {5, 0, 0}, {4, -2, 0}};
    for (const Resize& r : resizes)
    {
        SCOPED_TRACE(testing::Message() << r.from << " -> " << r.to);
        ValueVector<double, double> values(r.from);
        for (int i = 0; i < r.from; ++i)
            values.SetValue(i, i + 0.25);
        values.SetCount(r.to);
        const int count = r.to < 0 ? 0 : r.to;
        EXPECT_EQ(values.GetCount(), count);
        EXPECT_EQ(values.GetStorage().GetCapacity(), r.capacity);
        for (int i = 0; i < count && i < r.from; ++i)
            EXPECT_EQ(values.GetValue(i), i + 0.25);
    }
}

TEST(ValueVector, TextsAreOwnedCopies)
{
    ValueVector<const char*, Velto::Core::CCharString> texts(3);
    std::string scratch = "first";
    texts.SetValue(0, scratch.c_str());
    // A null text reads back as the empty string, as does an element that was never set.
    texts.SetValue(1, nullptr);
    scratch = "changed";
    EXPECT_STREQ(texts.GetValue(0), "first");
    EXPECT_STREQ(texts.GetValue(1), "");
    EXPECT_STREQ(texts.GetValue(2), "");

    ValueVector<const char*, Velto::Core::CCharString> copy(texts);
    texts.SetValue(0, "other");
    EXPECT_STREQ(copy.GetValue(0), "first");
    texts.SetCount(1);
    EXPECT_STREQ(texts.GetValue(0), "other");
}

} // namespace
