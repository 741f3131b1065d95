/*
 * Checks adapters that show a window of another container, given by an offset and a count, through
 * a vector interface. The adapters copy no elements: reads and writes go to the source, so later
 * changes of the source show through. The cases cover windows cut off by the end of the source,
 * adapters without a source, access through a base class and sources that hand out values instead
 * of references.
 */
#include "core/VectorAdapter.h"
#include "core/Array.h"
#include "core/Collection.h"
#include "core/ValueVector.h"

#include <gtest/gtest.h>

namespace
{

using Velto::Containers::IConstValueVector;
using Velto::Containers::IConstVector;
using Velto::Containers::TConstValueVectorAdapter;
using Velto::Containers::TConstVectorAdapter;
using Velto::Containers::TVectorAdapter;
using Velto::Containers::ValueVector;
using Velto::Core::Array;
using Velto::CoreUtilities::TDynamicCollection;

using IntCollection = TDynamicCollection<int, int, Velto::Containers::IVector<int>>;

// Ten elements 100, 101, ... 109 behind an interface.
class AdapterTest : public testing::Test
{
protected:
    void SetUp() override { Fill(10); }

    void Fill(int count)
    {
        // Values start at 100 so that an element is not mistaken for its index: source index 4
        // holds 104.
        source.GetVector().SetSize(count, false);
        for (int i = 0; i < count; ++i)
            source.GetVector()[i] = 100 + i;
    }

    IntCollection source;
};

struct Window
{
    int offset;
    int count;
    int expectedCount;
    int firstValue; // at index 0, when any
};

TEST_F(AdapterTest, ShowsTheWindowItWasGiven)
{
    // A count of -1 means the rest of the source: offset 4 of 10 elements leaves 6. Another
    // negative count, such as -5, shows nothing.
    const Window windows[] = {
        {2, 3, 3, 102},
        {0, -1, 10, 100},
        {0, 0, 0, 0},
        // The rest of the source past the offset, not more.
        {4, -1, 6, 104},
        {12, -1, 0, 0},
        // A window reaching past the source shows only what the source holds.
        {8, 5, 2, 108},
        {12, 3, 0, 0},
        {0, -5, 0, 0},
    };
    for (const Window& w : windows)
    {
        SCOPED_TRACE(testing::Message() << "offset " << w.offset << " count " << w.count);
        TConstVectorAdapter<int> adapter(&source, w.offset, w.count);
        EXPECT_EQ(adapter.GetCount(), w.expectedCount);
        if (w.expectedCount > 0)
        {
            EXPECT_EQ(adapter.GetAt(0), w.firstValue);
            // The last visible element shows that the window ends in the right place: offset 8
            // with 2 visible elements gives 100 + 8 + 2 - 1 = 109.
            EXPECT_EQ(adapter.GetAt(w.expectedCount - 1), 100 + w.offset + w.expectedCount - 1);
        }
    }
}

TEST_F(AdapterTest, WholeSourceFollowsItsGrowth)
{
    TConstVectorAdapter<int> adapter(&source);
    EXPECT_EQ(adapter.GetCount(), 10);
    // The adapter was built without a count, so its size is taken from the source at the time of
    // the call and not fixed at construction.
    Fill(14);
    EXPECT_EQ(adapter.GetCount(), 14);
    EXPECT_EQ(adapter.GetAt(13), 113);
}

TEST_F(AdapterTest, DefaultAdapterShowsNothingUntilAssigned)
{
    TConstVectorAdapter<int> adapter;
    EXPECT_EQ(adapter.GetCount(), 0);
    adapter = TConstVectorAdapter<int>(&source, 1, 2);
    EXPECT_EQ(adapter.GetCount(), 2);
    EXPECT_EQ(adapter.GetAt(1), 102);
    // A count without a source shows nothing rather than reading through null.
    adapter.Set(nullptr, 0, 5);
    EXPECT_EQ(adapter.GetCount(), 0);
}

struct CBase
{
    virtual ~CBase() = default;
    virtual int Id() const = 0;
};

struct CDerived : CBase
{
    int id = 0;
    int Id() const override { return id; }
};

TEST(TVectorAdapter, WritesThroughToAnArray)
{
    Array<CDerived> items(5);
    for (int i = 0; i < 5; ++i)
        items[i].id = i;
    TVectorAdapter<CDerived, CBase> adapter(&items, 1, 3);
    ASSERT_EQ(adapter.GetCount(), 3);
    EXPECT_EQ(adapter.GetAt(0).Id(), 1);
    // Adapter index 2 with offset 1 is array index 3. The cast is valid because the array holds
    // CDerived elements.
    static_cast<CDerived&>(adapter.GetAt(2)).id = 42;
    EXPECT_EQ(items[3].id, 42);

    const IConstVector<CBase>& view = adapter;
    EXPECT_EQ(view.GetAt(2).Id(), 42);

    TVectorAdapter<CDerived, CBase> whole(&items);
    items.SetCount(7);
    EXPECT_EQ(whole.GetCount(), 7);
}

TEST(TConstValueVectorAdapter, ReadsValuesFromAValueVector)
{
    ValueVector<double> values(6);
    for (int i = 0; i < 6; ++i)
        values.SetValue(i, i * 0.5);
    TConstValueVectorAdapter<double> adapter(&values, 2, 3);
    const IConstValueVector<double>& view = adapter;
    ASSERT_EQ(view.GetCount(), 3);
    EXPECT_EQ(view.GetValue(0), 1.0);
    EXPECT_EQ(view.GetValue(2), 2.0);

    // Copies are plain values showing the same window.
    TConstValueVectorAdapter<double> copy = adapter;
    // Source index 2 is index 0 of the window, so the copy made before this write must show 9.0.
    values.SetValue(2, 9.0);
    EXPECT_EQ(copy.GetValue(0), 9.0);

    Array<double> samples(4);
    samples[3] = 7.5;
    // The second template argument names the source type, which lets the value adapter read from
    // an Array too.
    TConstValueVectorAdapter<double, Array<double>> overArray(&samples);
    EXPECT_EQ(overArray.GetCount(), 4);
    EXPECT_EQ(overArray.GetValue(3), 7.5);
}

} // namespace
