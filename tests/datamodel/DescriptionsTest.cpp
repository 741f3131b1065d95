/*
 * Checks how the string, curve and surface descriptions notify listeners, how they choose a
 * default value or function, and what their copies take along. The first tests attach a CCounter
 * to a description's event provider and compare running totals, so the steps within a test depend
 * on their order. The last two share a template that builds copies through CopiesOf, reaches their
 * axes through the AxesOf overloads and changes each axis to see that the copy reports it.
 * Listeners are detached by hand because the counters are declared after the descriptions and so
 * are destroyed first.
 */
#include "datamodel/CurveInfo.h"
#include "datamodel/StringInfo.h"
#include "datamodel/SurfaceInfo.h"
#include "math/Constant.h"

#include "Counter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Velto::DataModel::Objects;
using Velto::Tests::CCounter;

namespace
{

TEST(StringInfoTest, DefaultValueAndCopies)
{
    CStringInfo info;
    EXPECT_STREQ(info.GetName(), "");
    EXPECT_STREQ(info.GetDefaultValue(), "");
    CCounter changed;
    info.GetEventProvider().AddListener(&changed.command);
    info.SetDefaultValue("hello");
    // Null is kept as an empty text, and going from "hello" to empty is a second change.
    info.SetDefaultValue(nullptr);
    EXPECT_STREQ(info.GetDefaultValue(), "");
    EXPECT_EQ(changed.count, 2);

    CStringInfo other;
    other.SetName("Title");
    other.SetComment("shown on top");
    other.SetDefaultValue("Untitled");
    // Name and default text arrive together in one notification, so the total goes from 2 to 3
    // rather than rising once per field.
    info.Set(other);
    EXPECT_EQ(changed.count, 3);
    EXPECT_STREQ(info.GetName(), "Title");
    EXPECT_STREQ(info.GetDefaultValue(), "Untitled");
    // Assigning a description to itself must count as no change.
    info = info;
    EXPECT_EQ(changed.count, 3);

    const CStringInfo copy(other);
    EXPECT_STREQ(copy.GetComment(), "shown on top");
    EXPECT_STREQ(copy.GetDefaultValue(), "Untitled");
    info.GetEventProvider().DetachListener(&changed.command);
}

double DefaultAt(const CCurveInfo& info, double x)
{
    return info.GetDefaultFunction().GetValue(x);
}

TEST(CurveInfoTest, MadeDefaultFollowsTheYAxis)
{
    CCurveInfo curve("Curve", "");
    CCounter changed;
    curve.GetEventProvider().AddListener(&changed.command);
    // No function has been set, so the description makes a constant from the Y default. That
    // default is 0 here, and the x passed in has no influence.
    EXPECT_EQ(DefaultAt(curve, 3.0), 0.0);
    const Velto::Math::IFunction* first = &curve.GetDefaultFunction();
    EXPECT_EQ(&curve.GetDefaultFunction(), first) << "made once";

    // The Y default becomes 0.5, so the constant made above is out of date: the value at 3.0 must
    // go from 0 to 0.5.
    curve.SetYInfo(CParamInfo(2, 0.0, 1.0, 0.5));
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(DefaultAt(curve, 3.0), 0.5);

    curve.GetXInfo().SetMax(10.0); // any axis change goes through the relay
    EXPECT_EQ(changed.count, 2);

    curve.SetDefaultFunction(Velto::Math::CConstantFunction(7.0));
    EXPECT_EQ(changed.count, 3);
    // The change is announced even though the set function hides its effect on the default value.
    curve.GetYInfo().SetDefault(0.25);
    EXPECT_EQ(changed.count, 4);
    EXPECT_EQ(DefaultAt(curve, 0.0), 7.0) << "a set function wins over the Y default";

    // Copies: a set function is cloned, a made one is not carried over.
    const CCurveInfo copy(curve);
    EXPECT_EQ(DefaultAt(copy, 0.0), 7.0);
    EXPECT_EQ(copy.GetXInfo().GetMax(), 10.0);
    CCurveInfo plain("p", "");
    plain.GetYInfo().SetDefault(0.3);
    EXPECT_FALSE(CCurveInfo(plain).HasDefaultFunction());
    // The static type of the argument picks the constructor: plain itself selects the copy
    // constructor, view the one taking the interface, though both name the same object.
    const IConstCurveInfo& view = plain;
    EXPECT_TRUE(CCurveInfo(view).HasDefaultFunction()) << "through the interface the made constant is cloned";

    // Set: one notification, axes and the other's default function.
    curve.Set(plain);
    // The set function of 7.0 does not survive Set: curve reads 0.3 afterwards, the Y default of
    // plain.
    EXPECT_EQ(changed.count, 5);
    EXPECT_STREQ(curve.GetName(), "p");
    EXPECT_EQ(DefaultAt(curve, 0.0), 0.3);
    curve.GetEventProvider().DetachListener(&changed.command);
}

TEST(SurfaceInfoTest, SetKeepsTheMadeConstant)
{
    CSurfaceInfo surface("S", "");
    // This read also prepares the test: it makes the constant 0 that must still be there after
    // Set.
    EXPECT_EQ(surface.GetDefaultFunction().GetValue(1.0, 2.0), 0.0);

    CSurfaceInfo other("T", "c", CParamInfo(), CParamInfo(2, 0, 1, 0.75), CParamInfo());
    CCounter changed;
    surface.GetEventProvider().AddListener(&changed.command);
    surface.Set(other);
    EXPECT_EQ(changed.count, 1);
    EXPECT_STREQ(surface.GetName(), "T");
    EXPECT_EQ(surface.GetYInfo().GetDefault(), 0.75);
    EXPECT_EQ(surface.GetDefaultFunction().GetValue(0.0, 0.0), 0.0)
        << "the earlier constant stays until an axis changes";
    // The default function does not take its value from Z, yet changing Z is enough to drop the
    // old constant. The next read makes a new one from the Y default, 0.75.
    surface.GetZInfo().SetMax(4.0);
    EXPECT_EQ(changed.count, 2);
    EXPECT_EQ(surface.GetDefaultFunction().GetValue(0.0, 0.0), 0.75);

    surface.SetDefaultFunction(Velto::Math::CConstantBinaryFunction(-1.0));
    const CSurfaceInfo copy(surface);
    EXPECT_EQ(copy.GetDefaultFunction().GetValue(5.0, 5.0), -1.0);
    EXPECT_EQ(copy.GetZInfo().GetMax(), 4.0);
    surface.GetEventProvider().DetachListener(&changed.command);
}

// Each way of copying a description: its copy constructor, the constructor from the interface,
// Set and assignment.
template <class TInfo> std::vector<std::unique_ptr<TInfo>> CopiesOf(const TInfo& source)
{
    std::vector<std::unique_ptr<TInfo>> copies;
    copies.push_back(std::make_unique<TInfo>(source));
    // Without the cast this would be a second copy construction and the interface constructor
    // would go untested.
    copies.push_back(std::make_unique<TInfo>(static_cast<const typename TInfo::IConstInfo&>(source)));
    copies.push_back(std::make_unique<TInfo>());
    // Set and assignment overwrite a description that already exists, so its axes must still
    // report to it afterwards.
    copies.back()->Set(source);
    copies.push_back(std::make_unique<TInfo>());
    *copies.back() = source;
    return copies;
}

// The pointers are borrowed and valid only while info lives. The order counts, because the caller
// ties position i to the maximum i + 1.
std::vector<IParamInfo*> AxesOf(CCurveInfo& info)
{
    return {&info.GetXInfo(), &info.GetYInfo()};
}

std::vector<IParamInfo*> AxesOf(CSurfaceInfo& info)
{
    return {&info.GetXInfo(), &info.GetYInfo(), &info.GetZInfo()};
}

// Axis i of the source has the maximum i + 1; every copy has each axis in its own place and
// hears a change of any of them.
template <class TInfo> void ExpectEveryCopyHasEachAxisAndHearsIt(const TInfo& source)
{
    // The labels must stay in the order in which CopiesOf adds its copies, since both are indexed
    // by way.
    const char* const ways[] = {"copy", "from the interface", "Set", "assignment"};
    std::vector<std::unique_ptr<TInfo>> copies = CopiesOf(source);
    for (std::size_t way = 0; way < copies.size(); ++way)
    {
        TInfo& copy = *copies[way];
        const std::vector<IParamInfo*> axes = AxesOf(copy);
        CCounter changed;
        copy.GetEventProvider().AddListener(&changed.command);
        for (std::size_t i = 0; i < axes.size(); ++i)
        {
            EXPECT_EQ(axes[i]->GetMax(), static_cast<double>(i + 1)) << ways[way] << ", axis " << i;
            // The sources have a minimum of 0, so -1 is a real change. The total rises by one per
            // axis: 1 after X, 2 after Y.
            axes[i]->SetMin(-1.0);
            EXPECT_EQ(changed.count, static_cast<int>(i + 1)) << ways[way] << ", axis " << i;
        }
        copy.GetEventProvider().DetachListener(&changed.command);
    }
}

TEST(CurveInfoTest, EveryCopyHasEachAxisAndHearsIt)
{
    // Different maxima on the axes make a swapped pair visible.
    CCurveInfo curve("C", "", CParamInfo(2, 0.0, 1.0), CParamInfo(2, 0.0, 2.0), nullptr);
    ExpectEveryCopyHasEachAxisAndHearsIt(curve);
}

TEST(SurfaceInfoTest, EveryCopyHasEachAxisAndHearsIt)
{
    CSurfaceInfo surface("S", "", CParamInfo(2, 0.0, 1.0), CParamInfo(2, 0.0, 2.0), CParamInfo(2, 0.0, 3.0));
    ExpectEveryCopyHasEachAxisAndHearsIt(surface);
}

} // namespace
