/*
 * Checks the text side of parameters and strings: viewers turn a value into text through a
 * pattern, and controls also parse typed text and write it back to the connected object. A change
 * in the object, its unit or the pattern travels through the viewer to its changed event, where
 * the tests count events or read the text at that moment. Tables hold the formatting, typing and
 * rebinding cases; single tests cover captures and reconnecting. The event log detaches itself
 * when destroyed, so it is declared after the viewer or control it listens to.
 */
#include "gui/widgets/ParamTextViewer.h"
#include "gui/widgets/StringViewer.h"

#include "WidgetsTestSupport.h"
#include "datamodel/CaptureString.h"
#include "datamodel/EnumToText.h"
#include "datamodel/ParamInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using Velto::DataModel::ICaptureString;
using Velto::DataModel::IConstCaptureString;
using Velto::DataModel::Controls::CParamTextControl;
using Velto::DataModel::Controls::CParamTextViewer;
using Velto::DataModel::Controls::CStringControl;
using Velto::DataModel::Controls::CStringViewer;
using Velto::DataModel::Objects::CCaptureString;
using Velto::DataModel::Objects::CEnumToText;
using Velto::DataModel::Objects::CStringInfo;
using WidgetsTest::CEventLog;
using WidgetsTest::MakeParam;

namespace TextTest
{

using WidgetsTest::kBoolean;
using WidgetsTest::kInteger;
using WidgetsTest::kReal;

struct TextCase
{
    const char* label;
    std::int32_t type;
    // The minimum also serves as the parameter's default and first value, before the case's own
    // value is set.
    double min, max, value;
    const char* unit;
    const char* enumItems; // null: the description's default conversion
    const char* content;   // null: the default pattern
    const char* expected;
};

class ParamText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(ParamText, ShowsTheValueThroughThePattern)
{
    const TextCase& c = GetParam();
    auto param = MakeParam(c.type, c.min, c.max, c.min, c.unit);
    // The conversion is installed before the viewer is built and before the value is set.
    if (c.enumItems != nullptr)
        param->GetParamInfo().SetValueToText(new CEnumToText(c.enumItems), true);
    param->SetValue(c.value);
    CParamTextViewer viewer(*param);
    // The pattern belongs to the viewer's own converter, so it can be set only once the viewer
    // exists.
    if (c.content != nullptr)
        viewer.GetConverter().SetContent(c.content);
    EXPECT_STREQ(viewer.GetValue(), c.expected);
}

// The default pattern is the text value, a space and the unit, so the space stays when the unit is
// empty. The default text of a real has two decimals, while {value} has one: 2.25 lies halfway and
// comes out as 2.2. Enumeration items count from 0, so value 1 shows Low. A doubled opening brace
// yields a literal one, which turns {{unit} into {unit}.
INSTANTIATE_TEST_SUITE_P(
    Table, ParamText,
    ::testing::Values(
        TextCase{"realWithUnit", kReal, -60, 6, 3.5, "dB", nullptr, nullptr, "3.50 dB"},
        TextCase{"noUnitKeepsTheSpace", kReal, 0, 10, 2, "", nullptr, nullptr, "2.00 "},
        TextCase{"enumeration", kInteger, 0, 2, 1, "", "Off;Low;High", nullptr, "Low "},
        TextCase{"enumerationAlone", kInteger, 0, 2, 2, "", "Off;Low;High", "{text_value}", "High"},
        TextCase{"realValueField", kReal, 0, 10, 2.25, "Hz", nullptr, "{value}{unit}", "2.2Hz"},
        TextCase{"integerValueField", kInteger, 0, 10, 7, "", nullptr, "{value}", "7"},
        TextCase{"booleanValueField", kBoolean, 0, 1, 1, "", nullptr, "{value} of {max}", "1 of 1"},
        TextCase{"rangeFields", kReal, -1, 1, 0, "V", nullptr, "{min}..{max} {{unit}", "-1.0..1.0 {unit}"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.label); });

TEST(ParamTextViewer, FollowsValueUnitAndConverter)
{
    auto param = MakeParam(kReal, 0, 10, 1, "ms");
    CParamTextViewer viewer(*param);
    CEventLog log;
    log.Listen(viewer.GetValueChangedEvent(), "text");
    param->SetValue(2);
    EXPECT_STREQ(viewer.GetValue(), "2.00 ms");
    param->GetParamInfo().SetUnit("s"); // no value change
    EXPECT_STREQ(viewer.GetValue(), "2.00 s");
    viewer.GetConverter().SetContent("{value}");
    EXPECT_STREQ(viewer.GetValue(), "2.0");
    viewer.GetConverter().SetContent("{value}"); // unchanged: nothing
    // One event each for the value, the unit and the first pattern; setting the same pattern again
    // adds none.
    EXPECT_EQ(log.Count("text"), 3);

    // Capture events are the parameter's, whoever starts them.
    log.Listen(viewer.GetCaptureStartedEvent(), "started");
    param->StartCapture();
    EXPECT_TRUE(viewer.IsCapturing());
    EXPECT_EQ(log.Count("started"), 1);
    param->StopCapture();
}

// Connecting to another parameter keeps the number format picked for the first one. The viewer was
// built on an integer, so 3.75 is shown without decimals and rounds to 4.
TEST(ParamTextViewer, FormatIsChosenOnceAtConstruction)
{
    auto integer = MakeParam(kInteger, 0, 10, 3);
    auto real = MakeParam(kReal, 0, 10, 3.75);
    CParamTextViewer viewer(*integer);
    viewer.GetConverter().SetContent("{value}");
    EXPECT_STREQ(viewer.GetValue(), "3");
    viewer.Connect(*real);
    EXPECT_STREQ(viewer.GetValue(), "4");
    EXPECT_EQ(&viewer.GetCapturedObject(), real.get());
}

struct EntryCase
{
    const char* label;
    const char* typed;
    double expectedValue;
    const char* expectedText;
    std::vector<std::string> textsSeen; // what the listeners read at each change
};

// Types one text into a control on a real parameter of range 0 to 10 that holds 5, and checks the
// value, the final text and what listeners saw on the way.
class ParamTextEntry : public ::testing::TestWithParam<EntryCase>
{
};

TEST_P(ParamTextEntry, WritesClampedValuesAndRestoresTheText)
{
    const EntryCase& c = GetParam();
    auto param = MakeParam(kReal, 0, 10, 5);
    CParamTextControl control(*param);
    control.GetConverter().SetContent("{value}");
    struct CReader
    {
        // Reads the text inside the notification, so the order of intermediate texts is checked
        // and not just the number of events. A std::string is built from the result, so the
        // control must answer non-null text even after a null was typed.
        void Read() { seen.push_back(control->GetValue()); }
        CParamTextControl* control;
        std::vector<std::string> seen;
        Velto::Core::TCommand<CReader> command{this, &CReader::Read};
    } reader{&control, {}};
    control.GetValueChangedEvent().AddListener(reader.command);
    control.SetValue(c.typed);
    // Detached before the checks, and before the reader is destroyed ahead of the control.
    control.GetValueChangedEvent().DetachListener(&reader.command);
    EXPECT_EQ(param->GetValue(), c.expectedValue);
    EXPECT_STREQ(control.GetValue(), c.expectedText);
    EXPECT_EQ(reader.seen, c.textsSeen);
}

// Accepted input is clamped first, so listeners read 10.0 for a typed 12 and not the 12 itself.
// The parameter keeps full precision: 7.25 is stored although 7.2 is shown. Refused input leaves
// the value at 5; listeners first see the typed text, then the restored one. A typed 5 equals the
// current value and takes the same two steps, ending as 5.0.
INSTANTIATE_TEST_SUITE_P(Table, ParamTextEntry,
                         ::testing::Values(EntryCase{"inRange", "7.25", 7.25, "7.2", {"7.2", "7.2"}},
                                           EntryCase{"aboveClamps", "12", 10, "10.0", {"10.0", "10.0"}},
                                           EntryCase{"belowClamps", "-3", 0, "0.0", {"0.0", "0.0"}},
                                           // The word, then the restored text.
                                           EntryCase{"wordRefused", "loud", 5, "5.0", {"loud", "5.0"}},
                                           EntryCase{"nullRefused", nullptr, 5, "5.0", {"", "5.0"}},
                                           EntryCase{"nanRefused", "nan", 5, "5.0", {"nan", "5.0"}},
                                           EntryCase{"sameValue", "5", 5, "5.0", {"5", "5.0"}}),
                         [](const ::testing::TestParamInfo<EntryCase>& info)
                         { return std::string(info.param.label); });

TEST(ParamTextControl, ParsesEnumerationItemsAndBracketsGestures)
{
    auto param = MakeParam(kInteger, 0, 2, 0);
    param->GetParamInfo().SetValueToText(new CEnumToText("Off;Low;High"), true);
    CParamTextControl control(*param);
    // Items match regardless of case: high finds the third item, index 2. The text then comes back
    // in the item's own spelling, with the default pattern's trailing space.
    control.SetValue("high");
    EXPECT_EQ(param->GetValue(), 2.0);
    EXPECT_STREQ(control.GetValue(), "High ");

    CEventLog log;
    log.Listen(control.GetCaptureStartedEvent(), "started");
    log.Listen(control.GetCaptureEndedEvent(), "ended");
    control.StartCapture();
    // A capture started on the control is passed on to the parameter, so both report it.
    EXPECT_TRUE(param->IsCapturing());
    EXPECT_TRUE(control.IsCapturing());
    control.StopCapture();
    EXPECT_EQ(log.events, (std::vector<std::string>{"started", "ended"}));
}

TEST(ParamTextControl, ReconnectMovesEveryListener)
{
    auto first = MakeParam(kReal, 0, 10, 1);
    auto second = MakeParam(kReal, 0, 10, 2, "dB");
    CParamTextControl control(*first);
    // Connected before the log listens, so an event from the reconnection itself is not recorded.
    control.Connect(*second);
    EXPECT_STREQ(control.GetValue(), "2.00 dB");
    CEventLog log;
    log.Listen(control.GetValueChangedEvent(), "text");
    log.Listen(control.GetCaptureStartedEvent(), "started");
    first->SetValue(9);
    first->GetParamInfo().SetUnit("V");
    first->StartCapture();
    // The first parameter is destroyed while the control lives on, so the control must have let go
    // of it entirely. The log has to stay empty through its value, unit and capture changes.
    first.reset();
    EXPECT_TRUE(log.events.empty());
    // The unit may be left out when typing: 4 is accepted although the text shows dB.
    control.SetValue("4");
    EXPECT_EQ(second->GetValue(), 4.0);
    EXPECT_EQ(&control.GetControlledObject(), second.get());
}

// ---------------------------------------------------------------------------------------------
// Strings

// A string object whose text may be null, as some model strings answer.
class CNullableString : public virtual IConstCaptureString
{
public:
    Velto::Core::IEventProvider& GetValueChangedEvent() const override { return changed; }
    const char* GetValue() const override { return text; }
    const Velto::DataModel::Objects::IConstStringInfo& GetInfo() const override { return info; }
    // Both capture accessors return the value-changed provider, so a Notify on it would reach
    // capture listeners as well.
    Velto::Core::IEventProvider& GetCaptureStartedEvent() const override { return changed; }
    Velto::Core::IEventProvider& GetCaptureEndedEvent() const override { return changed; }
    bool IsCapturing() const override { return false; }

    // Not owned: it points at text that must outlive this object, here the literals of the table.
    const char* text = nullptr;
    CStringInfo info;
    mutable Velto::Core::CEventProvider changed;
};

struct RebindCase
{
    const char* label;
    const char* from; // "<null>" for a null text
    const char* to;
    int changes;
};

class StringRebind : public ::testing::TestWithParam<RebindCase>
{
};

// Reconnecting compares the texts by content and fires only if they differ, with null and empty
// counted as equal.
TEST_P(StringRebind, FiresOnlyForAnotherText)
{
    const RebindCase& c = GetParam();
    // The table spells a null text as a marker, which becomes a real null pointer here.
    auto text = [](const char* t) { return std::string(t) == "<null>" ? nullptr : t; };
    CNullableString first, second;
    first.text = text(c.from);
    second.text = text(c.to);
    CStringViewer viewer(first);
    CEventLog log;
    log.Listen(viewer.GetValueChangedEvent(), "changed");
    viewer.Connect(second);
    EXPECT_EQ(log.Count("changed"), c.changes);
    // Compares pointers, not characters: the viewer must hand out the second object's own text,
    // null included, even when no event fired.
    EXPECT_EQ(viewer.GetValue(), second.text);
    EXPECT_EQ(&viewer.GetInfo(), &second.info);
}

INSTANTIATE_TEST_SUITE_P(Table, StringRebind,
                         ::testing::Values(RebindCase{"same", "abc", "abc", 0},
                                           RebindCase{"other", "abc", "abd", 1},
                                           RebindCase{"nullAndEmpty", "<null>", "", 0},
                                           RebindCase{"emptyAndNull", "", "<null>", 0},
                                           RebindCase{"nullAndText", "<null>", "x", 1}),
                         [](const ::testing::TestParamInfo<RebindCase>& info)
                         { return std::string(info.param.label); });

TEST(StringControl, WritesWithinOneGesture)
{
    CCaptureString name;
    // Set before the log listens, so this change is not among the recorded events.
    name.SetValue("Lead");
    CStringControl control(name);
    CEventLog log;
    log.Listen(control.GetValueChangedEvent(), "changed");
    log.Listen(control.GetCaptureStartedEvent(), "started");
    log.Listen(control.GetCaptureEndedEvent(), "ended");
    log.Listen(name.GetCaptureStartedEvent(), "object started");
    log.Listen(name.GetCaptureEndedEvent(), "object ended");

    control.StopCapture(); // nothing to stop
    control.StartCapture();
    // A second start within a running gesture adds no event, and the single stop further down ends
    // the gesture: starts are not counted.
    control.StartCapture();
    control.SetValue("Pad");
    control.SetValue("Pad"); // the string object decides: same text, no event
    control.StopCapture();
    // The control reports each capture event before the string object does, and the one real text
    // change falls between start and end.
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"started", "object started", "changed", "ended", "object ended"}));
    EXPECT_STREQ(control.GetValue(), "Pad");
    EXPECT_FALSE(control.IsCapturing());

    // A plain viewer never reports a gesture.
    CStringViewer viewer(name);
    name.StartCapture();
    // Unlike the parameter viewer above, this one does not follow a capture on its object.
    EXPECT_FALSE(viewer.IsCapturing());
    name.StopCapture();
}

TEST(StringControl, ReconnectMovesTheListener)
{
    // Held by pointer so that it can be destroyed while the control is still alive.
    auto first = std::make_unique<CCaptureString>();
    CCaptureString second;
    first->SetValue("a");
    second.SetValue("b");
    CStringControl control(*first);
    CEventLog log;
    log.Listen(control.GetValueChangedEvent(), "changed");
    control.Connect(second);
    // The one event comes from the reconnection, since a and b differ. Setting c on the old string
    // must not raise the count; writing d through the control makes it 2.
    EXPECT_EQ(log.Count("changed"), 1);
    first->SetValue("c");
    first.reset();
    EXPECT_EQ(log.Count("changed"), 1);
    control.SetValue("d");
    EXPECT_STREQ(second.GetValue(), "d");
    EXPECT_EQ(log.Count("changed"), 2);
    EXPECT_EQ(&control.GetControlledObject(), &second);
}

} // namespace TextTest
