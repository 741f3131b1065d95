#include "datamodel/ParamInfo.h"

#include "Counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include "support/TestValues.h"

using namespace Velto::DataModel::Objects;
using Velto::Tests::CCounter;

namespace
{

using TessellarTest::kNaN;

std::string TextOf(const IConstParamInfo& info, double value)
{
    char* text = nullptr;
    info.GetValueToText().ValueToText(value, text);
    const std::unique_ptr<char[]> owned(text);
    return text;
}

// A converter that reports its deletion.
class CTrackedConverter : public CParamValueToText
{
public:
    explicit CTrackedConverter(int* deletions) : CParamValueToText("%.3f"), m_deletions(deletions) {}
    ~CTrackedConverter() override { ++*m_deletions; }

private:
    int* m_deletions;
};

class CTrackedMapper : public CLogPositionMapper
{
public:
    CTrackedMapper(int* deletions, double min, double max)
        : CLogPositionMapper(2, min, max), m_deletions(deletions)
    {
    }
    ~CTrackedMapper() override { ++*m_deletions; }

private:
    int* m_deletions;
};

TEST(ParamInfoTest, DefaultDescription)
{
    const CParamInfo info;
    EXPECT_EQ(info.GetType(), 2);
    EXPECT_EQ(info.GetMin(), 0.0);
    EXPECT_EQ(info.GetMax(), 0.0);
    EXPECT_EQ(info.GetDefault(), 0.0);
    EXPECT_STREQ(info.GetName(), "");
    EXPECT_STREQ(info.GetUnit(), "");
    EXPECT_STREQ(info.GetComment(), "");
    EXPECT_EQ(TextOf(info, 1.234), "1.23");
    EXPECT_EQ(&info.GetPositionMapper(), &info.GetBuiltInPositionMapper());
    EXPECT_FALSE(info.IsPositionMapperOwned());
    EXPECT_TRUE(info.IsValueToTextOwned());
    EXPECT_EQ(info.GetBuiltInPositionMapper().GetScale(), 1.0);
    EXPECT_EQ(info.GetPositionMapper().ValueToPosition(0.42), 0.42);
    EXPECT_EQ(info.GetPositionMapper().PositionToValue(0.42), 0.0);
}

TEST(ParamInfoTest, DefaultConverterFollowsTheTypeAtConstruction)
{
    EXPECT_EQ(TextOf(CParamInfo(0, 0, 1, 0), 1.0), "1");
    EXPECT_EQ(TextOf(CParamInfo(1, 0, 10, 0), 2.4), "2");
    EXPECT_EQ(TextOf(CParamInfo(3, 0, 1, 0), 0.0), "0");
    EXPECT_EQ(TextOf(CParamInfo(9, 0, 1, 0), 0.5), "0.50");

    // SetType does not replace the converter.
    CParamInfo info(2, 0, 10, 0);
    info.SetType(1);
    EXPECT_EQ(TextOf(info, 2.0), "2.00");
}

TEST(ParamInfoTest, TextsAreCopiedAndNullIsEmpty)
{
    std::string name = "Gain";
    CParamInfo info(2, -60, 6, 0, name.c_str(), "dB", nullptr);
    name = "changed";
    EXPECT_STREQ(info.GetName(), "Gain");
    EXPECT_STREQ(info.GetUnit(), "dB");
    EXPECT_STREQ(info.GetComment(), "");
    info.SetName(nullptr);
    EXPECT_STREQ(info.GetName(), "");
    // Given its own text back, the description keeps it.
    info.SetUnit(info.GetUnit());
    EXPECT_STREQ(info.GetUnit(), "dB");
}

struct SNotifyCase
{
    const char* name;
    std::function<void(CParamInfo&)> change;
    int notifications;
};

class ParamInfoNotifyTest : public testing::TestWithParam<SNotifyCase>
{
};

TEST_P(ParamInfoNotifyTest, NotifiesOnlyOnChangeForNumbers)
{
    const SNotifyCase& c = GetParam();
    CParamInfo info(2, 0.0, 1.0, 0.5, "n", "u", "c");
    CCounter changed;
    info.GetEventProvider().AddListener(&changed.command);
    c.change(info);
    EXPECT_EQ(changed.count, c.notifications) << c.name;
    EXPECT_FALSE(std::isnan(info.GetMin()) || std::isnan(info.GetMax()) || std::isnan(info.GetDefault()))
        << c.name;
    info.GetEventProvider().DetachListener(&changed.command);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParamInfoNotifyTest,
    testing::Values(
        SNotifyCase{"same min", [](CParamInfo& i) { i.SetMin(0.0); }, 0},
        SNotifyCase{"NaN min", [](CParamInfo& i) { i.SetMin(kNaN); }, 0},
        SNotifyCase{"NaN max", [](CParamInfo& i) { i.SetMax(kNaN); }, 0},
        SNotifyCase{"NaN default", [](CParamInfo& i) { i.SetDefault(kNaN); }, 0},
        SNotifyCase{"new min", [](CParamInfo& i) { i.SetMin(-1.0); }, 1},
        SNotifyCase{"min above max is kept", [](CParamInfo& i) { i.SetMin(5.0); }, 1},
        SNotifyCase{"same default", [](CParamInfo& i) { i.SetDefault(0.5); }, 0},
        SNotifyCase{"same type", [](CParamInfo& i) { i.SetType(2); }, 0},
        SNotifyCase{"new type", [](CParamInfo& i) { i.SetType(1); }, 1},
        SNotifyCase{"same name", [](CParamInfo& i) { i.SetName("n"); }, 1},
        SNotifyCase{"same unit", [](CParamInfo& i) { i.SetUnit("u"); }, 1},
        SNotifyCase{"same comment", [](CParamInfo& i) { i.SetComment("c"); }, 1},
        SNotifyCase{"converter", [](CParamInfo& i) { i.SetValueToText(new CParamValueToText, true); }, 1},
        SNotifyCase{"built-in mapper", [](CParamInfo& i) { i.UseBuiltInPositionMapper(); }, 1},
        SNotifyCase{"copy", [](CParamInfo& i) { i.Set(CParamInfo(1, -5, 5, 0, "x", "y", "z")); }, 1},
        SNotifyCase{"self copy", [](CParamInfo& i) { i.Set(i); }, 0}));

TEST(ParamInfoTest, InstalledMapperKeepsItsOwnRange)
{
    int deletions = 0;
    CParamInfo info(2, 20.0, 20000.0, 1000.0);
    info.SetPositionMapper(new CTrackedMapper(&deletions, 20.0, 20000.0), true);
    EXPECT_NEAR(info.GetPositionMapper().PositionToValue(0.5), 632.4555320336759, 1e-9);

    info.SetMin(200.0);
    EXPECT_EQ(info.GetMin(), 200.0);
    EXPECT_EQ(info.GetBuiltInPositionMapper().GetMin(), 200.0);
    EXPECT_NEAR(info.GetPositionMapper().ValueToPosition(20.0), 0.0, 1e-12)
        << "the log mapper keeps [20, 20000]";

    info.UseBuiltInPositionMapper();
    EXPECT_EQ(deletions, 1);
    EXPECT_NEAR(info.GetPositionMapper().ValueToPosition(200.0), 0.0, 1e-12);
    EXPECT_NEAR(info.GetPositionMapper().ValueToPosition(20000.0), 1.0, 1e-12);
}

TEST(ParamInfoTest, ConverterOwnership)
{
    int deletions = 0;
    {
        CParamInfo info;
        auto* owned = new CTrackedConverter(&deletions);
        info.SetValueToText(owned, true);
        info.SetValueToText(owned, true); // the same object again: not deleted
        EXPECT_EQ(deletions, 0);
        EXPECT_EQ(&info.GetValueToText(), owned);

        CTrackedConverter borrowed(&deletions);
        info.SetValueToText(&borrowed, false); // the owned one goes
        EXPECT_EQ(deletions, 1);
        EXPECT_FALSE(info.IsValueToTextOwned());
        info.SetValueToText(nullptr, true); // never left without a converter
        EXPECT_EQ(deletions, 1) << "a borrowed converter is not deleted";
        EXPECT_EQ(TextOf(info, 1.0), "1.00");
    }
    EXPECT_EQ(deletions, 2) << "the stack converter itself";
}

TEST(ParamInfoTest, CopiesCloneConvertersAndMappers)
{
    CParamInfo source(2, 0.0, 10.0, 5.0, "Freq", "Hz", "comment");
    CParamInfo copy(source);
    EXPECT_STREQ(copy.GetName(), "Freq");
    EXPECT_STREQ(copy.GetUnit(), "Hz");
    EXPECT_EQ(copy.GetDefault(), 5.0);
    EXPECT_NE(&copy.GetValueToText(), &source.GetValueToText());
    EXPECT_TRUE(copy.IsPositionMapperOwned()) << "the source's built-in mapper became an owned clone";
    EXPECT_NE(&copy.GetPositionMapper(), &copy.GetBuiltInPositionMapper());

    copy.SetMax(20.0);
    EXPECT_DOUBLE_EQ(copy.GetPositionMapper().ValueToPosition(10.0), 1.0)
        << "the cloned mapper keeps [0, 10]";
    EXPECT_DOUBLE_EQ(copy.GetBuiltInPositionMapper().ValueToPosition(10.0), 0.5);

    // Listeners are not copied.
    CCounter changed;
    source.GetEventProvider().AddListener(&changed.command);
    CParamInfo second(source);
    second.SetName("other");
    EXPECT_EQ(changed.count, 0);

    // Construction and assignment through the interface.
    const IConstParamInfo& view = source;
    CParamInfo fromView(view);
    EXPECT_STREQ(fromView.GetUnit(), "Hz");
    CParamInfo assigned;
    assigned = view;
    EXPECT_STREQ(assigned.GetComment(), "comment");
    EXPECT_EQ(assigned.GetMax(), 10.0);
    assigned = copy;
    EXPECT_EQ(assigned.GetMax(), 20.0);
    source.GetEventProvider().DetachListener(&changed.command);
}

} // namespace
