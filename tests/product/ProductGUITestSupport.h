#pragma once

// The product's plug-in as a bundle makes it (its core owning the skin GUI, the chain's slots
// registered, the GUI's parameter copies polled), opened headless over a host window with the
// factory skin, and a user's hands on it: clicks, drags, wheel turns and keys sent to the window
// as the toolkit receives them, menus and file dialogs answered.
//
// Each rig has a folder of its own (the plug-in's home, its presets) that goes with it.

#include "appengine/model/SkinModel.h"
#include "appengine/plugingui/AudioPluginSkinGUI.h"
#include "appengine/plugingui/PluginGUIFactory.h"
#include "audio/plugin/AudioPluginConfig.h"
#include "audio/plugin/AudioPluginFromCore.h"
#include "audio/plugin/AudioPluginInternals.h"
#include "audio/pluginhost/gui/LoadAudioPluginActionFactory.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/wrappers/TypedObjectLookup.h"
#include "gui/LightWidget.h"
#include "gui/mac/WidgetAdapter.h"
#include "gui/mac/Window.h"
#include "platform/appkit/AppKit.h"
#include "platform/appkit/NSMenu.h"
#include "platform/appkit/NSSavePanel.h"
#include "platform/foundation/FoundationTesting.h"
#include "platform/foundation/NSAutoreleasePool.h"
#include "product/ProductIdentity.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ProductGUITest
{

namespace fs = std::filesystem;
using namespace Velto;

// The chain's input values, in the order of the plug-in's parameters.
using CValues = std::vector<double>;

// The item of the menu at the path ("Presets/Save As..."), or null. A value's item may end with
// the space before an empty unit.
inline NSMenuItem* FindMenuItem(NSMenu& menu, const std::string& path)
{
    const std::size_t slash = path.find('/');
    const std::string head = path.substr(0, slash);
    for (NSInteger i = 0; i < menu.numberOfItems(); ++i)
    {
        NSMenuItem* item = menu.itemAtIndex(i);
        std::string title = item->title();
        while (!title.empty() && title.back() == ' ')
            title.pop_back();
        if (title != head)
            continue;
        if (slash == std::string::npos)
            return item;
        return item->submenu() != nullptr ? FindMenuItem(*item->submenu(), path.substr(slash + 1)) : nullptr;
    }
    return nullptr;
}

class CProductGUI
{
public:
    // The factory skin unless `skinFile` names another (the preset's own skin).
    explicit CProductGUI(const std::string& skinFile = "")
        : m_root(fs::temp_directory_path() /
                 ("tessellar-product-gui-" + std::to_string(getpid()) + "-" + std::to_string(s_count++))),
          m_pool(new NSAutoreleasePool())
    {
        fs::remove_all(m_root);
        fs::create_directories(m_root / "home");
        FoundationStandIn::SetHomeDirectoryForTesting((m_root / "home").c_str());
        const auto& identity = PluginsFilters::GetProductIdentity(PluginsFilters::EProductVariant::kFx);
        m_settings = std::make_unique<Audio::Plugin::CAudioPluginDllConfig>(&identity.GetPackageInfo(),
                                                                            TESSELLAR_PRODUCT_DATA_DIR);
        Audio::Plugin::CPluginInternalsParams params;
        PluginsFilters::FillPluginInternalsParams(PluginsFilters::EProductVariant::kFx, params);
        // As the bundles make it.
        params.gui = Audio::Plugin::CreatePluginGUI();
        m_gui = dynamic_cast<Audio::Plugin::CAudioPluginSkinGUI*>(params.gui);
        m_gui->SetPollValues(true);
        Audio::PluginHost::RegisterLoadAudioPluginActionFactory(*m_gui, &m_gui->GetChangeCommand(), nullptr);
        auto* core = new Audio::Plugin::CAudioPluginInternalsBase(params, *m_settings);
        m_plugin = std::make_unique<Audio::Plugin::CAudioPluginFromCore>("TessellarFx", params, core);
        if (!skinFile.empty())
            m_gui->SetSkinFile(skinFile.c_str());

        m_window.SetPosition(Core::C2DPoint(20, 20));
        m_window.SetSize(Core::C2DSize(1300, 600 + 22));
        m_window.Create(nullptr);
        m_content.SetSize(Core::C2DSize(1300, 600));
        m_content.Create(m_window);
        m_window.SetVisible(true);
        m_opened = m_gui->Open(&m_content);
        m_gui->SetVisible(true);
        m_window.SetFocus(true);
        Run();
    }

    ~CProductGUI()
    {
        NSMenu::standInSetTrackingHook(nullptr);
        NSSavePanel::standInSetAnswerHook(nullptr);
        m_gui->Close();
        m_plugin.reset();
        m_content.Destroy();
        m_window.Destroy();
        m_pool->drain();
        FoundationStandIn::SetHomeDirectoryForTesting(nullptr);
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    CProductGUI(const CProductGUI&) = delete;
    CProductGUI& operator=(const CProductGUI&) = delete;

    bool IsOpen() const { return m_opened && m_gui->GetSkinWidget().IsLoaded(); }
    Audio::Plugin::CAudioPluginSkinGUI& GUI() { return *m_gui; }
    Audio::Plugin::CAudioPluginInternalsBase& Core() { return m_plugin->GetCore(); }
    AppEngine::ISkinModel& SkinModel() { return m_gui->GetSkinWidget().GetSkinData().GetSkinModel(); }
    NSWindow* Window() { return m_window.GetHandle(); }
    const fs::path& Folder() const { return m_root; }

    // Runs what the GUI posted (and its timers that are due) and draws what changed.
    void Run()
    {
        for (int round = 0; round < 4; ++round)
            NSApp->standInRunPending();
        m_window.GetHandle()->displayIfNeeded();
    }

    // The chain's input values (the host's parameters: bypass first).
    CValues Values()
    {
        CValues values;
        auto* params = Core().GetHostInputParams();
        for (int i = 0; params != nullptr && i < params->GetCount(); ++i)
            values.push_back(params->GetAt(i).GetValue());
        return values;
    }
    DataModel::ICaptureParam& Param(int index) { return Core().GetHostInputParams()->GetAt(index); }

    // The skin's object of that identifier.
    template <class T> T* Find(const std::string& id)
    {
        return AppEngine::FindTypedObject<T>(SkinModel().GetObjects(), id.c_str(), false);
    }

    // The first light widget of type W that shows the skin's parameter `id` (through `control`,
    // which answers the parameter a widget is bound to), or null.
    template <class W>
    W* FindWidget(const std::string& id, const std::function<const DataModel::IConstCaptureParam*(W&)>& bound)
    {
        const auto* param = Find<DataModel::IConstCaptureParam>(id);
        AppEngine::CGUISkinData& data = m_gui->GetSkinWidget().GetSkinData();
        for (std::size_t i = 0; param != nullptr && i < data.GetLightWidgetCount(); ++i)
            if (auto* widget = dynamic_cast<W*>(data.GetLightWidget(i));
                widget != nullptr && bound(*widget) == param)
                return widget;
        return nullptr;
    }

    // The middle of a light widget, in the window's content (top-down).
    Core::C2DPoint Centre(const GUI::CLightWidget& widget) const
    {
        Core::C2DPoint point(widget.GetSize().GetWidth() / 2, widget.GetSize().GetHeight() / 2);
        return ContentPoint(widget, point);
    }
    Core::C2DPoint ContentPoint(const GUI::CLightWidget& widget, Core::C2DPoint point) const
    {
        GUI::ConvertToScreenPoint(widget, point);
        Core::C2DPoint origin(0, 0);
        GUI::WidgetToScreen(m_content, origin);
        return point - origin;
    }

    // The middle of a native widget, in the window's content.
    Core::C2DPoint Centre(const GUI::CWidgetBase& widget) const
    {
        Core::C2DPoint point(widget.GetSize().GetWidth() / 2, widget.GetSize().GetHeight() / 2);
        GUI::WidgetToScreen(widget, point);
        Core::C2DPoint origin(0, 0);
        GUI::WidgetToScreen(m_content, origin);
        return point - origin;
    }

    // Events at content points (top-down), as the window receives them.
    void Mouse(NSEventType type, Core::C2DPoint at, NSInteger clicks = 1, NSUInteger flags = 0)
    {
        NSWindow* window = Window();
        const double height = window->contentRectForFrameRect(window->frame()).size.height;
        const NSPoint base = NSMakePoint(at.GetX(), height - 1 - at.GetY());
        window->sendEvent(NSEvent::mouseEvent(type, base, flags, window, clicks));
    }

    void Wheel(Core::C2DPoint at, double delta)
    {
        NSWindow* window = Window();
        const double height = window->contentRectForFrameRect(window->frame()).size.height;
        window->sendEvent(
            NSEvent::scrollEvent(NSMakePoint(at.GetX(), height - 1 - at.GetY()), 0, window, delta));
    }
    void Click(Core::C2DPoint at, NSUInteger flags = 0)
    {
        Mouse(NSLeftMouseDown, at, 1, flags);
        Mouse(NSLeftMouseUp, at, 1, flags);
        Run();
    }
    void Drag(Core::C2DPoint from, Core::C2DPoint to)
    {
        Mouse(NSLeftMouseDown, from);
        Mouse(NSLeftMouseDragged, to);
        Mouse(NSLeftMouseUp, to);
        Run();
    }
    void DoubleClick(Core::C2DPoint at)
    {
        Click(at);
        Mouse(NSLeftMouseDown, at, 2);
        Mouse(NSLeftMouseUp, at, 2);
        Run();
    }
    // Keys typed into the key window.
    static void Type(const std::string& characters)
    {
        NSWindow* window = NSApp->keyWindow();
        if (window == nullptr)
            return;
        for (const char c : characters)
        {
            const char text[2] = {c, '\0'};
            window->sendEvent(NSEvent::keyEvent(NSKeyDown, 0, window, text, 0));
            window->sendEvent(NSEvent::keyEvent(NSKeyUp, 0, window, text, 0));
        }
    }

    // Chooses the menu item at `path` in the next menu shown while `open` runs (false when no such
    // item was shown).
    bool ChooseInMenu(const std::function<void()>& open, const std::string& path)
    {
        bool found = false;
        NSMenu::standInSetTrackingHook(
            [&](NSMenu& menu, NSWindow&) -> NSMenuItem*
            {
                NSMenuItem* item = FindMenuItem(menu, path);
                found = item != nullptr && item->isEnabled();
                if (!found)
                    for (NSInteger i = 0; i < menu.numberOfItems(); ++i)
                        ADD_FAILURE() << "offered: \"" << menu.itemAtIndex(i)->title() << "\"";
                return found ? item : nullptr;
            });
        open();
        Run();
        NSMenu::standInSetTrackingHook(nullptr);
        return found;
    }

    // The next file dialog answers `path`.
    void AnswerFileDialog(const std::string& path)
    {
        NSSavePanel::standInSetAnswerHook(
            [path](const NSSavePanel::Request&)
            {
                NSSavePanel::Answer answer;
                answer.ok = true;
                answer.path = path;
                NSSavePanel::standInSetAnswerHook(nullptr);
                return answer;
            });
    }

private:
    inline static int s_count = 0;
    fs::path m_root;
    NSAutoreleasePool* m_pool;
    std::unique_ptr<Audio::Plugin::CAudioPluginDllConfig> m_settings;
    Audio::Plugin::CAudioPluginSkinGUI* m_gui = nullptr;
    std::unique_ptr<Audio::Plugin::CAudioPluginFromCore> m_plugin;
    GUI::CFrameWindow m_window;
    GUI::CCustomWidget m_content{false};
    bool m_opened = false;
};

} // namespace ProductGUITest
