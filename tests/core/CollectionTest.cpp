/*
 * Checks the two owning collections that expose concrete items through interface vectors.
 * TCollection holds pointers: slots can be null, and an item is deleted when its slot is
 * overwritten, the array is replaced or the collection dies. TDynamicCollection holds its items by
 * value in a vector that the owner fills through GetVector. CShape bumps a shared counter on
 * destruction, which is how the tests see exactly when an item goes.
 */
#include "core/Collection.h"

#include <gtest/gtest.h>

namespace
{

using Velto::Containers::IConstVector;
using Velto::Containers::IVector;
using Velto::CoreUtilities::TCollection;
using Velto::CoreUtilities::TDynamicCollection;

class IShape
{
public:
    virtual int GetCorners() const = 0;
    virtual ~IShape() = default;
};

class CShape : public IShape
{
public:
    CShape() = default;
    CShape(int corners, int* deaths) : m_corners(corners), m_deaths(deaths) {}
    ~CShape() override
    {
        // Shapes made by the default constructor, as the vector-backed tests use them, have no
        // counter to report to.
        if (m_deaths != nullptr)
            ++*m_deaths;
    }
    CShape(const CShape&) = default;
    CShape& operator=(const CShape&) = default;

    int GetCorners() const override { return m_corners; }
    void SetCorners(int corners) { m_corners = corners; }

private:
    int m_corners = 0;
    int* m_deaths = nullptr;
};

TEST(TCollection, DestructionDeletesEveryItemAndSkipsEmptySlots)
{
    int deaths = 0;
    {
        TCollection<CShape, IShape> shapes;
        shapes.Reset(4);
        shapes.SetItem(0, new CShape(3, &deaths));
        shapes.SetItem(2, new CShape(4, &deaths)); // slots 1 and 3 stay null
        shapes.SetItem(3, new CShape(5, &deaths));
        // Overwriting slot 3 with null deletes the five-cornered shape at once, so the count is 1
        // here; the shapes in slots 0 and 2 bring it to 3 when the scope ends.
        shapes.SetItem(3, nullptr);
        EXPECT_EQ(deaths, 1);

        const IConstVector<IShape>& view = shapes;
        // The count includes empty slots: 4, although only two items are left.
        EXPECT_EQ(view.GetCount(), 4);
        EXPECT_EQ(view.GetAt(2).GetCorners(), 4);
    }
    EXPECT_EQ(deaths, 3);
}

TEST(TCollection, AdoptTakesAnArrayAndReplacesTheOldItems)
{
    int deaths = 0;
    TCollection<CShape, IShape, IVector<IShape>> shapes;
    shapes.Reset(1);
    shapes.SetItem(0, new CShape(3, &deaths));

    CShape** items = new CShape* [2] { new CShape(6, &deaths), nullptr };
    // The collection takes over both the array and its items, which is why nothing here deletes
    // them. The earlier three-cornered shape goes during this call.
    shapes.Adopt(items, 2);
    EXPECT_EQ(deaths, 1);
    IVector<IShape>& writable = shapes;
    EXPECT_EQ(writable.GetAt(0).GetCorners(), 6);
    EXPECT_EQ(shapes.GetItem(1), nullptr);
    // Resetting to zero deletes the one remaining item, raising the count from 1 to 2; the null
    // slot adds nothing.
    shapes.Reset(0);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(shapes.GetCount(), 0);
}

TEST(TDynamicCollection, OwnerFillsTheVectorAndCopiesAreIndependent)
{
    TDynamicCollection<CShape, IShape, IVector<IShape>> shapes;
    shapes.GetVector().SetSize(3, false);
    for (int i = 0; i < 3; ++i)
        shapes.GetVector()[i].SetCorners(i + 3);

    TDynamicCollection<CShape, IShape, IVector<IShape>> copy(shapes);
    // The change comes after the copy was made, so the copy must still report 3 corners at index 0
    // while the source reports 10.
    shapes.GetVector()[0].SetCorners(10);

    const IConstVector<IShape>& view = copy;
    ASSERT_EQ(view.GetCount(), 3);
    EXPECT_EQ(view.GetAt(0).GetCorners(), 3);
    EXPECT_EQ(view.GetAt(2).GetCorners(), 5);
    IVector<IShape>& writable = shapes;
    EXPECT_EQ(writable.GetAt(0).GetCorners(), 10);
}

TEST(TDynamicCollection, HoldsNonCopyableItemsInANonCopyingVector)
{
    struct CNoCopy : IShape
    {
        CNoCopy() = default;
        CNoCopy(const CNoCopy&) = delete;
        CNoCopy& operator=(const CNoCopy&) = delete;
        int GetCorners() const override { return 8; }
    };
    // With copying deleted, a collection that copied an item anywhere in the members used here
    // would not compile, so building this test is half of the check.
    TDynamicCollection<CNoCopy, IShape, IConstVector<IShape>, Velto::Core::TNCDynamicVector<CNoCopy>> items;
    items.GetVector().SetSize(2, false);
    EXPECT_EQ(items.GetCount(), 2);
    EXPECT_EQ(items.GetAt(1).GetCorners(), 8);
}

} // namespace
