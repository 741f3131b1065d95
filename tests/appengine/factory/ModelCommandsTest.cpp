/*
 * Checks the small parts that tie skin objects together: detaching listeners from an event,
 * deciding which addresses may be opened, presenting an owner's getter and setter as a capture
 * param, and turning attribute text into codes. Most rules with many cases are written as tables
 * of input and expected result, which one parameterized test runs through. The adapter tests also
 * count notifications, because who announces a change differs between the two adapters.
 */
#include "appengine/factory/CapturedValueAdapters.h"
#include "appengine/factory/EventConnector.h"
#include "appengine/factory/OpenUrlFunctionWrapperCommand.h"
#include "appengine/model/AttributeReaders.h"
#include "core/NamedAttributes.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/CaptureParamLink.h"
#include "datamodel/CaptureString.h"
#include "support/CountingCommand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Velto;
using namespace Velto::AppEngine;
using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;

namespace
{

using TessellarTest::CCounter;

TEST(EventConnector, DisconnectTakesEveryRegistrationAwayAndIsRepeatable)
{
    CCaptureParam param;
    param.GetParamInfo().SetMax(10.0);
    CCounter script;
    CEventConnector connector(&param.GetValueChangedEvent(), &script);
    param.GetValueChangedEvent().AddListener(script);
    param.GetValueChangedEvent().AddListener(script);
    param.SetValue(1.0);
    // The same listener was added twice and is called once per registration, so one change counts
    // 2. The connector adds no registration of its own when constructed.
    EXPECT_EQ(script.count, 2);
    connector.Disconnect();
    // The first call removed both registrations; the second finds none and must do no harm.
    connector.Disconnect();
    param.SetValue(2.0);
    EXPECT_EQ(script.count, 2);
}

struct SUrlCase
{
    const char* url;
    bool accepted;
};

class UrlTest : public testing::TestWithParam<SUrlCase>
{
};

TEST_P(UrlTest, OnlyWebMailAndFileAddressesAreOpened)
{
    // The address is streamed so that a failure names its case; gtest prints a null pointer as
    // text, so the null case can be streamed too.
    EXPECT_EQ(COpenUrlFunctionWrapperCommand::IsAcceptedUrl(GetParam().url), GetParam().accepted)
        << GetParam().url;
}

// The scheme is compared without regard to case and must match whole, so HTTP passes and httpx
// does not. A scheme with nothing after it, a line break inside the address, an empty text and
// null are refused as well.
INSTANTIATE_TEST_SUITE_P(
    ModelCommands, UrlTest,
    testing::Values(SUrlCase{"https://example.org/a?b=c", true}, SUrlCase{"http://example.org", true},
                    SUrlCase{"HTTP://example.org", true}, SUrlCase{"mailto:someone@example.org", true},
                    SUrlCase{"file:///tmp/manual.pdf", true}, SUrlCase{"javascript:alert(1)", false},
                    SUrlCase{"ftp://example.org", false}, SUrlCase{"/usr/bin/xterm", false},
                    SUrlCase{"-e foo", false}, SUrlCase{"http:", false}, SUrlCase{"httpx://a", false},
                    SUrlCase{"http://a\nb", false}, SUrlCase{"", false}, SUrlCase{nullptr, false}));

TEST(OpenUrlCommand, DoesNothingWithoutAStringOrWithARefusedAddress)
{
    COpenUrlFunctionWrapperCommand command;
    // No string is connected yet, so there is nothing to open.
    EXPECT_FALSE(command.Open());
    CConstCaptureString refused("smb://server/share");
    command.Connect(refused);
    EXPECT_FALSE(command.Open());
    command.Disconnect();
    // After Disconnect the command is back in its unconnected state and Open must again return
    // false.
    EXPECT_FALSE(command.Open());
}

// ---------------------------------------------------------------------------------------------
// Captured-value adapters

class CCounted : public Containers::ICount
{
public:
    int GetCount() const override { return count; }
    void SetCount(int value) override
    {
        // Counts calls, including those that change nothing, whereas the event below fires only
        // when the stored number differs.
        ++writes;
        if (value != count)
        {
            count = value;
            changed.Notify();
        }
    }
    int count = 0;
    int writes = 0;
    Core::CEventProvider changed;
};

struct SCountCase
{
    double written;
    int stored;
};

class CountAdapterTest : public testing::TestWithParam<SCountCase>
{
};

TEST_P(CountAdapterTest, WritesAGuardedInteger)
{
    CCounted owner;
    // None of the expected results is 9, so a write that never reached the owner would show up as
    // a failure.
    owner.count = 9;
    CCountAdapter adapter(&owner, &Containers::IConstCount::GetCount, &Containers::ICount::SetCount, nullptr,
                          nullptr, &owner.changed);
    // This default is what a NaN is replaced by, hence the expected 1 in the table.
    adapter.GetDescription().SetDefault(1.0);
    adapter.SetValue(GetParam().written);
    EXPECT_EQ(owner.count, GetParam().stored);
}

// Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. Values such as 3e10 stop at the
// limits of int, since converting a double outside that range is undefined in C++.
INSTANTIATE_TEST_SUITE_P(ModelCommands, CountAdapterTest,
                         testing::Values(SCountCase{2.9, 2}, SCountCase{-2.9, -2},
                                         SCountCase{std::numeric_limits<double>::quiet_NaN(), 1},
                                         SCountCase{3e10, std::numeric_limits<int>::max()},
                                         SCountCase{-3e10, std::numeric_limits<int>::min()}));

TEST(CapturedValueAdapters, CountAdapterAnnouncesExactlyWhatItsOwnerAnnounces)
{
    CCounted owner;
    CCountAdapter adapter(&owner, &Containers::IConstCount::GetCount, &Containers::ICount::SetCount, nullptr,
                          nullptr, &owner.changed);
    CCounter changed;
    adapter.GetValueChangedEvent().AddListener(changed);
    adapter.SetValue(3.0);
    adapter.SetValue(3.0);
    owner.SetCount(4);
    // The first write of 3 and the owner's own change to 4 are announced. The repeated 3 leaves
    // the owner unchanged, so its event stays silent and the adapter with it.
    EXPECT_EQ(changed.count, 2);
    EXPECT_EQ(adapter.GetValue(), 4.0);
}

TEST(CapturedValueAdapters, ModeAdapterAnnouncesItsOwnWritesOnly)
{
    CCaptureParamLink link;
    CLinkDiffModeAdapter adapter(&link, &CCaptureParamLink::IsDiffMode, &CCaptureParamLink::SetDiffMode);
    CCounter changed;
    adapter.GetValueChangedEvent().AddListener(changed);
    adapter.SetValue(0.5);
    EXPECT_TRUE(link.IsDiffMode());
    adapter.SetValue(0.5);
    // Changed behind the adapter's back: no announcement follows, but the value read below is
    // already 0 because it is taken from the link.
    link.SetDiffMode(false);
    // Both writes of 0.5 are announced, although the second one leaves the mode as it was.
    EXPECT_EQ(changed.count, 2);
    EXPECT_EQ(adapter.GetValue(), 0.0);
    adapter.Disconnect();
    adapter.SetValue(1.0);
    EXPECT_FALSE(link.IsDiffMode());
    // A write after Disconnect no longer reaches the link, yet the adapter still announces it.
    EXPECT_EQ(changed.count, 3);
}

// ---------------------------------------------------------------------------------------------
// Attribute readers

struct SCurveCase
{
    const char* value;
    int code;
};

class ResponseCurveTest : public testing::TestWithParam<SCurveCase>
{
};

TEST_P(ResponseCurveTest, NamesMapToMappingCodes)
{
    Containers::CNamedAttributes attributes;
    // A null value stands for an attribute that is not there at all, so nothing is set for it.
    if (GetParam().value != nullptr)
        attributes.SetValue("response_curve", GetParam().value);
    EXPECT_EQ(ReadResponseCurve(attributes, "response_curve"), GetParam().code);
}

// Names are matched with their case: Exp1 gives 6, the same code as a missing attribute or the
// name linear, while exp1 gives 10.
INSTANTIATE_TEST_SUITE_P(ModelCommands, ResponseCurveTest,
                         testing::Values(SCurveCase{nullptr, 6}, SCurveCase{"log3", 0}, SCurveCase{"log2", 1},
                                         SCurveCase{"log1", 2}, SCurveCase{"square_root", 4},
                                         SCurveCase{"log", 5}, SCurveCase{"exp", 7}, SCurveCase{"square", 8},
                                         SCurveCase{"exp1", 10}, SCurveCase{"exp2", 11},
                                         SCurveCase{"exp3", 12}, SCurveCase{"Exp1", 6},
                                         SCurveCase{"linear", 6}));

TEST(AttributeReaders, ParameterTypes)
{
    Containers::CNamedAttributes attributes;
    // A missing attribute reads as real, and so does a text that is not recognised, such as
    // Boolean with a capital at the end of this test.
    EXPECT_EQ(ReadParamType(attributes, "type"), kParamTypeReal);
    attributes.SetValue("type", "enumeration");
    // Enumerations have no type of their own here and are read as integers.
    EXPECT_EQ(ReadParamType(attributes, "type"), kParamTypeInteger);
    attributes.SetValue("type", "integer");
    EXPECT_EQ(ReadParamType(attributes, "type"), kParamTypeInteger);
    attributes.SetValue("type", "boolean");
    EXPECT_EQ(ReadParamType(attributes, "type"), kParamTypeBoolean);
    attributes.SetValue("type", "Boolean");
    EXPECT_EQ(ReadParamType(attributes, "type"), kParamTypeReal);
}

} // namespace
