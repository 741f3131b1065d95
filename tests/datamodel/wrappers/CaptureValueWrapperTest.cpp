/*
 * Checks the adapters that present an owner's getter and setter as a parameter read and written as
 * a double, along with the adapter that deletes an object through an abstract interface. A write
 * is converted to the owner's type and passed to its setter, and a read calls the getter again.
 * Who announces a change depends on construction: with an owner event the wrapper relays that
 * event, without one it announces its own writes. The wrapper keeps a plain pointer to its owner,
 * so Disconnect has to come before the owner is destroyed.
 */
#include "datamodel/wrappers/CaptureValueWrapper.h"
#include "datamodel/wrappers/DestroyAdapter.h"
#include "support/CountingCommand.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

using namespace Velto;
using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;

namespace
{

using TessellarTest::CCounter;

// An owner with a flag and a number, and an event only for the number.
class COwner
{
public:
    bool IsOn() const { return on; }
    void SetOn(bool value) { on = value; }
    int GetNumber() const { return number; }
    void SetNumber(int value)
    {
        // Counted before the comparison, so a repeated value adds a write without a notification.
        // The owner event test relies on that difference.
        ++writes;
        if (value != number)
        {
            number = value;
            changed.Notify();
        }
    }

    bool on = false;
    int number = 0;
    int writes = 0;
    Core::CEventProvider changed;
};

using CFlagWrapper = TCaptureValueWrapper<COwner, IConstParamInfo, CParamInfo, bool, bool>;
using CNumberWrapper = TCaptureValueWrapper<COwner, IConstParamInfo, CParamInfo, int, int>;

struct SBoolCase
{
    double written;
    bool stored;
};

class BoolWriteTest : public testing::TestWithParam<SBoolCase>
{
};

TEST_P(BoolWriteTest, StoresTrueForAnythingButZeroAndNaN)
{
    COwner owner;
    // Starts from the opposite of the expected flag, so a write that never reached the owner would
    // fail for every case.
    owner.on = !GetParam().stored;
    CFlagWrapper wrapper(&owner, &COwner::IsOn, &COwner::SetOn);
    wrapper.SetValue(GetParam().written);
    EXPECT_EQ(owner.on, GetParam().stored);
    // The flag reads back as exactly 1.0 or 0.0, not as the number written: after 0.5 the wrapper
    // returns 1.0.
    EXPECT_EQ(wrapper.GetValue(), GetParam().stored ? 1.0 : 0.0);
}

// 0.5 tells a test against zero from a truncation to int, which would give false. NaN needs its
// own case because it compares unequal to zero, so a bare comparison would store true.
INSTANTIATE_TEST_SUITE_P(Wrappers, BoolWriteTest,
                         testing::Values(SBoolCase{0.5, true}, SBoolCase{-1.0, true}, SBoolCase{0.0, false},
                                         SBoolCase{-0.0, false},
                                         SBoolCase{std::numeric_limits<double>::quiet_NaN(), false},
                                         SBoolCase{std::numeric_limits<double>::infinity(), true}));

struct SIntCase
{
    double written;
    int stored;
};

class IntWriteTest : public testing::TestWithParam<SIntCase>
{
};

// Out-of-range values are clamped and NaN writes the description's default (here 4), so the
// conversion never leaves the defined range of int.
TEST_P(IntWriteTest, TruncatesTowardZeroWithinTheIntRange)
{
    COwner owner;
    // No case expects 99, so a skipped write cannot pass by accident.
    owner.number = 99;
    CNumberWrapper wrapper(&owner, &COwner::GetNumber, &COwner::SetNumber);
    // Has to precede the write, because the NaN case stores this default.
    wrapper.GetDescription().SetDefault(4.0);
    wrapper.SetValue(GetParam().written);
    EXPECT_EQ(owner.number, GetParam().stored);
}

// The pair 2.9 and -2.9 separates truncation from its neighbours: rounding would give 3 and -3,
// and flooring would give -3 for the second.
INSTANTIATE_TEST_SUITE_P(Wrappers, IntWriteTest,
                         testing::Values(SIntCase{2.9, 2}, SIntCase{-2.9, -2}, SIntCase{7.0, 7},
                                         SIntCase{std::numeric_limits<double>::quiet_NaN(), 4},
                                         SIntCase{1e20, INT_MAX}, SIntCase{-1e20, INT_MIN},
                                         SIntCase{std::numeric_limits<double>::infinity(), INT_MAX},
                                         SIntCase{-std::numeric_limits<double>::infinity(), INT_MIN}));

TEST(CaptureValueWrapper, WithoutOwnerEventEveryWriteIsAnnounced)
{
    COwner owner;
    CFlagWrapper wrapper(&owner, &COwner::IsOn, &COwner::SetOn);
    CCounter changed;
    wrapper.GetValueChangedEvent().AddListener(changed);
    wrapper.SetValue(1.0);
    // The flag is already true here, yet the write counts, since the wrapper has no owner event to
    // tell it that nothing changed.
    wrapper.SetValue(1.0);
    EXPECT_EQ(changed.count, 2);
    owner.SetOn(false); // a change made elsewhere is not heard
    EXPECT_EQ(changed.count, 2);
}

TEST(CaptureValueWrapper, WithOwnerEventOnlyTheOwnersChangesAreAnnounced)
{
    COwner owner;
    // The last argument is the owner's event, which takes over from the wrapper's own
    // announcements.
    CNumberWrapper wrapper(&owner, &COwner::GetNumber, &COwner::SetNumber, nullptr, nullptr, &owner.changed);
    CCounter changed;
    wrapper.GetValueChangedEvent().AddListener(changed);
    wrapper.SetValue(3.0);
    wrapper.SetValue(3.0);
    owner.SetNumber(5);
    // The writes are 3, 3 and 5. All reach the setter, but only 0 to 3 and 3 to 5 change the
    // number, which leaves two announcements. The second comes from a call that bypassed the
    // wrapper.
    EXPECT_EQ(owner.writes, 3);
    EXPECT_EQ(changed.count, 2);
    EXPECT_EQ(wrapper.GetValue(), 5.0);
}

TEST(CaptureValueWrapper, GesturesOnTheWrapperItselfNotifyOnTransitionsOnly)
{
    COwner owner;
    CFlagWrapper wrapper(&owner, &COwner::IsOn, &COwner::SetOn);
    CCounter started;
    CCounter ended;
    wrapper.GetCaptureStartedEvent().AddListener(started);
    wrapper.GetCaptureEndedEvent().AddListener(ended);
    // Nothing is being captured yet, so this stop must stay silent. If it were announced, the
    // ended count would reach 2.
    wrapper.StopCapture();
    wrapper.StartCapture();
    wrapper.StartCapture();
    EXPECT_TRUE(wrapper.IsCapturing());
    wrapper.StopCapture();
    wrapper.StopCapture();
    EXPECT_EQ(started.count, 1);
    EXPECT_EQ(ended.count, 1);
}

TEST(CaptureValueWrapper, DisconnectedWrapperReadsItsDefaultAndLeavesTheOwnerAlone)
{
    // Held on the heap so that the owner can be destroyed while the wrapper is still in use.
    auto owner = std::make_unique<COwner>();
    owner->number = 8;
    CNumberWrapper wrapper(owner.get(), &COwner::GetNumber, &COwner::SetNumber, nullptr, nullptr,
                           &owner->changed);
    wrapper.GetDescription().SetDefault(3.0);
    wrapper.StartCapture();
    // Called in the middle of a gesture on purpose: disconnecting also ends the capture.
    wrapper.Disconnect();
    EXPECT_FALSE(wrapper.IsCapturing());
    owner.reset(); // the wrapper no longer refers to it
    EXPECT_EQ(wrapper.GetValue(), 3.0);
    CCounter changed;
    wrapper.GetValueChangedEvent().AddListener(changed);
    // The write has no owner to reach, but it is still announced once.
    wrapper.SetValue(1.0);
    EXPECT_EQ(changed.count, 1);
}

TEST(CaptureValueWrapper, StringWrapperPassesTheOwnersText)
{
    struct CNamed
    {
        const char* GetText() const { return text; }
        const char* text = "hello";
    } named;
    TConstCaptureValueWrapper<CNamed, IConstStringInfo, CStringInfo, const char*> wrapper(&named,
                                                                                          &CNamed::GetText);
    // This compares addresses, not characters, so the wrapper has to hand on the owner's own
    // pointer.
    EXPECT_EQ(wrapper.GetValue(), named.text);
    wrapper.Disconnect();
    wrapper.GetDescription().SetDefaultValue("none");
    EXPECT_STREQ(wrapper.GetValue(), "none");
}

// ---------------------------------------------------------------------------------------------

class CCounted
{
public:
    explicit CCounted(std::vector<int>& deleted, int id) : m_deleted(deleted), m_id(id) {}
    // Each destruction appends the id, so the vector shows both which objects were deleted and how
    // often.
    ~CCounted() { m_deleted.push_back(m_id); }

private:
    std::vector<int>& m_deleted;
    int m_id;
};

TEST(DestroyAdapter, DeletesItsObjectOnceAndAcceptsNull)
{
    std::vector<int> deleted;
    Core::IDestroy* adapter = new CoreUtilities::TDestroyAdapter<CCounted>(new CCounted(deleted, 1));
    Core::IDestroy* empty = new CoreUtilities::TDestroyAdapter<CCounted>(nullptr);
    // The empty adapter goes first, while the list must still be empty. A deletion recorded here
    // could not be confused with that of object 1.
    delete empty;
    EXPECT_TRUE(deleted.empty());
    delete adapter;
    EXPECT_EQ(deleted, std::vector<int>{1});
}

} // namespace
