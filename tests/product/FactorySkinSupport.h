#pragma once

// The product as its bundle builds it, inside the test's process: the effect variant's chain in a
// plug-in core whose data folder is the factory data of the source tree, its plug-in GUI with the
// slots' action registered, opened in a window of the GUI's own size, a home folder of the test's
// own, and a stereo set-up rendered block by block. The user's clicks arrive as window events;
// menus and dialogs answer through the stand-ins' hooks; the GUI's timers follow a manual clock;
// the skin engine's load reports are kept.

#include "appengine/model/SkinModel.h"
#include "appengine/ui/PluginGUITestSupport.h"
#include "appengine/plugingui/AudioPluginSkinGUI.h"
#include "appengine/plugingui/PluginGUIFactory.h"
#include "audio/dsp/AudioStreams.h"
#include "audio/dsp/ProcessData.h"
#include "audio/plugin/AudioPluginConfig.h"
#include "audio/plugin/AudioPluginFromCore.h"
#include "audio/plugin/AudioPluginInternals.h"
#include "audio/pluginhost/AudioPluginPropertyValue.h"
#include "audio/pluginhost/MIDIRoutingTable.h"
#include "audio/pluginhost/ParamsMappingTable.h"
#include "audio/pluginhost/gui/LoadAudioPluginActionFactory.h"
#include "core/Command.h"
#include "core/MessageLoop.h"
#include "core/WaitableEvent.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/wrappers/TypedObjectLookup.h"
#include "fixtures/vst2_plugins/VST2FixtureProbe.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/mac/WidgetTestSupport.h"
#include "platform/appkit/NSAlert.h"
#include "platform/appkit/NSApplication.h"
#include "platform/appkit/NSMenu.h"
#include "platform/appkit/NSSavePanel.h"
#include "platform/corefoundation/CFRunLoop.h"
#include "platform/corefoundation/CoreFoundationTesting.h"
#include "platform/foundation/FoundationTesting.h"
#include "product/ProductIdentity.h"
#include "product/TessellarParams.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace FactorySkinTest
{

namespace fs = std::filesystem;
using namespace Velto;
namespace DSP = Velto::Audio::DSP;

// The effect fixture's file, and the path a preset names it by.
inline std::string FixtureEffect()
{
    return std::string(TESSELLAR_FIXTURES_DIR) + "/vst2_plugins/VST2FixtureEffect.so";
}
inline std::string FixtureEffectPath()
{
    return std::string(TESSELLAR_FIXTURES_DIR) + "/vst2_plugins/VST2FixtureEffect";
}

// The factory skin's grid, as its layout places it in the product's window: the centre of the face
// of slot (column, row), and the lamp's centre on it. The first face's centre lies at 359, 221, the
// others 96 pixels further per column and 34 per row (the faces are 90 x 30, 6 and 4 pixels apart).
constexpr int kFirstFaceX = 359;
constexpr int kFirstFaceY = 221;
constexpr int kFacePitchX = 96;
constexpr int kFacePitchY = 34;
constexpr int kLampOffsetX = -35;
// The header's "Menu" button.
constexpr int kMenuButtonX = 426;
constexpr int kMenuButtonY = 111;

// The bottom-left corner, on the screen (top-down), of the light widget the window's keys are on;
// (-1, -1) when the keys are on none.
inline Velto::Core::C2DPoint FocusedLightWidgetBottomLeft(NSWindow* window)
{
    auto* adapter = dynamic_cast<Velto::GUI::CLightWidgetAdapter*>(
        Velto::GUI::CWidgetBase::GetWidgetFromHandle(window->firstResponder()));
    const Velto::GUI::CLightWidget* focused = adapter != nullptr ? adapter->GetInputManager().GetFocus() : nullptr;
    if (focused == nullptr)
        return Velto::Core::C2DPoint(-1, -1);
    Velto::Core::C2DPoint point(0, focused->GetSize().GetHeight());
    Velto::GUI::ConvertToScreenPoint(*focused, point);
    return point;
}

inline int FaceX(int slot)
{
    return kFirstFaceX + kFacePitchX * (slot / 8);
}
inline int FaceY(int slot)
{
    return kFirstFaceY + kFacePitchY * (slot % 8);
}

// One item of a menu as the user saw it, with its sub-menu's items.
struct SShownItem
{
    std::string title;
    bool enabled = true;
    bool checked = false;
    bool separator = false;
    std::vector<SShownItem> items;
};

inline std::vector<SShownItem> ShownItems(NSMenu& menu)
{
    std::vector<SShownItem> shown;
    for (NSInteger i = 0; i < menu.numberOfItems(); ++i)
    {
        NSMenuItem* item = menu.itemAtIndex(i);
        SShownItem entry;
        entry.title = item->title();
        entry.enabled = item->isEnabled();
        entry.checked = item->state() != 0;
        entry.separator = item->isSeparatorItem();
        if (item->submenu() != nullptr)
            entry.items = ShownItems(*item->submenu());
        shown.push_back(std::move(entry));
    }
    return shown;
}

// The item at "Title|Sub title|..." among the shown items (titles hold slashes); null when there is none.
inline const SShownItem* FindShown(const std::vector<SShownItem>& items, const std::string& path)
{
    const std::size_t slash = path.find('|');
    const std::string first = path.substr(0, slash);
    for (const SShownItem& item : items)
        if (!item.separator && item.title == first)
            return slash == std::string::npos ? &item : FindShown(item.items, path.substr(slash + 1));
    return nullptr;
}

inline NSMenuItem* FindItem(NSMenu& menu, const std::string& path)
{
    const std::size_t slash = path.find('|');
    const std::string first = path.substr(0, slash);
    for (NSInteger i = 0; i < menu.numberOfItems(); ++i)
    {
        NSMenuItem* item = menu.itemAtIndex(i);
        if (item->isSeparatorItem() || item->title() != first)
            continue;
        if (slash == std::string::npos)
            return item;
        return item->submenu() != nullptr ? FindItem(*item->submenu(), path.substr(slash + 1)) : nullptr;
    }
    return nullptr;
}

// Holds a message loop inside a command of its own for the helper's lifetime: none of its timers
// runs meanwhile. A loop that does not run is left as it is.
class CParkedLoop : private Core::ICommand
{
public:
    explicit CParkedLoop(System::CMessageLoop& loop)
    {
        // Queued on a stopped loop, the command would run after the helper is gone.
        m_parked = loop.IsRunning() && loop.InvokeAsync(this, false) && m_entered.Wait(-1);
    }
    ~CParkedLoop() override
    {
        m_release.Signal();
        if (m_parked)
            m_left.Wait(-1);
    }
    CParkedLoop(const CParkedLoop&) = delete;
    CParkedLoop& operator=(const CParkedLoop&) = delete;

private:
    void Execute() override
    {
        m_entered.Signal();
        m_release.Wait(-1);
        m_left.Signal();
    }

    System::CEvent m_entered;
    System::CEvent m_release;
    System::CEvent m_left;
    bool m_parked = false;
};

// The first frame of both outputs of one rendered block.
struct SHeard
{
    float left = 0.0f;
    float right = 0.0f;
};

class CProductWindow
{
public:
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 256;

    explicit CProductWindow(PluginsFilters::EProductVariant variant = PluginsFilters::EProductVariant::kFx)
        : m_root(fs::temp_directory_path() /
                 ("tessellar-factory-skin-" + std::to_string(getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        fs::remove_all(m_root);
        fs::create_directories(m_root / "home");
        FoundationStandIn::SetHomeDirectoryForTesting((m_root / "home").c_str());
        CFStandIn::SetManualClock(true);
        const auto& identity = PluginsFilters::GetProductIdentity(variant);
        m_settings = std::make_unique<Audio::Plugin::CAudioPluginDllConfig>(&identity.GetPackageInfo(),
                                                                            TESSELLAR_PRODUCT_DATA_DIR);
        Audio::Plugin::CPluginInternalsParams params;
        PluginsFilters::FillPluginInternalsParams(variant, params);
        // As the bundle makes it: the GUI reads the chain's meters at every tick, and the skin's
        // slots are the hosting GUI's action.
        auto* gui = dynamic_cast<Audio::Plugin::CAudioPluginSkinGUI*>(Audio::Plugin::CreatePluginGUI());
        gui->SetPollValues(true);
        // The factory data of the source tree, where the bundle's are (the generic editor of a
        // plug-in without one).
        gui->SetSkinVariable("PLUGIN_DATA_PATH", TESSELLAR_PRODUCT_DATA_DIR);
        Audio::PluginHost::RegisterLoadAudioPluginActionFactory(*gui, &gui->GetChangeCommand(), nullptr);
        params.gui = gui;
        m_gui = gui;
        auto* core = new Audio::Plugin::CAudioPluginInternalsBase(params, *m_settings);
        const bool synth = variant == PluginsFilters::EProductVariant::kSynth;
        m_plugin = std::make_unique<Audio::Plugin::CAudioPluginFromCore>(synth ? "TessellarSynth" : "TessellarFx",
                                                                         params, core);

        DSP::CProcessSetup setup;
        setup.maxBlockSize = kBlock;
        setup.inputChannelCount = 2;
        setup.outputChannelCount = 2;
        m_plugin->GetProcessor().Init(kRate, setup);
        m_plugin->GetProcessor().Start();
        m_inputs.reset(DSP::CAudioStreams::Create(2, kBlock));
        m_outputs.reset(DSP::CAudioStreams::Create(2, kBlock));
    }

    ~CProductWindow()
    {
        NSMenu::standInSetTrackingHook(nullptr);
        NSApp->standInSetModalIdleHook(nullptr);
        Close();
        m_plugin.reset();
        m_pool->drain();
        CFStandIn::SetManualClock(false);
        FoundationStandIn::SetHomeDirectoryForTesting(nullptr);
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    CProductWindow(const CProductWindow&) = delete;
    CProductWindow& operator=(const CProductWindow&) = delete;

    // Opens the plug-in's editor, the product's window, as a host does: a window with a content
    // widget, the editor opened in it and the window made the editor's size.
    bool Open()
    {
        m_window = std::make_unique<GUI::CFrameWindow>();
        m_content = std::make_unique<GUI::CCustomWidget>(false);
        m_window->SetPosition(Core::C2DPoint(40, 40));
        m_window->SetSize(Core::C2DSize(200, 100 + 22));
        m_window->Create(nullptr);
        m_content->SetSize(Core::C2DSize(200, 100));
        m_content->Create(*m_window);
        if (!m_plugin->GetEditor()->Open(m_content.get()))
            return false;
        const Core::C2DSize size = m_gui->GetSize();
        m_window->SetSize(Core::C2DSize(size.GetWidth(), size.GetHeight() + 22));
        m_content->SetSize(size);
        m_window->SetVisible(true);
        Idle();
        return true;
    }

    void Close()
    {
        if (m_plugin && m_window)
            m_plugin->GetEditor()->Close();
        m_content.reset();
        m_window.reset();
    }

    Audio::Plugin::CAudioPluginFromCore& Plugin() { return *m_plugin; }
    Audio::Plugin::CAudioPluginInternalsBase& Core() { return m_plugin->GetCore(); }
    Audio::Plugin::CAudioPluginSkinGUI& GUI() { return *m_gui; }
    AppEngine::ISkinModel& Model() { return m_gui->GetSkinWidget().GetSkinData().GetSkinModel(); }
    NSWindow* Native() { return m_window->GetHandle(); }
    const fs::path& Root() const { return m_root; }

    // About a tenth of a second of the user's time: the GUI's copies of the plug-in's values tick,
    // posted work runs and the window draws what changed.
    void Idle(int ticks = 3)
    {
        for (int i = 0; i < ticks; ++i)
        {
            CFStandIn::AdvanceManualClock(0.05);
            while (CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true) == kCFRunLoopRunHandledSource)
            {
            }
            NSApp->standInRunPending();
        }
        if (m_window && Native() != nullptr)
            Native()->displayIfNeeded();
    }

    // A value the skin shows: a parameter's value, or NaN when it has none.
    double Value(const std::string& id)
    {
        auto* param = AppEngine::FindTypedObject<DataModel::IConstCaptureParam>(Model().GetObjects(), id.c_str(), false);
        return param != nullptr ? param->GetValue() : std::nan("");
    }
    std::string Text(const std::string& id)
    {
        auto* text = AppEngine::FindTypedObject<DataModel::IConstCaptureString>(Model().GetObjects(), id.c_str(), false);
        const char* value = text != nullptr ? text->GetValue() : nullptr;
        return value != nullptr ? value : "<none>";
    }
    int SlotState(int slot) { return static_cast<int>(Value("slot" + std::to_string(slot) + ".state")); }

    // A chain parameter by its index in the plug-in's parameters ("dsp.input<i>"), set as the host
    // sets it.
    void SetChainValue(int index, double value)
    {
        Core().GetHostInputParams()->GetAt(index).SetValue(value);
        Idle(8);
    }

    // The pixel (x, y) of the window's content, top-down, as 0xRRGGBB.
    std::uint32_t Pixel(int x, int y)
    {
        Native()->displayIfNeeded();
        return TessellarTest::PixelAt(Native(), x, y);
    }
    bool WritePicture(const char* name) { return Native()->standInWritePNG(TessellarTest::BuildOutputPath(name).c_str()); }

    void Click(int x, int y, NSEventType down = NSLeftMouseDown, NSUInteger flags = 0)
    {
        const NSEventType up = down == NSRightMouseDown ? NSRightMouseUp : NSLeftMouseUp;
        TessellarTest::SendMouse(Native(), down, x, y, 1, flags);
        TessellarTest::SendMouse(Native(), up, x, y, 1, flags);
    }

    // The next menu that opens answers the item at `path` ("" dismisses it); what it showed is
    // kept in `shown` (empty while no menu came).
    void ArmMenu(const std::string& path)
    {
        shown.clear();
        menus = 0;
        NSMenu::standInSetTrackingHook(
            [this, path](NSMenu& menu, NSWindow&) -> NSMenuItem*
            {
                ++menus;
                shown = ShownItems(menu);
                return path.empty() ? nullptr : FindItem(menu, path);
            });
    }

    // A click on a slot's face: its menu opens and the item at `path` is chosen. Whatever runs
    // after the menu has closed runs too.
    void ChooseFromSlotMenu(int slot, const std::string& path)
    {
        ArmMenu(path);
        Click(FaceX(slot), FaceY(slot));
        Idle();
        NSMenu::standInSetTrackingHook(nullptr);
    }

    // The next modal run (a dialog) gets `act` once, while it is up; `ran` tells whether it came.
    void ArmModal(std::function<void(NSWindow&)> act)
    {
        modalRuns = 0;
        NSApp->standInSetModalIdleHook(
            [this, act]
            {
                NSWindow* modal = NSApp->modalWindow();
                if (modal == nullptr || modalRuns > 0)
                    return false;
                ++modalRuns;
                act(*modal);
                return true;
            });
    }

    // One block of constant input (left, right) through the plug-in, as the host renders it.
    SHeard Render(float left, float right)
    {
        for (int c = 0; c < 2; ++c)
        {
            float* in = m_inputs->GetStream(c).GetWritableData();
            for (int i = 0; i < kBlock; ++i)
                in[i] = c == 0 ? left : right;
            m_inputs->GetStream(c).SetSilent(false);
        }
        DSP::CProcessData data;
        data.inputs = m_inputs.get();
        data.outputs = m_outputs.get();
        data.sampleCount = kBlock;
        SHeard heard;
        {
            // The core's own loop (its watchdog and upkeep) takes locks a block only tries, and a
            // block that finds one taken leaves its new values for the next or plays silence: a
            // host's next blocks make up for it, these two could not.
            const CParkedLoop parked(Core().GetMessageLoop());
            // A new slot value reaches the chain at the start of a block: the second block hears it.
            for (int round = 0; round < 2; ++round)
                m_plugin->GetProcessor().Process(data);
        }
        const auto sample = [this](int c)
        {
            const DSP::CAudioStream& stream = m_outputs->GetStream(c);
            return stream.IsSilent() ? 0.0f : stream.GetData()[kBlock - 1];
        };
        heard.left = sample(0);
        heard.right = sample(1);
        return heard;
    }

    // A copy of a custom property of the chain (slot 0 to 63, the mapping table 64, the routing
    // table 65), as the chain holds it now.
    std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> Property(int index)
    {
        return std::unique_ptr<DataModel::Objects::IDynamicPropertyValue>(
            Core().GetInputCustomProperties().GetFactory(index).CreateValue());
    }
    // The value seen through one of its interfaces; null for none.
    template <class T> static T* As(DataModel::Objects::IDynamicPropertyValue* value)
    {
        return value != nullptr ? static_cast<T*>(value->GetInterface(Runtime::TTypeInfo<T>::TypeId)) : nullptr;
    }
    // The plug-in running in the slot, or null.
    Audio::Plugin::IAudioPlugin* Hosted(int slot)
    {
        auto value = Property(slot);
        auto* reference = As<Audio::PluginHost::IAudioPluginPropertyValue>(value.get());
        return reference != nullptr && reference->GetPlugin() != nullptr ? &reference->GetPlugin()->Get() : nullptr;
    }
    // The routing table's connections as "source>destination@channel" with ports as "p<i>" and
    // slots as "s<i>", for those that touch the slot.
    std::vector<std::string> Routes(int slot)
    {
        std::vector<std::string> routes;
        auto value = Property(PluginsFilters::TessellarParams::kRoutingTableProperty);
        const auto* table = As<Audio::PluginHost::CMIDIRoutingTable>(value.get());
        if (table == nullptr)
            return routes;
        const auto end = [](std::int32_t type, std::int32_t index)
        { return (type == Audio::PluginHost::CMIDIRoutingTable::kMIDIPort ? "p" : "s") + std::to_string(index); };
        for (const auto& c : table->connections)
        {
            const bool touches = (c.sourceType == 1 && c.sourceIndex == slot) || (c.destinationType == 1 && c.destinationIndex == slot);
            if (touches)
                routes.push_back(end(c.sourceType, c.sourceIndex) + ">" + end(c.destinationType, c.destinationIndex) +
                                 "@" + std::to_string(c.channel));
        }
        return routes;
    }
    // The hosted parameters of the slot that the mapping table maps, in control order.
    std::vector<int> MappedParameters(int slot)
    {
        std::vector<int> mapped;
        auto value = Property(PluginsFilters::TessellarParams::kMappingTableProperty);
        const auto* table = As<Audio::PluginHost::CParamsMappingTable>(value.get());
        if (table == nullptr)
            return mapped;
        for (int i = 0; i < table->entries.GetCount(); ++i)
            if (table->entries[i].pluginPropIndex == slot)
                mapped.push_back(table->entries[i].paramIndex);
        return mapped;
    }

    // Writes a preset file and loads it as the user's presets are loaded.
    bool LoadPreset(const std::string& text)
    {
        const fs::path path = m_root / "preset.xml";
        std::ofstream(path) << text;
        const bool loaded = Core().LoadPreset(path.c_str());
        Idle();
        return loaded;
    }

    // Every alert and file dialog; the next file dialog answers `user.chosen` (empty: Cancel).
    TessellarTest::CRecordedUser user;
    std::vector<SShownItem> shown;
    int menus = 0;
    int modalRuns = 0;

private:
    fs::path m_root;
    NSAutoreleasePool* m_pool = new NSAutoreleasePool();
    std::unique_ptr<Audio::Plugin::CAudioPluginDllConfig> m_settings;
    Audio::Plugin::CAudioPluginSkinGUI* m_gui = nullptr; // owned by the core
    std::unique_ptr<Audio::Plugin::CAudioPluginFromCore> m_plugin;
    std::unique_ptr<DSP::CAudioStreams> m_inputs;
    std::unique_ptr<DSP::CAudioStreams> m_outputs;
    std::unique_ptr<GUI::CFrameWindow> m_window;
    std::unique_ptr<GUI::CCustomWidget> m_content;
    TessellarTest::ReportCapture m_reports;
};

// A slot record of the VST 2 effect fixture as a preset holds it; `gain` is its first parameter
// (the effect's gain is twice it). A state stored for another plug-in id (`stateId` not 0) makes
// a record the chain keeps as it stands, its plug-in missing.
inline std::string FixtureRecord(int slot, const std::string& path, double gain, bool bypassed = false,
                                 VstInt32 stateId = 0)
{
    const std::string key = "Y29udGVudHszN0IzRTM3NS0yMjU4LTQxODktODUwNy0zNTAwODhCNjhGNEN9"; // content{class}
    const std::string id = std::to_string(kFixtureEffectID);
    const std::string state = std::to_string(stateId != 0 ? stateId : kFixtureEffectID);
    std::ostringstream gainText;
    gainText << gain;
    return "<obj" + std::to_string(slot) + " isNull=\"0\" type=\"{37B3E375-2258-4189-8507-350088B68F4C}\"><" + key +
           " type=\"vst\" path=\"" + path + "\" pluginID=\"" + id + "\" savedState=\"1\" pluginName=\"Fixture\">" +
           "<ioMap inputsCount=\"-1\" outputsCount=\"-1\"/><plugin" + state + " version=\"2\" bypassed=\"" +
           (bypassed ? "1" : "0") + "\" uniqueID=\"" + state + "\" p0=\"" + gainText.str() +
           "\" p1=\"0\" p2=\"0\" programNumber=\"0\" programName=\"First\"/></" + key + "></obj" +
           std::to_string(slot) + ">";
}

// A preset: the chain's parameters (p1 Columns, p2 Rows, p8 and on the rows' power) and records.
inline std::string Preset(const std::string& params, const std::string& records)
{
    return "<Preset version=\"4\" progName=\"Faces\"><inputParams count=\"88\" " + params +
           "/><inputCustomProperties count=\"66\">" + records + "</inputCustomProperties></Preset>";
}

} // namespace FactorySkinTest
