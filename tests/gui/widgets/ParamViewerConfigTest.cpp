/*
 * Checks how a viewer configuration turns parameter values into positions along a control's travel
 * from 0 to 1, and positions back into values. Each test builds a parameter description first,
 * binds a configuration to it, and compares the mappings or counts with numbers worked out by hand
 * or by a reference function. Tables of cases drive the rules that depend on type, curve, rounding
 * or zoom. Where notifications matter, an event log is attached before the setters run, so that
 * the number of events and often their order are checked too.
 */
#include "gui/widgets/ParamViewerConfig.h"

#include "WidgetsTestSupport.h"
#include "datamodel/IntegerConversion.h"
#include "datamodel/ParamInfo.h"
#include "math/Constant.h"
#include "math/FunctionsLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Velto::DataModel::Controls::CParamViewerConfig;
using Velto::DataModel::TruncateToInt;
using Velto::Math::FunctionsLibrary::Round;
using Velto::DataModel::Objects::CParamInfo;
using WidgetsTest::CEventLog;

namespace ConfigTest
{

using WidgetsTest::kBoolean;
using WidgetsTest::kInteger;
using WidgetsTest::kReal;
using WidgetsTest::kTrigger;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct CountCase
{
    const char* label;
    std::int32_t type;
    double min, max;
    // The marker means that the setter is not called at all, so a row cannot test a request for
    // exactly 1000 positions.
    int request; // 1000 = no request
    int expected;
};

class PositionsCount : public ::testing::TestWithParam<CountCase>
{
};

TEST_P(PositionsCount, IsLimitedByTheParameterType)
{
    const CountCase& c = GetParam();
    CParamInfo info(c.type, c.min, c.max, c.min);
    CParamViewerConfig config(info);
    if (c.request != 1000)
        config.SetPositionsCount(c.request);
    EXPECT_EQ(config.GetPositionsCount(), c.expected);
}

// An integer range holds max - min + 1 values: -12 to 12 gives 12 + 12 + 1 = 25. A request may
// lower that to 5 but not raise it to 100. With 0 to 2.7 the upper end is cut to 2, hence 3, and a
// range of 1e12 stops at the largest int instead of overflowing. For real parameters -1 stands for
// continuous: a request of 0 is raised to 1, and -7 becomes -1.
INSTANTIATE_TEST_SUITE_P(Table, PositionsCount,
                         ::testing::Values(CountCase{"boolean", kBoolean, 0, 1, 1000, 2},
                                           CountCase{"booleanAsksFive", kBoolean, 0, 1, 5, 2},
                                           CountCase{"booleanAsksContinuous", kBoolean, 0, 1, -1, 2},
                                           CountCase{"trigger", kTrigger, 0, 1, 1000, 2},
                                           CountCase{"integer", kInteger, -12, 12, 1000, 25},
                                           CountCase{"integerAsksHundred", kInteger, -12, 12, 100, 25},
                                           CountCase{"integerAsksFive", kInteger, -12, 12, 5, 5},
                                           CountCase{"integerTruncates", kInteger, 0, 2.7, 1000, 3},
                                           CountCase{"integerHugeRange", kInteger, 0, 1e12, 1000,
                                                     std::numeric_limits<int>::max()},
                                           CountCase{"realContinuous", kReal, 0, 1, 1000, -1},
                                           CountCase{"realAsksZero", kReal, 0, 1, 0, 1},
                                           CountCase{"realAsksBelowMinusOne", kReal, 0, 1, -7, -1},
                                           CountCase{"realKeepsAnyRequest", kReal, 0, 1, 12345, 12345},
                                           CountCase{"unknownTypeIsContinuous", 7, 0, 10, 5, -1}),
                         [](const ::testing::TestParamInfo<CountCase>& info)
                         { return std::string(info.param.label); });

TEST(ParamViewerConfig, OnePositionMapsEverythingToTheStart)
{
    CParamInfo info(kReal, -10, 10, 0);
    CParamViewerConfig config(info);
    // The request of 0 is stored as 1. One position leaves count - 1 = 0 steps, so there is no
    // step width to divide by; the values below must all land at 0 and the positions must all give
    // the minimum, -10.
    config.SetPositionsCount(0);
    for (double value : {-10.0, -3.0, 0.0, 7.5, 10.0})
        EXPECT_EQ(config.ValueToPosition(value, true), 0.0) << value;
    for (double position : {0.0, 0.3, 1.0})
        EXPECT_EQ(config.PositionToValue(position), -10.0) << position;
}

TEST(ParamViewerConfig, QuantisesToElevenPositions)
{
    CParamInfo info(kReal, 100, 200, 100);
    CParamViewerConfig config(info);
    config.SetPositionsCount(11);
    // Eleven positions make ten steps of 10 units. The value 133 lies at 0.33, or 3.3 steps, and
    // rounds to step 3, which is 0.3. In the other direction 0.34 is 3.4 steps and gives 130,
    // while 0.36 is 3.6 steps and gives 140.
    EXPECT_DOUBLE_EQ(config.ValueToPosition(133, true), 0.3);
    EXPECT_DOUBLE_EQ(config.PositionToValue(0.34), 130);
    EXPECT_DOUBLE_EQ(config.PositionToValue(0.36), 140);
}

TEST(ParamViewerConfig, ReverseSwapsTheEnds)
{
    CParamInfo info(kReal, 0, 4, 1);
    CParamViewerConfig config(info);
    CEventLog log;
    log.Listen(config.GetReverseChangedEvent(), "reverse");
    log.Listen(config.GetChangedEvent(), "changed");
    config.SetReverse(true);
    config.SetReverse(true);
    EXPECT_EQ(log.events, (std::vector<std::string>{"reverse", "changed"}));
    EXPECT_EQ(config.ValueToPosition(4, true), 0.0);
    EXPECT_EQ(config.ValueToPosition(0, true), 1.0);
    EXPECT_EQ(config.GetMinPosition(true), 0.0); // max shown at the start of the travel
    EXPECT_EQ(config.GetMaxPosition(true), 1.0);
    // The default 1 sits at 1 / 4 = 0.25 of the range and is mirrored to 0.75. Going back,
    // position 0.25 is mirrored to 0.75 and then scaled: 0.75 * 4 = 3.
    EXPECT_DOUBLE_EQ(config.GetDefaultPosition(true), 0.75);
    EXPECT_DOUBLE_EQ(config.PositionToValue(0.25), 3.0);
}

TEST(ParamViewerConfig, ZoomWindowShowsPartOfTheRange)
{
    CParamInfo info(kReal, 0, 10, 0);
    CParamViewerConfig config(info);
    CEventLog log;
    log.Listen(config.GetZoomChangedEvent(), "zoom");
    log.Listen(config.GetOffsetChangedEvent(), "offset");
    log.Listen(config.GetChangedEvent(), "changed");

    // Zoom 2 makes the travel cover half of the range, and offset 1 pushes that window to the far
    // end, so it starts at 1 - 1 / 2 = 0.5. A normalised value n then appears at (n - 0.5) * 2:
    // for 7.5 that is (0.75 - 0.5) * 2 = 0.5.
    config.SetZoom(2);
    config.SetOffset(1);
    EXPECT_EQ(log.events, (std::vector<std::string>{"zoom", "changed", "offset", "changed"}));
    // Upper half visible.
    EXPECT_DOUBLE_EQ(config.ValueToPosition(5, true), 0.0);
    EXPECT_DOUBLE_EQ(config.ValueToPosition(10, true), 1.0);
    EXPECT_DOUBLE_EQ(config.ValueToPosition(7.5, true), 0.5);
    // Passing false leaves the result unclamped: the value 0 lies one whole window before the
    // visible part, (0 - 0.5) * 2 = -1.
    EXPECT_DOUBLE_EQ(config.ValueToPosition(0, false), -1.0);
    EXPECT_DOUBLE_EQ(config.PositionToValue(0.5), 7.5);

    config.SetOffset(0);
    EXPECT_DOUBLE_EQ(config.ValueToPosition(0, true), 0.0);
    EXPECT_DOUBLE_EQ(config.ValueToPosition(5, true), 1.0);
    EXPECT_DOUBLE_EQ(config.ValueToPosition(10, true), 1.0);
    EXPECT_DOUBLE_EQ(config.PositionToValue(1.0), 5.0);

    log.events.clear();
    // The request is raised to 1, and since the zoom was 2 this is a change and logs one pair of
    // events. The following 1.0 equals the stored zoom and NaN is ignored, so neither adds an
    // event.
    config.SetZoom(0.25); // never below 1
    EXPECT_EQ(config.GetZoom(), 1.0);
    config.SetZoom(1.0);
    config.SetZoom(kNaN);
    EXPECT_EQ(config.GetZoom(), 1.0);
    EXPECT_EQ(log.events, (std::vector<std::string>{"zoom", "changed"}));
}

// ---------------------------------------------------------------------------------------------
// Response curves

struct CurveCase
{
    int index;
    double (*positionToValue)(double);
    double (*valueToPosition)(double);
};

double IdentityCurve(double x)
{
    return x;
}

class ResponseCurve : public ::testing::TestWithParam<CurveCase>
{
};

namespace FL = Velto::Math::FunctionsLibrary;

TEST_P(ResponseCurve, MapsThroughItsPairAndBackExactly)
{
    const CurveCase& c = GetParam();
    CParamInfo info(kReal, -20, 60, 0);
    CParamViewerConfig config(info);
    CEventLog log;
    log.Listen(config.GetChangedEvent(), "changed");
    config.SetResponseCurve(c.index);
    config.SetResponseCurve(c.index); // fires always
    EXPECT_EQ(log.Count("changed"), 2);

    // Twenty-one points in steps of 0.05 include both ends. The range -20 to 60 is 80 wide, so a
    // normalised curve result r becomes -20 + 80 * r, and the tolerance on values is widened by
    // the same factor.
    for (int i = 0; i <= 20; ++i)
    {
        const double p = i / 20.0;
        const double value = config.PositionToValue(p);
        EXPECT_NEAR(value, -20 + 80 * c.positionToValue(p), 1e-12 * 80) << "index " << c.index << " p " << p;
        EXPECT_NEAR(config.ValueToPosition(-20 + 80 * p, false), c.valueToPosition(p), 1e-12)
            << "index " << c.index << " p " << p;
        // Each pair is a function and its inverse.
        EXPECT_NEAR(config.ValueToPosition(value, false), p, 1e-12) << "index " << c.index << " p " << p;
    }
    EXPECT_NEAR(config.PositionToValue(0), -20, 1e-12);
    EXPECT_NEAR(config.PositionToValue(1), 60, 1e-12);
}

// Indices 0 to 12 are the defined curves; 13 and -1 lie just outside them and must give a straight
// line. The row for 12 - k holds the functions of row k in swapped order.
INSTANTIATE_TEST_SUITE_P(
    AllThirteen, ResponseCurve,
    ::testing::Values(CurveCase{0, FL::NormLog3, FL::NormExp3}, CurveCase{1, FL::NormLog2, FL::NormExp2},
                      CurveCase{2, FL::NormLog1, FL::NormExp1}, CurveCase{3, IdentityCurve, IdentityCurve},
                      CurveCase{4, FL::SquareRoot, FL::Square}, CurveCase{5, FL::NormLog, FL::NormExp},
                      CurveCase{6, IdentityCurve, IdentityCurve}, CurveCase{7, FL::NormExp, FL::NormLog},
                      CurveCase{8, FL::Square, FL::SquareRoot}, CurveCase{9, IdentityCurve, IdentityCurve},
                      CurveCase{10, FL::NormExp1, FL::NormLog1}, CurveCase{11, FL::NormExp2, FL::NormLog2},
                      CurveCase{12, FL::NormExp3, FL::NormLog3}, CurveCase{13, IdentityCurve, IdentityCurve},
                      CurveCase{-1, IdentityCurve, IdentityCurve}));

TEST(ParamViewerConfig, CurveFormulasAndMirrors)
{
    CParamInfo info(kReal, 0, 1, 0);
    CParamViewerConfig config(info);
    config.SetResponseCurve(8); // "square"
    EXPECT_DOUBLE_EQ(config.PositionToValue(0.5), 0.25);
    config.SetResponseCurve(4); // "square_root"
    EXPECT_DOUBLE_EQ(config.PositionToValue(0.5), std::sqrt(0.5));
    config.SetResponseCurve(12); // "exp3": (1001^x - 1) / 1000
    EXPECT_NEAR(config.PositionToValue(0.5), (std::sqrt(1001.0) - 1) / 1000, 1e-15);
    config.SetResponseCurve(0); // "log3": ln(1000 x + 1) / ln(1001)
    EXPECT_NEAR(config.PositionToValue(0.5), std::log(501.0) / std::log(1001.0), 1e-15);
    config.SetResponseCurve(5); // "log": log2(x + 1)
    EXPECT_NEAR(config.PositionToValue(0.5), std::log2(1.5), 1e-15);

    // Index k and 12 - k are mirrors: the curve of one is the inverse of the other.
    for (int k = 0; k <= 12; ++k)
    {
        CParamViewerConfig a(info);
        CParamViewerConfig b(info);
        a.SetResponseCurve(k);
        b.SetResponseCurve(12 - k);
        for (double p : {0.1, 0.37, 0.8})
            EXPECT_NEAR(a.PositionToValue(p), b.ValueToPosition(p, false), 1e-12) << k;
    }
}

TEST(ParamViewerConfig, ExplicitResponseFunctionsAreBorrowed)
{
    CParamInfo info(kReal, 0, 10, 0);
    CParamViewerConfig config(info);
    Velto::Math::CConstantFunction half(0.5);
    Velto::Math::CConstantFunction quarter(0.25);
    // The configuration refers to these very objects, as the address comparison shows, so they
    // must stay alive while it maps values. Being constant, they ignore their input: position 0.9
    // gives 0.5 * 10 = 5, and the value 9 gives 0.25.
    config.SetResponseFunctions(half, quarter);
    EXPECT_EQ(&config.GetPositionToValueFunction(), &half);
    EXPECT_DOUBLE_EQ(config.PositionToValue(0.9), 5.0);
    EXPECT_DOUBLE_EQ(config.ValueToPosition(9, true), 0.25);
}

// ---------------------------------------------------------------------------------------------
// Positions zoom

struct ZoomCase
{
    const char* label;
    int base;
    int maximum;
    double zoom;
    int zoomed; // from 11 positions
    double visible;
};

class PositionsZoom : public ::testing::TestWithParam<ZoomCase>
{
};

TEST_P(PositionsZoom, MultipliesTheCount)
{
    const ZoomCase& c = GetParam();
    CParamInfo info(kReal, 0, 1, 0);
    CParamViewerConfig config(info);
    config.SetPositionsCount(11);
    config.SetPositionsZoomEnabled(true);
    config.SetPositionsZoomBaseFactor(c.base);
    config.SetMaxPositionsZoom(c.maximum);
    config.SetZoom(c.zoom);
    EXPECT_EQ(config.GetZoomedPositionsCount(), c.zoomed);
    EXPECT_DOUBLE_EQ(config.GetVisiblePositionsCount(), c.visible);
    EXPECT_EQ(config.GetPositionsCount(), 11);
}

// Eleven positions are ten steps, and it is the steps that are multiplied. Zoom 25 with base 10
// uses the largest power not above it, 10, giving 10 * 10 + 1 = 101 positions, of which 100 / 25 +
// 1 = 5 are visible. Zoom 5000 would use 1000 but is capped at 100, giving 1001. With base 1, zoom
// 2.5 is cut to 2 and gives 21. A maximum of -1 sets no cap, yet the count still stops at the
// largest int.
INSTANTIATE_TEST_SUITE_P(
    Table, PositionsZoom,
    ::testing::Values(ZoomCase{"baseTenZoomFive", 10, 100, 5, 11, 10 * 1.0 / 5 + 1},
                      ZoomCase{"baseTenZoomTen", 10, 100, 10, 101, 10 * 10.0 / 10 + 1},
                      ZoomCase{"baseTenZoomTwentyFive", 10, -1, 25, 101, 10 * 10.0 / 25 + 1},
                      ZoomCase{"baseTenCappedAtHundred", 10, 100, 5000, 1001, 10 * 100.0 / 5000 + 1},
                      // The exact power, although ln 1000 / ln 10 falls just short of 3.
                      ZoomCase{"baseTenZoomThousand", 10, -1, 1000, 10001, 10 * 1000.0 / 1000 + 1},
                      ZoomCase{"baseOneFloorsTheZoom", 1, -1, 2.5, 21, 10 * 2.0 / 2.5 + 1},
                      ZoomCase{"baseOneCapped", 0, 3, 5, 31, 10 * 3.0 / 5 + 1},
                      ZoomCase{"hugeZoomSaturates", 1, -1, 1e300, std::numeric_limits<int>::max(),
                               10 * 1.0 + 1}),
    [](const ::testing::TestParamInfo<ZoomCase>& info) { return std::string(info.param.label); });

TEST(ParamViewerConfig, PositionsZoomOffOrContinuousKeepsTheCount)
{
    CParamInfo info(kReal, 0, 1, 0);
    CParamViewerConfig config(info);
    config.SetZoom(10);
    EXPECT_EQ(config.GetZoomedPositionsCount(), -1);
    EXPECT_EQ(config.GetVisiblePositionsCount(), -1);
    config.SetPositionsCount(11);
    EXPECT_EQ(config.GetZoomedPositionsCount(), 11);
    EXPECT_DOUBLE_EQ(config.GetVisiblePositionsCount(), 2.0);
}

// ---------------------------------------------------------------------------------------------
// Values by type

TEST(ParamViewerConfig, BooleansSnapToTheNearerEnd)
{
    CParamInfo unit(kBoolean, 0, 1, 0);
    CParamViewerConfig config(unit);
    EXPECT_EQ(config.PositionToValue(0.49), 0.0);
    EXPECT_EQ(config.PositionToValue(0.5), 1.0);
    EXPECT_EQ(config.ValueToPosition(1, true), 1.0);

    // A range that does not start at 0, and one that runs downwards, through the description's
    // curve and without it: each end of the travel reaches its own end of the range.
    for (const bool curve : {true, false})
    {
        SCOPED_TRACE(curve);
        CParamInfo shifted(kTrigger, 2, 4, 2);
        CParamViewerConfig high(shifted);
        high.SetUseParameterCurve(curve);
        EXPECT_EQ(high.PositionToValue(0.0), 2.0);
        EXPECT_EQ(high.PositionToValue(1.0), 4.0);

        CParamInfo inverted(kBoolean, 1, 0, 1);
        CParamViewerConfig down(inverted);
        down.SetUseParameterCurve(curve);
        EXPECT_EQ(down.PositionToValue(0.0), 1.0);
        EXPECT_EQ(down.PositionToValue(1.0), 0.0);
    }
}

struct RoundCase
{
    double min, max, u;
    double expected;
};

class IntegerRounding : public ::testing::TestWithParam<RoundCase>
{
};

TEST_P(IntegerRounding, RoundsHalfAwayFromZero)
{
    const RoundCase& c = GetParam();
    CParamInfo info(kInteger, c.min, c.max, c.min);
    CParamViewerConfig config(info);
    // The parameter's own curve is switched off so that the constant function alone decides the
    // value; the position 0.3 passed below has no influence.
    config.SetUseParameterCurve(false);
    Velto::Math::CConstantFunction curve(c.u);
    Velto::Math::CConstantFunction inverse(0.0);
    config.SetResponseFunctions(curve, inverse);
    EXPECT_EQ(config.PositionToValue(0.3), c.expected);
}

// In the first row -5 + 0.5 * 5 = -2.5 must become -3, where adding 0.5 and rounding down would
// give -2. The rows with 0.46 and 0.54 reach 2.3 and -2.3 and go to the nearer integer. The last
// two exceed the range of int and must stop at its limits.
INSTANTIATE_TEST_SUITE_P(Table, IntegerRounding,
                         ::testing::Values(RoundCase{-5, 0, 0.5, -3}, RoundCase{0, 5, 0.5, 3},
                                           RoundCase{0, 5, 0.46, 2}, RoundCase{-5, 0, 0.54, -2},
                                           RoundCase{0, 1e12, 1.0, std::numeric_limits<int>::max()},
                                           RoundCase{-1e12, 0, 0.0, std::numeric_limits<int>::min()}));

TEST(ParamViewerConfig, LogScale)
{
    CParamInfo info(kReal, 20, 20000, 20);
    CParamViewerConfig config(info);
    config.SetLogScale(true);
    // From 20 to 20000 is a factor of 1000, or three decades, and 2000 lies two decades above the
    // start, so its position is 2 / 3.
    EXPECT_NEAR(config.ValueToPosition(2000, true), 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(config.PositionToValue(2.0 / 3.0), 2000, 1e-9);
    EXPECT_NEAR(config.PositionToValue(0), 20, 1e-12);

    // A minimum of 0 has no finite logarithm, so the mapping falls back to the start of the travel
    // in one direction and to the minimum in the other.
    CParamInfo fromZero(kReal, 0, 100, 0);
    CParamViewerConfig zero(fromZero);
    zero.SetLogScale(true);
    EXPECT_EQ(zero.ValueToPosition(50, true), 0.0);
    EXPECT_EQ(zero.PositionToValue(0.7), 0.0);
}

TEST(ParamViewerConfig, EmptyRangeGivesTheStartAndTheMinimum)
{
    CParamInfo info(kReal, 3, 3, 3);
    CParamViewerConfig config(info);
    config.SetUseParameterCurve(false);
    EXPECT_EQ(config.ValueToPosition(7, false), 0.0);
    EXPECT_EQ(config.PositionToValue(0.6), 3.0);
}

TEST(ParamViewerConfig, FollowsItsDescription)
{
    CParamInfo integer(kInteger, 0, 10, 0);
    CParamInfo real(kReal, 0, 1, 0); // outlives the configuration that ends bound to it
    CParamViewerConfig config(integer);
    config.SetPositionsCount(5);
    EXPECT_EQ(config.GetPositionsCount(), 5);

    CEventLog log;
    log.Listen(config.GetChangedEvent(), "changed");
    log.Listen(config.GetParamInfoChangedEvent(), "description");
    // The description is edited, not the configuration, which hears of it and drops the requested
    // 5 for the natural 20 - 0 + 1 = 21 positions.
    integer.SetMax(20);
    // Back to the natural count, the new range read, one change.
    EXPECT_EQ(config.GetPositionsCount(), 21);
    EXPECT_DOUBLE_EQ(config.ValueToPosition(10, true), 0.5);
    EXPECT_EQ(log.events, (std::vector<std::string>{"changed"}));

    // A real description keeps the configured count.
    log.events.clear();
    // Binding to another description reports the general change first and the specific one second,
    // unlike the reverse, zoom and offset setters, which report the specific event first.
    config.SetParamInfo(real);
    EXPECT_EQ(log.events, (std::vector<std::string>{"changed", "description"}));
    config.SetPositionsCount(7);
    real.SetMax(2);
    EXPECT_EQ(config.GetPositionsCount(), 7);
    // The old description no longer reaches the configuration.
    log.events.clear();
    integer.SetMax(30);
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(&config.GetParamInfo(), &real);
}

TEST(ParamViewerConfig, SettersFireOnlyOnChange)
{
    CParamInfo info(kReal, 0, 1, 0);
    CParamViewerConfig config(info);
    CEventLog log;
    log.Listen(config.GetChangedEvent(), "changed");
    // The eight calls down to the zoom repeat the values a new configuration holds, so the empty
    // log also pins the defaults: linear scale, parameter curve on, positions zoom off with base 1
    // and no maximum, continuous, offset 0 and zoom 1.
    config.SetLogScale(false);
    config.SetUseParameterCurve(true);
    config.SetPositionsZoomEnabled(false);
    config.SetPositionsZoomBaseFactor(1);
    config.SetMaxPositionsZoom(-1);
    config.SetPositionsCount(-1);
    config.SetOffset(0);
    config.SetZoom(1);
    config.ApplyPositionsCount(9); // never fires
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(config.GetPositionsCount(), 9);
    config.SetLogScale(true);
    config.SetUseParameterCurve(false);
    config.SetPositionsZoomEnabled(true);
    config.SetPositionsZoomBaseFactor(10);
    config.SetMaxPositionsZoom(100);
    config.SetPositionsCount(3);
    // This is the seventh change: six setters above, then the step from 3 back to the natural
    // count, -1 for a real parameter.
    config.ResetPositionsCount();
    EXPECT_EQ(log.Count("changed"), 7);
    EXPECT_EQ(config.GetPositionsCount(), -1);
}

// ---------------------------------------------------------------------------------------------
// Doubles that no integer can hold (run under -fsanitize=float-cast-overflow)

TEST(ParamViewerConfig, NaNAndHugeValuesNeverReachAnIntegerCast)
{
    CParamInfo info(kInteger, -100, 100, 7);
    CParamViewerConfig config(info);
    // Converting NaN or an out-of-range double to int is undefined in C++, so such input has to be
    // caught before the cast. NaN maps to the default: the value 7, and in the next check its
    // position, (7 + 100) / 200 = 0.535.
    EXPECT_EQ(config.PositionToValue(kNaN), 7.0);
    EXPECT_DOUBLE_EQ(config.ValueToPosition(kNaN, true), config.GetDefaultPosition(true));
    EXPECT_EQ(config.ValueToPosition(1e300, true), 1.0);
    EXPECT_EQ(config.ValueToPosition(-1e300, true), 0.0);
    EXPECT_TRUE(std::isfinite(config.PositionToValue(1e300)));
    EXPECT_TRUE(std::isfinite(config.PositionToValue(-1e300)));

    CParamInfo real(kReal, 0, 1, 0.25);
    CParamViewerConfig quantised(real);
    quantised.SetPositionsCount(11);
    EXPECT_EQ(quantised.PositionToValue(kNaN), 0.25);
    // The default 0.25 is 2.5 of ten steps and rounds up to step 3, hence 0.3. The check above
    // gets the default back as it is, without moving it to a step.
    EXPECT_DOUBLE_EQ(quantised.ValueToPosition(kNaN, false), 0.3);
    EXPECT_TRUE(std::isfinite(quantised.ValueToPosition(1e300, false)));
    EXPECT_TRUE(std::isfinite(quantised.PositionToValue(-1e300)));

    EXPECT_EQ(TruncateToInt(kNaN), 0);
    EXPECT_EQ(TruncateToInt(1e300), std::numeric_limits<int>::max());
    EXPECT_EQ(TruncateToInt(-1e300), std::numeric_limits<int>::min());
    EXPECT_EQ(TruncateToInt(-2.9), -2);
    EXPECT_EQ(Round(-2.5), -3.0);
    EXPECT_EQ(Round(2.5), 3.0);
    EXPECT_EQ(Round(std::numeric_limits<double>::infinity()), std::numeric_limits<int>::max());
}

} // namespace ConfigTest
