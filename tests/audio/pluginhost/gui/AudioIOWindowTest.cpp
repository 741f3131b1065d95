// The audio I/O window on its own (texts, item counts, what choices write into the map, how it
// ends), and the slot's "Audio I/O..." and "Rename..." commands that run it and the rename field.

#include "SlotCommandsTestSupport.h"
#include "audio/pluginhost/gui/AudioPluginIOWindow.h"
#include "audio/vsthost/VSTPluginPropertyValue.h"
#include "core/ObjectsFactory.h"
#include "gui/LayoutInterfaces.h"
#include "gui/widgets/GUISysParamCheckBox.h"
#include "platform/appkit/NSPopUpButton.h"

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

namespace SlotTest
{

// A hosted value that saves its plug-in's parameter values and, when read back, opens a new
// instance with them: what the format kinds do with a real plug-in's state.
class CReopeningValue : public Test::CFakePluginValue
{
public:
    // The type info macro below repeats this id as a literal, so both have to change together.
    static constexpr const char* kClassId = "{6C1F0A52-93D4-4B7E-8E2A-51D7C3F90B64}";
    // The switches and the counter are static, so they apply to every copy of the value, also to
    // those the test never gets hold of. CIOSlot resets them, which keeps one test's setting out
    // of the next.
    static inline bool failSave = false;
    static inline bool failReopen = false;
    static inline int opens = 0;

    CReopeningValue() = default;
    // The interfaces listed here are virtual bases, which the most derived class has to initialise
    // itself. They are default-built; the hosted state comes over through CFakePluginValue's copy
    // constructor.
    CReopeningValue(const CReopeningValue& other)
        : IDynamicObject(), ISerialize(), IDeSerialize(), ISerializable(), ITypeSerializable(),
          IDynamicPropertyValue(), IAudioInit(), IPreferencesConnect(), IMetadataConnect(),
          IAudioPluginPropertyValue(), CFakePluginValue(other)
    {
    }
    const void* GetInterface(const char* id) const override
    {
        // The const_cast selects the non-const overload, so the lookup is written once; without it
        // this function would call itself forever.
        return const_cast<CReopeningValue*>(this)->GetInterface(id);
    }
    void* GetInterface(const char* id) override
    {
        // strcmp must not get a null pointer, so a null id goes on to the base class. The result
        // points to the CReopeningValue itself, and a caller has to cast it back to exactly that
        // type.
        if (id != nullptr && std::strcmp(id, kClassId) == 0)
            return static_cast<void*>(this);
        return CFakePluginValue::GetInterface(id);
    }
    // Creates this class rather than the base, so that a copy keeps the saving and reopening
    // below.
    IDynamicPropertyValue* Clone() const override { return new CReopeningValue(*this); }
    const char* GetTypeId() const override { return kClassId; }
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override
    {
        // A plug-in must be installed, as the pointer is used without a check.
        const Audio::Plugin::IPluginParams& params = GetPlugin()->Get().GetAudioProcessor()->GetParams();
        // Three parameters give the keys count, p0, p1 and p2; DeSerializeFrom builds the same
        // names from the count.
        stream.WriteInt("count", params.GetCount());
        for (int i = 0; i < params.GetCount(); ++i)
            stream.WriteDouble(("p" + std::to_string(i)).c_str(), params.GetAt(i).GetValue());
        // With failSave set the data is still written and only the result reports the failure, so
        // a caller has to look at the result and not at the stream.
        return !failSave;
    }
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override
    {
        std::int32_t count = 0;
        // Returns before anything is created or installed, so a failed reopening leaves this value
        // as it was and is not counted in opens.
        if (failReopen || !stream.ReadInt("count", count))
            return false;
        // The new processor starts with the saved number of parameters, so each index in the loop
        // below exists before its value is set.
        auto* processor = new CParamsProcessor(count);
        for (int i = 0; i < count; ++i)
        {
            double value = 0.0;
            stream.ReadDouble(("p" + std::to_string(i)).c_str(), value);
            processor->params.GetAt(i).SetValue(value);
        }
        // The parameters are set before the plug-in is installed, so the value never holds an
        // instance with only part of its state.
        Install(new CSlotPlugin(processor, nullptr));
        ++opens;
        return true;
    }
};

} // namespace SlotTest

VELTO_TYPE_INFO(SlotTest::CReopeningValue, "CReopeningValue", "{6C1F0A52-93D4-4B7E-8E2A-51D7C3F90B64}")
VELTO_REGISTER_FACTORY(SlotTest::CReopeningValue, Velto::DataModel::Objects::IDynamicPropertyValue)

namespace SlotTest
{
namespace
{

using DataModel::GUIWidgets::CGUISysParamDropDownList;
using GUI::Widgets::CDropDownListWidgetBase;

// The cast is unchecked: it holds only for a list whose native control exists and is a pop-up
// button.
NSPopUpButton* PopUpOf(CDropDownListWidgetBase& list)
{
    return static_cast<NSPopUpButton*>(list.GetHandle());
}

// Reads the titles from the native menu and not from the widget, so the tests compare what the
// user would see.
std::vector<std::string> ItemsOf(CDropDownListWidgetBase& list)
{
    std::vector<std::string> items;
    NSMenu* menu = PopUpOf(list)->menu();
    for (NSInteger i = 0; i < menu->numberOfItems(); ++i)
        items.push_back(menu->itemAtIndex(i)->title());
    return items;
}

// The user opens the list and picks the item.
void ChooseItem(CDropDownListWidgetBase& list, int index)
{
    // The hook stands in for the user's mouse: when the menu opens, it returns the item to pick.
    // Indexes start at 0 and count the leading "Automatic" or "None" item.
    NSMenu::standInSetTrackingHook([index](NSMenu& menu, NSWindow&) { return menu.itemAtIndex(index); });
    PopUpOf(list)->standInOpenMenu();
    // The hook is set for all menus, so it is removed at once; otherwise the next menu to open
    // would pick this index too.
    NSMenu::standInSetTrackingHook(nullptr);
}

// The visible rows of a direction.
int VisibleRows(CAudioPluginIOWindow& window, bool inputs)
{
    int visible = 0;
    // Goes through all the pins of the plug-in and not just the count in the map, so a row that
    // should have been hidden is counted as well.
    const int pins = inputs ? window.GetInputPinCount() : window.GetOutputPinCount();
    for (int pin = 0; pin < pins; ++pin)
        visible += (inputs ? window.GetInputPinRow(pin) : window.GetOutputPinRow(pin))->IsVisible() ? 1 : 0;
    return visible;
}

// The window over a fake processor's pins and a map the test prepares, created (not run).
struct CIOScene
{
    CIOScene(int inputPins, int outputPins, int channels, const std::function<void(Audio::DSP::CProcessorIOMap&)>& prepare = {})
        : processor(inputPins, outputPins)
    {
        // The map is prepared before the window is built over it, so the window starts from the
        // test's routing. Later choices in the window show up in this same map.
        if (prepare)
            prepare(map);
        window = std::make_unique<CAudioPluginIOWindow>(map, &processor, channels, channels);
        window->SetTitle("Test Audio I/O");
    }
    ~CIOScene()
    {
        // The window goes first, while the map and the processor it was given still exist. Run
        // leaves its idle hook installed, so the hook is removed here for the next scene.
        window.reset();
        NSApp->standInSetModalIdleHook(nullptr);
    }
    // Runs the window modally; `act` runs once, the first time the loop is idle.
    bool Run(const std::function<void()>& act)
    {
        int turns = 0;
        NSApp->standInSetModalIdleHook(
            [&]
            {
                // Later idle turns do nothing, so act cannot run twice if the loop goes on after
                // it.
                if (turns++ > 0)
                    return false;
                act();
                return true;
            });
        // The hook has to be installed by now, because this call returns only when the modal run
        // is over.
        return window->ShowModal(nullptr);
    }

    // The order of the members matters: they are destroyed from the last to the first, so the pool
    // outlives everything created inside it.
    TessellarTest::CPoolScope pool;
    Test::CFakeProcessor processor;
    Audio::DSP::CProcessorIOMap map;
    std::unique_ptr<CAudioPluginIOWindow> window;
};

// The I/O window of the modal run in progress, null when none runs.
CAudioPluginIOWindow* ShownIOWindow()
{
    NSWindow* modal = NSApp->modalWindow();
    // The dynamic_cast also gives null when the modal window is of another class, so a different
    // dialog is not mistaken for this one.
    return modal != nullptr ? dynamic_cast<CAudioPluginIOWindow*>(GUI::CWindowBase::GetWindowFromHandle(modal))
                            : nullptr;
}

} // namespace

TEST(AudioIOWindow, CountListsNameTheAutomaticItemAndEveryCountInTheSingularForOne)
{
    CIOScene scene(2, 3, 4, [](Audio::DSP::CProcessorIOMap& map) { map.SetOutputsCount(3); });
    ASSERT_TRUE(scene.window->Create(static_cast<NSWindow*>(nullptr)));
    CAudioPluginIOWindow& window = *scene.window;

    CGUISysParamDropDownList& inputs = *window.GetInputsCountList();
    EXPECT_EQ(ItemsOf(inputs), (std::vector<std::string>{"Automatic (2)", "0 Inputs", "1 Input", "2 Inputs"}));
    // No input count was set in the map, which selects the automatic item.
    EXPECT_EQ(inputs.GetSelectedItem(), 0);
    CGUISysParamDropDownList& outputs = *window.GetOutputsCountList();
    EXPECT_EQ(ItemsOf(outputs),
              (std::vector<std::string>{"Automatic", "0 Outputs", "1 Output", "2 Outputs", "3 Outputs"}));
    // Item 0 is the automatic one, so a count of n sits at item n + 1: three outputs select item
    // 4.
    EXPECT_EQ(outputs.GetSelectedItem(), 4);

    // Automatic inputs: no input rows; three routed outputs, each on its own channel.
    EXPECT_FALSE(window.GetInputHeader()->IsVisible());
    EXPECT_EQ(VisibleRows(window, true), 0);
    EXPECT_TRUE(window.GetOutputHeader()->IsVisible());
    EXPECT_EQ(VisibleRows(window, false), 3);
    for (int pin = 0; pin < 3; ++pin)
    {
        EXPECT_EQ(ItemsOf(window.GetOutputChannelList(pin)),
                  (std::vector<std::string>{"None", "Channel 1", "Channel 2", "Channel 3", "Channel 4"}));
        // None takes item 0, so channel index 0 is item 1 and pin 2 on channel index 2 shows item
        // 3.
        EXPECT_EQ(window.GetOutputChannelList(pin).GetSelectedItem(), pin + 1);
    }
    EXPECT_EQ(window.GetDefaultButtonManager().GetDefaultButton(), &window.GetOkButton());
    EXPECT_STREQ(window.GetOkButton().GetText(), "Ok");
    EXPECT_STREQ(window.GetCancelButton().GetText(), "Cancel");
}

TEST(AudioIOWindow, ItemTextsGrowWithTheirNumbers)
{
    struct Case
    {
        std::string text;
        std::string expected;
    };
    // Pin numbers are passed from 0 and shown from 1 with at least two digits, so 0 gives "01."
    // and 63 gives "64.". The large numbers check that no text is cut to a fixed length.
    const std::vector<Case> cases = {
        {CAudioPluginIOWindow::AutomaticItemText(2, true), "Automatic (2)"},
        {CAudioPluginIOWindow::AutomaticItemText(2, false), "Automatic"},
        {CAudioPluginIOWindow::AutomaticItemText(2147483647, true), "Automatic (2147483647)"},
        {CAudioPluginIOWindow::CountItemText(0, true), "0 Inputs"},
        {CAudioPluginIOWindow::CountItemText(1, true), "1 Input"},
        {CAudioPluginIOWindow::CountItemText(1, false), "1 Output"},
        {CAudioPluginIOWindow::CountItemText(123456789, false), "123456789 Outputs"},
        {CAudioPluginIOWindow::PinNumberText(0), "01."},
        {CAudioPluginIOWindow::PinNumberText(63), "64."},
        {CAudioPluginIOWindow::PinNumberText(123456788), "123456789."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected);
}

TEST(AudioIOWindow, ChoosingACountWritesItAndShowsTheRowsOfThatMany)
{
    struct Case
    {
        int item;
        int count;
        bool header;
        int rows;
    };
    // The chosen item less one is the count: item 3 writes 2, item 1 writes 0 and item 0 writes
    // -1, which means automatic. Only a count above 0 shows the header and rows.
    for (const Case& c : {Case{3, 2, true, 2}, Case{1, 0, false, 0}, Case{0, -1, false, 0}, Case{2, 1, true, 1}})
    {
        SCOPED_TRACE(c.item);
        CIOScene scene(2, 2, 4);
        ASSERT_TRUE(scene.window->Create(static_cast<NSWindow*>(nullptr)));
        // Works only after Create, which builds the lists.
        ChooseItem(*scene.window->GetInputsCountList(), c.item);
        EXPECT_EQ(scene.map.GetInputsCount(), c.count);
        EXPECT_EQ(scene.window->GetInputHeader()->IsVisible(), c.header);
        EXPECT_EQ(VisibleRows(*scene.window, true), c.rows);
        EXPECT_EQ(scene.map.GetOutputsCount(), -1) << "the other direction stays";
        // A new explicit count starts as the identity, which the refilled lists show, each as tall
        // as the count lists: the rows were hidden when the window was laid out first.
        const int listHeight = scene.window->GetInputsCountList()->GetSize().GetHeight();
        for (int pin = 0; pin < c.rows; ++pin)
        {
            GUI::Widgets::CDropDownList& list = scene.window->GetInputChannelList(pin);
            EXPECT_EQ(list.GetSelectedItem(), pin + 1);
            EXPECT_TRUE(list.IsVisible());
            EXPECT_EQ(list.GetSize().GetHeight(), listHeight) << "pin " << pin;
            EXPECT_GT(list.GetSize().GetWidth(), 80) << "the list takes the row's room";
        }
        // The window is laid out again around the rows it shows.
        const int shown = scene.window->GetClientSize().GetHeight();
        // Item 1 means no inputs, so all input rows go. The window must get lower exactly when the
        // case had rows to lose; for the counts 0 and -1 it must not.
        ChooseItem(*scene.window->GetInputsCountList(), 1);
        EXPECT_EQ(shown > scene.window->GetClientSize().GetHeight(), c.rows > 0);
    }
}

TEST(AudioIOWindow, ChannelListsWriteTheChosenChannelAndShowAnUnofferedOneAsNone)
{
    CIOScene scene(2, 2, 4,
                   [](Audio::DSP::CProcessorIOMap& map)
                   {
                       map.SetOutputsCount(2);
                       map.SetOutputMap(1, 4); // the fifth channel, which the lists do not offer
                   });
    ASSERT_TRUE(scene.window->Create(static_cast<NSWindow*>(nullptr)));
    GUI::Widgets::CDropDownList& first = scene.window->GetOutputChannelList(0);
    GUI::Widgets::CDropDownList& second = scene.window->GetOutputChannelList(1);
    // None and the four channels. Channel index 4 would need a sixth item.
    EXPECT_EQ(second.GetItemsCount(), 5);
    EXPECT_EQ(second.GetSelectedItem(), 0) << "shown as None";
    EXPECT_EQ(scene.map.GetOutputMap(1), 4) << "kept until the user picks";

    // Item n stands for channel index n - 1, so item 3 writes 2, and None, item 0, writes -1.
    ChooseItem(first, 3);
    EXPECT_EQ(scene.map.GetOutputMap(0), 2);
    ChooseItem(first, 0);
    EXPECT_EQ(scene.map.GetOutputMap(0), -1);
    ChooseItem(second, 1);
    EXPECT_EQ(scene.map.GetOutputMap(1), 0);

    // Refilling after a count change writes nothing into the map.
    const Audio::DSP::CProcessorIOMap before = scene.map;
    // The inputs are automatic already, so this choice brings no new count, and a difference in
    // the map could only come from the refilling.
    ChooseItem(*scene.window->GetInputsCountList(), 0);
    EXPECT_TRUE(scene.map == before);
    EXPECT_EQ(first.GetSelectedItem(), 0);
    EXPECT_EQ(second.GetSelectedItem(), 1);
}

TEST(AudioIOWindow, OnlyOkConfirmsAndEveryWayOfClosingEndsTheModalRun)
{
    struct Case
    {
        const char* name;
        std::function<void(CAudioPluginIOWindow&)> act;
        bool accepted;
    };
    // Each case ends the modal run in its own way, and only the first two may return true from
    // ShowModal.
    const std::vector<Case> cases = {
        {"Ok", [](CAudioPluginIOWindow& w) { w.GetOkButton().PerformClick(); }, true},
        {"Return presses Ok", [](CAudioPluginIOWindow& w) { TessellarTest::SendKey(w.GetHandle(), NSKeyDown, "\r"); }, true},
        {"Cancel", [](CAudioPluginIOWindow& w) { w.GetCancelButton().PerformClick(); }, false},
        {"Escape", [](CAudioPluginIOWindow& w) { TessellarTest::SendKey(w.GetHandle(), NSKeyDown, "\x1b"); }, false},
        {"the close box", [](CAudioPluginIOWindow& w) { w.GetHandle()->performClose(); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CIOScene scene(2, 2, 2);
        bool shown = false;
        const bool accepted = scene.Run(
            [&]
            {
                // Looked at while the window is up, because the native window and its layout are
                // gone once Run returns.
                shown = ShownIOWindow() == scene.window.get() && scene.window->GetInputsCountList() != nullptr;
                c.act(*scene.window);
            });
        EXPECT_TRUE(shown);
        EXPECT_EQ(accepted, c.accepted);
        // The window object outlives its native window, so it can still be asked about its state
        // here.
        EXPECT_FALSE(scene.window->IsCreated());
        EXPECT_EQ(scene.window->GetInputsCountList(), nullptr) << "the layout went with the native window";
        EXPECT_EQ(NSApp->standInModalDepth(), 0u);
    }
}

TEST(AudioIOWindow, ManyPinsReflowIntoColumnsNoHigherThan420)
{
    CIOScene scene(64, 1, 64, [](Audio::DSP::CProcessorIOMap& map) { map.SetInputsCount(64); });
    ASSERT_TRUE(scene.window->Create(static_cast<NSWindow*>(nullptr)));
    EXPECT_EQ(VisibleRows(*scene.window, true), 64);
    Layout::ILayoutCell* pins = scene.window->GetPinsContainer(true);
    EXPECT_LE(pins->GetSize().GetHeight(), 420);
    EXPECT_GT(pins->GetSize().GetWidth(), 2 * 140) << "the rows wrap into several columns";
    // Index 63 is the last pin; its list holds None and 64 channels.
    EXPECT_EQ(scene.window->GetInputChannelList(63).GetItemsCount(), 65);
}

// ---------------------------------------------------------------------------------------------
// The slot's commands

namespace
{

struct CIOSlot : CCommandSlot
{
    CIOSlot()
    {
        // Cleared at both ends: here so the slot starts from known settings, and in the destructor
        // so a failure asked for by one test does not reach the next. The counter only needs its
        // start value.
        CReopeningValue::failSave = CReopeningValue::failReopen = false;
        CReopeningValue::opens = 0;
    }
    ~CIOSlot() { CReopeningValue::failSave = CReopeningValue::failReopen = false; }

    // Puts a value of the reopening kind into the slot and returns its plug-in. The pointer is not
    // owned by the caller, and after a reopening it is good only for comparing, since the old
    // instance may be gone.
    CSlotPlugin* LoadReopening(int params)
    {
        auto* plugin = new CSlotPlugin(new CParamsProcessor(params), nullptr);
        CReopeningValue value;
        value.Install(plugin);
        Property().SetValue(value);
        return plugin;
    }
    IAudioPluginPropertyValue& Value()
    {
        // The property gives its value out as const, so the cast makes it writable. The
        // static_cast from void* relies on the id belonging to this very interface, and the value
        // must offer it, as the result is dereferenced unchecked.
        return *static_cast<IAudioPluginPropertyValue*>(const_cast<void*>(
            Property().GetValue().GetInterface(Runtime::TTypeInfo<IAudioPluginPropertyValue>::TypeId)));
    }
    Audio::Plugin::IAudioPlugin* Plugin() { return Value().GetPlugin() != nullptr ? &Value().GetPlugin()->Get() : nullptr; }

    // Runs "Audio I/O..."; `act` runs in the shown window, once.
    void EditAudioIO(const std::function<void(CAudioPluginIOWindow&)>& act)
    {
        int turns = 0;
        NSApp->standInSetModalIdleHook(
            [&]
            {
                CAudioPluginIOWindow* window = ShownIOWindow();
                // The act gets its chance only on the first idle turn, and only if the I/O window
                // is the modal one then. An alert that comes up later is left alone.
                if (turns++ > 0 || window == nullptr)
                    return false;
                // The title and the item count are copied before act runs, because act usually
                // closes the window and its lists go with it.
                title = window->GetTitle();
                channelItems = window->GetOutputPinCount() > 0 ? window->GetOutputChannelList(0).GetItemsCount() : -1;
                act(*window);
                return true;
            });
        // Returns after the window has closed, so the caller can check the outcome right away.
        action.EditAudioIO();
        // The hook refers to this call's locals, so it must not outlive the call.
        NSApp->standInSetModalIdleHook(nullptr);
    }

    std::string title;
    // Items in the first output's channel list at the last run, or -1 if the plug-in had no
    // outputs.
    int channelItems = 0;
};

void Confirm(CAudioPluginIOWindow& window)
{
    window.GetOkButton().PerformClick();
}

void OneOutputThenOk(CAudioPluginIOWindow& window)
{
    // Item 2 is the count of one output, after "Automatic" and "0 Outputs".
    ChooseItem(*window.GetOutputsCountList(), 2);
    window.GetOkButton().PerformClick();
}

} // namespace

TEST(SlotAudioIO, TheWindowIsTitledByTheSlotsNameAndOffersTheRoundedChannelCount)
{
    struct Case
    {
        const char* customName;
        double inputs;
        double outputs;
        std::string title;
        int items;
    };
    // The output list follows the larger of the two connected counts, rounded. In the first case
    // 7.6 becomes 8 and None makes 9 items; in the second 3.4 inputs become 3 and make 4 items,
    // although there is only one output.
    for (const Case& c : {Case{"", 2.0, 7.6, "Fake Plug-in Audio I/O", 9}, Case{"Lows", 3.4, 1.0, "Lows Audio I/O", 4}})
    {
        SCOPED_TRACE(c.title);
        CIOSlot slot;
        slot.Param("dsp.connected_inputs_count").SetValue(c.inputs);
        slot.Param("dsp.connected_outputs_count").SetValue(c.outputs);
        slot.String("slot.custom_name").SetValue(c.customName);
        slot.Load(2);
        slot.EditAudioIO([](CAudioPluginIOWindow& window) { window.GetCancelButton().PerformClick(); });
        EXPECT_EQ(slot.title, c.title);
        EXPECT_EQ(slot.channelItems, c.items) << "None and one item per channel";
    }
}

TEST(SlotAudioIO, AConfirmedNewMapReopensThePluginWithItsParametersAndTheMap)
{
    CIOSlot slot;
    CSlotPlugin* old = slot.LoadReopening(3);
    // The parameters are changed on the running instance and not in the stored value, so they can
    // reach the new instance only if the edit saves the current state.
    auto& params = static_cast<CParamsProcessor&>(old->GetFake()).params;
    params.GetAt(0).SetValue(3.0);
    params.GetAt(2).SetValue(7.5);
    TessellarTest::CCounter changes;
    slot.Property().GetValueChangedEvent().AddListener(&changes);

    // Cancelled, or confirmed without a change: the slot keeps its value and instance.
    slot.EditAudioIO([](CAudioPluginIOWindow& window)
                     { ChooseItem(*window.GetOutputsCountList(), 2), window.GetCancelButton().PerformClick(); });
    // The map already equals what the window shows, so Ok alone must not cause a reopening.
    slot.EditAudioIO(Confirm);
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(slot.Plugin(), old);
    EXPECT_EQ(CReopeningValue::opens, 0);

    // Now the map differs: the value saves its parameters through SerializeTo, and DeSerializeFrom
    // builds a new instance from them. The property changes once for the whole exchange.
    slot.EditAudioIO(OneOutputThenOk);
    // Detached before the first ASSERT, which can leave the test early; the counter is declared
    // after the slot and so is destroyed before it.
    slot.Property().GetValueChangedEvent().DetachListener(&changes);
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(CReopeningValue::opens, 1);
    ASSERT_NE(slot.Plugin(), nullptr);
    EXPECT_NE(slot.Plugin(), old) << "a new instance";
    auto& reopened = static_cast<CParamsProcessor&>(*slot.Plugin()->GetAudioProcessor()).params;
    // An ASSERT, because reading index 2 below needs three parameters.
    ASSERT_EQ(reopened.GetCount(), 3);
    EXPECT_EQ(reopened.GetAt(0).GetValue(), 3.0);
    EXPECT_EQ(reopened.GetAt(2).GetValue(), 7.5);
    EXPECT_EQ(slot.Value().GetIOMap().GetOutputsCount(), 1);
    EXPECT_TRUE(slot.action.IsPluginLoaded());
    EXPECT_EQ(slot.capture.depth, 0);
    EXPECT_TRUE(slot.alerts.empty());
}

TEST(SlotAudioIO, ARealPluginIsReopenedWithItsParameterValues)
{
    constexpr const char* kRealPlugin = "/usr/lib/vst/3BandEQ-vst.so";
    // The plug-in is an optional package on the machine, so the test is skipped without it and
    // does not fail.
    if (::access(kRealPlugin, R_OK) != 0)
        GTEST_SKIP() << "real VST 2 plug-in " << kRealPlugin << " missing: install Debian's dpf-plugins-vst";
    CIOSlot slot;
    Audio::VSTHost::CVSTPluginPropertyValue value;
    ASSERT_TRUE(value.LoadPlugin(kRealPlugin, 0));
    slot.Property().SetValue(value);
    Audio::Plugin::IAudioPlugin* old = slot.Plugin();
    ASSERT_NE(old, nullptr);
    Audio::Plugin::IPluginParams& params = old->GetAudioProcessor()->GetParams();
    ASSERT_GE(params.GetCount(), 2);
    // The values are copied out because the parameter list belongs to the old instance, which may
    // be gone after the edit.
    std::vector<double> values;
    for (int i = 0; i < 2; ++i)
    {
        const DataModel::Objects::IConstParamInfo& info = params.GetAt(i).GetInfo();
        // Two different points inside each range, a quarter and four fifths of the way up. A range
        // from -24 to 24 would give -12 and 14.4.
        params.GetAt(i).SetValue(info.GetMin() + (info.GetMax() - info.GetMin()) * (i == 0 ? 0.25 : 0.8));
        // Read back from the plug-in, as it may hold a slightly different value than the one set.
        values.push_back(params.GetAt(i).GetValue());
    }

    slot.EditAudioIO(OneOutputThenOk);
    ASSERT_NE(slot.Plugin(), nullptr);
    EXPECT_NE(slot.Plugin(), old);
    EXPECT_EQ(slot.Value().GetIOMap().GetOutputsCount(), 1);
    const Audio::Plugin::IPluginParams& reopened = slot.Plugin()->GetAudioProcessor()->GetParams();
    // VST 2 passes parameters as 32-bit floats, so the values are compared with a small tolerance.
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(reopened.GetAt(i).GetValue(), values[static_cast<std::size_t>(i)], 1e-4) << i;
    EXPECT_TRUE(slot.alerts.empty());
}

TEST(SlotAudioIO, WhenTheStateCannotBeSavedOrThePluginNotReopenedTheSlotKeepsItsInstance)
{
    struct Case
    {
        const char* name;
        bool failSave;
        bool failReopen;
    };
    for (const Case& c : {Case{"save fails", true, false}, Case{"reopen fails", false, true}})
    {
        SCOPED_TRACE(c.name);
        CIOSlot slot;
        CSlotPlugin* old = slot.LoadReopening(2);
        // Set only after the slot exists, since its constructor clears both switches.
        CReopeningValue::failSave = c.failSave;
        CReopeningValue::failReopen = c.failReopen;
        TessellarTest::CCounter changes;
        slot.Property().GetValueChangedEvent().AddListener(&changes);
        slot.EditAudioIO(OneOutputThenOk);
        slot.Property().GetValueChangedEvent().DetachListener(&changes);
        EXPECT_EQ(changes.count, 0);
        EXPECT_EQ(slot.Plugin(), old);
        // One output was chosen and confirmed, yet the slot still has the automatic count: a new
        // map takes effect only together with the new instance.
        EXPECT_EQ(slot.Value().GetIOMap().GetOutputsCount(), -1);
        EXPECT_TRUE(slot.action.IsPluginLoaded());
        // An ASSERT, because the next line reads the first alert.
        ASSERT_EQ(slot.alerts.size(), 1u);
        // rfind with position 0 looks only at the start of the text, so the result is 0 exactly
        // when the alert begins with this prefix; the reason after it is left open.
        EXPECT_EQ(slot.alerts[0].rfind("Audio I/O Failed: ", 0), 0u) << slot.alerts[0];
        EXPECT_GE(slot.messages.GetEntryCount(), 1);
    }
}

TEST(SlotAudioIO, NothingOpensForAnEmptyOrMissingSlot)
{
    CIOSlot slot;
    bool ran = false;
    // The act runs only inside a shown I/O window, so ran stays false if the command returns
    // without opening one.
    slot.EditAudioIO([&](CAudioPluginIOWindow&) { ran = true; });
    slot.Property().SetValue(*MakeSlotValue(nullptr)); // missing
    slot.EditAudioIO([&](CAudioPluginIOWindow&) { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(NSApp->standInModalDepth(), 0u);
}

TEST(SlotRename, TheFieldWritesTheCustomNameWhichTheSlotShows)
{
    CIOSlot slot;
    slot.Load(1);
    slot.String("slot.custom_name").SetValue("Old");
    // Both names go through the same slot, so the second round starts from the name typed in the
    // first.
    for (const char* typed : {"Lows", "Highs"})
    {
        SCOPED_TRACE(typed);
        int width = 0;
        int turns = 0;
        NSApp->standInSetModalIdleHook(
            [&]
            {
                NSWindow* panel = NSApp->modalWindow();
                if (turns++ > 0 || panel == nullptr)
                    return false;
                width = GUI::CWindowBase::GetWindowFromHandle(panel)->GetClientSize().GetWidth();
                // Twelve deletes are more than the longest earlier name needs, "Lows" with four
                // letters, so the field is empty before typing and the result is the typed text
                // alone.
                for (int i = 0; i < 12; ++i)
                    TessellarTest::SendKey(panel, NSKeyDown, "\x7F");
                TessellarTest::SendKey(panel, NSKeyDown, typed);
                // Return confirms the dialog, which lets Rename come back.
                TessellarTest::SendKey(panel, NSKeyDown, "\r");
                return true;
            });
        // The second rename replaces the first one's dialog.
        slot.action.Rename();
        NSApp->standInSetModalIdleHook(nullptr);
        // Measured while the dialog was open and checked here; it would still be 0 if no dialog
        // had come up.
        EXPECT_EQ(width, 120);
        EXPECT_STREQ(slot.String("slot.custom_name").GetValue(), typed);
        EXPECT_STREQ(slot.String("slot.name").GetValue(), typed);
        EXPECT_EQ(NSApp->standInModalDepth(), 0u);
    }
}

TEST(SlotRename, NothingOpensWithoutTheCustomNameString)
{
    CIOSlot slot;
    slot.action.Disconnect();
    // The id is cleared between Disconnect and Connect, so the commands connect without it.
    // Connect must still succeed: the name string is optional.
    slot.action.GetAttributes().customNameStringId.clear();
    ASSERT_TRUE(slot.action.Connect(slot.model));
    bool ran = false;
    // The comma expression first notes that a modal loop ran and then returns false.
    NSApp->standInSetModalIdleHook([&] { return ran = true, false; });
    slot.action.Rename();
    NSApp->standInSetModalIdleHook(nullptr);
    EXPECT_FALSE(ran);
}

} // namespace SlotTest
