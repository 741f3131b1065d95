#include "gui/widgets/ParamControl.h"
#include "gui/widgets/ParamViewer.h"

#include "WidgetsTestSupport.h"
#include "datamodel/ParamInfo.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using Velto::DataModel::ICaptureParam;
using Velto::DataModel::Controls::CParamControl;
using Velto::DataModel::Controls::CParamViewer;
using Velto::DataModel::Objects::CParamInfo;
using WidgetsTest::CEventLog;
using WidgetsTest::MakeParam;

namespace ControlTest
{

using WidgetsTest::kInteger;
using WidgetsTest::kReal;

// A parameter that stores whatever it is given, as a host's parameter may: it shows what the
// binding itself writes.
class CRawParam : public virtual ICaptureParam
{
public:
    CRawParam(std::int32_t type, double min, double max, double defaultValue)
        : info(type, min, max, defaultValue)
    {
    }

    Velto::Core::IEventProvider& GetValueChangedEvent() const override { return changed; }
    double GetValue() const override { return value; }
    void SetValue(double v) override
    {
        value = v;
        ++writes;
        changed.Notify();
    }
    const Velto::DataModel::Objects::IConstParamInfo& GetInfo() const override { return info; }
    Velto::Core::IEventProvider& GetCaptureStartedEvent() const override { return started; }
    Velto::Core::IEventProvider& GetCaptureEndedEvent() const override { return ended; }
    bool IsCapturing() const override { return capturing; }
    void StartCapture() override { capturing = true; }
    void StopCapture() override { capturing = false; }

    CParamInfo info;
    double value = 0.0;
    int writes = 0;
    bool capturing = false;
    mutable Velto::Core::CEventProvider changed, started, ended;
};

TEST(ParamControl, HasItsTypeRecord)
{
    using Record = Velto::Runtime::TTypeInfo<Velto::DataModel::Controls::IParamControl>;
    EXPECT_STREQ(Record::TypeName, "IParamControl");
    EXPECT_STREQ(Record::TypeId, "{CFD9D9EA-536D-46e0-A7C0-5064F1699180}");
}

TEST(ParamControl, SetPositionClampsAndDisabledIgnoresWrites)
{
    auto param = MakeParam(kReal, -10, 10, 0);
    CParamControl control(*param);
    control.SetPosition(1.7);
    EXPECT_EQ(param->GetValue(), 10.0);
    control.SetPosition(-3);
    EXPECT_EQ(param->GetValue(), -10.0);
    control.SetPosition(0.25);
    EXPECT_EQ(param->GetValue(), -5.0);
    EXPECT_EQ(control.GetPosition(), 0.25);

    CEventLog log;
    log.Listen(control.GetEventProvider(), "enabled");
    control.SetEnabled(false);
    control.SetEnabled(false);
    EXPECT_EQ(log.Count("enabled"), 1);
    control.SetPosition(1);
    control.ResetToDefault();
    EXPECT_EQ(param->GetValue(), -5.0);
    // Gestures are not gated.
    control.StartCapture();
    EXPECT_TRUE(param->IsCapturing());
    control.StopCapture();
    EXPECT_FALSE(param->IsCapturing());

    control.SetEnabled(true);
    control.ResetToDefault();
    EXPECT_EQ(param->GetValue(), 0.0);
    EXPECT_EQ(control.GetStepSize(), 5.0);
}

TEST(ParamControl, PositionFollowsTheValueOnlyWhenItMoves)
{
    auto param = MakeParam(kReal, 0, 100, 0);
    CParamViewer viewer(*param);
    CEventLog log;
    log.Listen(viewer.GetPositionChangedEvent(), "position");
    param->SetValue(40);
    EXPECT_EQ(viewer.GetPosition(), 0.4);
    param->SetValue(40);
    EXPECT_EQ(log.Count("position"), 1);
    // A configuration change moves the position too.
    viewer.SetReverse(true);
    EXPECT_DOUBLE_EQ(viewer.GetPosition(), 0.6);
    EXPECT_EQ(log.Count("position"), 2);
    EXPECT_EQ(&viewer.GetCapturedObject(), param.get());
}

TEST(ParamControl, GestureBracketsAndMirrorCapture)
{
    auto param = MakeParam(kReal, 0, 1, 0);
    CParamControl first(*param);
    CParamControl second(*param);
    CEventLog log;
    log.Listen(first.GetCaptureStartedEvent(), "first started");
    log.Listen(first.GetCaptureEndedEvent(), "first ended");
    log.Listen(second.GetCapture().GetCaptureStartedEvent(), "second mirror started");
    log.Listen(second.GetCapture().GetCaptureEndedEvent(), "second mirror ended");

    first.StartCapture();
    first.StartCapture();
    EXPECT_TRUE(first.IsCapturing());
    EXPECT_TRUE(second.GetCapture().IsCapturing());
    EXPECT_FALSE(second.IsCapturing());
    first.StopCapture();
    first.StopCapture();
    EXPECT_EQ(log.events, (std::vector<std::string>{"first started", "second mirror started", "first ended",
                                                    "second mirror ended"}));
    EXPECT_FALSE(second.GetCapture().IsCapturing());

    // The published position parameter drives the mirror directly.
    second.StartMirrorCapture();
    EXPECT_TRUE(second.GetCapture().IsCapturing());
    EXPECT_FALSE(param->IsCapturing());
    second.StopMirrorCapture();
    EXPECT_FALSE(second.GetCapture().IsCapturing());
}

TEST(ParamControl, FineMode)
{
    // An integer already at its number of values refuses the finer count.
    auto integer = MakeParam(kInteger, 0, 10, 0);
    CParamControl coarse(*integer);
    EXPECT_EQ(coarse.GetPositionsCount(), 11);
    coarse.SetFineMode(true);
    EXPECT_FALSE(coarse.IsFineMode());
    EXPECT_EQ(coarse.GetPositionsCount(), 11);

    auto real = MakeParam(kReal, 0, 1, 0);
    CParamControl control(*real);
    control.SetPositionsCount(11);
    control.SetFineMode(true);
    EXPECT_TRUE(control.IsFineMode());
    EXPECT_EQ(control.GetPositionsCount(), 101);
    control.SetPosition(0.123);
    EXPECT_DOUBLE_EQ(real->GetValue(), 0.12);

    // A new ratio rebuilds the count.
    control.SetFineRatio(4);
    EXPECT_TRUE(control.IsFineMode());
    EXPECT_EQ(control.GetPositionsCount(), 41);
    control.SetFineMode(false);
    EXPECT_EQ(control.GetPositionsCount(), 11);

    control.SetFineRatio(0);
    EXPECT_EQ(control.GetFineRatio(), 1);
    control.SetFineRatio(-5);
    EXPECT_EQ(control.GetFineRatio(), 1);

    // Continuous: the count stays, the flag tells the input handlers to divide their steps.
    auto continuous = MakeParam(kReal, 0, 1, 0);
    CParamControl smooth(*continuous);
    smooth.SetFineMode(true);
    EXPECT_TRUE(smooth.IsFineMode());
    EXPECT_EQ(smooth.GetPositionsCount(), -1);
}

TEST(ParamControl, ReconnectMovesEveryListener)
{
    auto first = MakeParam(kReal, 0, 10, 0);
    auto second = MakeParam(kInteger, 0, 4, 2);
    CParamControl control(*first);
    CEventLog log;
    log.Listen(control.GetPositionChangedEvent(), "position");
    log.Listen(control.GetParamInfoChangedEvent(), "description");
    log.Listen(control.GetCapture().GetCaptureStartedEvent(), "mirror");

    control.Connect(*second);
    EXPECT_EQ(log.events, (std::vector<std::string>{"position", "description"}));
    EXPECT_EQ(&control.GetControlledObject(), second.get());
    EXPECT_EQ(control.GetPositionsCount(), 5);
    EXPECT_EQ(control.GetPosition(), 0.5);

    // The old parameter reaches nothing any more, and may go (ASan catches any listener left).
    log.events.clear();
    first->SetValue(7);
    first->StartCapture();
    first.reset();
    EXPECT_TRUE(log.events.empty());

    control.SetPosition(1);
    EXPECT_EQ(second->GetValue(), 4.0);
    second->StartCapture();
    EXPECT_EQ(log.events, (std::vector<std::string>{"position", "mirror"}));
}

TEST(ParamControl, AGestureEndsWhenTheControlLetsGoOfItsParameter)
{
    // A widget deleted while the user holds it (a skin rebuilt by what the drag changed), or a
    // control bound to another parameter in mid-gesture, must not leave the parameter held: a
    // host would keep it touched, its automation not played, until someone else grabbed it.
    auto first = MakeParam(kReal, 0, 1, 0);
    auto second = MakeParam(kReal, 0, 1, 0);
    {
        CParamControl control(*first);
        control.StartCapture();
        control.SetPosition(0.5);
        EXPECT_TRUE(first->IsCapturing());
    }
    EXPECT_FALSE(first->IsCapturing()) << "deleted in mid-gesture";

    CParamControl control(*first);
    control.StartCapture();
    control.Connect(*second);
    EXPECT_FALSE(first->IsCapturing()) << "reconnected in mid-gesture";
    EXPECT_TRUE(second->IsCapturing()) << "the rest of the gesture is the new parameter's";
    control.SetPosition(0.75);
    control.StopCapture();
    EXPECT_FALSE(second->IsCapturing());
    EXPECT_EQ(second->GetValue(), 0.75);

    // Without a gesture, letting go touches no capture.
    second->StartCapture();
    {
        CParamControl idle(*second);
    }
    EXPECT_TRUE(second->IsCapturing()) << "another control's gesture goes on";
}

TEST(ParamControl, EnumerationValuesStayInTheirRange)
{
    CRawParam raw(kInteger, 0, 3, -1);
    CParamControl control(raw);
    control.ResetToDefault();
    EXPECT_EQ(raw.value, 0.0);

    // An offset past the end of the zoomed range maps beyond max.
    control.SetZoom(2);
    control.SetOffset(3);
    control.SetPosition(1);
    EXPECT_EQ(raw.value, 3.0);
    control.SetPosition(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(raw.value, 0.0); // the default, clamped

    // Real values are written as mapped.
    CRawParam real(kReal, 0, 1, 0);
    CParamControl free(real);
    free.SetZoom(2);
    free.SetOffset(3);
    free.SetPosition(1);
    EXPECT_DOUBLE_EQ(real.value, 2.0);
}

} // namespace ControlTest
