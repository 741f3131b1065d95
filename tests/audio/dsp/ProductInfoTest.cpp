/*
 * Pins down what texts a product information hands out and how many change notifications its
 * setters and assignments send. Tests of counts wrap the object in a fixture that listens from the
 * end of construction, then compare running totals, so each expected number includes the calls
 * before it. The filter variant falls back to the name for a missing short name and stays quiet on
 * equal values, while the plain one differs on both points.
 */
#include "audio/dsp/FilterProductInfo.h"
#include "support/CountingCommand.h"

#include <gtest/gtest.h>

namespace
{

using Velto::Audio::DSP::CFilterProductInfo;
using Velto::DataModel::Objects::CProductInfo;

using TessellarTest::CCounter;

// Counts the change notifications of a product information for the fixture's life.
template <class T> class CObserved
{
public:
    template <class... Args> explicit CObserved(Args&&... args) : info(std::forward<Args>(args)...)
    {
        // Both members are built by now, so nothing signalled during construction of the object
        // enters the count.
        info.GetEventProvider().AddListener(&counter);
    }
    // The counter is declared last and therefore destroyed first; detaching here keeps the
    // provider from holding its address past that.
    ~CObserved() { info.GetEventProvider().DetachListener(&counter); }
    T info;
    CCounter counter;
};

TEST(CFilterProductInfo, ShortNameFallsBackToTheName)
{
    CFilterProductInfo info("Vendor", "Long Name", "1.0", "(c)", nullptr, 13, nullptr);
    EXPECT_STREQ(info.GetShortName(), "Long Name");
    info.SetShortName("LN");
    EXPECT_STREQ(info.GetShortName(), "LN");
    info.SetShortName("");
    EXPECT_STREQ(info.GetShortName(), "Long Name");
    EXPECT_STREQ(info.GetComment(), "") << "null is stored as empty";
    EXPECT_EQ(info.GetCategory(), 13);
}

TEST(CFilterProductInfo, SettersNotifyOnlyOnChange)
{
    CObserved<CFilterProductInfo> observed("Vendor", "Name");
    observed.info.SetVendor("Vendor");
    EXPECT_EQ(observed.counter.count, 0);
    observed.info.SetVendor("Other");
    EXPECT_EQ(observed.counter.count, 1);
    observed.info.SetComment(nullptr);
    observed.info.SetComment("");
    EXPECT_EQ(observed.counter.count, 1) << "null and empty are the same text";
    // Both calls together add one: 10 surely differs from 13, so 13 must already be the default
    // category.
    observed.info.SetCategory(13);
    observed.info.SetCategory(10);
    EXPECT_EQ(observed.counter.count, 2);
}

TEST(CFilterProductInfo, AssignmentNotifiesChangesAndOnceMore)
{
    const CFilterProductInfo source("V", "Name", "2.0", "(c)", "comment", 10, nullptr);
    CObserved<CFilterProductInfo> same(source);
    same.info = source;
    EXPECT_EQ(same.counter.count, 1) << "an identical source: only the final notification";
    EXPECT_STREQ(same.info.GetShortName(), "Name");

    CObserved<CFilterProductInfo> empty;
    empty.info = source;
    // comment, copyright, vendor, name, short name, version, category, then the final one.
    EXPECT_EQ(empty.counter.count, 8);
    EXPECT_EQ(empty.info.GetCategory(), 10);
}

TEST(CProductInfo, TextsNeverReadNull)
{
    const CProductInfo info("Vendor", nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(info.GetName(), "");
    EXPECT_STREQ(info.GetShortName(), "");
    EXPECT_STREQ(info.GetVersion(), "");
    EXPECT_STREQ(info.GetCopyright(), "");
    EXPECT_STREQ(info.GetComment(), "");
}

TEST(CProductInfo, NameSettersAlwaysNotify)
{
    CObserved<CProductInfo> observed("V", "N", "1", "(c)", "c");
    // An equal name still notifies, whereas the equal vendor below does not.
    observed.info.SetName("N");
    EXPECT_EQ(observed.counter.count, 1);
    observed.info.SetVendor("V");
    EXPECT_EQ(observed.counter.count, 1);
    observed.info.SetShortName("S");
    EXPECT_EQ(observed.counter.count, 2);
}

TEST(CProductInfo, AssignmentFromAFilterProductInfo)
{
    const CFilterProductInfo source("V", "Name", "1.0", "(c)", "comment", 13, nullptr);
    CObserved<CProductInfo> observed("V", "Name", "1.0", "(c)", "comment");
    // All five constructor texts already match, yet unchanged ones are announced too, unlike the
    // identical filter assignment above, which counts one.
    observed.info = source;
    // Four texts and the final notification; the short name changed from "" to "Name".
    EXPECT_EQ(observed.counter.count, 6);
    EXPECT_STREQ(observed.info.GetShortName(), "Name");
    const CProductInfo copy(source);
    EXPECT_STREQ(copy.GetVersion(), "1.0");
    EXPECT_STREQ(copy.GetComment(), "comment");
}

} // namespace
