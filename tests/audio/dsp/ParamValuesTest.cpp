/*
 * Pins down how the parameter value arrays and the preset list that holds them own their storage.
 * Copying into an array, assigning to it and resizing it are told apart by count and capacity, and
 * presets are checked to keep their own values and null names through copies.
 */
#include "audio/dsp/DynamicParamsValues.h"
#include "audio/dsp/LegacyPresets.h"

#include <gtest/gtest.h>

namespace
{

using namespace Velto::Audio::DSP;

TEST(CDynamicParamsValues, CopyFromOnlyGrows)
{
    // One source array serves both copies: the three-value copy sets count and capacity to 3, then
    // the one-value copy lowers the count to 1 and leaves the capacity.
    const double three[] = {1.0, 2.0, 3.0};
    const CParamsValues source(3, three);
    CDynamicParamsValues values;
    values.CopyFrom(source);
    EXPECT_EQ(values.GetCount(), 3);
    EXPECT_EQ(values.GetCapacity(), 3);
    EXPECT_EQ(values.GetValue(2), 3.0);
    values.CopyFrom(CParamsValues(1, three));
    EXPECT_EQ(values.GetCount(), 1);
    EXPECT_EQ(values.GetCapacity(), 3);
}

TEST(CDynamicParamsValues, AssignmentFollowsTheSourceBothWays)
{
    CDynamicParamsValues values(3);
    const double one[] = {0.5};
    values = CDynamicParamsValues(1, one);
    EXPECT_EQ(values.GetCapacity(), 1);
    EXPECT_EQ(values.GetValue(0), 0.5);
    const CDynamicParamsValues empty;
    const CDynamicParamsValues copy(empty);
    EXPECT_EQ(copy.GetCount(), 0);
}

TEST(CDynamicParamsValues, UnsetValuesAreZero)
{
    CDynamicParamsValues values(2);
    EXPECT_EQ(values.GetValue(0), 0.0);
    values.SetValue(1, 0.5);
    EXPECT_EQ(values.GetValue(1), 0.5);
    // Dropping to zero and growing back passes over the slot that held 0.5, so growth has to clear
    // it.
    values.SetCount(0);
    values.SetCount(2);
    EXPECT_EQ(values.GetValue(1), 0.0) << "a regrown value is not the stale one";
    const double two[] = {4.0, 5.0};
    EXPECT_EQ(CDynamicParamsValues(2, two).GetValue(1), 5.0);
}

TEST(CLegacyPresets, CountsAndCopies)
{
    const double values[] = {1.0, 2.0};
    CParamsValues source(2, values);
    // The middle record, with 1 as its first argument and a null name, is the one left out of the
    // regular count of 2.
    const CLegacyPreset records[] = {CLegacyPreset(0, source, "A", nullptr),
                                     CLegacyPreset(1, source, nullptr, "mask"),
                                     CLegacyPreset(0, source, "C", "c")};
    source.SetValue(0, 9.0);
    const CLegacyPresets presets(3, records);
    EXPECT_EQ(presets.GetCount(), 3);
    EXPECT_EQ(presets.GetRegularCount(), 2);
    EXPECT_EQ(presets.GetAt(0)->GetValues().GetValue(0), 1.0) << "values are copies";
    EXPECT_EQ(presets.GetAt(1)->GetName(), nullptr);
    // The cast selects construction through the interface instead of the copy constructor.
    const CLegacyPresets copy(static_cast<const ILegacyPresets&>(presets));
    EXPECT_EQ(copy.GetRegularCount(), 2);
    EXPECT_EQ(copy.GetAt(1)->GetName(), nullptr);
    EXPECT_STREQ(copy.GetAt(1)->GetComment(), "mask");
    EXPECT_EQ(copy.GetAt(2)->GetValues().GetValue(5), 0.0) << "past the count reads 0";
    EXPECT_EQ(CLegacyPresets().GetCount(), 0);
}

} // namespace
